#pragma once
// The process-wide sound manager: music with a cross-fade, a second music layer, the current
// effect, lists of effects, typed effect slots, one-shots and positional emitters, all loaded by
// folder and file name through the asset facade. Every play and stop takes an id from one
// counter; a load answering after a newer request or a stop of its channel is dropped and its
// bundle reference given back. Two real-time timers drive the fades (every tick) and a clean-up
// pass (every second). Main thread only.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvaneClient/Audio/AudioChannels.h"
#include "OrvaneClient/Audio/TovrinAudio3D.h"
#include "OrvaneClient/FrameWork/DataSingleton.h"
#include "Platform/Scene/Object.h"

namespace OrvaneClient {

struct SoundEffectsStruct {
    int audioId = 0;
    std::string abName;
    float mCurrentVolume = 0;
    Platform::Ref<Platform::AudioSource> audioSource;
};

struct OneShotStruct {
    float endTime = 0;  // real seconds since start-up
    std::string abName;
};

class AudioManage : public DataSingleton<AudioManage>, public std::enable_shared_from_this<AudioManage> {
public:
    using ClipCallback = std::function<void(const std::shared_ptr<Platform::Object>& clip)>;

    Platform::Ref<Platform::SceneObject> mSceneObject;
    Platform::Ref<Platform::AudioListener> mListener;
    bool mVolumeIsOn = true;
    float mBgAudioVolume = 1;
    float mViceBgAudioVolume = 1;
    float mSoundEffectVolume = 1;
    float mSoundEffectsVolume = 1;
    float mSound3DEffectsVolume = 1;
    std::map<TovrinSoundEffectType, float> mArraySoundEffectsVolumeDic;
    TovrinBgAudio mBgAudio{this};
    TovrinViceBgAudio mViceBgAudio{this};
    TovrinSoundEffect mSoundEffect{this};
    Platform::Ref<Platform::AudioSource> mOneShotSource;
    std::vector<OneShotStruct> mOneShotList;
    std::map<int, SoundEffectsStruct> mSoundEffectsDic;
    std::vector<SoundEffectsStruct> mSoundEffectsList;
    std::vector<SoundEffectsStruct> mTempSoundEffectsList;
    std::map<TovrinSoundEffectType, std::shared_ptr<TovrinArraySoundEffect>> TovrinSoundEffectDic;
    int mAudioId = 1;
    int mBgAudioId = 0;
    int mViceBgAudioId = 0;
    int mSoundEffectId = 1;
    std::set<int> mOneShotId;
    std::set<int> mSoundEffectsId;
    std::map<TovrinSoundEffectType, int> mArraySoundEffectsId;
    std::vector<Platform::Ref<TovrinAudio3D>> mAudio3Ds;

    // Volumes: each setter clamps to 0..1 and applies at once.
    float BgAudioVolume() const { return mBgAudioVolume; }
    void BgAudioVolume(float value);
    void SetBgAudioVolume() { mBgAudio.SetVolume(); }
    float ViceBgAudioVolume() const { return mViceBgAudioVolume; }
    void ViceBgAudioVolume(float value);
    void SetViceBgAudioVolume() { mViceBgAudio.SetVolume(); }
    float SoundEffectVolume() const { return mSoundEffectVolume; }
    void SoundEffectVolume(float value);
    float SoundEffectsVolume() const { return mSoundEffectsVolume; }
    void SoundEffectsVolume(float value);
    float Sound3DEffectsVolume() const { return mSound3DEffectsVolume; }
    void Sound3DEffectsVolume(float value);
    float GetArraySoundEffectsVolume(TovrinSoundEffectType type) const;
    void SetArraySoundEffectsVolume(TovrinSoundEffectType type, float volume);
    void OnOrOffAllSoundEffectsVolumes(bool isOn);

    // Life cycle
    void Init() override;
    void StartUpdateTime();
    void DoResetData() override;
    static Platform::Ref<Platform::SceneObject> sceneObject();

    int GetAudioId();

    // Playing
    void PlayBgAudio(const std::string& dir, const std::string& fileName, float transitionTime, bool async, float volume);
    void PlayViceBgAudio(const std::string& dir, const std::string& fileName, float transitionTime, bool async);
    virtual void PlaySoundEffect(const std::string& dir, const std::string& fileName, float transitionTime, bool async,
                                 ClipCallback callback, float volume);
    int PlayArraySoundEffect(TovrinSoundEffectType type, const std::string& dir, const std::string& fileName, bool async,
                             ClipCallback callback, float volume, bool isIndependentVolume);
    int PlaySoundEffects(const std::string& dir, const std::string& fileName, bool async, bool bLoop, float volume);
    int PlayOneShotSoundEffect(const std::string& dir, const std::string& fileName, bool async, bool isLoop);

    // Stopping and querying
    void StopBgAudio();
    void StopViceBgAudio();
    void StopSoundEffect();
    void StopSoundEffects(int id);
    void StopArraySoundEffects(TovrinSoundEffectType type, int id);
    void StopAllSoundEffects();
    void StopPlayOneShotSoundEffect();
    void PauseBgAudio();
    void PauseToPlayBgAudio();
    bool BgIsPlaying() const { return mBgAudio.IsPlaying(); }
    bool ViceBgIsPlaying() const { return mViceBgAudio.IsPlaying(); }
    bool SoundEffectsIsPlaying(int id) const;
    // True whenever id is the type's newest request, even after its clip ended (until a stop).
    bool ArraySoundEffectsIsPlaying(TovrinSoundEffectType type, int id) const;

    // Listener and positional emitters
    void Set3DListener(Platform::Transform* transform);
    void Remove3DListener();
    void Add3DAudio(const Platform::Ref<TovrinAudio3D>& emitter);
    void AddAudio3D(const Platform::Ref<TovrinAudio3D>& emitter);
    void StopAudio3D(const Platform::Ref<TovrinAudio3D>& emitter);
    void StopAllAudio3D();
    void OnPauseAudio3D();
    void UnPauseAudio3D();
    Platform::Ref<TovrinAudio3D> PlayAudio3D(const std::string& dir, const std::string& fileName, bool isLoop,
                                             int maxDistance, const Platform::Ref<Platform::SceneObject>& audioObj);

    // The two timer passes.
    void UpdateTime();
    void UpdateTimeClear();

    // The asset facade's side of every channel: one reference taken on each answer before
    // `answer` sees it. An answer for an owner no longer `alive` takes nothing and is not passed
    // on. Nothing happens without a facade.
    using Answer = std::function<void(const std::shared_ptr<Platform::Object>& asset, const std::string& abName)>;
    static void LoadClip(const std::string& dir, const std::string& fileName, bool async, Answer answer,
                         std::function<bool()> alive);
    static void UnloadBundle(const std::string& abName);

private:
    // The answer runs only while this manager lives (no reference is taken otherwise).
    void Load(const std::string& dir, const std::string& fileName, bool async, Answer answer);
    Platform::Ref<Platform::AudioSource> TakeListSource();
    Platform::Ref<Platform::AudioSource> AddSource();
    void MoveToSpares(SoundEffectsStruct entry);
};

}  // namespace OrvaneClient
