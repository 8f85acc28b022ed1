#include "Platform/Tween/Tween.h"

#include <exception>
#include <string>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

struct Tween::State {
    float from = 0, to = 0;
    double seconds = 0, elapsed = 0;
    int madeInFrame = 0;
    bool unscaled = false, autoKill = true;
    bool killed = false, complete = false;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;
};

namespace {
std::unique_ptr<TweenSettings>& Slot() {
    static std::unique_ptr<TweenSettings> settings;
    return settings;
}

std::vector<std::shared_ptr<Tween::State>>& Running() {
    static std::vector<std::shared_ptr<Tween::State>> running;
    return running;
}

// A callback that throws ends its tween with an error line; the other tweens go on.
template <typename F>
bool Call(Tween::State& s, const F& f, const char* what) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("Tween: ") + what + " threw: " + e.what());
    } catch (...) {
        Log::Error(std::string("Tween: ") + what + " threw");
    }
    s.killed = true;
    return false;
}

void Advance(Tween::State& s) {
    if (s.killed || s.complete || s.madeInFrame == Time::frameCount()) return;
    s.elapsed += s.unscaled ? Time::unscaledDeltaTime() : Time::deltaTime();
    const bool last = s.seconds <= 0 || s.elapsed >= s.seconds;
    const float value = last ? s.to : s.from + (s.to - s.from) * static_cast<float>(s.elapsed / s.seconds);
    if (s.onUpdate && !Call(s, [&] { s.onUpdate(value); }, "onUpdate")) return;
    if (!last || s.killed) return;
    s.complete = true;
    if (s.onComplete) Call(s, s.onComplete, "onComplete");
    if (s.autoKill) s.killed = true;
}

void StepAll() {
    auto& running = Running();
    // Callbacks may start tweens: those join the list and wait for the next frame.
    for (size_t i = 0; i < running.size(); ++i) {
        auto s = running[i];
        Advance(*s);
    }
    std::erase_if(running, [](const auto& s) { return s->killed || s->complete; });
}

[[maybe_unused]] const int tweenStage = Player::AddStage(FrameStage::PostUpdate, "tweens", StepAll);
}  // namespace

TweenSettings& Tween::Init() {
    auto& s = Slot();
    if (!s) s = std::make_unique<TweenSettings>();
    return *s;
}

TweenSettings* Tween::Settings() { return Slot().get(); }

Tween Tween::To(float from, float to, double seconds, std::function<void(float)> onUpdate) {
    const TweenSettings& settings = Init();
    auto s = std::make_shared<State>();
    s->from = from;
    s->to = to;
    s->seconds = seconds;
    s->madeInFrame = Time::frameCount();
    s->unscaled = settings.defaultUpdateOnUnscaled;
    s->autoKill = settings.defaultAutoKill;
    s->onUpdate = std::move(onUpdate);
    Running().push_back(s);
    return Tween(std::move(s));
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
    if (state_) state_->onComplete = std::move(onComplete);
    return *this;
}

void Tween::Kill() {
    if (state_) state_->killed = true;
}

bool Tween::IsActive() const { return state_ && !state_->killed && !state_->complete; }
bool Tween::IsComplete() const { return state_ && state_->complete; }

size_t Tween::ActiveCount() {
    size_t n = 0;
    for (const auto& s : Running()) n += !s->killed && !s->complete;
    return n;
}

void Tween::KillAll() {
    for (const auto& s : Running()) s->killed = true;
    Running().clear();
}

}  // namespace Platform
