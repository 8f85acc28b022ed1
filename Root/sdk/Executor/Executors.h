#pragma once
// Executors that gate the SDK's public operations, on the platform's real-time timer service
// (unscaled, actions on the main thread). Execute may be called from any thread.
//   Throttle:      a call runs only when more than the delay passed since the previous call.
//   Debounce:      a burst of calls runs once, the last call's action, `delay` after it (or the
//                  first at once with executeFirst); the maxCount-th call runs at once and closes it.
//   SerialExecute: queued actions run one per interval, the first at once.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Time/Timers.h"

namespace VornSpace {

class Throttle {
public:
    explicit Throttle(float delay) : _delay(delay) {}
    void Execute(const std::function<void()>& action);

private:
    std::mutex lock_;
    float _delay;
    double _last = -10000;
};

class Debounce {
public:
    explicit Debounce(bool executeFirst);
    ~Debounce();
    // delay in seconds; maxCount 0 or less: no maximum.
    void Execute(std::function<void()> action, float delay, int maxCount);

private:
    struct CallRecord {
        std::function<void()> action;
        bool run = false;
    };
    // Kept per object (a pending timer of one operation never touches another's burst) and
    // shared with the pending timer, so an expiry after destruction finds it alive.
    struct State {
        std::recursive_mutex lock;
        bool _executeFirst = false;
        int _counter = 0;
        Platform::Timers::Id _timer = 0;
        bool _block = false;
    };
    static void Expire(const std::shared_ptr<State>& state, const std::shared_ptr<CallRecord>& record);
    std::shared_ptr<State> state_;
};

class SerialExecute {
public:
    explicit SerialExecute(float interval) : state_(std::make_shared<State>()) { state_->_interval = interval; }
    ~SerialExecute();
    void Execute(std::function<void()> action);
    // The number of actions that were still queued.
    int Cancel();

private:
    struct State {
        std::mutex _tasks_lock;
        std::deque<std::function<void()>> _tasks;
        Platform::Timers::Id _timer = 0;
        float _interval = 0;
    };
    static void Step(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace VornSpace
