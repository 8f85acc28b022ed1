/*
 * Simulates playback by comparing real time with clip lengths. The main clip is tracked by two
 * flags, a place and the time that place was taken; each one-shot has just its own end time, so
 * Pause does not hold it. Nothing ticks: state and position are computed when asked, and playing_
 * stays set after a clip runs out.
 */
#include "Platform/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

namespace {
double Now() { return Time::realtimeSinceStartup(); }
std::string NameOf(const std::shared_ptr<AudioClip>& c) { return c ? c->name : std::string(); }
}  // namespace

void AudioSource::Record(std::string call, float volume) { calls_.push_back({Now(), std::move(call), NameOf(clip_), volume}); }

// One-shots already sounding go on, since shots_ is not touched.
void AudioSource::clip(std::shared_ptr<AudioClip> c) {
    clip_ = std::move(c);
    playing_ = paused_ = false;  // a new clip starts silent, as a stopped source
    Record("clip", volume_);
}

void AudioSource::volume(float v) {
    // NaN becomes 0 first because std::clamp would hand it through: comparisons with NaN are
    // false.
    volume_ = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
    Record("volume", volume_);
}

// Started at 10.0, a pause at 12.5 stores place 2.5; after UnPause at 20.0, asking at 21.0 gives
// 2.5 + 1.0 = 3.5.
double AudioSource::Position(double now) const { return paused_ ? place_ : place_ + (now - startedAt_); }

void AudioSource::Play() {
    if (!isActiveAndEnabled() || !clip_) {
        Record("Play ignored", volume_);
        return;
    }
    playing_ = true;
    paused_ = false;
    startedAt_ = Now();
    place_ = 0;
    Record("Play", volume_);
}

void AudioSource::Pause() {
    if (playing_ && !paused_) {
        // The place is taken before paused_ is set, as Position would otherwise return the old
        // place_.
        place_ = Position(Now());
        paused_ = true;
    }
    Record("Pause", volume_);
}

void AudioSource::UnPause() {
    if (playing_ && paused_) {
        startedAt_ = Now();
        paused_ = false;
    }
    Record("UnPause", volume_);
}

void AudioSource::Stop() {
    playing_ = paused_ = false;
    shots_.clear();
    Record("Stop", volume_);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> shot, float volumeScale) {
    if (!shot || !isActiveAndEnabled()) {
        calls_.push_back({Now(), "PlayOneShot ignored", NameOf(shot), volumeScale});
        return;
    }
    shots_.push_back({shot, Now() + shot->length});
    calls_.push_back({Now(), "PlayOneShot", NameOf(shot), volumeScale});
}

bool AudioSource::isPlaying() const { return isActiveAndEnabled() && Sounding(); }

bool AudioSource::Sounding() const {
    const double now = Now();
    if (playing_ && !paused_ && clip_ && (loop || Position(now) < clip_->length)) return true;
    return std::any_of(shots_.begin(), shots_.end(), [now](const Shot& s) { return now < s.end; });
}

float AudioSource::time() const {
    if (!playing_ || !clip_) return 0;
    const double p = Position(Now());
    // With a zero length, fmod would return NaN.
    if (clip_->length <= 0) return 0;
    return static_cast<float>(loop ? std::fmod(p, clip_->length) : std::min<double>(p, clip_->length));
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
    // Asks Sounding rather than isPlaying, whose enabled check may already fail here.
    if (Sounding()) Stop();
}

namespace {
std::vector<Ref<AudioListener>>& Listeners() {
    static std::vector<Ref<AudioListener>> listeners;
    return listeners;
}
}  // namespace

void AudioListener::Awake() {
    auto& all = Listeners();
    // Expired references go first, so that they raise no warning and front() can be dereferenced
    // below.
    std::erase_if(all, [](const Ref<AudioListener>& l) { return !l; });
    if (!all.empty())
        Log::Warning("More than one audio listener: " + gameObject()->name + " joins " + all.front()->gameObject()->name);
    all.push_back(Ref<AudioListener>(std::static_pointer_cast<AudioListener>(self_.lock())));
}

void AudioListener::OnDestroy() {
    std::erase_if(Listeners(), [this](const Ref<AudioListener>& l) { return !l || l.get() == this; });
}

}  // namespace Platform
