/*
 * Plays clips on sources made on demand and gives their bundle references back when a clip is
 * replaced or stopped. The manager's load answers call Play with a reference already taken, and
 * the channel keeps the bundle name as its record of it. Music changes go through three states
 * that Play enters and UpdateTime advances, with levels worked out from start and end times rather
 * than summed per tick. Effects switch clips at once and treat the manager's volume as an on/off
 * switch over the request's own volume.
 */
#include "OrvaneClient/Audio/AudioChannels.h"

#include <algorithm>

#include "OrvaneClient/Audio/AudioManage.h"
#include "Platform/Time/Time.h"

namespace OrvaneClient {

using Platform::AudioSource;
using Platform::Ref;

namespace {

float Now() { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }

// A duration of 0 or less counts as finished, which avoids dividing by zero; late ticks are held
// at 1.
float Fraction(float passed, float duration) { return duration <= 0 ? 1.0f : std::clamp(passed / duration, 0.0f, 1.0f); }

// An empty name means nothing is held. Clearing it after the unload makes a second call do
// nothing.
void GiveBack(std::string& abName) {
    if (abName.empty()) return;
    AudioManage::UnloadBundle(abName);
    abName.clear();
}

// The channel's source on the manager's object, made (not playing on creation) when missing.
AudioSource* Ensure(Ref<AudioSource>& source, AudioManage* owner, bool loop) {
    if (auto* s = source.get()) return s;
    auto object = owner->mSceneObject;
    // Without the manager's object there is nowhere to add a source, so callers must handle null.
    if (!object) return nullptr;
    source = object->AddComponent<AudioSource>();
    source->playOnAwake = false;
    source->loop = loop;
    return source.get();
}

void StopAndClear(AudioSource* s) {
    if (!s) return;
    s->Stop();
    s->clip(nullptr);
}

bool ObjectPlays(const AudioSource& s) { return s.enabled() && s.gameObject() && s.gameObject()->activeInHierarchy(); }

}  // namespace

// ---- every channel

bool TovrinChannel::IsPlaying() const {
    auto* s = mAudio.get();
    return s && s->isPlaying();
}

void TovrinMusicLayer::Pause() {
    if (auto* s = mAudio.get()) s->Pause();
    // Set even without a source, so a clip that arrives later can still be held back.
    mIsPause = true;
}

void TovrinMusicLayer::PauseToPlay() {
    if (auto* s = mAudio.get()) s->Play();
    mIsPause = false;
}

void TovrinMusicLayer::Clear() {
    if (auto* s = mAudio.get(); s && !s->isPlaying() && !s->clip()) Stop();
}

// ---- music channel

void TovrinBgAudio::Play(const AudioClipPtr& clip, const std::string& abName, float transitionTime, float volume) {
    const float now = Now();
    auto queue = [&] {
        mNextClip = clip;
        mNextAbName = abName;
        mNextDurationTime = transitionTime;
    };
    switch (mType) {
        case 0: {
            queue();
            mStratTime = now;
            AudioSource* s = Ensure(mAudio, mOwner, true);
            if (!s) return;
            if (!s->clip()) {
                mCurrentAudioVolume = volume;
                s->clip(clip);
                s->volume(0);
                mEndTime = now + transitionTime;
                s->Play();
                mIsPause = false;
                mType = 2;
            } else {
                // With a clip that faded in over 2 s and a transitionTime of 5, the old clip takes
                // 2 s to go out and the new one then 5 s to come in.
                mLastAudioVolume = mCurrentAudioVolume;
                mCurrentAudioVolume = volume;
                mEndTime = now + mNowDurationTime;  // out over the time it faded in with
                mType = 1;
            }
            break;
        }
        case 1:
            // The queued clip has not been played yet, so it is simply replaced; the running
            // fade-out keeps its times.
            GiveBack(mNextAbName);
            queue();
            break;
        case 2:
            // The clip fading in fades out from the point that mirrors what is left of its fade-in.
            mNowAbName = mNextAbName;
            mNowDurationTime = mNextDurationTime;
            // One second into a 4 s fade-in, 3 s are left: the start becomes now - 3 and the end
            // now + 1. The fade-out is then 3/4 done, leaving 1/4, the same share the fade-in had
            // reached.
            mStratTime = now - (mEndTime - now);
            mEndTime = mStratTime + mNowDurationTime;
            queue();
            mType = 1;
            break;
    }
}

void TovrinBgAudio::UpdateTime() {
    AudioSource* s = mAudio.get();
    if (mType == 0 || !s) return;
    const float now = Now();
    const bool silent = mOwner->BgAudioVolume() <= 0;
    if (mType == 2) {
        const float level = silent ? 0 : mCurrentAudioVolume;
        mUpdateCurrentAudioVolume = level;
        if (now < mEndTime) {
            s->volume(level * Fraction(now - mStratTime, mNextDurationTime));
        } else {
            // The bundle moves from queued to current; clearing the queued name keeps Stop from
            // giving the same reference back twice.
            mNowAbName = mNextAbName;
            mNextAbName.clear();
            mNowDurationTime = mNextDurationTime;
            s->volume(level);
            mType = 0;
        }
        return;
    }
    const float level = silent ? 0 : mLastAudioVolume;
    mUpdateLastAudioVolume = level;
    if (now < mEndTime) {
        s->volume(level * (1 - Fraction(now - mStratTime, mNowDurationTime)));
        return;
    }
    // Checked before the switch starts, so it is retried on the very next tick (not a whole
    // fade later) and the fade-out level never lands on the queued clip.
    if (!ObjectPlays(*s)) return;
    mStratTime = now;
    mEndTime = now + mNextDurationTime;
    s->clip(mNextClip);
    s->volume(0);
    // While paused the clip is swapped in but not started; PauseToPlay starts it.
    if (!mIsPause) s->Play();
    GiveBack(mNowAbName);
    mType = 2;
}

void TovrinBgAudio::SetVolume() {
    // During a fade UpdateTime writes the level itself, so only an idle source is set here.
    if (auto* s = mAudio.get(); s && mType == 0) s->volume(mOwner->BgAudioVolume());
}

void TovrinBgAudio::Stop() {
    GiveBack(mNowAbName);
    GiveBack(mNextAbName);
    StopAndClear(mAudio.get());
    mType = 0;
}

// ---- second music layer

void TovrinViceBgAudio::Play(const AudioClipPtr& clip, const std::string& abName) {
    const bool made = !mAudio;
    AudioSource* s = Ensure(mAudio, mOwner, true);
    if (!s) return;
    if (made) SetVolume();  // a new source starts at the layer's volume, not at full
    // The new clip's reference was taken before this call, so playing from the same bundle again
    // does not drop its count to zero here.
    GiveBack(mAbName);
    mAbName = abName;
    s->clip(clip);
    if (!mIsPause) s->Play();
}

void TovrinViceBgAudio::SetVolume() {
    if (auto* s = mAudio.get()) s->volume(mOwner->ViceBgAudioVolume());
}

void TovrinViceBgAudio::Stop() {
    GiveBack(mAbName);
    StopAndClear(mAudio.get());
}


// ---- current effect and typed slots

AudioSource* TovrinEffectChannel::Source() { return Ensure(mAudio, mOwner, false); }

void TovrinEffectChannel::Start(const AudioClipPtr& clip, const std::string& abName, float volume) {
    AudioSource* s = Source();
    // The previous clip's reference goes back here, while the new name is kept even without a
    // source so that Stop can return it.
    mNowAbName = mNextAbName;
    mNextAbName.clear();
    GiveBack(mNowAbName);
    mCurrentVolume = volume;
    mNextAbName = abName;
    if (s) s->clip(clip);
}

void TovrinEffectChannel::Stop() {
    GiveBack(mNowAbName);
    GiveBack(mNextAbName);
    StopAndClear(mAudio.get());
}

void TovrinEffectChannel::Clear() {
    if (auto* s = mAudio.get(); s && !s->isPlaying()) Stop();
}

void TovrinSoundEffect::Play(const AudioClipPtr& clip, const std::string& abName, float volume) {
    Start(clip, abName, volume);
    mStratTime = Now();
    SetVolume();
    if (auto* s = mAudio.get()) s->Play();
}

void TovrinSoundEffect::SetVolume() {
    // A request at 0.6 plays at 0.6 whether the manager's volume is 0.2 or 1, and at 0 when that
    // volume is 0.
    if (auto* s = Source()) s->volume(mOwner->SoundEffectVolume() <= 0 ? 0 : mCurrentVolume);
}

void TovrinArraySoundEffect::Play(const AudioClipPtr& clip, const std::string& abName, float volume,
                                  TovrinSoundEffectType, bool isIndependentVolume) {
    Start(clip, abName, volume);
    m_isIndependentVolume = isIndependentVolume;
    SetVolume(mCurrentVolume);
    if (auto* s = mAudio.get()) s->Play();
}

void TovrinArraySoundEffect::SetVolume(float volume) {
    if (auto* s = Source()) s->volume(volume <= 0 ? 0 : mCurrentVolume);
}

}  // namespace OrvaneClient
