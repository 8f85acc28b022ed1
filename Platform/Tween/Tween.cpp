/*
 * Moves values over time by stepping a list of shared tween states once per frame. The factories
 * fill a state through Make, which queues it and registers StepAll with the player; StepAll then
 * drives each state through Advance, Goto and ShowAt down to its setter and callbacks. A sequence
 * is a state whose children are moved by it and no longer by the list. Handles, lists and
 * sequences share the same state, so killing only sets a flag, and the list drops the state after
 * the step. Nothing is locked, so all calls belong on one thread.
 */
#include "Platform/Tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Math/Quat.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

// Eases

namespace {
constexpr float kPi = 3.14159265358979323846f;

// Four parabolas of equal curvature, each shifted to its own lowest point. Since n equals d * d,
// neighbouring arcs meet at exactly 1: at t = 1/d the first gives 1, and the second gives 0.25 +
// 0.75.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
    if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
    return t -= 2.625f / d, n * t * t + 0.984375f;
}
}  // namespace

// Maps progress to eased progress. The input is clamped, but the result may leave 0..1 for the
// back and elastic kinds, so setters can receive values past either end.
float EaseValue(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // The ends are exact for every kind, whatever the rounding of the formulas.
    if (t == 0 || t == 1) return t;
    constexpr float back = 1.70158f, backInOut = back * 1.525f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        // The in-out kinds join two mirrored halves at 0.5: t = 0.25 gives 0.125 and t = 0.75
        // gives 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4.f);
        case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.f) / 2;
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: return 1 - std::pow(1 - t, 5.f);
        case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.f) / 2;
        // At t = 0 this formula would give 2^-10, about 0.001, which is why the ends return early
        // above.
        case Ease::InExpo: return std::pow(2.f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.f, 20 * t - 10) / 2 : (2 - std::pow(2.f, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.f)) + 1) / 2;
        case Ease::InElastic: return -std::pow(2.f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
        case Ease::OutElastic: return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
        case Ease::InOutElastic: {
            const float c = 2 * kPi / 4.5f;
            return t < 0.5f ? -(std::pow(2.f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                            : std::pow(2.f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c) / 2 + 1;
        }
        // Dips below 0 before rising: t = 0.5 gives about -0.088.
        case Ease::InBack: return (back + 1) * t * t * t - back * t * t;
        case Ease::OutBack: return 1 + (back + 1) * std::pow(t - 1, 3.f) + back * std::pow(t - 1, 2.f);
        case Ease::InOutBack:
            return t < 0.5f ? std::pow(2 * t, 2.f) * ((backInOut + 1) * 2 * t - backInOut) / 2
                            : (std::pow(2 * t - 2, 2.f) * ((backInOut + 1) * (t * 2 - 2) + backInOut) + 2) / 2;
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    // Reached only by a value outside the enum, which then plays as linear.
    return t;
}

// Rounds to the nearest whole number, so 2.9999 becomes 3 where a cast alone would give 2. In the
// default rounding mode halves go to the even side: 2.5 gives 2.
int Tween::Packing<int>::In(const float* f) { return static_cast<int>(std::nearbyint(f[0])); }

// The tween itself

struct Tween::State {
    // The first three kinds are drawn by Show from the float arrays. A sequence has no values of
    // its own and only moves its children.
    enum class Kind : uint8_t { Values, Rotation, Jump, Sequence };
    Kind kind = Kind::Values;
    int dims = 1;
    // Room for four floats, so dims must stay within 1..4. `change` is filled by Capture for
    // values and jumps; rotations interpolate from start to end without it.
    float start[4] = {}, end[4] = {}, change[4] = {};
    bool startGiven = false;
    Get get;
    Set set;
    const char* setName = "setter";  // for error lines: the step callback of the given-start forms
    // Rotations: a start read as a quaternion, an end fixed at creation or worked out at the start.
    std::function<Quat()> endRotation;
    float jumpPower = 0;
    int jumpCount = 0;

    // Kept apart from the Ref so that a tween made without a target is not taken for one whose
    // target was destroyed.
    bool hasTarget = false;
    Ref<Object> target;

    Ease ease = Ease::OutQuad;
    std::shared_ptr<const Curve> curve;
    // `duration` is the length of one loop, while `position` runs over all loops: 2 seconds with 3
    // loops goes from 0 to 6. The delay is counted separately and is not part of the position.
    double duration = 0, delay = 0, delayElapsed = 0, position = 0;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool autoKill = true, unscaled = false, snapping = false;
    bool playing = true, backwards = false, started = false, complete = false, killed = false;
    // Set by Append. From then on the parent moves this tween, and Advance and most playback calls
    // leave it alone.
    bool inSequence = false;
    int madeInFrame = 0;
    std::function<void()> onComplete, onRewind, onUpdate;

    // Sequences: each child runs from `at` (sequence time of one loop) for its own length.
    struct Child {
        std::shared_ptr<State> tween;
        double at = 0;
        double last = -1;  // where it was last shown, -1 before it started
    };
    std::vector<Child> children;

    double Total() const {
        // An endless tween has an infinite total, so Goto never finds it complete.
        if (loops < 0) return std::numeric_limits<double>::infinity();
        return duration * loops;
    }
    // Inside a sequence a tween that loops forever plays once.
    double TotalInSequence() const { return duration * std::max(loops, 1); }
    bool TargetGone() const { return hasTarget && !target.get(); }
};

namespace {
using State = Tween::State;

std::unique_ptr<TweenSettings>& Slot() {
    // Stays null until Init, which lets Settings() report that no settings were made yet.
    static std::unique_ptr<TweenSettings> settings;
    return settings;
}
int g_settingsMade = 0;

std::vector<std::shared_ptr<State>>& Running() {
    static std::vector<std::shared_ptr<State>> running;
    return running;
}
// Tweens made since the last step join the running list at the next one.
std::vector<std::shared_ptr<State>>& Pending() {
    static std::vector<std::shared_ptr<State>> pending;
    return pending;
}

// A callback that throws ends its tween with an error line; the other tweens go on.
template <typename F>
bool Call(State& s, const F& f, const char* what) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("Tween: ") + what + " threw: " + e.what());
    } catch (...) {
        Log::Error(std::string("Tween: ") + what + " threw");
    }
    // Setting the flag is enough: callers see the false result and stop, and StepAll removes the
    // state later.
    s.killed = true;
    return false;
}

