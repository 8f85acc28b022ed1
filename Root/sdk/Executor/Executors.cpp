/*
 * Rations how often callers' actions run, by dropping, postponing or queueing them. Each class
 * makes its decision under its own lock. Debounce and SerialExecute keep their state in a shared
 * block to which timer callbacks hold only a weak pointer, so a callback that fires once the owner
 * is gone does nothing.
 */
#include "Root/sdk/Executor/Executors.h"

#include <string>

#include "Platform/Time/Time.h"
#include "Root/sdk/Log/EngineLog.h"

namespace VornSpace {

void Throttle::Execute(const std::function<void()>& action) {
    bool run;
    {
        std::lock_guard<std::mutex> guard(lock_);
        double now = Platform::Time::realtimeSinceStartup();
        run = (now - _last) > _delay;
        // Refused calls move the mark too, so a steady stream stays blocked: with a delay of 1,
        // calls at 0, 0.6 and 1.2 run only the first.
        _last = now;
    }
    if (run && action) action();
}

Debounce::Debounce(bool executeFirst) : state_(std::make_shared<State>()) { state_->_executeFirst = executeFirst; }

Debounce::~Debounce() {
    std::lock_guard<std::recursive_mutex> guard(state_->lock);
    if (state_->_timer) Platform::Timers::Cancel(state_->_timer);
    state_->_timer = 0;
}

void Debounce::Execute(std::function<void()> action, float delay, int maxCount) {
    auto record = std::make_shared<CallRecord>(CallRecord{std::move(action), false});
    State& s = *state_;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        // Marks the action that opens a burst to run at once, after the lock is released; Expire
        // sees the mark and does not run it again.
        if (!s._block && s._executeFirst) record->run = true;
        if (s._timer) Platform::Timers::Cancel(s._timer);
        s._block = true;
        std::weak_ptr<State> weak = state_;
        s._timer = Platform::Timers::Once(delay, [weak, record] {
            if (auto st = weak.lock()) Expire(st, record);
        });
        EngineLog::Info(std::to_string(s._counter));
        // With maxCount 3, the first two calls find the counter at 0 and 1, and the third finds 2
        // and flushes.
        if (maxCount > 0 && s._counter >= maxCount - 1) {
            Platform::Timers::Cancel(s._timer);
            s._timer = 0;
            // Reset before the action runs: the recursive lock lets it call Execute again, which
            // then opens a new burst.
            s._counter = 0;
            s._block = false;
            if (record->action) record->action();  // the flushing call runs under the lock
            return;
        }
        s._counter += 1;
    }
    if (record->run && record->action) record->action();
}

void Debounce::Expire(const std::shared_ptr<State>& state, const std::shared_ptr<CallRecord>& record) {
    {
        std::lock_guard<std::recursive_mutex> guard(state->lock);
        if (state->_timer) Platform::Timers::Cancel(state->_timer);
        state->_timer = 0;
        state->_counter = 0;
        state->_block = false;
    }
    if (!record->run && record->action) record->action();
}

SerialExecute::~SerialExecute() { Cancel(); }

void SerialExecute::Execute(std::function<void()> action) {
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(state_->_tasks_lock);
        if (!state_->_timer) {
            std::weak_ptr<State> weak = state_;
            state_->_timer = Platform::Timers::Repeat(state_->_interval, [weak] {
                if (auto st = weak.lock()) Step(st);
            });
            started = true;
        }
        // Queued before Step is called, so the call that starts the timer finds its own action.
        state_->_tasks.push_back(std::move(action));
    }
    // Outside the guard, because Step takes the same non-recursive mutex.
    if (started) Step(state_);
}

void SerialExecute::Step(const std::shared_ptr<State>& state) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(state->_tasks_lock);
        // The timer stops only on a tick that finds nothing, which keeps the spacing. With
        // interval 2 and one action at 0, a call at 1 waits for the tick at 2.
        if (state->_tasks.empty()) {
            if (state->_timer) Platform::Timers::Cancel(state->_timer);
            state->_timer = 0;
        } else {
            action = std::move(state->_tasks.front());
            state->_tasks.pop_front();
        }
    }
    if (action) action();
}

int SerialExecute::Cancel() {
    std::lock_guard<std::mutex> guard(state_->_tasks_lock);
    if (state_->_timer) Platform::Timers::Cancel(state_->_timer);
    state_->_timer = 0;
    int count = static_cast<int>(state_->_tasks.size());
    state_->_tasks.clear();
    return count;
}

}  // namespace VornSpace
