#pragma once
// The timer service: one-shot and repeating timers on unscaled real time
// (Time::realtimeSinceStartup). Any thread may add or cancel; actions run on the main thread in
// the frame loop's timer stage, earliest due first, outside the service's lock, so an action may
// add or cancel timers. A repeating timer fires at most once per frame and keeps its phase
// (next due = previous due + period) unless it fell a whole period behind.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform {

class Timers {
public:
    using Id = int64_t;  // > 0; never reused

    static Id Once(double seconds, std::function<void()> action);
    // First firing `period` seconds from now, or `firstDelay` when >= 0.
    static Id Repeat(double period, std::function<void()> action, double firstDelay = -1);
    // False when the timer already finished or was cancelled.
    static bool Cancel(Id id);
    static bool IsActive(Id id);
    static void Tick();
    static size_t Count();
    static void Clear();
};

}  // namespace Platform
