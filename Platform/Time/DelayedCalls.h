#pragma once
// Delayed calls on scaled time (what Behaviour::CallLater and Invoke use). Due calls run in the
// frame loop's delayed-call stage, earliest first; a call added during that stage waits for the
// next frame. A call whose host is no longer alive is dropped.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Platform {

class DelayedCalls {
public:
    using Alive = std::function<bool()>;

    // Returns an id > 0. A negative delay counts as 0. `repeat` > 0 re-arms the call every
    // `repeat` scaled seconds after it ran.
    static int Add(double delay, std::function<void()> action, Alive alive = {}, const void* owner = nullptr,
                   std::string name = {}, double repeat = 0);
    static bool Cancel(int id);
    // Cancels the owner's calls named `name` (all of the owner's when name is empty).
    static size_t CancelAll(const void* owner, std::string_view name = {});
    static bool IsPending(const void* owner, std::string_view name = {});
    static void Tick();
    static size_t Count();
    static void Clear();
};

}  // namespace Platform