bool Fire(State& s, const std::function<void()>& f, const char* what) {
    // Returns whether the tween is still alive. An empty callback on a live tween counts as
    // success, and the flag is read again after the call because a callback may kill its own
    // tween.
    if (!f || s.killed) return !s.killed;
    Call(s, f, what);
    return !s.killed;
}

// Only sets flags, so it may be called from a callback while the lists are being walked.
void KillTree(State& s) {
    s.killed = true;
    for (auto& c : s.children) KillTree(*c.tween);
}

// Runs once, when the tween first moves. The start is therefore read after any delay, or after
// earlier children of a sequence have moved the target, and not when the tween was made. The
// children of a sequence are captured one by one in MoveChild.
void Capture(State& s) {
    s.started = true;
    if (s.kind == State::Kind::Sequence) return;
    if (!s.startGiven && s.get) s.get(s.start);
    if (s.kind == State::Kind::Rotation) {
        if (s.endRotation) {
            Quat q = s.endRotation();
            s.end[0] = q.x, s.end[1] = q.y, s.end[2] = q.z, s.end[3] = q.w;
        }
        // Show interpolates quaternions from start to end, so no per-component change is needed.
        return;
    }
    for (int i = 0; i < s.dims; ++i) s.change[i] = s.end[i] - s.start[i];
}

// Shows a plain tween at `p` (0 .. its whole length).
void Show(State& s, double p, double total) {
    int loop = 0;
    float frac = 1;
    if (s.duration > 0) {
        // A position on a loop boundary shows the end of the loop before it.
        const double at = std::min(p, total), inverse = 1.0 / s.duration;
        // With a duration of 2, position 2 gives loop 0 at fraction 1, and position 3 gives loop 1
        // at 0.5. Position 0 would give loop -1, hence the max.
        loop = std::max(0, static_cast<int>(std::ceil(at * inverse)) - 1);
        frac = std::min(1.0f, static_cast<float>((at - loop * s.duration) * inverse));
    } else if (s.loops > 0) {
        // A tween without length shows the end of its last loop. With two yoyo loops that is loop
        // 1, which is flipped below and shows the start value.
        loop = s.loops - 1;
    }
    // Flipped before easing, so the way back retraces the same curve instead of easing afresh.
    if (s.loopType == LoopType::Yoyo && loop % 2 == 1) frac = 1 - frac;
    const float e = s.curve ? s.curve->Evaluate(frac) : EaseValue(s.ease, frac);
    float v[4];
    if (s.kind == State::Kind::Rotation) {
        Quat q = Quat::Slerp({s.start[0], s.start[1], s.start[2], s.start[3]}, {s.end[0], s.end[1], s.end[2], s.end[3]}, e);
        v[0] = q.x, v[1] = q.y, v[2] = q.z, v[3] = q.w;
    } else {
        // Each finished loop adds one whole change: start 0, change 10, loop 2 and eased 0.5 give
        // 25.
        const float steps = s.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.f;
        for (int i = 0; i < s.dims; ++i) {
            v[i] = s.start[i] + s.change[i] * (e + steps);
            if (s.snapping) v[i] = std::nearbyint(v[i]);
        }
        if (s.kind == State::Kind::Jump && s.jumpCount > 0) {
            // Hops follow the plain fraction, not the eased one, so they are evenly timed whatever
            // the ease. 4 * h * (1 - h) peaks at 1, which makes jumpPower the height: with 2 hops,
            // fraction 0.25 gives h = 0.5 and the full height. At fraction 1, h is 0 and the jump
            // lands on its end.
            const float hops = frac * static_cast<float>(s.jumpCount);
            const float h = hops - std::floor(hops);
            v[1] += s.jumpPower * 4 * h * (1 - h);
            // The hop adds a fraction again after the first rounding.
            if (s.snapping) v[1] = std::nearbyint(v[1]);
        }
    }
    if (s.set) s.set(v);
}

