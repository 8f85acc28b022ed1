/*
 * Checks Throttle, Debounce and SerialExecute on a simulated clock that moves only when a test
 * advances it or runs frames. Each timeline test issues calls at chosen times and records which
 * ones ran and when, so delays of seconds cost no waiting. The last test calls two of the
 * executors from several threads while the clock stands still.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Platform/Time/Timers.h"
#include "Root/sdk/Executor/Executors.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"

using namespace VornSpace;

namespace {

// Runs frames of 0.25 s up to `until` seconds of real time.
void RunUntil(VornTest::SdkWorld& world, double until) {
    while (Platform::Time::realtimeSinceStartup() + 1e-9 < until) world.Frame(0.25);
}

double Now() { return Platform::Time::realtimeSinceStartup(); }

}  // namespace

TEST(SdkExecutors, ThrottleTimeline) {
    struct Case {
        float delay;
        std::vector<double> callTimes;
        std::vector<double> runTimes;
    } cases[] = {
        {1.5f, {0.0, 1.0, 2.0, 3.6}, {0.0, 3.6}},  // the call at 1.0 moved the window
        {1.5f, {0.0, 1.5, 3.5}, {0.0, 3.5}},       // exactly the delay does not run
        {1.5f, {0.0, 1.75, 3.5}, {0.0, 1.75, 3.5}},
    };
    for (auto& c : cases) {
        VornTest::SdkWorld w;
        Throttle t(c.delay);
        std::vector<double> ran;
        double at = 0;
        for (double when : c.callTimes) {
            // Advance takes a difference, not an absolute time. Moving the clock directly allows
            // times such as 3.6 that are not multiples of a frame.
            w.clock.Advance(when - at);
            at = when;
            t.Execute([&ran] { ran.push_back(Now()); });
        }
        ASSERT_EQ(ran.size(), c.runTimes.size());
        for (size_t i = 0; i < ran.size(); ++i) EXPECT_NEAR(ran[i], c.runTimes[i], 1e-9);
    }
}

TEST(SdkExecutors, DebounceTimelines) {
    struct Case {
        const char* name;
        bool executeFirst;
        int maxCount;
        std::vector<double> callTimes;
        std::vector<std::pair<int, double>> runs;  // (call index, time)
    } cases[] = {
        {"burst of three runs the last 2 s after it", false, 4, {0, 0.5, 1.0}, {{2, 3.0}}},
        {"the 4th call flushes at once", false, 4, {0, 0.5, 1.0, 1.5}, {{3, 1.5}}},
        {"a 5th call opens a new burst", false, 4, {0, 0.5, 1.0, 1.5, 2.0}, {{3, 1.5}, {4, 4.0}}},
        {"executeFirst: once at once, not again at expiry", true, 4, {0}, {{0, 0}}},
        {"executeFirst: a second call runs 2 s after itself", true, 4, {0, 1.0}, {{0, 0}, {1, 3.0}}},
        {"maxCount 0 never flushes", false, 0, {0, 0.5, 1.0, 1.5, 2.0, 2.5}, {{5, 4.5}}},
    };
    for (auto& c : cases) {
        VornTest::SdkWorld world;
        VornTest::LogCapture cap;
        Debounce d(c.executeFirst);
        std::vector<std::pair<int, double>> runs;
        for (size_t i = 0; i < c.callTimes.size(); ++i) {
            RunUntil(world, c.callTimes[i]);
            int index = static_cast<int>(i);
            d.Execute([&runs, index] { runs.emplace_back(index, Now()); }, 2.0f, c.maxCount);
        }
        // Well past the latest expected run at 4.5 s, so an unwanted extra run would be recorded
        // too.
        RunUntil(world, 10);
        // The times can be compared exactly because multiples of 0.25 have no rounding error in
        // binary.
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

TEST(SdkExecutors, DebounceStateIsPerObject) {
    // Two debounced operations (say, two role reports of different kinds) do not cancel each other.
    VornTest::SdkWorld world;
    Debounce a(false), b(false);
    std::vector<std::string> runs;
    a.Execute([&] { runs.push_back("a"); }, 2.0f, 4);
    world.Frame(0.5);
    // Made 0.5 s into the 2 s wait of a. With shared state this call would replace the first, and
    // only "b" would run.
    b.Execute([&] { runs.push_back("b"); }, 2.0f, 4);
    RunUntil(world, 5);
    EXPECT_EQ(runs, (std::vector<std::string>{"a", "b"}));
}

TEST(SdkExecutors, SerialExecuteTimeline) {
    VornTest::SdkWorld world;
    SerialExecute s(1.0f);
    std::vector<std::pair<int, double>> runs;
    for (int i = 0; i < 3; ++i) s.Execute([&runs, i] { runs.emplace_back(i, Now()); });
    RunUntil(world, 4);
    EXPECT_EQ(runs, (std::vector<std::pair<int, double>>{{0, 0.0}, {1, 1.0}, {2, 2.0}}));
    EXPECT_EQ(Platform::Timers::Count(), 0u);  // the first empty tick stopped the series

    runs.clear();
    for (int i = 0; i < 3; ++i) s.Execute([&runs, i] { runs.emplace_back(i, Now()); });
    EXPECT_EQ(runs.size(), 1u);  // a new series starts at once
    // The first call has already run, so two were still waiting. The frames that follow show that
    // neither of them runs later.
    EXPECT_EQ(s.Cancel(), 2);
    RunUntil(world, 10);
    EXPECT_EQ(runs.size(), 1u);
}

TEST(ThreadedSdkExecutors, CallsFromWorkers) {
    VornTest::SdkWorld world;
    Throttle t(1.5f);
    SerialExecute s(0.5f);
    std::atomic<int> throttled{0};
    std::atomic<int> serial{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int k = 0; k < 25; ++k) {
                t.Execute([&] { ++throttled; });
                s.Execute([&] { ++serial; });
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(throttled.load(), 1);  // the clock stands still: only the very first call runs
    // The 4 threads make 100 serial calls. The first runs at once and the other 99 follow 0.5 s
    // apart, so the last is due at 49.5 s.
    RunUntil(world, 60);
    EXPECT_EQ(serial.load(), 100);
}
