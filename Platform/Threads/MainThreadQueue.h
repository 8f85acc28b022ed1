#pragma once
// Work handed to the main thread. Any thread posts; the frame loop drains once per frame, in
// posting order. Items posted while a drain runs wait for the next drain, so an item that posts
// itself again cannot stall the frame.
#include <cstddef>
#include <functional>

namespace Platform {

class MainThreadQueue {
public:
    using Action = std::function<void()>;

    static void Post(Action action);
    // Runs the items posted before the call; an escaping exception is logged and the next item
    // runs. Returns the number run. Main thread only.
    static size_t Drain();
    static size_t Pending();
    // Drops everything queued (player reset in tests).
    static void Clear();

    // The main thread is the one that loaded the library, unless SetMainThread says otherwise.
    static bool IsMainThread();
    static void SetMainThread();
};

}  // namespace Platform
