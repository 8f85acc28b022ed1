#pragma once
// The tweening library. Its settings object is made once, by the first Init; the defaults that new
// tweens take live there.
//
// A Tween is a copyable handle to one tween: copies refer to the same tween, and a handle made by
// default refers to none. A killed or empty handle takes every call and does nothing. Tweens
// advance in the frame loop's "tweens" stage (PostUpdate, registered with the first tween) by
// Time::deltaTime(), or unscaledDeltaTime() when unscaled, starting with the frame after the one
// that made them. Main thread only.
//
// Rules:
//   - a tween reads its start value from its target when it first starts (after its delay); a
//     rewind puts that value back;
//   - OnComplete fires when the last loop ends going forward, then auto-kill kills; OnRewind fires
//     when it reaches its start going backwards, or on Rewind/Restart once it has started;
//     OnUpdate after each step that set a value;
//   - a tween whose target is destroyed is killed at its next step, without callbacks;
//   - callbacks may make, kill or restart tweens; new ones wait for the next frame.
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "Platform/Math/Color.h"
#include "Platform/Math/Curve.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"
#include "Platform/Tween/TweenKinds.h"

namespace Platform {

class Transform;
class RectTransform;
class Graphic;
class CanvasGroup;

class TweenSettings {
public:
    bool defaultAutoKill = true;          // a finished tween is killed
    bool defaultUpdateOnUnscaled = false;  // tweens run on scaled time
    Ease defaultEase = Ease::OutQuad;
    LoopType defaultLoopType = LoopType::Restart;
};

class Tween {
public:
    // The settings object, made by the first call; later calls return the same one.
    static TweenSettings& Init();
    // The settings once Init has run, else null.
    static TweenSettings* Settings();
    // How many times a settings object was made (once per process).
    static int SettingsMade();

    Tween() = default;

    // A value from `from` to `to` over `seconds`; onUpdate receives it on every step, `to` on the
    // last. Zero or negative seconds: done on the first step.
    static Tween To(float from, float to, double seconds, std::function<void(float)> onUpdate);
    static Tween To(const Vec2& from, const Vec2& to, double seconds, std::function<void(Vec2)> onUpdate);
    static Tween To(const Vec3& from, const Vec3& to, double seconds, std::function<void(Vec3)> onUpdate);
    static Tween To(const Color& from, const Color& to, double seconds, std::function<void(Color)> onUpdate);
    // Integers are rounded half to even.
    static Tween ToInt(int from, int to, double seconds, std::function<void(int)> onUpdate);
    // A value read with `getter` when the tween starts, written with `setter` (float, int, Vec2,
    // Vec3 or Color, by what the getter returns).
    template <typename G, typename S, typename V = std::decay_t<std::invoke_result_t<G&>>>
    static Tween To(G getter, S setter, const std::type_identity_t<V>& end, double seconds);

    // Shortcuts. Each holds a Ref to its target; a destroyed target ends the tween silently.
    static Tween LocalMove(const Ref<Transform>& target, const Vec3& end, double seconds);
    static Tween LocalMoveX(const Ref<Transform>& target, float end, double seconds);
    static Tween LocalMoveY(const Ref<Transform>& target, float end, double seconds);
    static Tween LocalScale(const Ref<Transform>& target, const Vec3& end, double seconds);
    // To the Euler angles `end` (degrees) by the shortest way.
    static Tween LocalRotate(const Ref<Transform>& target, const Vec3& end, double seconds);
    // Turns the object's forward to the world point, no axis held.
    static Tween LookAt(const Ref<Transform>& target, const Vec3& point, double seconds);
    // Moves to `end` along the ease while `count` hops add power × 4p(1 − p) to y (p the fraction
    // within the current hop); a count of 0 or less is a plain move.
    static Tween LocalJump(const Ref<Transform>& target, const Vec3& end, float power, int count, double seconds);
    static Tween AnchorPos3D(const Ref<RectTransform>& target, const Vec3& end, double seconds);
    static Tween AnchorPosY(const Ref<RectTransform>& target, float end, double seconds);
    static Tween SizeDelta(const Ref<RectTransform>& target, const Vec2& end, double seconds);
    static Tween AnchorJump(const Ref<RectTransform>& target, const Vec3& end, float power, int count, double seconds);
    // Image, raw image and text through their common graphic.
    static Tween ColorTo(const Ref<Graphic>& target, const Color& end, double seconds);
    static Tween Fade(const Ref<Graphic>& target, float alpha, double seconds);
    static Tween Fade(const Ref<CanvasGroup>& target, float alpha, double seconds);