void ShowSequence(State& seq, double from, double to, bool silent);

// A tween's look at `p`, with its callbacks unless `silent`. False when it was killed on the way.
bool ShowAt(State& s, double p, double total, bool silent) {
    if (s.kind == State::Kind::Sequence)
        ShowSequence(s, s.position, p, silent);
    else if (!Call(s, [&] { Show(s, p, total); }, s.setName))
        return false;
    // Stored after the look, because ShowSequence needs the old position as its starting point. A
    // setter that throws leaves it unchanged.
    s.position = p;
    return silent || Fire(s, s.onUpdate, "onUpdate");
}

// Moves a child of a sequence to its local time `local` (clamped to its length).
void MoveChild(State::Child& c, double local, bool forward, bool silent) {
    State& t = *c.tween;
    if (t.killed) return;
    // A destroyed target ends this child only; the sequence and its other children go on.
    if (t.TargetGone()) {
        KillTree(t);
        return;
    }
    const double total = t.TotalInSequence();
    if (forward) {
        // The sequence has not reached this child yet, so its start must not be captured.
        if (local < 0) return;
        if (!t.started) Capture(t);
    } else if (!t.started) {
        // Never shown, so there is nothing to take back.
        return;
    }
    local = std::clamp(local, 0.0, total);
    // A child already at its end or start is not set again, which keeps it from overwriting other
    // children on the same target and from repeating its callbacks.
    if (local == c.last) return;
    const double before = c.last;
    if (!ShowAt(t, local, total, silent)) return;
    c.last = local;
    if (silent) return;
    // Comparing with the last shown time fires onComplete only on the step that reaches the end. A
    // child of length 0 still fires on its first look, since `before` is then -1.
    if (forward && local >= total && before < total) Fire(t, t.onComplete, "onComplete");
    if (!forward && local <= 0 && before > 0) Fire(t, t.onRewind, "onRewind");
}

// The children at the sequence's local time `local`: forward in list order, back in reverse.
void ShowChildren(State& seq, double local, bool forward, bool silent) {
    // When several children move the same value, the later one must win going forward, and the
    // earliest must be the last to restore its start going back.
    const int n = static_cast<int>(seq.children.size());
    for (int k = 0; k < n; ++k) {
        auto& c = seq.children[forward ? k : n - 1 - k];
        MoveChild(c, local - c.at, forward, silent);
        // A child's callback may have killed the whole sequence.
        if (seq.killed) return;
    }
}

// One loop's local time, and whether the loop runs back (yoyo).
double LocalOf(const State& seq, int loop, double p) {
    // With a duration of 3, position 4 lies 1 second into loop 1. A yoyo plays that loop
    // backwards, so the local time is 2.
    double local = p - loop * seq.duration;
    return seq.loopType == LoopType::Yoyo && loop % 2 == 1 ? seq.duration - local : local;
}

int LoopOf(const State& seq, double p, bool forward) {
    // Picks the loop so that a boundary belongs to the one the motion would leave there. With a
    // duration of 3, position 3 is loop 0 going forward and loop 1 going back. The clamp covers
    // the outer ends, where the formulas give -1 or one loop too many.
    if (seq.duration <= 0) return 0;
    double q = p / seq.duration;
    int loop = static_cast<int>(forward ? std::ceil(q) - 1 : std::floor(q));
    int last = seq.loops < 0 ? std::numeric_limits<int>::max() : std::max(seq.loops, 1) - 1;
    return std::clamp(loop, 0, last);
}

