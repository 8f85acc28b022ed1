#pragma once
// The tweening library. Its settings object is made once, by the first Init; the defaults that new
// tweens take live there.
//
// A Tween is a copyable handle to one running tween: copies refer to the same tween, and a handle
// made by default refers to none. Tweens advance in the frame loop's "tweens" stage (PostUpdate),
// on scaled time unless the settings say otherwise, starting with the frame after the one that made
// them. Main thread only.
#include <cstddef>
#include <functional>
#include <memory>

namespace Platform {

class TweenSettings {
public:
    bool defaultAutoKill = true;          // a finished tween is killed
    bool defaultUpdateOnUnscaled = false;  // tweens run on scaled time
};

class Tween {
public:
    // The settings object, made by the first call; later calls return the same one.
    static TweenSettings& Init();
    // The settings once Init has run, else null.
    static TweenSettings* Settings();

    Tween() = default;

    // A value moving linearly from `from` to `to` over `seconds`; onUpdate receives it on every
    // step, `to` on the last. Zero or negative seconds: done on the first step.
    static Tween To(float from, float to, double seconds, std::function<void(float)> onUpdate);
    // Runs once, after the last onUpdate. Returns this handle for chaining.
    Tween& OnComplete(std::function<void()> onComplete);
    // Stops the tween where it is; no further callbacks (calling it again, or on none, does nothing).
    void Kill();
    // Not finished and not killed.
    bool IsActive() const;
    bool IsComplete() const;
    explicit operator bool() const { return IsActive(); }

    // Tweens not yet finished or killed.
    static size_t ActiveCount();
    // Test isolation: every tween killed.
    static void KillAll();

    struct State;

private:
    explicit Tween(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace Platform