    // Playback. Restart: to the start, then forward. Rewind: to the start, paused.
    Tween& PlayForward();
    Tween& PlayBackwards();
    Tween& Play();
    Tween& Pause();
    Tween& Restart();
    Tween& Rewind();
    // Stops the tween for good; with `complete` it first jumps to its end and calls OnComplete.
    void Kill(bool complete = false);

    // Not killed (a finished tween without auto-kill stays active).
    bool IsActive() const;
    bool IsPlaying() const;
    bool IsBackwards() const;
    // Reached its end going forward (and not moved back since).
    bool IsComplete() const;
    explicit operator bool() const { return IsActive(); }

    // Settings, before or while it runs.
    Tween& SetEase(Ease ease);
    Tween& SetEase(const Curve& curve);
    Tween& SetDelay(double seconds);  // negative counts as 0
    // -1 (or any negative) loops forever; 0 counts as 1.
    Tween& SetLoops(int loops, LoopType type);
    Tween& SetLoops(int loops);
    Tween& SetAutoKill(bool autoKill = true);
    Tween& SetUnscaled(bool unscaled = true);
    // Whole numbers for every component.
    Tween& SetSnapping(bool snapping = true);

    Tween& OnComplete(std::function<void()> onComplete);
    Tween& OnRewind(std::function<void()> onRewind);
    Tween& OnUpdate(std::function<void()> onUpdate);

    // Top-level tweens not killed (those of a sequence count through it).
    static size_t ActiveCount();
    // Test isolation: every tween killed.
    static void KillAll();

    struct State;

protected:
    explicit Tween(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Values of up to four floats read and written through these.
    using Get = std::function<void(float*)>;
    using Set = std::function<void(const float*)>;
    static const std::shared_ptr<State>& StateOf(const Tween& t) { return t.state_; }
    static Tween Values(int dims, const float* start, const float* end, double seconds, Get get, Set set);
    std::shared_ptr<State> state_;

    template <typename V>
    struct Packing;
};

// Tweens played one after another on one timeline. An appended tween's delay takes sequence time
// before it; intervals are gaps. The sequence has its own loops, callbacks and auto-kill; the
// appended tweens' own loops play inside it (forever counts as once there).
class TweenSequence : public Tween {
public:
    TweenSequence();
    // A tween already in a sequence, or killed, is refused (nothing is appended).
    TweenSequence& Append(const Tween& tween);
    TweenSequence& AppendInterval(double seconds);
    // Length of one loop.
    double Duration() const;
};

template <>
struct Tween::Packing<float> {
    static constexpr int dims = 1;
    static void Out(float v, float* f) { f[0] = v; }
    static float In(const float* f) { return f[0]; }
};
template <>
struct Tween::Packing<int> {
    static constexpr int dims = 1;
    static void Out(int v, float* f) { f[0] = static_cast<float>(v); }
    static int In(const float* f);
};
template <>
struct Tween::Packing<Vec2> {
    static constexpr int dims = 2;
    static void Out(const Vec2& v, float* f) { f[0] = v.x, f[1] = v.y; }
    static Vec2 In(const float* f) { return {f[0], f[1]}; }
};
template <>
struct Tween::Packing<Vec3> {
    static constexpr int dims = 3;
    static void Out(const Vec3& v, float* f) { f[0] = v.x, f[1] = v.y, f[2] = v.z; }
    static Vec3 In(const float* f) { return {f[0], f[1], f[2]}; }
};
template <>
struct Tween::Packing<Color> {
    static constexpr int dims = 4;
    static void Out(const Color& v, float* f) { f[0] = v.r, f[1] = v.g, f[2] = v.b, f[3] = v.a; }
    static Color In(const float* f) { return {f[0], f[1], f[2], f[3]}; }
};

template <typename G, typename S, typename V>
Tween Tween::To(G getter, S setter, const std::type_identity_t<V>& end, double seconds) {
    using P = Packing<V>;
    float e[4] = {};
    P::Out(end, e);
    return Values(
        P::dims, nullptr, e, seconds, [getter = std::move(getter)](float* f) mutable { P::Out(getter(), f); },
        [setter = std::move(setter)](const float* f) mutable { setter(P::In(f)); });
}

}  // namespace Platform