void ShowSequence(State& seq, double from, double to, bool silent) {
    if (seq.duration <= 0) {
        ShowChildren(seq, to > from || to > 0 ? 0.0 : -1.0, to >= from, silent);
        return;
    }
    const bool forward = to >= from;
    int loop = LoopOf(seq, from, forward);
    const int target = LoopOf(seq, to, forward);
    // A long step over many loops shows only the loop boundaries next to its end.
    if (forward && target - loop > 2) loop = target - 1;
    // Going back from loop 10 to loop 0, the walk begins at loop 1. Callbacks of children in the
    // loops passed over do not fire.
    if (!forward && loop - target > 2) loop = target + 1;
    while (loop != target && !seq.killed) {
        const int next = forward ? loop + 1 : loop - 1;
        // The boundary where the motion leaves this loop: its end going forward, its beginning
        // going back.
        const double edge = (forward ? next : loop) * seq.duration;
        const double local = LocalOf(seq, loop, edge);
        // Within an odd yoyo loop the children run against the direction of the sequence, so the
        // flag is reversed.
        ShowChildren(seq, local, forward == !(seq.loopType == LoopType::Yoyo && loop % 2 == 1), silent);
        if (seq.loopType != LoopType::Yoyo) {
            // Restart (incremental plays as restart in a sequence): jump to the other end.
            const double other = forward ? 0.0 : seq.duration;
            // Silent, because the jump is not playback. It also resets each started child's last
            // time, so onComplete can fire again in the next loop.
            ShowChildren(seq, other, !forward, true);
        }
        loop = next;
    }
    if (seq.killed) return;
    // Example for two yoyo loops of 3 seconds, moving from 2.5 to 4: the loop above shows local
    // time 3, then this shows local time 2 with the children running back.
    const double local = LocalOf(seq, loop, to);
    const bool yoyoBack = seq.loopType == LoopType::Yoyo && loop % 2 == 1;
    ShowChildren(seq, local, forward != yoyoBack, silent);
}

// Moves a top-level tween to `p`, with its callbacks.
void Goto(State& s, double p) {
    if (!s.started) Capture(s);
    const double total = s.Total();
    const bool forward = !s.backwards;
    // An overlong step lands exactly on the end, so the final value is always shown.
    p = forward ? std::min(p, total) : std::max(p, 0.0);
    if (!ShowAt(s, p, total, false)) return;
    if (forward && p >= total) {
        // Set before onComplete runs, so that a Restart inside the callback has the last word. It
        // clears `complete`, and the check below then keeps the tween alive.
        s.complete = true;
        s.playing = false;
        if (!Fire(s, s.onComplete, "onComplete")) return;
        if (s.autoKill && s.complete) KillTree(s);
    } else if (!forward && p <= 0) {
        // Reaching the start only stops the tween. Auto-kill applies to a forward finish alone, so
        // it can be played again.
        s.playing = false;
        Fire(s, s.onRewind, "onRewind");
    }
}

void Advance(State& s, int frame, double scaled, double unscaled) {
    if (s.killed || s.inSequence) return;
    // Tested before `playing`, so a paused tween with a destroyed target is also removed.
    if (s.TargetGone()) {
        KillTree(s);
        return;
    }
    // A tween made in this frame waits for the next one; this frame's delta had already begun
    // before it existed.
    if (!s.playing || s.madeInFrame == frame) return;
    double dt = s.unscaled ? unscaled : scaled;
    if (!s.backwards) {
        // Time left over after the delay goes into the motion: delay 1, elapsed 0.9 and a step of
        // 0.25 move the position by 0.15. Playing backwards ignores the delay.
        if (s.delayElapsed < s.delay) {
            s.delayElapsed += dt;
            if (s.delayElapsed < s.delay) return;
            dt = s.delayElapsed - s.delay;
            s.delayElapsed = s.delay;
        }
        Goto(s, s.position + dt);
    } else {
        Goto(s, s.position - dt);
    }
}

void StepAll() {
    auto& running = Running();
    auto& pending = Pending();
    for (auto& p : pending) running.push_back(std::move(p));
    pending.clear();
    // Callbacks may start tweens: those land in the pending list, so this one does not move.
    const int frame = Time::frameCount();
    const double scaled = Time::deltaTime(), unscaled = Time::unscaledDeltaTime();
    for (size_t i = 0; i < running.size(); ++i) Advance(*running[i], frame, scaled, unscaled);
    // Removal waits until the walk is over, so indices stay valid during it. Tweens appended to a
    // sequence leave the list too; the sequence keeps them alive through its children.
    std::erase_if(running, [](const auto& s) { return s->killed || s->inSequence; });
}

