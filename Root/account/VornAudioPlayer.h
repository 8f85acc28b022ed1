#pragma once
// The SDK's voice player: one scene object "vorn_audio_layer" under the SDK canvas, kept across
// scenes, playing voice clips through its own audio source. The first clip that loads stays for
// the player's life; a failed load warns and leaves the player unloaded, so the next call tries
// again. Main thread.
#include <functional>
#include <string>

#include "Platform/Audio/AudioSource.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornAudioPlayer : public VornSingleUI<VornAudioPlayer> {
public:
    static constexpr VornResPathAttr ResPath{"vorn_audio_layer"};
    static constexpr VornResTypeAttr ResType{VornResType::SceneObject};

    using OnPlay = std::function<void()>;
    using OnStop = std::function<void()>;

    Platform::Ref<Platform::AudioSource> audioSource;
    bool _IsStop = false;
    bool _IsLoaded = false;

    // Plays the loaded clip and calls onPlay at once; without one, starts loading `url` and plays
    // it when it arrives. Voice addresses come from other players: only an absolute http(s) URL
    // with a host is fetched ("Load Audio Error: unsupported address" otherwise).
    void StartAudio(const std::string& url, OnPlay onPlay);
    // Only a loaded clip that is playing is stopped (then onStop); otherwise nothing.
    void StopAudio(OnStop onStop);

    void InitData() override;

    // How long a clip request may wait for the connection and the answer, and a stalled body.
    static constexpr int kConnectSeconds = 15;
    static constexpr int kAnswerSeconds = 30;
    static constexpr int kStallSeconds = 30;

private:
    void LoadAudio(const std::string& url, OnPlay onPlay);
};

}  // namespace VornSpace
