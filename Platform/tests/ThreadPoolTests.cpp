/*
 * Puts the thread pool and its event type under controlled blocking and checks when threads are
 * added, retired or refused. A Gate holds items in place until a test has set up the state it
 * wants, and Eventually polls for results that other threads bring about. Results travel back
 * through atomics or under a lock. Waits have a generous limit, so a slow machine passes while a
 * stuck pool ends in a failed check. What must hold as soon as a call returns is checked directly,
 * without polling.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>
#include <algorithm>

#include "Platform/Threads/Log.h"
#include "Platform/Threads/ThreadPool.h"

using namespace Platform;
using namespace std::chrono_literals;

namespace {

// Opens once; waiters give up after a generous limit so a broken pool fails instead of hanging.
class Gate {
public:
    void Open() {
        // The flag changes under the lock, so a waiter can't check it, miss the notification and
        // then sleep. All waiters are woken because several items may share a gate, and it is not
        // closed again.
        std::lock_guard<std::mutex> l(lock_);
        open_ = true;
        cv_.notify_all();
    }
    bool Wait(std::chrono::seconds limit = 60s) {
        std::unique_lock<std::mutex> l(lock_);
        // The condition covers a gate opened before the wait as well as spurious wake-ups. The
        // result is false if the limit passed with the gate still closed.
        return cv_.wait_for(l, limit, [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Polls about once a millisecond on the calling thread. The condition runs while pool threads are
// working, so it must read atomics, take a lock or ask the pool.
template <typename F>
bool Eventually(F condition, std::chrono::seconds limit = 60s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Base size only; the other options keep their defaults, so the pool may add threads beyond it.
ThreadPool::Options Growing(int base) {
    ThreadPool::Options o;
    o.baseThreads = base;
    return o;
}

ThreadPool::Options Fixed(int size) {
    ThreadPool::Options o;
    o.baseThreads = size;
    o.fixedSize = true;
    return o;
}

}  // namespace

// Every thread waits for a gate that only a later item opens: without growth nothing ends.
TEST(ThreadedThreadPool, OneMoreItemRunsWhileEveryThreadIsBlocked) {
    ThreadPool pool(Growing(2));
    Gate gate;
    std::atomic<int> released{0};
    for (int i = 0; i < 2; ++i)
        pool.Queue([&] {
            // Counts just the waits that the gate ended. One that timed out leaves the count short
            // and fails the test.
            if (gate.Wait()) ++released;
        });
    pool.Queue([&] { gate.Open(); });
    ASSERT_TRUE(Eventually([&] { return released == 2; }));
    // Two threads were blocked, so the item that opened the gate needed a third.
    EXPECT_GE(pool.ThreadCount(), 3);
}

TEST(ThreadedThreadPool, FixedSizeWaitsForABlockedItemToEnd) {
    ThreadPool pool(Fixed(2));
    Gate gate;
    std::atomic<bool> third{false};
    for (int i = 0; i < 2; ++i) pool.Queue([&] { gate.Wait(); });
    pool.Queue([&] { third = true; });
    // Without this wait a blocking item might still be in the queue, and the pending count below
    // could be 2 or 3 instead of 1.
    ASSERT_TRUE(Eventually([&] { return pool.BusyCount() == 2; }));
    std::this_thread::sleep_for(200ms);  // ten times the growth delay
    EXPECT_FALSE(third);
    EXPECT_EQ(pool.ThreadCount(), 2);
    EXPECT_EQ(pool.PendingCount(), 1u);
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return third.load(); }));
    EXPECT_EQ(pool.ThreadCount(), 2);
}

TEST(ThreadedThreadPool, ExtrasRetireAfterIdlingAndFixedSizeShrinks) {
    auto options = Growing(1);
    // Short, so that retirement can be seen quickly.
    options.idleRetire = 50ms;
    ThreadPool pool(options);
    Gate gate;
    std::atomic<int> done{0};
    pool.Queue([&] {
        gate.Wait();
        ++done;
    });
    // The single base thread is stuck in the first item, so this one runs on an extra thread. That
    // extra is the one expected to go, bringing the count from 2 back to 1.
    pool.Queue([&] {
        gate.Open();
        ++done;
    });
    ASSERT_TRUE(Eventually([&] { return done == 2; }));
    EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 1; }));
    // Retiring must leave a thread that still takes work.
    pool.Queue([&] { ++done; });
    EXPECT_TRUE(Eventually([&] { return done == 3; }));

    pool.SetFixedSize(3);
    // Growing is complete when the call returns, so it is checked at once. Shrinking is polled
    // for, as a thread first has to notice that it should leave.
    EXPECT_EQ(pool.ThreadCount(), 3);
    pool.SetFixedSize(1);
    EXPECT_TRUE(Eventually([&] { return pool.ThreadCount() == 1; }));
}

TEST(ThreadedThreadPool, LifetimeItemHoldsNoThreadAndStopsAtShutdown) {
    ThreadPool pool(Growing(1));
    std::atomic<bool> looping{false}, stopped{false};
    pool.QueueLifetime([&](std::stop_token token) {
        looping = true;
        while (!token.stop_requested()) std::this_thread::sleep_for(1ms);
        stopped = true;
    });
    ASSERT_TRUE(Eventually([&] { return looping.load(); }));
    // The loop is running, yet the count is still the base size: lifetime items are not counted as
    // pool threads.
    EXPECT_EQ(pool.ThreadCount(), 1);

    Gate gate;
    std::atomic<bool> released{false};
    // Ordinary work goes on beside the lifetime item, and growth does too: with a base of one, the
    // second item can only open the gate from an extra thread.
    pool.Queue([&] { released = gate.Wait(); });
    pool.Queue([&] { gate.Open(); });
    ASSERT_TRUE(Eventually([&] { return released.load(); }));

    pool.Shutdown();
    // Checked without polling: Shutdown asks the item to stop and does not return before it has
    // ended.
    EXPECT_TRUE(stopped);
    // A pool that was shut down refuses new work by returning false.
    EXPECT_FALSE(pool.Queue([] {}));
    EXPECT_FALSE(pool.QueueLifetime([](std::stop_token) {}));
}

TEST(ThreadedThreadPool, EscapingErrorsAreLoggedAndQueuedItemsRunBeforeShutdownEnds) {
    LogCapture capture;
    ThreadPool pool(Fixed(1));
    Gate gate;
    std::atomic<int> ran{0};
    // Holds the only thread until everything is queued, so the throwing items run ahead of the
    // five counted ones.
    pool.Queue([&] { gate.Wait(); });
    pool.Queue([] { throw std::runtime_error("boom"); });
    // Not a std::exception, so there is no type or message to report. It is logged as an Error,
    // the other as an Exception, hence a count of one for each.
    pool.Queue([] { throw 7; });
    for (int i = 0; i < 5; ++i) pool.Queue([&] { ++ran; });
    gate.Open();
    pool.Shutdown();
    // All five ran after two throws: the thread survived both, and Shutdown finished the queue
    // first.
    EXPECT_EQ(ran, 5);
    EXPECT_TRUE(capture.Contains("std::runtime_error: boom"));
    EXPECT_EQ(capture.Count(LogType::Exception), 1u);
    EXPECT_EQ(capture.Count(LogType::Error), 1u);
}

TEST(ThreadedAutoResetEvent, ReleasesOneWaiterPerSignalAndStaysSetWithoutOne) {
    AutoResetEvent event;
    // A time-out of 0 asks without waiting.
    EXPECT_FALSE(event.WaitOne(0));
    event.Set();
    event.Set();  // a set event stays set once
    // The two signals above were one: this wait takes it, and the next finds the event unset.
    EXPECT_TRUE(event.WaitOne(0));
    EXPECT_FALSE(event.WaitOne(5));
    AutoResetEvent initially(true);
    initially.Reset();
    EXPECT_FALSE(initially.WaitOne(0));

    std::atomic<bool> woken{false};
    std::thread waiter([&] { woken = event.WaitOne(60000); });
    event.Set();  // before or after the wait began: either way it is released
    waiter.join();
    EXPECT_TRUE(woken);
    // The waiter used up the signal, so none is left over.
    EXPECT_FALSE(event.WaitOne(0));
}

TEST(ThreadedThreadPool, RegisteredWaitsFireOnPoolThreadsBySignalOrTimeOut) {
    ThreadPool pool(Growing(2));
    const auto mainId = std::this_thread::get_id();
    // Filled by callbacks on pool threads and read by the test, hence the lock. offMain starts
    // true and can only turn false, so one call on the main thread is enough to fail the check.
    struct Record {
        std::mutex lock;
        std::vector<bool> calls;  // timedOut per call
        bool offMain = true;
        size_t Count() {
            std::lock_guard<std::mutex> l(lock);
            return calls.size();
        }
    };
    auto recorder = [&](Record& r) {
        // The callback keeps a reference, so the Record must outlive the registration.
        return [&r, mainId](bool timedOut) {
            std::lock_guard<std::mutex> l(r.lock);
            r.calls.push_back(timedOut);
            if (std::this_thread::get_id() == mainId) r.offMain = false;
        };
    };

    // Once, by signal: a second signal finds nobody and stays on the event.
    AutoResetEvent signalled;
    Record bySignal;
    // The last argument makes the wait fire once. The time-out is a minute, so a quick call must
    // come from the signal.
    auto h1 = pool.RegisterWait(signalled, 60000, recorder(bySignal), true);
    signalled.Set();
    ASSERT_TRUE(Eventually([&] { return bySignal.Count() == 1; }));
    signalled.Set();
    EXPECT_TRUE(signalled.WaitOne(0));
    // False, because a wait that has fired once is no longer registered.
    EXPECT_FALSE(h1.Unregister());

    // Once, by time-out.
    AutoResetEvent silent;
    Record byTimeout;
    pool.RegisterWait(silent, 10, recorder(byTimeout), true);
    ASSERT_TRUE(Eventually([&] { return byTimeout.Count() == 1; }));

    // An event already set fires a new wait at once, whatever its time-out.
    AutoResetEvent preset(true);
    Record atOnce;
    // A time-out of -1 waits without limit, so only the event can cause this call.
    pool.RegisterWait(preset, -1, recorder(atOnce), true);
    ASSERT_TRUE(Eventually([&] { return atOnce.Count() == 1; }));

    // Repeating: time-outs again and again, a signal in between; nothing once unregistered.
    AutoResetEvent repeating;
    Record again;
    auto h2 = pool.RegisterWait(repeating, 5, recorder(again), false);
    // At least three, since more time-outs may pass between two polls.
    ASSERT_TRUE(Eventually([&] { return again.Count() >= 3; }));
    repeating.Set();
    ASSERT_TRUE(Eventually([&] {
        // This wait is still active and may add calls during the search.
        std::lock_guard<std::mutex> l(again.lock);
        return std::find(again.calls.begin(), again.calls.end(), false) != again.calls.end();
    }));
    // True for the call that ended the registration, false for the repeat.
    EXPECT_TRUE(h2.Unregister());
    EXPECT_FALSE(h2.Unregister());
    repeating.Set();
    EXPECT_TRUE(repeating.WaitOne(0));  // the signal found no wait

    // Compared as whole vectors, so a second call of a once-only wait would fail as well.
    EXPECT_EQ(bySignal.calls, std::vector<bool>{false});
    EXPECT_EQ(byTimeout.calls, std::vector<bool>{true});
    EXPECT_EQ(atOnce.calls, std::vector<bool>{false});
    for (Record* r : {&bySignal, &byTimeout, &atOnce, &again}) EXPECT_TRUE(r->offMain);

    // Shutdown drops what is still registered: the event keeps a later signal.
    AutoResetEvent pending;
    Record never;
    pool.RegisterWait(pending, -1, recorder(never), true);
    pool.Shutdown();
    pending.Set();
    EXPECT_TRUE(pending.WaitOne(0));
    EXPECT_EQ(never.Count(), 0u);
}
