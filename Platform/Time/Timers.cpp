/*
 * Holds timers in a map by id and fires the due ones from Tick. Tick first collects the due ids
 * under the lock, then looks each one up again just before running it, because actions and other
 * threads may change the map in between. Actions run with the lock released.
 */
#include "Platform/Time/Timers.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Platform {

namespace {
struct Timer {
    double due;
    double period;  // 0: one-shot
    std::function<void()> action;
};
struct State {
    std::mutex lock;
    std::map<Timers::Id, Timer> timers;
    Timers::Id nextId = 1;
};
State& S() {
    static State s;
    return s;
}
Timers::Id AddTimer(double due, double period, std::function<void()> action) {
    // An empty action gets id 0, which no timer ever has since ids start at 1.
    if (!action) return 0;
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    Timers::Id id = s.nextId++;
    s.timers.emplace(id, Timer{due, period, std::move(action)});
    return id;
}
}  // namespace

Timers::Id Timers::Once(double seconds, std::function<void()> action) {
    return AddTimer(Time::realtimeSinceStartup() + std::max(0.0, seconds), 0, std::move(action));
}

Timers::Id Timers::Repeat(double period, std::function<void()> action, double firstDelay) {
    if (period <= 0) period = 1e-6;  // a zero period would never let the frame end
    double first = firstDelay >= 0 ? firstDelay : period;
    return AddTimer(Time::realtimeSinceStartup() + first, period, std::move(action));
}

bool Timers::Cancel(Id id) {
    auto& s = S();
    // Declared before the guard, so it is destroyed after the unlock. Releasing captured objects
    // may run code that calls Timers, and the mutex is not recursive.
    std::function<void()> dropped;
    std::lock_guard<std::mutex> lock(s.lock);
    auto it = s.timers.find(id);
    if (it == s.timers.end()) return false;
    dropped = std::move(it->second.action);  // released after the lock
    s.timers.erase(it);
    return true;
}

bool Timers::IsActive(Id id) {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.timers.count(id) > 0;
}

void Timers::Tick() {
    auto& s = S();
    // One reading serves the whole tick, so a timer added by an action waits for a later tick.
    const double now = Time::realtimeSinceStartup();
    std::vector<std::pair<double, Id>> due;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        for (const auto& [id, t] : s.timers)
            if (t.due <= now + kTimeEpsilon) due.emplace_back(t.due, id);
    }
    // Pairs sort by due time and then by id, so equal due times fire in order of creation.
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(s.lock);
            auto it = s.timers.find(id);
            if (it == s.timers.end()) continue;  // cancelled by an earlier action or a worker
            Timer& t = it->second;
            if (t.period <= 0) {
                action = std::move(t.action);
                s.timers.erase(it);
            } else {
                // A copy, so the action survives its own Cancel while it runs.
                action = t.action;
                t.due += t.period;
                // With due 1.0 and period 0.5, a tick at 1.2 sets 1.5. A tick at 1.7 finds 1.5
                // already past and sets 2.2, dropping the missed firing.
                if (t.due <= now + kTimeEpsilon) t.due = now + t.period;
            }
        }
        try {
            action();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("Timers: unknown exception");
        }
    }
}

size_t Timers::Count() {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.timers.size();
}

void Timers::Clear() {
    auto& s = S();
    // Outlives the guard for the same reason as in Cancel.
    std::map<Id, Timer> dropped;
    std::lock_guard<std::mutex> lock(s.lock);
    dropped.swap(s.timers);
}

}  // namespace Platform
