/*
 * Runs queued work on a set of counted threads, while one monitor thread adds threads, fires
 * time-outs and joins threads that ended. PushLocked fills the queue and wakes a worker or the
 * monitor; WorkerLoop empties it. A signal goes from AutoResetEvent::Set through Core::Signalled
 * into the same queue, so callbacks and plain items share the workers. A registered wait sits in
 * the event's list and the pool's, each under its own lock, and its done flag settles who may fire
 * it.
 */
#include "Platform/Threads/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/Threads/Log.h"

namespace Platform {

using Clock = std::chrono::steady_clock;

namespace detail {

// Lock order: an event's lock and a pool's lock are never held together.
struct RegisteredWait {
    // Weak, so a wait left on an event does not keep its pool alive. The event link is strong and
    // runs both ways, so a wait must leave the event's list before either can be freed.
    std::weak_ptr<ThreadPool::Core> pool;
    std::shared_ptr<AutoResetEvent::State> event;
    ThreadPool::WaitCallback callback;
    int timeoutMs = -1;
    bool once = true;
    // Set by Unregister, and for a once wait by whichever of signal and time-out comes first.
    std::atomic<bool> done{false};
    Clock::time_point deadline = Clock::time_point::max();  // under the pool's lock
};

}  // namespace detail

struct AutoResetEvent::State {
    std::mutex lock;
    std::condition_variable cv;
    bool signalled = false;
    int waiters = 0;   // threads blocked in WaitOne
    // Never above waiters: Set adds one only while some blocked thread has none, and WaitOne
    // lowers both when it takes one.
    int releases = 0;  // signals handed to blocked threads, not yet taken
    std::vector<std::shared_ptr<detail::RegisteredWait>> waits;

    void Drop(const detail::RegisteredWait* wait) {
        std::lock_guard<std::mutex> l(lock);
        std::erase_if(waits, [&](const auto& w) { return w.get() == wait; });
    }
};

namespace {

void RunGuarded(const std::function<void()>& item) {
    try {
        item();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("ThreadPool: a work item threw a value that is not an exception");
    }
}

int CoreCount() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

}  // namespace

struct ThreadPool::Core : std::enable_shared_from_this<Core> {
    struct Item {
        WorkItem fn;
        Clock::time_point queued;
    };

    mutable std::mutex lock;
    std::condition_variable workCv;
    std::condition_variable monitorCv;
    std::deque<Item> queue;
    int base = 1;
    int cap = 128;
    bool fixed = false;
    Clock::duration growAfter{};
    Clock::duration idleRetire{};
    int threads = 0;
    int busy = 0;
    bool stopping = false;
    uint64_t nextWorkerId = 0;
    std::unordered_map<uint64_t, std::thread> workers;
    std::vector<std::thread> exited;  // joined by the monitor
    std::vector<std::shared_ptr<detail::RegisteredWait>> waits;
    std::vector<std::jthread> lifetime;
    std::thread monitor;

    // A thread just started counts as free until it takes an item, which keeps the monitor from
    // adding another meanwhile.
    bool AllBusy() const { return busy >= threads; }

    // Needs the lock held. With every thread busy, only an item entering an empty queue wakes the
    // monitor: growth is timed from the oldest item, so later ones change nothing.
    void PushLocked(WorkItem fn) {
        bool wasEmpty = queue.empty();
        queue.push_back({std::move(fn), Clock::now()});
        if (!AllBusy()) workCv.notify_one();
        else if (wasEmpty) monitorCv.notify_one();
    }

    // Needs the lock held, which also stops the new thread at the top of WorkerLoop until its
    // handle is in workers, where it will look for it when it ends.
    void StartWorkerLocked() {
        uint64_t id = nextWorkerId++;
        ++threads;
        try {
            workers.emplace(id, std::thread([self = shared_from_this(), id] { self->WorkerLoop(id); }));
        } catch (const std::exception& e) {
            --threads;
            cap = std::max(base, threads);  // the system refuses threads: stop growing
            Log::Error(std::string("ThreadPool: could not start a thread: ") + e.what());
        }
    }

