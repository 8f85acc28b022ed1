#pragma once
// Audio sources and the listener, simulated on real time (Time::realtimeSinceStartup): nothing is
// heard, but a source knows what it plays and until when, and records every call and volume
// change with the real time, so tests read what played, at which volume and when.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClip.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

// One recorded call: "Play", "Pause", "UnPause", "Stop", "PlayOneShot", "clip", "volume";
// "Play" on a disabled source or an inactive object is recorded as "Play ignored".
struct AudioCall {
    double time = 0;  // real seconds since start-up
    std::string call;
    std::string clip;  // the clip's name; "" for none
    float volume = 0;  // the source's volume after the call (PlayOneShot: its volume scale)
};

class AudioSource : public Behaviour {
public:
    bool loop = false;
    bool playOnAwake = true;  // plays its clip when enabled, if it has one
    float spatialBlend = 0;   // 0 flat, 1 fully positional
    float dopplerLevel = 1;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float maxDistance = 500;

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    void clip(std::shared_ptr<AudioClip> c);
    float volume() const { return volume_; }
    void volume(float v);  // clamped to 0..1

    // From the start of the clip; nothing plays without a clip, on a disabled source or an
    // inactive object.
    void Play();
    // Holds the place; UnPause goes on from it.
    void Pause();
    void UnPause();
    void Stop();  // every voice, one-shots included
    // A voice of its own at volume × volumeScale; `clip` is left as it is.
    void PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale = 1);

    // The clip (not paused, before its end unless it loops) or a one-shot still sounds.
    bool isPlaying() const;
    // Seconds into the clip.
    float time() const;

    const std::vector<AudioCall>& Calls() const { return calls_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Record(std::string call, float volume);
    double Position(double now) const;
    bool Sounding() const;  // isPlaying, enabled or not

    struct Shot {
        std::shared_ptr<AudioClip> clip;
        double end = 0;
    };
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0;  // real time the place was last taken from
    double place_ = 0;      // seconds into the clip at startedAt_
    std::vector<Shot> shots_;
    std::vector<AudioCall> calls_;
};
ORVANE_REFLECT(AudioSource) { b.template Base<Behaviour>(); }

// The ear of the scene. One is expected: a second one awake at the same time logs a warning.
class AudioListener : public Behaviour {
protected:
    void Awake() override;
    void OnDestroy() override;
};
ORVANE_REFLECT(AudioListener) { b.template Base<Behaviour>(); }

}  // namespace Platform
