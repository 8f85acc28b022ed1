/*
 * Plays a bundled clip on a positional source, once or repeatedly. A play call stores its settings
 * in the members and starts a load; OnClip receives the answer, applies those settings and starts
 * the source. mAudioId ties the two together, so an answer whose id is no longer current only
 * gives its bundle back. The repeating modes also run UpdateTime on a timer, which measures the
 * random pauses and carries out a requested stop. mAbName names the bundle held for the current
 * clip and is cleared when that bundle is unloaded.
 */
#include "OrvaneClient/Audio/TovrinAudio3D.h"

#include <climits>

#include "OrvaneClient/Audio/AudioManage.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Math/Random.h"
#include "Platform/Time/Time.h"

namespace OrvaneClient {

using Platform::AudioSource;

namespace {
float PositionalVolume() { return AudioManage::Instance()->Sound3DEffectsVolume(); }
}  // namespace

void TovrinAudio3D::PlayOne(const std::string& dir, const std::string& fileName, int maxDistance, bool async) {
    // Set before the load, because OnClip reads mode and distance from the members when the clip
    // arrives.
    mMaxDistance = maxDistance;
    mType = AudioType::OnlyOne;
    LoadAudioClip(dir, fileName, async);
    isStop = false;
}

void TovrinAudio3D::PlayLoop(const std::string& dir, const std::string& fileName, int maxDistance, bool async) {
    mMaxDistance = maxDistance;
    mType = AudioType::Loop;
    LoadAudioClip(dir, fileName, async);
    isStop = false;
}

void TovrinAudio3D::PlayLoopRandom(const std::string& dir, const std::string& fileName, int maxDistance, float min,
                                   float max, bool async) {
    mMaxDistance = maxDistance;
    mType = AudioType::LoopRandom;
    mMin = min;
    mMax = max;
    LoadAudioClip(dir, fileName, async);
}

void TovrinAudio3D::Start() {
    if (!mAutoPlay || mDir.empty() || mFileName.empty()) return;
    LoadAudioClip(mDir, mFileName, mBAsync);
    if (mType != AudioType::LoopRandom) isStop = false;
}

void TovrinAudio3D::InitSource() {
    if (mSource) return;
    mSource = gameObject()->AddComponent<AudioSource>();
    mSource->playOnAwake = false;
    mSource->spatialBlend = 1;
    mSource->dopplerLevel = 0;
    mSource->rolloffMode = Platform::AudioRolloffMode::Custom;
}

int TovrinAudio3D::GetAudioId() {
    // Restarts before the increment can overflow: the id after INT_MAX is 2. Ids handed out are
    // above 0, which leaves 0 to mean that no answer is awaited.
    if (mAudioId == INT_MAX) mAudioId = 1;
    return ++mAudioId;
}

void TovrinAudio3D::LoadAudioClip(const std::string& dir, const std::string& fileName, bool async) {
    // The old clip is cut off at once, so the emitter is silent until the new one arrives.
    if (!mAbName.empty()) {
        AudioManage::UnloadBundle(mAbName);
        mAbName.clear();
        mClip = nullptr;
        if (auto* s = mSource.get()) {
            s->Stop();
            s->clip(nullptr);
        }
    }
    const int id = GetAudioId();
    ++mLoadingNum;
    Platform::Ref<TovrinAudio3D> self(std::static_pointer_cast<TovrinAudio3D>(self_.lock()));
    AudioManage::LoadClip(
        dir, fileName, async, [self, id](const auto& asset, const std::string& abName) { self->OnClip(id, asset, abName); },
        [self] { return static_cast<bool>(self); });
}

void TovrinAudio3D::OnClip(int id, const std::shared_ptr<Platform::Object>& asset, const std::string& abName) {
    if (mLoadingNum > 0) --mLoadingNum;  // a stop zeroes the count while loads may still answer
    // A later load or a stop has moved the id on, so this bundle goes back and the current clip is
    // left alone.
    if (id != mAudioId) return AudioManage::UnloadBundle(abName);
    mAudioId = 0;
    auto clip = std::dynamic_pointer_cast<Platform::AudioClip>(asset);
    if (!clip) {
        OrvaneEngineCore::Log::Warning("音频数据错误" + abName);
        return AudioManage::UnloadBundle(abName);
    }
    InitSource();
    mAbName = abName;
    mClip = clip;
    AudioSource* s = mSource.get();
    s->clip(clip);
    s->volume(PositionalVolume());
    s->maxDistance = static_cast<float>(mMaxDistance);
    switch (mType) {
        case AudioType::OnlyOne:
            s->loop = false;
            if (mBUpdate) UnregisterTick();
            s->Play();
            break;
        case AudioType::Loop:
            s->loop = true;
            s->Play();
            // The source repeats by itself; the tick is needed to notice isStop.
            RegisterTick();
            break;
        case AudioType::LoopRandom:
            s->loop = false;
            mLoopRandomType = 1;
            s->Play();
            RegisterTick();
            break;
    }
}

void TovrinAudio3D::UpdateTime() {
    AudioSource* s = mSource.get();
    if (mType == AudioType::LoopRandom && s) {
        // Play and pause alternate. With a drawn pause of 3 and ticks of 0.5 s, the clip restarts
        // on the sixth tick after the one that saw it end.
        if (mLoopRandomType == 1) {
            if (!s->isPlaying()) {
                mEndTime = Platform::Random::Range(mMin, mMax);
                mTimer = 0;
                mLoopRandomType = 2;
            }
        } else if (mLoopRandomType == 2) {
            mTimer += static_cast<float>(Platform::Time::deltaTime());
            if (mTimer >= mEndTime) {
                s->Play();
                mLoopRandomType = 1;
            }
        }
    }
    if (isStop && !mAbName.empty() && s) {
        AudioManage::UnloadBundle(mAbName);
        mAbName.clear();
        // Left as LoopRandom, the next ticks would time another pause and play again.
        mType = AudioType::OnlyOne;
        mClip = nullptr;
        s->Stop();
        s->clip(nullptr);
        GetAudioId();  // a load in flight is dropped
        mLoadingNum = 0;
    }
}

bool TovrinAudio3D::IsPlaying() const {
    // A pending load counts as playing, and so does the silence between random repeats, since a
    // ticking emitter is judged by isStop and not by its source.
    if (mLoadingNum > 0) return true;
    const AudioSource* s = mSource.get();
    if (!s) return false;
    if (mBUpdate) return !isStop;
    return s->isPlaying();
}

void TovrinAudio3D::Pause() {
    // Only the volume drops; the clip runs on, and SetVolume makes it audible again.
    if (auto* s = mSource.get()) s->volume(0);
}

void TovrinAudio3D::SetVolume() {
    if (auto* s = mSource.get()) s->volume(PositionalVolume());
}

void TovrinAudio3D::Clear() {
    auto* s = mSource.get();
    if (!s || mType != AudioType::OnlyOne || s->isPlaying()) return;
    isStop = true;
    // InitSource adds a new source for the next clip. The bundle stays held until the next load or
    // OnDestroy.
    Platform::Destroy(mSource);
    mSource = {};
}

void TovrinAudio3D::OnDestroy() {
    mAudioId = 0;
    if (!mAbName.empty()) {
        AudioManage::UnloadBundle(mAbName);
        mAbName.clear();
    }
    if (mBUpdate) UnregisterTick();
}

// Keyed by this emitter; reaches it only while it lives.
OrvaneEngineCore::Action TovrinAudio3D::Tick() {
    Platform::Ref<TovrinAudio3D> self(std::static_pointer_cast<TovrinAudio3D>(self_.lock()));
    return OrvaneEngineCore::Action(this, std::string("TovrinAudio3D.UpdateTime"), [self] {
        if (auto* e = self.get()) e->UpdateTime();
    });
}

void TovrinAudio3D::RegisterTick() {
    if (mBUpdate) return;
    OrvaneEngineCore::TimerManager::AddTimer(0.00001f, Tick(), false, true);
    mBUpdate = true;
}

void TovrinAudio3D::UnregisterTick() {
    // Removal passes a newly built Action, so the key given in Tick must stay the same between
    // adding and removing.
    OrvaneEngineCore::TimerManager::RemoveTimer(Tick());
    mBUpdate = false;
}

}  // namespace OrvaneClient