    // Tests stopping only when the queue is empty, so items already queued still run at shutdown.
    // A leaving thread lowers the count before it releases the lock: with base 4 and 6 idle
    // threads, two retire and the rest then see 4 and stay.
    void WorkerLoop(uint64_t id) {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            if (queue.empty()) {
                if (stopping) break;
                if (threads > base) {
                    if (fixed) break;
                    bool woken = workCv.wait_for(l, idleRetire, [&] {
                        return !queue.empty() || stopping || (fixed && threads > base);
                    });
                    if (!woken && threads > base) break;
                } else {
                    workCv.wait(l, [&] { return !queue.empty() || stopping || threads > base; });
                }
                continue;
            }
            Item item = std::move(queue.front());
            queue.pop_front();
            ++busy;
            // PushLocked may have woken a worker instead of the monitor. If this one was the last
            // free thread, the monitor must learn that items are left waiting.
            if (!queue.empty() && AllBusy()) monitorCv.notify_one();
            l.unlock();
            RunGuarded(item.fn);
            // A captured object's destructor may call into the pool, and the mutex is not
            // recursive.
            item.fn = nullptr;  // the item's captures die outside the lock
            l.lock();
            --busy;
        }
        --threads;
        // A thread cannot join itself, so it leaves its handle to the monitor. Once Shutdown has
        // taken the handles, extract finds nothing here.
        if (auto node = workers.extract(id)) exited.push_back(std::move(node.mapped()));
        monitorCv.notify_one();
    }

    void QueueCallback(const std::shared_ptr<detail::RegisteredWait>& wait, bool timedOut) {
        PushLocked([wait, timedOut] { wait->callback(timedOut); });
    }

    // The event gave its signal to `wait`; false when the pool no longer runs callbacks.
    bool Signalled(const std::shared_ptr<detail::RegisteredWait>& wait) {
        std::lock_guard<std::mutex> l(lock);
        if (stopping) return false;
        if (wait->once) std::erase(waits, wait);
        else if (wait->timeoutMs >= 0) {
            wait->deadline = Clock::now() + std::chrono::milliseconds(wait->timeoutMs);
            monitorCv.notify_one();
        }
        QueueCallback(wait, false);
        return true;
    }

    // Each pass gathers in wake the earliest moment that needs attention and sleeps until then or
    // a notify. A step that released the lock or started a thread begins the pass again, since
    // what it had read may be out of date.
    void MonitorLoop() {
        std::unique_lock<std::mutex> l(lock);
        std::vector<std::shared_ptr<detail::RegisteredWait>> finished;
        while (!stopping) {
            if (!exited.empty()) {
                auto done = std::move(exited);
                exited.clear();
                l.unlock();
                for (auto& t : done) t.join();
                l.lock();
                continue;
            }
            Clock::time_point now = Clock::now();
            Clock::time_point wake = Clock::time_point::max();
            if (!fixed && !queue.empty() && AllBusy() && threads < cap) {
                // With growAfter at 20 ms, an item queued at 100 ms is due at 120; a pass at 105
                // only sets wake to 120. After a start, the next thread has to wait until the new
                // one is busy too.
                Clock::time_point due = queue.front().queued + growAfter;
                if (now >= due) {
                    StartWorkerLocked();
                    continue;
                }
                wake = due;
            }
            finished.clear();
            std::erase_if(waits, [&](const std::shared_ptr<detail::RegisteredWait>& w) {
                if (w->done) return true;
                if (w->deadline > now) {
                    wake = std::min(wake, w->deadline);
                    return false;
                }
                if (!w->once) {
                    // Counted from now, so missed periods are not made up: with 100 ms, a deadline
                    // at 500 reached at 530 moves to 630.
                    w->deadline = now + std::chrono::milliseconds(w->timeoutMs);
                    wake = std::min(wake, w->deadline);
                    QueueCallback(w, true);
                    return false;
                }
                // Set may be claiming the same wait under the event's lock. The exchange lets one
                // side through, so a once callback is queued a single time.
                if (!w->done.exchange(true)) {
                    QueueCallback(w, true);
                    finished.push_back(w);
                }
                return true;
            });
            if (!finished.empty()) {
                l.unlock();
                for (auto& w : finished) w->event->Drop(w.get());
                finished.clear();
                l.lock();
                continue;
            }
            if (wake == Clock::time_point::max()) monitorCv.wait(l);
            else monitorCv.wait_until(l, wake);
        }
    }
};

// ---- AutoResetEvent

AutoResetEvent::AutoResetEvent(bool initialState) : state_(std::make_shared<State>()) {
    state_->signalled = initialState;
}