void EnsureStage() {
    // A function-local static, so the stage is added once, with the first tween.
    static const int stage = Player::AddStage(FrameStage::PostUpdate, "tweens", StepAll);
    (void)stage;
}

// Copies the defaults into the state, so later changes to the settings affect only tweens made
// afterwards. A negative length becomes 0. The state is queued at once and plays without a call to
// Play.
std::shared_ptr<State> Make(double seconds) {
    const TweenSettings& settings = Tween::Init();
    EnsureStage();
    auto s = std::make_shared<State>();
    s->duration = std::max(seconds, 0.0);
    s->madeInFrame = Time::frameCount();
    s->unscaled = settings.defaultUpdateOnUnscaled;
    s->autoKill = settings.defaultAutoKill;
    s->ease = settings.defaultEase;
    s->loopType = settings.defaultLoopType;
    Pending().push_back(s);
    return s;
}

template <typename T>
Ref<Object> AsObject(const Ref<T>& r) {
    return Ref<Object>(r);
}
}  // namespace

// Creates the settings on the first call and returns the same object afterwards; making any tween
// calls this too.
TweenSettings& Tween::Init() {
    auto& s = Slot();
    if (!s) {
        s = std::make_unique<TweenSettings>();
        ++g_settingsMade;
    }
    return *s;
}

TweenSettings* Tween::Settings() { return Slot().get(); }
int Tween::SettingsMade() { return g_settingsMade; }

// Values

Tween Tween::Values(int dims, const float* start, const float* end, double seconds, Get get, Set set) {
    auto s = Make(seconds);
    s->dims = dims;
    // With a given start, Capture does not read through `get`, and the setter is the caller's own
    // step function, hence the name for error lines. Without one, `get` supplies the start later.
    if (start) {
        s->startGiven = true;
        s->setName = "onUpdate";
        std::copy(start, start + dims, s->start);
    }
    std::copy(end, end + dims, s->end);
    s->get = std::move(get);
    s->set = std::move(set);
    return Tween(std::move(s));
}

Tween Tween::To(float from, float to, double seconds, std::function<void(float)> onUpdate) {
    // The addresses of the parameters may be passed because Values copies the floats before it
    // returns.
    return Values(1, &from, &to, seconds, nullptr, [f = std::move(onUpdate)](const float* v) {
        if (f) f(v[0]);
    });
}

// Packs both ends into floats, and unpacks each step's floats for the callback. Four zeroed slots
// are enough for each of the types below.
#define ORVANE_TWEEN_GIVEN(V)                                                                         \
    Tween Tween::To(const V& from, const V& to, double seconds, std::function<void(V)> onUpdate) {   \
        float a[4] = {}, b[4] = {};                                                                   \
        Packing<V>::Out(from, a);                                                                     \
        Packing<V>::Out(to, b);                                                                       \
        return Values(Packing<V>::dims, a, b, seconds, nullptr, [f = std::move(onUpdate)](const float* v) { \
            if (f) f(Packing<V>::In(v));                                                              \
        });                                                                                           \
    }
ORVANE_TWEEN_GIVEN(Vec2)
ORVANE_TWEEN_GIVEN(Vec3)
ORVANE_TWEEN_GIVEN(Color)
#undef ORVANE_TWEEN_GIVEN

Tween Tween::ToInt(int from, int to, double seconds, std::function<void(int)> onUpdate) {
    // Steps are computed in float, which holds every whole number exactly up to 16777216. Going
    // linearly from 0 to 10, progress 0.26 gives 2.6 and reports 3.
    float a = static_cast<float>(from), b = static_cast<float>(to);
    return Values(1, &a, &b, seconds, nullptr, [f = std::move(onUpdate)](const float* v) {
        if (f) f(Packing<int>::In(v));
    });
}

// Shortcuts

namespace {
// A shortcut's state: the getter and setter reach the target through a Ref, so a destroyed
// target is never touched (the step kills the tween first).
template <typename T, typename G, typename S>
std::shared_ptr<State> Targeted(const Ref<T>& target, int dims, const float* end, double seconds, G get, S set) {
    auto s = Make(seconds);
    s->dims = dims;
    std::copy(end, end + dims, s->end);
    // Makes Advance and MoveChild look for a destroyed target before they touch the tween.
    s->hasTarget = true;
    s->target = AsObject(target);
    // The null test is still needed, since Rewind and Kill(true) reach these functions without
    // that look.
    s->get = [target, get](float* f) {
        if (T* t = target.get()) get(*t, f);
    };
    s->set = [target, set](const float* f) {
        if (T* t = target.get()) set(*t, f);
    };
    return s;
}

Vec3 LocalPos(const Transform& t) { return t.localPosition; }
}  // namespace

