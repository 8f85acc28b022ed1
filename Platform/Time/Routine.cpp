/*
 * Drives coroutines from the frame loop. Start lists a routine and runs it to its first
 * suspension; Tick and TickEndOfFrame resume it when the wait kept in its promise is met, and
 * Finish destroys its frame and unlists it. The shared state also keeps a stack of the routines
 * being resumed, from which an awaited child takes its owner and alive test. Nothing is locked, so
 * all of this belongs on one thread.
 */
#include "Platform/Time/Routine.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

struct RoutineHandle::State {
    Routine::Handle frame;
    RoutineScheduler::Alive alive;
    const void* owner = nullptr;
    int suspendedFrame = 0;
    bool stop = false;
    bool running = false;  // inside resume
    bool done = false;
};

namespace {
using StatePtr = std::shared_ptr<RoutineHandle::State>;

struct SchedulerState {
    std::vector<StatePtr> entries;
    std::vector<StatePtr> resuming;  // innermost last
};
SchedulerState& S() {
    static SchedulerState s;
    return s;
}

// Destroying the frame runs the destructors of its locals, which may stop this same routine again;
// done is set and the frame pointer cleared first so that such a call returns at once. Pass a
// pointer held outside the entries list, as the erase would destroy one inside it.
void Finish(const StatePtr& e) {
    if (e->done) return;
    e->done = true;
    if (e->frame) {
        auto frame = e->frame;
        e->frame = nullptr;
        frame.destroy();
    }
    std::erase(S().entries, e);
}

bool IsAlive(const StatePtr& e) {
    if (e->stop || e->done) return false;
    try {
        return !e->alive || e->alive();
    } catch (...) {
        return false;
    }
}

void Resume(const StatePtr& e) {
    auto& s = S();
    e->running = true;
    s.resuming.push_back(e);
    e->frame.resume();
    s.resuming.pop_back();
    e->running = false;
    // Keeps Tick from resuming the routine twice in a frame: one that suspends in frame 7 is next
    // looked at by Tick in frame 8.
    e->suspendedFrame = Time::frameCount();
    // A Stop made while the routine ran only set the flag, because a running coroutine must not be
    // destroyed. It takes effect here.
    if (e->frame.done() || e->stop) Finish(e);
}

bool Due(const RoutineHandle::State& e) {
    const RoutineWait& w = e.frame.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::Frame: return true;
        case RoutineWait::Kind::EndOfFrame: return false;
        case RoutineWait::Kind::ScaledUntil: return Time::time() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::RealUntil: return Time::realtimeSinceStartup() + kTimeEpsilon >= w.until;
        case RoutineWait::Kind::Condition: return w.condition();
        case RoutineWait::Kind::Operation: return !w.operation || w.operation->isDone();
    }
    return true;
}
}  // namespace

// Returning normally sends the coroutine to its final suspend point, so an error ends this routine
// alone and the frame loop goes on.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("Routine: unknown exception");
    }
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

Routine::Awaiter Routine::operator co_await() && { return Awaiter{std::move(*this), {}}; }

// Starts the child under the parent's owner and alive test, then makes the parent wait for the
// child's done flag. That flag is also set when the child is stopped or fails, so the parent goes
// on in those cases too. The child is listed after its parent, so when it ends during a Tick the
// parent resumes at the next one.
bool Routine::Awaiter::await_suspend(Routine::Handle h) {
    const RoutineScheduler::Alive* alive = RoutineScheduler::CurrentAlive();
    running = RoutineScheduler::Start(std::move(child), alive ? *alive : RoutineScheduler::Alive{},
                                      RoutineScheduler::CurrentOwner());
    if (!running.IsRunning()) return false;  // finished at once: go on without waiting
    auto state = running.state();
    RoutineWait w;
    w.kind = RoutineWait::Kind::Condition;
    w.condition = [state] { return state->done; };
    h.promise().wait = std::move(w);
    return true;
}

bool RoutineHandle::IsRunning() const { return state_ && !state_->done; }

