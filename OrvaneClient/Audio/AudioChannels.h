#pragma once
// The sound manager's channels: the cross-fading music channel, the second music layer, the
// current effect and one typed effect slot. Their sources live on the manager's object; each
// channel holds the bundle names of its clips and gives each back once, on replacement or stop.
// Every source is a Ref: a source destroyed elsewhere is skipped, or made again where the channel
// makes it when missing.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Audio/AudioSource.h"

namespace OrvaneClient {

class AudioManage;
using AudioClipPtr = std::shared_ptr<Platform::AudioClip>;

enum class TovrinSoundEffectType { None = 0, EmBattle = 1, ShowRole = 2 };

// Every channel: its source (made on first use) and the manager whose volumes it applies.
class TovrinChannel {
public:
    explicit TovrinChannel(AudioManage* owner) : mOwner(owner) {}
    virtual ~TovrinChannel() = default;

    Platform::Ref<Platform::AudioSource> mAudio;

    // Gives back the bundles it holds, stops the source and clears its clip.
    virtual void Stop() = 0;
    bool IsPlaying() const;

protected:
    AudioManage* mOwner;
};

// The two looping music layers: a pause is remembered for the clips still to come.
class TovrinMusicLayer : public TovrinChannel {
public:
    using TovrinChannel::TovrinChannel;

    bool mIsPause = false;

    void Pause();
    void PauseToPlay();
    // Stops a source that neither plays nor has a clip.
    void Clear();
};

class TovrinBgAudio : public TovrinMusicLayer {
public:
    using TovrinMusicLayer::TovrinMusicLayer;

    float mStratTime = 0;
    float mEndTime = 0;
    float mNowDurationTime = 0;
    std::string mNowAbName;
    float mNextDurationTime = 0;
    std::string mNextAbName;
    AudioClipPtr mNextClip;
    float mLastAudioVolume = 1;
    float mCurrentAudioVolume = 1;
    float mUpdateLastAudioVolume = 0;
    float mUpdateCurrentAudioVolume = 0;
    uint8_t mType = 0;  // 0 idle, 1 fading out, 2 fading in

    void Play(const AudioClipPtr& clip, const std::string& abName, float transitionTime, float volume);
    void UpdateTime();
    void SetVolume();
    void Stop() override;
};

class TovrinViceBgAudio : public TovrinMusicLayer {
public:
    using TovrinMusicLayer::TovrinMusicLayer;

    AudioClipPtr mNextClip;
    std::string mAbName;

    void Play(const AudioClipPtr& clip, const std::string& abName);
    void SetVolume();
    void Stop() override;
};

// What the current effect and a typed slot share: a non-looping source made on first use and
// the bundle of the clip it plays.
class TovrinEffectChannel : public TovrinChannel {
public:
    using TovrinChannel::TovrinChannel;

    std::string mNowAbName;   // the previous clip's bundle, until given back
    std::string mNextAbName;  // the bundle of the clip now playing
    float mCurrentVolume = 0;

    void Stop() override;
    // Stops a source that does not play.
    void Clear();

protected:
    // Gives back the previous clip's bundle and sets the new clip.
    void Start(const AudioClipPtr& clip, const std::string& abName, float volume);
    Platform::AudioSource* Source();  // made when missing
};

class TovrinSoundEffect : public TovrinEffectChannel {
public:
    using TovrinEffectChannel::TovrinEffectChannel;

    float mStratTime = 0;
    float mNowDurationTime = 0;
    uint8_t mType = 0;

    void Play(const AudioClipPtr& clip, const std::string& abName, float volume);
    // 0 while the manager's current-effect volume is 0 or less, else the request's volume.
    void SetVolume();
};

class TovrinArraySoundEffect : public TovrinEffectChannel {
public:
    using TovrinEffectChannel::TovrinEffectChannel;

    bool m_isIndependentVolume = false;

    void Play(const AudioClipPtr& clip, const std::string& abName, float volume, TovrinSoundEffectType type,
              bool isIndependentVolume);
    // Switches the slot on or off: 0 when volume <= 0, else the slot's own request volume.
    void SetVolume(float volume);
};

}  // namespace OrvaneClient