Tween Tween::LocalMove(const Ref<Transform>& target, const Vec3& end, double seconds) {
    float e[3] = {end.x, end.y, end.z};
    return Tween(Targeted(target, 3, e, seconds, [](Transform& t, float* f) { Packing<Vec3>::Out(LocalPos(t), f); },
                          [](Transform& t, const float* f) { t.localPosition = Packing<Vec3>::In(f); }));
}

// Writes one component only, so it can run beside LocalMoveY on the same transform without either
// undoing the other.
Tween Tween::LocalMoveX(const Ref<Transform>& target, float end, double seconds) {
    return Tween(Targeted(target, 1, &end, seconds, [](Transform& t, float* f) { f[0] = t.localPosition.x; },
                          [](Transform& t, const float* f) { t.localPosition.x = f[0]; }));
}

Tween Tween::LocalMoveY(const Ref<Transform>& target, float end, double seconds) {
    return Tween(Targeted(target, 1, &end, seconds, [](Transform& t, float* f) { f[0] = t.localPosition.y; },
                          [](Transform& t, const float* f) { t.localPosition.y = f[0]; }));
}

Tween Tween::LocalScale(const Ref<Transform>& target, const Vec3& end, double seconds) {
    float e[3] = {end.x, end.y, end.z};
    return Tween(Targeted(target, 3, e, seconds, [](Transform& t, float* f) { Packing<Vec3>::Out(t.localScale, f); },
                          [](Transform& t, const float* f) { t.localScale = Packing<Vec3>::In(f); }));
}

namespace {
void OutQuat(const Quat& q, float* f) { f[0] = q.x, f[1] = q.y, f[2] = q.z, f[3] = q.w; }
Quat InQuat(const float* f) { return {f[0], f[1], f[2], f[3]}; }
}  // namespace

Tween Tween::LocalRotate(const Ref<Transform>& target, const Vec3& end, double seconds) {
    float e[4];
    // The end becomes a single orientation, so the path is the interpolation between two
    // quaternions and not a turn through the given angles.
    OutQuat(Quat::Euler(end), e);
    auto s = Targeted(target, 4, e, seconds, [](Transform& t, float* f) { OutQuat(t.localRotation, f); },
                      [](Transform& t, const float* f) { t.localRotation = InQuat(f); });
    // Set after creation, which is in time because nothing is captured or shown before a later
    // step. Without it the four components would be interpolated as plain numbers.
    s->kind = State::Kind::Rotation;
    return Tween(std::move(s));
}

Tween Tween::LookAt(const Ref<Transform>& target, const Vec3& point, double seconds) {
    float e[4];
    // A placeholder: Capture replaces it with the result of endRotation. Unlike LocalRotate, this
    // reads and writes the world rotation.
    OutQuat(Quat::identity, e);
    auto s = Targeted(target, 4, e, seconds, [](Transform& t, float* f) { OutQuat(t.rotation(), f); },
                      [](Transform& t, const float* f) { t.rotation(InQuat(f)); });
    s->kind = State::Kind::Rotation;
    // The direction is taken when the tween starts, from where the object is then.
    s->endRotation = [target, point] {
        Transform* t = target.get();
        return t ? Quat::LookRotation(point - t->position()) : Quat::identity;
    };
    return Tween(std::move(s));
}

namespace {
// A move made into a jump: the same travel with hops on y.
Tween Hopping(Tween move, const std::shared_ptr<State>& s, float power, int count) {
    // `s` is the state behind `move`, so the returned handle sees the change. Show adds the hop to
    // component 1, so the move needs at least two components; both callers pass three. A count of
    // 0 or less gives a plain move.
    s->kind = State::Kind::Jump;
    s->jumpPower = power;
    s->jumpCount = count;
    return move;
}
}  // namespace

Tween Tween::LocalJump(const Ref<Transform>& target, const Vec3& end, float power, int count, double seconds) {
    Tween t = LocalMove(target, end, seconds);
    return Hopping(t, t.state_, power, count);
}

Tween Tween::AnchorPos3D(const Ref<RectTransform>& target, const Vec3& end, double seconds) {
    float e[3] = {end.x, end.y, end.z};
    return Tween(Targeted(target, 3, e, seconds,
                          [](RectTransform& r, float* f) { Packing<Vec3>::Out(r.anchoredPosition3D(), f); },
                          [](RectTransform& r, const float* f) { r.anchoredPosition3D(Packing<Vec3>::In(f)); }));
}