// Serves blocked threads first, then registered waits in list order, and stores the signal only
// when neither takes it. With two blocked threads that have not woken yet, two calls hand out two
// releases and a third goes on to the registered waits.
void AutoResetEvent::Set() {
    std::shared_ptr<detail::RegisteredWait> chosen;
    std::shared_ptr<ThreadPool::Core> pool;
    {
        std::lock_guard<std::mutex> l(state_->lock);
        if (state_->waiters > state_->releases) {
            ++state_->releases;
            state_->cv.notify_one();
            return;
        }
        auto& waits = state_->waits;
        for (auto it = waits.begin(); it != waits.end();) {
            auto& w = *it;
            pool = w->pool.lock();
            // A once wait is claimed by turning done on, which fails if the time-out or Unregister
            // came first. A repeating wait is only checked and keeps its place, so the next signal
            // may go to it again.
            bool taken = pool && (w->once ? !w->done.exchange(true) : !w->done.load());
            if (!taken) {
                it = waits.erase(it);
                continue;
            }
            chosen = w;
            if (w->once) waits.erase(it);
            break;
        }
        if (!chosen) {
            state_->signalled = true;
            return;
        }
    }
    // Called after the event's lock is released, because it takes the pool's. A stopping pool
    // refuses, and the signal is then stored on the event instead of being lost.
    if (!pool->Signalled(chosen)) {
        std::lock_guard<std::mutex> l(state_->lock);
        state_->signalled = true;
    }
}

// Clears only a stored signal; a release already handed to blocked threads can still be taken.
void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> l(state_->lock);
    state_->signalled = false;
}

bool AutoResetEvent::WaitOne(int timeoutMs) {
    std::unique_lock<std::mutex> l(state_->lock);
    if (state_->signalled) {
        state_->signalled = false;
        return true;
    }
    ++state_->waiters;
    // A thread that arrives before the notified one wakes may take the release; the notified one
    // then sees none and waits on. A time-out of 0 only polls.
    auto released = [&] { return state_->releases > 0; };
    bool got = timeoutMs < 0 ? (state_->cv.wait(l, released), true)
                             : state_->cv.wait_for(l, std::chrono::milliseconds(timeoutMs), released);
    --state_->waiters;
    if (got) --state_->releases;
    return got;
}

// ---- RegisteredWaitHandle

bool RegisteredWaitHandle::Unregister() {
    // False for an empty handle, a once wait that has fired, or a second call. Turning done on
    // first stops the signal and the time-out from claiming the wait while it leaves both lists.
    if (!wait_ || wait_->done.exchange(true)) return false;
    wait_->event->Drop(wait_.get());
    if (auto pool = wait_->pool.lock()) {
        std::lock_guard<std::mutex> l(pool->lock);
        std::erase(pool->waits, wait_);
    }
    return true;
}

// ---- ThreadPool

ThreadPool::ThreadPool() : ThreadPool(Options{}) {}

