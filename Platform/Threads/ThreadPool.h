#pragma once
// The engine layer's one thread pool: work items, lifetime items, and waits registered on events.
//
// A pool starts with its base size (one thread per core unless told otherwise). While items wait
// and every thread is busy, it adds one thread once the oldest waiting item has waited
// `growAfter` (20 ms), up to `maxThreads` (128); threads above the base retire after
// `idleRetire` (10 s) without work. Growth is what lets an item hold its thread for a long time
// (a transfer that polls for quota) without stalling short items queued behind it. A fixed size
// (tests) neither grows nor keeps extras.
//
// A lifetime item runs for as long as the program does (a writer loop): it gets a thread of its
// own beside the counted ones, so it holds no pool thread and counts towards no cap; Shutdown asks
// it to stop through its token.
//
// Registered waits share one waiter thread per pool (which also watches growth); their callbacks
// run as work items. An exception escaping an item or a callback is logged and the thread goes on.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace Platform {

namespace detail {
struct RegisteredWait;
}

// A signal that releases one waiter (a blocked WaitOne or a registered wait) and resets itself;
// set with nobody waiting, it stays set until somebody does.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initialState = false);
    void Set();
    void Reset();
    // True when signalled (the signal is consumed), false when `timeoutMs` passed first;
    // a negative time-out waits without limit.
    bool WaitOne(int timeoutMs = -1);

    struct State;

private:
    friend class ThreadPool;
    std::shared_ptr<State> state_;
};

// What RegisterWait gives back.
class RegisteredWaitHandle {
public:
    RegisteredWaitHandle() = default;
    // No further callbacks; one already queued still runs. True when the wait was still pending.
    bool Unregister();

private:
    friend class ThreadPool;
    explicit RegisteredWaitHandle(std::shared_ptr<detail::RegisteredWait> wait) : wait_(std::move(wait)) {}
    std::shared_ptr<detail::RegisteredWait> wait_;
};

class ThreadPool {
public:
    using WorkItem = std::function<void()>;
    using LifetimeItem = std::function<void(std::stop_token)>;
    using WaitCallback = std::function<void(bool timedOut)>;

    struct Options {
        int baseThreads = 0;  // 0 or less: one per core
        int maxThreads = 128;
        bool fixedSize = false;
        std::chrono::milliseconds growAfter{20};
        std::chrono::milliseconds idleRetire{10000};
    };

    ThreadPool();
    explicit ThreadPool(Options options);
    ~ThreadPool();  // Shutdown
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The process-wide pool, made on first use; it is never destroyed (items may still run while
    // the program's statics go away).
    static ThreadPool& Global();

    // False (and the item dropped) once Shutdown has begun.
    bool Queue(WorkItem item);
    bool QueueLifetime(LifetimeItem item);

    // Calls `callback(false)` on a pool thread when `event` is set, `callback(true)` when
    // `timeoutMs` passes first (negative: never). A wait that is not `once` goes on waiting, its
    // time-out counted again from each call. An event that is already set fires it at once.
    RegisteredWaitHandle RegisterWait(AutoResetEvent& event, int timeoutMs, WaitCallback callback, bool once);

    // The cap of growth (at least 1).
    void SetMaxThreads(int maxThreads);
    // Tests: exactly `threads` threads, no growth; 0 or less returns to one per core with growth.
    void SetFixedSize(int threads);

    int ThreadCount() const;  // counted threads, lifetime items' not included
    int BusyCount() const;    // counted threads running an item
    std::size_t PendingCount() const;

    // Drops the registered waits, asks lifetime items to stop, runs what is already queued and
    // joins every thread. Not from a pool thread.
    void Shutdown();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace Platform