Tween Tween::AnchorPosY(const Ref<RectTransform>& target, float end, double seconds) {
    return Tween(Targeted(target, 1, &end, seconds, [](RectTransform& r, float* f) { f[0] = r.anchoredPosition.y; },
                          [](RectTransform& r, const float* f) { r.anchoredPosition.y = f[0]; }));
}

Tween Tween::SizeDelta(const Ref<RectTransform>& target, const Vec2& end, double seconds) {
    float e[2] = {end.x, end.y};
    return Tween(Targeted(target, 2, e, seconds, [](RectTransform& r, float* f) { Packing<Vec2>::Out(r.sizeDelta, f); },
                          [](RectTransform& r, const float* f) { r.sizeDelta = Packing<Vec2>::In(f); }));
}

Tween Tween::AnchorJump(const Ref<RectTransform>& target, const Vec3& end, float power, int count, double seconds) {
    Tween t = AnchorPos3D(target, end, seconds);
    return Hopping(t, t.state_, power, count);
}

Tween Tween::ColorTo(const Ref<Graphic>& target, const Color& end, double seconds) {
    float e[4];
    Packing<Color>::Out(end, e);
    return Tween(Targeted(target, 4, e, seconds, [](Graphic& g, float* f) { Packing<Color>::Out(g.color, f); },
                          [](Graphic& g, const float* f) { g.color = Packing<Color>::In(f); }));
}

// Touches alpha alone and leaves the other channels to whatever else sets them.
Tween Tween::Fade(const Ref<Graphic>& target, float alpha, double seconds) {
    return Tween(Targeted(target, 1, &alpha, seconds, [](Graphic& g, float* f) { f[0] = g.color.a; },
                          [](Graphic& g, const float* f) { g.color.a = f[0]; }));
}

Tween Tween::Fade(const Ref<CanvasGroup>& target, float alpha, double seconds) {
    return Tween(Targeted(target, 1, &alpha, seconds, [](CanvasGroup& g, float* f) { f[0] = g.alpha; },
                          [](CanvasGroup& g, const float* f) { g.alpha = f[0]; }));
}

// Playback

namespace {
// Covers both a default handle, which has no state, and a tween already killed.
bool Live(const std::shared_ptr<State>& s) { return s && !s->killed; }
}  // namespace

Tween& Tween::PlayForward() {
    if (!Live(state_) || state_->inSequence) return *this;
    // Only a tween that was turned round loses its finished mark. One that finished forward stays
    // stopped here and needs Restart or PlayBackwards.
    if (state_->backwards) state_->complete = false;
    state_->backwards = false;
    state_->playing = !state_->complete;
    return *this;
}

Tween& Tween::PlayBackwards() {
    if (!Live(state_) || state_->inSequence) return *this;
    state_->backwards = true;
    state_->complete = false;
    // At position 0 there is nothing to play back, so the tween stops without firing onRewind.
    state_->playing = state_->position > 0;
    return *this;
}

// Resumes in the direction last chosen.
Tween& Tween::Play() { return state_ && state_->backwards ? PlayBackwards() : PlayForward(); }

Tween& Tween::Pause() {
    // Has no effect on the motion of a child in a sequence, since MoveChild does not read
    // `playing`.
    if (Live(state_)) state_->playing = false;
    return *this;
}

Tween& Tween::Rewind() {
    if (!Live(state_) || state_->inSequence) return *this;
    State& s = *state_;
    s.playing = false;
    s.backwards = false;
    s.complete = false;
    // The delay is waited for again on the next play.
    s.delayElapsed = 0;
    // A tween that never moved has no captured start to show, so no onRewind fires either. One
    // that did keeps its captured start, and replays from the same values.
    if (!s.started) return *this;
    // Silent, so neither onUpdate nor the children's callbacks run on the way; only this tween's
    // own onRewind follows.
    if (s.position != 0 && !ShowAt(s, 0, s.Total(), true)) return *this;
    // Brings the record of each child in line with the start, so that their callbacks can fire
    // again on the next play.
    if (s.kind == State::Kind::Sequence)
        for (auto& c : s.children) c.last = c.tween->started ? 0 : -1;
    Fire(s, s.onRewind, "onRewind");
    return *this;
}

Tween& Tween::Restart() {
    Rewind();
    // Checked again because onRewind may have killed the tween.
    if (Live(state_) && !state_->inSequence) state_->playing = true;
    return *this;
}

