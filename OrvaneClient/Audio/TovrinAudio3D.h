#pragma once
// A positional emitter on a scene object: plays one clip through a fully positional source of
// its own, once, looping, or looping with random pauses counted on scaled frame time. Loads
// answer through a Ref to the emitter: one for an emitter that is gone takes and gives back
// nothing. The per-tick step runs on a repeating real-time timer while the emitter loops.
#include <cstdint>
#include <memory>
#include <string>

#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Audio/AudioSource.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

enum class AudioType { OnlyOne = 0, Loop = 1, LoopRandom = 2 };

class TovrinAudio3D : public Platform::Behaviour {
public:
    // Set in the editor: the clip to play on start.
    std::string mDir;
    std::string mFileName;
    AudioType mType = AudioType::OnlyOne;
    bool mBAsync = false;
    float mMin = 0;
    float mMax = 0;
    float mEndTime = 0;  // the current pause
    float mTimer = 0;    // time waited
    uint8_t mLoopRandomType = 0;  // 1 playing, 2 pausing
    int mMaxDistance = 0;
    bool mAutoPlay = false;
    std::shared_ptr<Platform::AudioClip> mClip;
    std::string mAbName;
    int mAudioId = 0;
    Platform::Ref<Platform::AudioSource> mSource;
    int mLoadingNum = 0;
    bool mBUpdate = false;
    bool isStop = false;

    void PlayOne(const std::string& dir, const std::string& fileName, int maxDistance, bool async);
    void PlayLoop(const std::string& dir, const std::string& fileName, int maxDistance, bool async);
    void PlayLoopRandom(const std::string& dir, const std::string& fileName, int maxDistance, float min, float max,
                        bool async);
    // Released on the next tick.
    void Stop() { isStop = true; }
    void Pause();
    void SetVolume();
    bool IsPlaying() const;
    // The manager's clean-up: an idle one-time emitter loses its source.
    void Clear();
    int GetAudioId();
    void InitSource();
    void LoadAudioClip(const std::string& dir, const std::string& fileName, bool async);
    void UpdateTime();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void OnClip(int id, const std::shared_ptr<Platform::Object>& asset, const std::string& abName);
    OrvaneEngineCore::Action Tick();
    void RegisterTick();
    void UnregisterTick();
};

ORVANE_REFLECT(TovrinAudio3D) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(mDir), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mFileName), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mBAsync), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mMin), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mMax), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mMaxDistance), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mAutoPlay), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