detail::WaitAwaiter NextFrame() { return {RoutineWait{RoutineWait::Kind::Frame, 0, {}, {}}}; }
detail::WaitAwaiter EndOfFrame() { return {RoutineWait{RoutineWait::Kind::EndOfFrame, 0, {}, {}}}; }
detail::WaitAwaiter WaitSeconds(double seconds) {
    // The end is fixed at the call: 2 seconds asked for at time 10 wait until 12.
    return {RoutineWait{RoutineWait::Kind::ScaledUntil, Time::time() + seconds, {}, {}}};
}
detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return {RoutineWait{RoutineWait::Kind::RealUntil, Time::realtimeSinceStartup() + seconds, {}, {}}};
}
detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
    return {RoutineWait{RoutineWait::Kind::Condition, 0, std::move(condition), {}}};
}
detail::WaitAwaiter WaitWhile(std::function<bool()> condition) {
    return WaitUntil([c = std::move(condition)] { return !c(); });
}
detail::WaitAwaiter WaitFor(std::shared_ptr<AsyncOperation> operation) {
    return {RoutineWait{RoutineWait::Kind::Operation, 0, {}, std::move(operation)}};
}

RoutineHandle RoutineScheduler::Start(Routine routine, Alive alive, const void* owner) {
    if (!routine) return {};
    auto e = std::make_shared<RoutineHandle::State>();
    e->frame = routine.Release();
    e->alive = std::move(alive);
    e->owner = owner;
    S().entries.push_back(e);
    // A host already dead means the routine's body never runs; its frame is just destroyed.
    if (!IsAlive(e)) {
        Finish(e);
        return RoutineHandle(e);
    }
    Resume(e);
    return RoutineHandle(e);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    auto e = handle.state();
    if (!e || e->done) return;
    e->stop = true;
    if (!e->running) Finish(e);
}

// Works on a copy because Stop erases from the list. Awaited children share the owner, so they are
// stopped as well.
void RoutineScheduler::StopAll(const void* owner) {
    auto snapshot = S().entries;
    for (auto& e : snapshot)
        if (e->owner == owner) Stop(RoutineHandle(e));
}

void RoutineScheduler::Tick() {
    auto snapshot = S().entries;
    const int frame = Time::frameCount();
    for (auto& e : snapshot) {
        // An earlier routine in this pass may have finished this one, and a routine that itself
        // calls Tick is still running.
        if (e->done || e->running) continue;
        if (!IsAlive(e)) {
            Finish(e);
            continue;
        }
        if (e->suspendedFrame >= frame) continue;  // already ran this frame
        bool due = false;
        // A wait condition that throws a std::exception ends its routine, which would otherwise
        // throw again each frame.
        try {
            due = Due(*e);
        } catch (const std::exception& ex) {
            Log::Exception(ex);
            Finish(e);
            continue;
        }
        if (due) Resume(e);
    }
}

void RoutineScheduler::TickEndOfFrame() {
    auto snapshot = S().entries;
    for (auto& e : snapshot) {
        // done is tested first because Finish clears the frame that promise() reads.
        // suspendedFrame is not consulted, so a routine that began its wait in this frame still
        // resumes at this frame's end.
        if (e->done || e->running || e->frame.promise().wait.kind != RoutineWait::Kind::EndOfFrame) continue;
        if (!IsAlive(e)) {
            Finish(e);
            continue;
        }
        Resume(e);
    }
}

size_t RoutineScheduler::Count() { return S().entries.size(); }

void RoutineScheduler::Clear() {
    auto snapshot = S().entries;
    for (auto& e : snapshot) {
        e->stop = true;
        if (!e->running) Finish(e);
    }
}

// Points into the innermost running routine's state and is null outside any routine; copy the
// function to keep it longer.
const RoutineScheduler::Alive* RoutineScheduler::CurrentAlive() {
    auto& s = S();
    return s.resuming.empty() ? nullptr : &s.resuming.back()->alive;
}

const void* RoutineScheduler::CurrentOwner() {
    auto& s = S();
    return s.resuming.empty() ? nullptr : s.resuming.back()->owner;
}

}  // namespace Platform
