#pragma once
// Routines: C++20 coroutines that resume on later frames.
//
//   Routine Blink(Ref<SceneObject> o) {
//       for (;;) { o->SetActive(!o->activeSelf()); co_await WaitSeconds(0.5); }
//   }
//   behaviour->StartRoutine(Blink(obj));
//
// A routine runs at once up to its first wait. It then resumes in the frame loop's routine stage
// (end-of-frame waits in the end-of-frame stage), never twice in one frame. It ends when its body
// returns, when it is stopped, or when its host is no longer alive (destroyed or deactivated):
// the scheduler destroys the coroutine frame, so locals are released.
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>

namespace Platform {

// Something a routine can wait for (a request, a load).
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    virtual float progress() const { return isDone() ? 1.f : 0.f; }
};

struct RoutineWait {
    enum class Kind { Frame, EndOfFrame, ScaledUntil, RealUntil, Condition, Operation };
    Kind kind = Kind::Frame;
    double until = 0;
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();  // logged; the routine ends
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }
    explicit operator bool() const { return static_cast<bool>(handle_); }

    // co_await on another routine: runs it on the same host and waits until it ends.
    struct Awaiter;
    Awaiter operator co_await() &&;

private:
    Handle handle_;
};

// A running routine; reads false once it ended.
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    struct State;
    explicit RoutineHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

namespace detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Waits for the next frame.
detail::WaitAwaiter NextFrame();
// Waits for the end-of-frame stage (after LateUpdate) of this frame.
detail::WaitAwaiter EndOfFrame();
// Scaled seconds (Time::time), unscaled real seconds (Time::realtimeSinceStartup).
detail::WaitAwaiter WaitSeconds(double seconds);
detail::WaitAwaiter WaitRealSeconds(double seconds);
// Checked once per frame in the routine stage.
detail::WaitAwaiter WaitUntil(std::function<bool()> condition);
detail::WaitAwaiter WaitWhile(std::function<bool()> condition);
detail::WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> operation);

class RoutineScheduler {
public:
    using Alive = std::function<bool()>;

    // Runs the routine up to its first wait; `owner` groups routines for StopAll.
    static RoutineHandle Start(Routine routine, Alive alive, const void* owner);
    static void Stop(const RoutineHandle& handle);
    static void StopAll(const void* owner);
    // Frame loop: the routine stage and the end-of-frame stage.
    static void Tick();
    static void TickEndOfFrame();
    static size_t Count();
    static void Clear();
    // The host checker and owner of the routine now being resumed (for nested routines).
    static const Alive* CurrentAlive();
    static const void* CurrentOwner();
};

struct Routine::Awaiter {
    Routine child;
    RoutineHandle running;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

}  // namespace Platform