void Tween::Kill(bool complete) {
    if (!Live(state_)) return;
    State& s = *state_;
    // Jumping to the end needs an end, so endless tweens are just killed, and so are children,
    // which their sequence moves. A tween that never started is captured first, or its change
    // would still be zero.
    if (complete && !s.inSequence && s.loops >= 0) {
        if (!s.started) Capture(s);
        s.backwards = false;
        if (ShowAt(s, s.Total(), s.Total(), false)) {
            s.complete = true;
            Fire(s, s.onComplete, "onComplete");
        }
    }
    KillTree(s);
}

bool Tween::IsActive() const { return Live(state_); }
bool Tween::IsPlaying() const { return Live(state_) && state_->playing; }
bool Tween::IsBackwards() const { return Live(state_) && state_->backwards; }
// Does not ask whether the tween is alive, so it still reads true after a finished tween was
// auto-killed.
bool Tween::IsComplete() const { return state_ && state_->complete; }

// Settings

Tween& Tween::SetEase(Ease ease) {
    // Show prefers a curve over the ease, so the curve must go for the new ease to take effect.
    if (Live(state_)) state_->ease = ease, state_->curve.reset();
    return *this;
}

Tween& Tween::SetEase(const Curve& curve) {
    if (Live(state_)) state_->curve = std::make_shared<const Curve>(curve);
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    // Append reads the delay once, so a child's delay must be set before it is appended.
    if (Live(state_)) state_->delay = std::max(seconds, 0.0);
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    // Any negative count means endless and is stored as -1; 0 becomes 1.
    if (Live(state_)) state_->loops = loops < 0 ? -1 : std::max(loops, 1), state_->loopType = type;
    return *this;
}

Tween& Tween::SetLoops(int loops) {
    return SetLoops(loops, Settings() ? Settings()->defaultLoopType : LoopType::Restart);
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (Live(state_)) state_->autoKill = autoKill;
    return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
    if (Live(state_)) state_->unscaled = unscaled;
    return *this;
}

Tween& Tween::SetSnapping(bool snapping) {
    // Rounds each shown value to whole numbers. Show does not apply it to rotations.
    if (Live(state_)) state_->snapping = snapping;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
    if (Live(state_)) state_->onComplete = std::move(onComplete);
    return *this;
}

Tween& Tween::OnRewind(std::function<void()> onRewind) {
    if (Live(state_)) state_->onRewind = std::move(onRewind);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> onUpdate) {
    if (Live(state_)) state_->onUpdate = std::move(onUpdate);
    return *this;
}

size_t Tween::ActiveCount() {
    size_t n = 0;
    // Pending tweens count although they have not moved yet. Children do not, so a sequence counts
    // as one.
    for (const auto* list : {&Running(), &Pending()})
        for (const auto& s : *list) n += !s->killed && !s->inSequence;
    return n;
}

void Tween::KillAll() {
    for (auto* list : {&Running(), &Pending()}) {
        // Marked before the list is cleared, because handles may keep the states alive and must
        // read them as dead.
        for (const auto& s : *list) KillTree(*s);
        list->clear();
    }
}

// Sequences

TweenSequence::TweenSequence() : Tween(Make(0)) {
    // Starts with length 0 from Make and grows with each append. ShowSequence does not read the
    // ease; each child applies its own.
    state_->kind = State::Kind::Sequence;
    state_->ease = Ease::Linear;
}

TweenSequence& TweenSequence::Append(const Tween& tween) {
    const auto& t = StateOf(tween);
    // A tween that has started is refused because its start is already captured, and one inside a
    // sequence because two parents would both move it. Refused calls change nothing.
    if (!Live(state_) || !Live(t) || t->inSequence || t == state_ || t->started) return *this;
    t->inSequence = true;
    t->playing = false;
    State& s = *state_;
    // The child's delay becomes a gap before it. Appending a tween with delay 0.5, duration 2 and
    // 2 loops to an empty sequence puts it at 0.5 and makes the sequence 4.5 long.
    s.duration += t->delay;
    s.children.push_back({t, s.duration, -1});
    // Measured now, so loops set on the child later do not move the children after it. An endless
    // child counts as one loop.
    s.duration += t->TotalInSequence();
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(double seconds) {
    // Adds no child, only length, so whatever is appended next begins later. Negative values add
    // nothing.
    if (Live(state_)) state_->duration += std::max(seconds, 0.0);
    return *this;
}

double TweenSequence::Duration() const { return state_ ? state_->duration : 0; }

}  // namespace Platform