ThreadPool::ThreadPool(Options options) : core_(std::make_shared<Core>()) {
    core_->base = options.baseThreads > 0 ? options.baseThreads : CoreCount();
    // baseThreads 8 with maxThreads 4 gives a cap of 8.
    core_->cap = std::max(core_->base, options.maxThreads);
    core_->fixed = options.fixedSize;
    core_->growAfter = options.growAfter;
    core_->idleRetire = options.idleRetire;
    std::lock_guard<std::mutex> l(core_->lock);
    for (int i = 0; i < core_->base; ++i) core_->StartWorkerLocked();
    core_->monitor = std::thread([core = core_.get()] { core->MonitorLoop(); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

ThreadPool& ThreadPool::Global() {
    static ThreadPool* const pool = new ThreadPool();
    return *pool;
}

// stopping is tested under the lock Shutdown sets it under, so an accepted item is queued before
// any worker can see the stop.
bool ThreadPool::Queue(WorkItem item) {
    std::lock_guard<std::mutex> l(core_->lock);
    if (core_->stopping) return false;
    core_->PushLocked(std::move(item));
    return true;
}

bool ThreadPool::QueueLifetime(LifetimeItem item) {
    std::lock_guard<std::mutex> l(core_->lock);
    if (core_->stopping) return false;
    core_->lifetime.emplace_back([item = std::move(item)](std::stop_token token) {
        RunGuarded([&] { item(token); });
    });
    return true;
}

// Lists the wait on the event first and on the pool second, never holding both locks. A stored
// signal is consumed here; a once wait is then done before it is listed anywhere and only gets its
// callback queued.
RegisteredWaitHandle ThreadPool::RegisterWait(AutoResetEvent& event, int timeoutMs, WaitCallback callback, bool once) {
    auto wait = std::make_shared<detail::RegisteredWait>();
    wait->pool = core_;
    wait->event = event.state_;
    wait->callback = std::move(callback);
    wait->timeoutMs = timeoutMs;
    wait->once = once;
    bool alreadySet = false;
    {
        std::lock_guard<std::mutex> l(event.state_->lock);
        alreadySet = event.state_->signalled;
        event.state_->signalled = false;
        if (alreadySet && once) wait->done = true;
        else event.state_->waits.push_back(wait);
    }
    std::unique_lock<std::mutex> l(core_->lock);
    if (core_->stopping) {
        l.unlock();
        wait->done = true;
        event.state_->Drop(wait.get());
        return RegisteredWaitHandle(wait);
    }
    if (alreadySet) core_->QueueCallback(wait, false);
    // A Set between the two locked parts may already have fired a once wait, which must then stay
    // out of the pool's list.
    if (!wait->done) {
        if (timeoutMs >= 0) wait->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        core_->waits.push_back(wait);
        core_->monitorCv.notify_one();
    }
    return RegisteredWaitHandle(wait);
}

// Limits growth only: running threads are not stopped. The monitor is woken because a raised cap
// may let an overdue item have its thread now.
void ThreadPool::SetMaxThreads(int maxThreads) {
    std::lock_guard<std::mutex> l(core_->lock);
    core_->cap = std::max(1, maxThreads);
    core_->monitorCv.notify_one();
}

// Missing threads start at once. Going from 8 to 2, idle workers wake and leave, while a busy one
// stays until it finds the queue empty.
void ThreadPool::SetFixedSize(int threads) {
    std::lock_guard<std::mutex> l(core_->lock);
    if (core_->stopping) return;
    core_->fixed = threads > 0;
    core_->base = threads > 0 ? threads : CoreCount();
    core_->cap = std::max(core_->cap, core_->base);
    while (core_->threads < core_->base) core_->StartWorkerLocked();
    core_->workCv.notify_all();
    core_->monitorCv.notify_one();
}

int ThreadPool::ThreadCount() const {
    std::lock_guard<std::mutex> l(core_->lock);
    return core_->threads;
}

int ThreadPool::BusyCount() const {
    std::lock_guard<std::mutex> l(core_->lock);
    return core_->busy;
}

std::size_t ThreadPool::PendingCount() const {
    std::lock_guard<std::mutex> l(core_->lock);
    return core_->queue.size();
}

// The first call does the work; a later one returns at once, even while the first is still
// joining.
void ThreadPool::Shutdown() {
    std::vector<std::shared_ptr<detail::RegisteredWait>> waits;
    std::vector<std::thread> threads;
    std::vector<std::jthread> lifetime;
    std::thread monitor;
    {
        std::lock_guard<std::mutex> l(core_->lock);
        if (core_->stopping) return;
        core_->stopping = true;
        waits = std::move(core_->waits);
        lifetime = std::move(core_->lifetime);
        monitor = std::move(core_->monitor);
        core_->workCv.notify_all();
        core_->monitorCv.notify_all();
    }
    for (auto& w : waits) {
        w->done = true;
        w->event->Drop(w.get());
    }
    // All are asked before any is joined, so they wind down side by side.
    for (auto& t : lifetime) t.request_stop();
    // Joined before the handles are collected, as the monitor could otherwise start workers or
    // take from exited meanwhile.
    if (monitor.joinable()) monitor.join();
    {
        std::lock_guard<std::mutex> l(core_->lock);
        // A worker that ends after this finds no entry of its own. The joins run unlocked, since
        // workers need the lock to finish.
        for (auto& [id, t] : core_->workers) threads.push_back(std::move(t));
        core_->workers.clear();
        for (auto& t : core_->exited) threads.push_back(std::move(t));
        core_->exited.clear();
    }
    for (auto& t : threads) t.join();
    lifetime.clear();  // joins
    std::lock_guard<std::mutex> l(core_->lock);
    for (auto& t : core_->exited) t.join();
    core_->exited.clear();
}

}  // namespace Platform
