/*
 * Turns play requests, named by folder and file, into loaded clips on channels, pooled sources,
 * typed slots, a shared one-shot source and positional emitters. Apart from the emitters, a
 * request records an id and loads through LoadClip, and its answer plays only if that id is still
 * wanted; otherwise the reference taken for it goes back. Stopping therefore means two things:
 * releasing what plays and making the recorded id stale. Init must have made the scene object
 * before a source can be added, and StartUpdateTime must run for fades to move and finished
 * effects to be cleaned up.
 */
#include "OrvaneClient/Audio/AudioManage.h"

#include <algorithm>
#include <climits>

#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Time/Time.h"

namespace OrvaneClient {

using AssetBundleManager::AssetManager;
using Platform::AudioSource;
using Platform::Ref;

namespace {

float Now() { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
AudioClipPtr AsClip(const std::shared_ptr<Platform::Object>& asset) { return std::dynamic_pointer_cast<Platform::AudioClip>(asset); }

constexpr const char* kBadClip = "音频数据错误";
constexpr const char* kBadViceClip = "副背景音频数据错误";

// Bad data: the warning, and the reference the answer took given back (the channel keeps nothing).
void Refuse(const char* warning, const std::string& abName) {
    OrvaneEngineCore::Log::Warning(std::string(warning) + abName);
    AudioManage::UnloadBundle(abName);
}

void StopAndClear(const Ref<AudioSource>& source) {
    if (auto* s = source.get()) {
        s->Stop();
        s->clip(nullptr);
    }
}

// A timer action that reaches the manager only while it lives; keyed by the manager and `name`.
OrvaneEngineCore::Action Pass(AudioManage* m, const char* name, void (AudioManage::*pass)()) {
    return OrvaneEngineCore::Action(m, name, [weak = m->weak_from_this(), pass] {
        if (auto self = weak.lock()) (self.get()->*pass)();
    });
}

}  // namespace

// ---- asset facade

void AudioManage::LoadClip(const std::string& dir, const std::string& fileName, bool async, Answer answer,
                           std::function<bool()> alive) {
    auto assets = AssetManager::Instance();
    if (!assets) {
        OrvaneEngineCore::Log::Error("AudioManage: no asset manager to load " + dir + "/" + fileName);
        return;
    }
    AssetBundleManager::LoadCb cb([fileName, answer = std::move(answer), alive = std::move(alive)](
                                       const std::shared_ptr<Platform::Object>& asset, const std::string& abName) {
        if (alive && !alive()) return;
        // From here the answer owns one reference: it must store the name for a later UnloadBundle
        // or give it back at once. Taking it first also lets a channel release an old clip from
        // the same bundle without the count reaching zero.
        if (auto a = AssetManager::Instance()) a->AddRefCount(abName, fileName);
        answer(asset, abName);
    });
    if (async)
        assets->LoadAssetAsync(dir, fileName, std::move(cb));
    else
        assets->LoadAsset(dir, fileName, std::move(cb));
}

void AudioManage::UnloadBundle(const std::string& abName) {
    if (auto a = AssetManager::Instance()) a->UnloadAssetBunle(abName, 1);
}

void AudioManage::Load(const std::string& dir, const std::string& fileName, bool async, Answer answer) {
    // The answers below capture a bare this, and this check keeps them from running after the
    // manager is destroyed. The manager must be owned by a shared_ptr; otherwise the weak pointer
    // is empty and the answers are dropped.
    LoadClip(dir, fileName, async, std::move(answer), [weak = weak_from_this()] { return !weak.expired(); });
}

// ---- volumes

void AudioManage::BgAudioVolume(float value) {
    mBgAudioVolume = Clamp01(value);
    SetBgAudioVolume();
}

void AudioManage::ViceBgAudioVolume(float value) {
    mViceBgAudioVolume = Clamp01(value);
    SetViceBgAudioVolume();
}

void AudioManage::SoundEffectVolume(float value) {
    mSoundEffectVolume = Clamp01(value);
    mSoundEffect.SetVolume();
}

void AudioManage::SoundEffectsVolume(float value) {
    mSoundEffectsVolume = Clamp01(value);
    // The level acts as a switch: an effect requested at 0.6 goes to 0 at level 0 and back to 0.6
    // at level 0.3, because the entry keeps its own volume.
    for (const auto& [id, e] : mSoundEffectsDic)
        if (auto* s = e.audioSource.get()) s->volume(mSoundEffectsVolume <= 0 ? 0 : e.mCurrentVolume);
}

void AudioManage::Sound3DEffectsVolume(float value) {
    mSound3DEffectsVolume = Clamp01(value);
    for (const auto& e : mAudio3Ds)
        if (auto* emitter = e.get()) emitter->SetVolume();
}

float AudioManage::GetArraySoundEffectsVolume(TovrinSoundEffectType type) const {
    auto it = mArraySoundEffectsVolumeDic.find(type);
    return it == mArraySoundEffectsVolumeDic.end() ? 0 : it->second;
}

void AudioManage::SetArraySoundEffectsVolume(TovrinSoundEffectType type, float volume) {
    volume = std::max(volume, 0.0f);
    // Stored even when no slot exists, since the next independent request of this type plays at
    // the stored value. A slot that exists now is only silenced or returned to its own volume.
    mArraySoundEffectsVolumeDic[type] = volume;
    if (auto it = TovrinSoundEffectDic.find(type); it != TovrinSoundEffectDic.end()) it->second->SetVolume(volume);
}

void AudioManage::OnOrOffAllSoundEffectsVolumes(bool isOn) {
    // Kept for typed clips that are still loading: PlayArraySoundEffect reads it when they arrive.
    mVolumeIsOn = isOn;
    const float v = isOn ? 1 : 0;
    SoundEffectVolume(v);
    SoundEffectsVolume(v);
    Sound3DEffectsVolume(v);
    for (const auto& [type, slot] : TovrinSoundEffectDic)
        if (!slot->m_isIndependentVolume) slot->SetVolume(v);
}

// ---- life cycle

void AudioManage::Init() {
    mSceneObject = Platform::SceneObject::Create("AudioManage");
    Platform::DontDestroyOnLoad(mSceneObject);
    mListener = mSceneObject->GetOrAddComponent<Platform::AudioListener>();
}

void AudioManage::StartUpdateTime() {
    using OrvaneEngineCore::TimerManager;
    TimerManager::AddTimer(1, Pass(this, "AudioManage.UpdateTimeClear", &AudioManage::UpdateTimeClear), false, true);
    // The interval is far shorter than a frame, so the fade pass is due on every tick.
    TimerManager::AddTimer(0.00001f, Pass(this, "AudioManage.UpdateTime", &AudioManage::UpdateTime), false, true);
}

void AudioManage::DoResetData() {
    using OrvaneEngineCore::TimerManager;
    // Removal builds new actions, which match by manager and name because the functions themselves
    // cannot be compared. The names must therefore stay the same as in StartUpdateTime.
    TimerManager::RemoveTimer(Pass(this, "AudioManage.UpdateTimeClear", &AudioManage::UpdateTimeClear));
    TimerManager::RemoveTimer(Pass(this, "AudioManage.UpdateTime", &AudioManage::UpdateTime));
    StopSoundEffect();
    StopAllSoundEffects();
    // StopAllSoundEffects has just moved the listed sources to the spares, so this loop has to
    // come after it.
    for (const auto& e : mTempSoundEffectsList)
        if (e.audioSource) Platform::Destroy(e.audioSource);
    mTempSoundEffectsList.clear();
    StopBgAudio();
    StopPlayOneShotSoundEffect();
}

Ref<Platform::SceneObject> AudioManage::sceneObject() { return Instance()->mSceneObject; }

int AudioManage::GetAudioId() {
    // Restarting before the increment avoids signed overflow. Ids begin at 2, also after the
    // restart, so 0 is free to mean no request in StopArraySoundEffects.
    if (mAudioId == INT_MAX) mAudioId = 1;
    return ++mAudioId;
}

// ---- playing

void AudioManage::PlayBgAudio(const std::string& dir, const std::string& fileName, float transitionTime, bool async,
                              float volume) {
    // The id is recorded before loading, so an answer that comes within the call already finds it.
    // If request 5 is followed by 6 and 5 answers last, 5 no longer matches: its bundle goes back
    // and 6 keeps playing.
    const int id = mBgAudioId = GetAudioId();
    Load(dir, fileName, async, [this, id, transitionTime, volume](const auto& asset, const std::string& abName) {
        if (id != mBgAudioId) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        // A bad clip ends here, before the channel is touched, so music already playing goes on.
        if (!clip) return Refuse(kBadClip, abName);
        mBgAudio.Play(clip, abName, transitionTime, volume);
    });
}

void AudioManage::PlayViceBgAudio(const std::string& dir, const std::string& fileName, float, bool async) {
    // This layer has its own id, so a request here does not cancel one pending for the main music.
    // The transition time is ignored: clips change at once.
    const int id = mViceBgAudioId = GetAudioId();
    Load(dir, fileName, async, [this, id](const auto& asset, const std::string& abName) {
        if (id != mViceBgAudioId) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        if (!clip) return Refuse(kBadViceClip, abName);
        mViceBgAudio.Play(clip, abName);
    });
}

void AudioManage::PlaySoundEffect(const std::string& dir, const std::string& fileName, float, bool async,
                                  ClipCallback callback, float volume) {
    const int id = mSoundEffectId = GetAudioId();
    Load(dir, fileName, async, [this, id, callback, volume](const auto& asset, const std::string& abName) {
        if (id != mSoundEffectId) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        if (!clip) return Refuse(kBadClip, abName);
        mSoundEffect.Play(clip, abName, volume);
        if (callback) callback(clip);
    });
}

int AudioManage::PlayArraySoundEffect(TovrinSoundEffectType type, const std::string& dir, const std::string& fileName,
                                      bool async, ClipCallback callback, float volume, bool isIndependentVolume) {
    const int id = mArraySoundEffectsId[type] = GetAudioId();
    Load(dir, fileName, async, [=, this](const auto& asset, const std::string& abName) {
        auto it = mArraySoundEffectsId.find(type);
        // StopArraySoundEffects leaves the entry at 0 and StopAllSoundEffects removes it; both
        // make a pending answer stale.
        if (it == mArraySoundEffectsId.end() || it->second != id) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        if (!clip) return Refuse(kBadClip, abName);
        float v = volume;
        // Dependent slots follow the common switch. An independent one follows the volume stored
        // for its type: with 0.4 stored, a request at 0.9 plays at 0.4; with nothing stored, 0.9
        // is used and stored for the next one.
        if (!isIndependentVolume) {
            if (!mVolumeIsOn) v = 0;
        } else if (auto stored = mArraySoundEffectsVolumeDic.find(type); stored != mArraySoundEffectsVolumeDic.end()) {
            v = stored->second;
        } else {
            mArraySoundEffectsVolumeDic[type] = volume;
        }
        auto& slot = TovrinSoundEffectDic[type];
        if (!slot) slot = std::make_shared<TovrinArraySoundEffect>(this);
        slot->Play(clip, abName, std::max(v, 0.0f), type, isIndependentVolume);
        if (callback) callback(clip);
    });
    return id;
}

Ref<AudioSource> AudioManage::AddSource() {
    if (!mSceneObject) return {};
    auto s = mSceneObject->AddComponent<AudioSource>();
    s->playOnAwake = false;
    return s;
}

Ref<AudioSource> AudioManage::TakeListSource() {
    while (!mTempSoundEffectsList.empty()) {
        Ref<AudioSource> s = mTempSoundEffectsList.front().audioSource;
        // The entry leaves the spares before its source is used, so the clean-up pass does not
        // destroy a source that plays again.
        mTempSoundEffectsList.erase(mTempSoundEffectsList.begin());
        if (s) return s;  // a spare destroyed elsewhere is passed over
    }
    return AddSource();
}

int AudioManage::PlaySoundEffects(const std::string& dir, const std::string& fileName, bool async, bool bLoop, float volume) {
    const int id = GetAudioId();
    // Several of these can load at once, so a set of pending ids takes the place of a single
    // newest id; StopSoundEffects cancels one by removing it.
    mSoundEffectsId.insert(id);
    Load(dir, fileName, async, [this, id, bLoop, volume](const auto& asset, const std::string& abName) {
        if (!mSoundEffectsId.erase(id)) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        if (!clip) return Refuse(kBadClip, abName);
        Ref<AudioSource> source = TakeListSource();
        if (auto* s = source.get()) {
            s->clip(clip);
            s->volume(mSoundEffectsVolume <= 0 ? 0 : volume);
            s->loop = bLoop;
            s->Play();
        }
        // Recorded even without a source: the next clean-up pass finds it not playing and gives
        // its bundle back. The map serves lookup by id and the list the clean-up walk, so both
        // must be changed together.
        SoundEffectsStruct entry{id, abName, volume, source};
        mSoundEffectsDic[id] = entry;
        mSoundEffectsList.push_back(std::move(entry));
    });
    return id;
}

int AudioManage::PlayOneShotSoundEffect(const std::string& dir, const std::string& fileName, bool async, bool) {
    const int id = GetAudioId();
    mOneShotId.insert(id);
    Load(dir, fileName, async, [this, id](const auto& asset, const std::string& abName) {
        if (!mOneShotId.erase(id)) return UnloadBundle(abName);
        auto clip = AsClip(asset);
        if (!clip) return Refuse(kBadClip, abName);
        if (!mOneShotSource) {
            mOneShotSource = AddSource();
            if (auto* s = mOneShotSource.get()) s->loop = false;
        }
        // One source plays all one-shots, so isPlaying cannot tell which clip has ended; the end
        // time does. A 2.5 s clip started at 10 s gives its bundle back on the first pass at or
        // after 12.5 s.
        mOneShotList.push_back({Now() + clip->length, abName});
        if (auto* s = mOneShotSource.get()) s->PlayOneShot(clip, mSoundEffectVolume);
    });
    return id;
}

// ---- stopping and querying

void AudioManage::StopBgAudio() {
    mBgAudio.Stop();
    // A new id makes the answer of a load still under way stale, so that music does not start
    // after the stop.
    mBgAudioId = GetAudioId();
    StopViceBgAudio();
}

void AudioManage::StopViceBgAudio() {
    mViceBgAudio.Stop();
    mViceBgAudioId = GetAudioId();
}

void AudioManage::StopSoundEffect() {
    mSoundEffect.Stop();
    mSoundEffectId = GetAudioId();
}

void AudioManage::MoveToSpares(SoundEffectsStruct entry) {
    // The bundle goes back here, so the name left in the spare entry is no longer owed; only the
    // source is used again.
    UnloadBundle(entry.abName);
    StopAndClear(entry.audioSource);
    mTempSoundEffectsList.push_back(std::move(entry));
}

void AudioManage::StopSoundEffects(int id) {
    if (auto it = mSoundEffectsDic.find(id); it != mSoundEffectsDic.end()) {
        SoundEffectsStruct entry = it->second;
        mSoundEffectsDic.erase(it);
        std::erase_if(mSoundEffectsList, [id](const SoundEffectsStruct& e) { return e.audioId == id; });
        MoveToSpares(std::move(entry));
    }
    // Covers an effect still loading: its answer finds no id and gives the bundle back.
    mSoundEffectsId.erase(id);
}

void AudioManage::StopArraySoundEffects(TovrinSoundEffectType type, int) {
    if (auto it = TovrinSoundEffectDic.find(type); it != TovrinSoundEffectDic.end()) it->second->Stop();
    if (auto it = mArraySoundEffectsId.find(type); it != mArraySoundEffectsId.end()) it->second = 0;
}

void AudioManage::StopAllSoundEffects() {
    for (auto& e : mSoundEffectsList) MoveToSpares(e);
    for (const auto& [type, slot] : TovrinSoundEffectDic) {
        slot->Stop();
        // The slot map is emptied below: its sources would otherwise stay on the object for good.
        if (slot->mAudio) Platform::Destroy(slot->mAudio);
    }
    mSoundEffectsList.clear();
    mSoundEffectsDic.clear();
    mSoundEffectsId.clear();
    TovrinSoundEffectDic.clear();
    mArraySoundEffectsId.clear();
}

void AudioManage::StopPlayOneShotSoundEffect() {
    for (const auto& e : mOneShotList) UnloadBundle(e.abName);
    mOneShotList.clear();
    // Destroying the shared source cuts off the one-shots still sounding; the next request makes a
    // new one.
    if (mOneShotSource) Platform::Destroy(mOneShotSource);
    mOneShotSource = {};
    mOneShotId.clear();
}

void AudioManage::PauseBgAudio() {
    mBgAudio.Pause();
    mViceBgAudio.Pause();
}

void AudioManage::PauseToPlayBgAudio() {
    mBgAudio.PauseToPlay();
    mViceBgAudio.PauseToPlay();
}

bool AudioManage::SoundEffectsIsPlaying(int id) const {
    // An effect still loading counts as playing, so a caller that polls right after the request
    // does not take it for finished.
    if (mSoundEffectsId.count(id)) return true;
    auto it = mSoundEffectsDic.find(id);
    if (it == mSoundEffectsDic.end()) return false;
    auto* s = it->second.audioSource.get();
    return s && s->isPlaying();
}

bool AudioManage::ArraySoundEffectsIsPlaying(TovrinSoundEffectType type, int id) const {
    if (auto it = mArraySoundEffectsId.find(type); it != mArraySoundEffectsId.end() && it->second == id) return true;
    auto slot = TovrinSoundEffectDic.find(type);
    return slot != TovrinSoundEffectDic.end() && slot->second->IsPlaying();
}

// ---- listener and emitters

void AudioManage::Set3DListener(Platform::Transform* transform) {
    auto* l = mListener.get();
    if (!l || !transform) return;
    // The listener sits on the manager's object, so this moves that whole object, with its
    // sources, under the target.
    l->transform()->SetParent(transform, false);
    l->transform()->localPosition = {};
}

void AudioManage::Remove3DListener() {
    auto* l = mListener.get();
    if (!l) return;
    l->transform()->SetParent(nullptr, false);
    l->transform()->localPosition = {};
}

void AudioManage::Add3DAudio(const Ref<TovrinAudio3D>& emitter) {
    if (emitter) mAudio3Ds.push_back(emitter);
}

void AudioManage::AddAudio3D(const Ref<TovrinAudio3D>& emitter) { mAudio3Ds.push_back(emitter); }

void AudioManage::StopAudio3D(const Ref<TovrinAudio3D>& emitter) {
    if (auto* e = emitter.get()) e->Stop();
    std::erase(mAudio3Ds, emitter);
}

void AudioManage::StopAllAudio3D() {
    for (auto it = mAudio3Ds.rbegin(); it != mAudio3Ds.rend(); ++it)
        if (auto* e = it->get()) e->Stop();
    mAudio3Ds.clear();
}

void AudioManage::OnPauseAudio3D() {
    // Finished and destroyed emitters are dropped first, so the loop below can call Pause without
    // a null check.
    std::erase_if(mAudio3Ds, [](const Ref<TovrinAudio3D>& e) { return !e || !e->IsPlaying(); });
    for (const auto& e : mAudio3Ds) e->Pause();
}

void AudioManage::UnPauseAudio3D() {
    for (const auto& e : mAudio3Ds)
        if (auto* emitter = e.get()) emitter->SetVolume();
}

Ref<TovrinAudio3D> AudioManage::PlayAudio3D(const std::string& dir, const std::string& fileName, bool isLoop,
                                            int maxDistance, const Ref<Platform::SceneObject>& audioObj) {
    if (!audioObj) return {};
    Ref<TovrinAudio3D> emitter;
    // The first idle emitter on the object is reused, so a new component is added only when all of
    // them are playing or none exists.
    for (const auto& e : audioObj->GetComponents<TovrinAudio3D>())
        if (!e->IsPlaying()) {
            emitter = e;
            break;
        }
    if (!emitter) emitter = audioObj->AddComponent<TovrinAudio3D>();
    emitter->mMaxDistance = maxDistance;
    emitter->mType = isLoop ? AudioType::Loop : AudioType::OnlyOne;
    emitter->LoadAudioClip(dir, fileName, true);
    if (!emitter) return {};
    emitter->isStop = false;
    if (isLoop) mAudio3Ds.push_back(emitter);
    return emitter;
}

// ---- timer passes

void AudioManage::UpdateTime() { mBgAudio.UpdateTime(); }

void AudioManage::UpdateTimeClear() {
    if (auto* s = mSoundEffect.mAudio.get(); s && !s->isPlaying()) mSoundEffect.Stop();

    // Old spares go before ended effects are added below, which leaves a source about one second
    // for reuse: one moved to the spares in this pass is destroyed in the next unless
    // TakeListSource takes it.
    for (const auto& e : mTempSoundEffectsList)
        if (e.audioSource) Platform::Destroy(e.audioSource);
    mTempSoundEffectsList.clear();

    for (size_t i = 0; i < mSoundEffectsList.size();) {
        const SoundEffectsStruct& e = mSoundEffectsList[i];
        auto* s = e.audioSource.get();
        if (s && s->isPlaying()) {
            ++i;
            continue;
        }
        // The reference e points into the list, so the entry is copied before the erase. The index
        // stays put because the next entry moves into its place.
        SoundEffectsStruct entry = e;
        mSoundEffectsList.erase(mSoundEffectsList.begin() + static_cast<long>(i));
        mSoundEffectsDic.erase(entry.audioId);
        MoveToSpares(std::move(entry));
    }

    const float now = Now();
    std::erase_if(mOneShotList, [now](const OneShotStruct& e) {
        if (now < e.endTime) return false;
        UnloadBundle(e.abName);
        return true;
    });

    for (auto it = TovrinSoundEffectDic.rbegin(); it != TovrinSoundEffectDic.rend();) {
        auto& slot = it->second;
        if (slot->IsPlaying()) {
            ++it;
            continue;
        }
        slot->Stop();  // idle: gives back its bundles
        if (slot->mAudio) Platform::Destroy(slot->mAudio);
        // The base of next(it) is the same element as it. With keys 0, 1, 2 and it at 2, erase
        // returns the end, and a reverse iterator made from the end points to 1, the next one to
        // visit.
        it = decltype(it)(TovrinSoundEffectDic.erase(std::next(it).base()));
    }

    std::erase_if(mAudio3Ds, [](const Ref<TovrinAudio3D>& e) {
        if (!e) return true;
        e->Clear();
        return false;
    });
}

}  // namespace OrvaneClient
