/*
 * Drives TimerManager through a hand-set clock and through its own worker thread, then compares
 * TimeKit's dates and clocks with libc and with fixed inputs. In the Timers fixture, At sets both
 * times, runs one update on the test's thread and returns the letters of the actions that ran, so
 * each expectation is a string in running order. The manager, the log, the wall clock and TimeKit
 * keep static state that outlives a test. Tests that alter the log sink, the wall clock or the
 * server time therefore reset them before they end.
 */
#include <gtest/gtest.h>

#include "tests/support/CoreLogCapture.h"

#include <dirent.h>

#include <fstream>
#include <map>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Time/WallClock.h"

using namespace OrvaneEngineCore;

namespace {

// Time stands still until a test writes these fields. The two values are independent, so a timer
// that reads the wrong one becomes due at the wrong step.
struct FakeClock : IGetTime {
    float scaled = 0, unscaled = 0;
    float GetTime() override { return scaled; }
    float GetUnscaledTime() override { return unscaled; }
};

using Capture = OrvaneTest::CoreLogCapture;

// Actions named by a letter on a shared target, recording their runs.
struct Timers : testing::Test {
    // Shared with the manager: the fixture keeps its own pointer so that it can move the time
    // after Init.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::string runs;
    // Extra behaviour per letter, looked up when the action runs, so a test may fill it in after
    // adding the timer.
    std::map<std::string, std::function<void()>> actions;

    void SetUp() override { TimerManager::Init(clock); }
    void TearDown() override { TimerManager::Dispose(); }

    // Two calls with one name build separate closures, yet the manager must treat them as the same
    // action because target and name agree. Replacing and removing timers in these tests depends
    // on that.
    Action A(const std::string& name) {
        return Action(this, name, [this, name] {
            runs += name;
            // Runs a copy of the stored function, because some actions erase their own map entry
            // and would otherwise destroy the closure they are executing in.
            if (auto it = actions.find(name); it != actions.end()) std::function<void()>(it->second)();
        });
    }
    // A negative scaled time means "same as unscaled", so At(2) puts both clocks at 2. Clearing
    // the record first limits the result to this one update.
    std::string At(float unscaled, float scaled = -1) {
        clock->unscaled = unscaled;
        clock->scaled = scaled < 0 ? unscaled : scaled;
        runs.clear();
        TimerManager::Update();
        return runs;
    }
};

}  // namespace

TEST_F(Timers, DueTimesWithoutCatchUp) {
    // Different starting values tell the clocks apart: the repeating timer is due at 10 + 1 = 11
    // unscaled, the one-shot at 3 + 0.5 = 3.5 scaled.
    clock->unscaled = 10.0f;
    clock->scaled = 3.0f;
    TimerManager::AddTimer(1.0f, A("r"), false, true);   // repeating, unscaled
    TimerManager::DelayTimer(0.5f, A("s"));              // one-shot, scaled
    EXPECT_EQ(At(10.9f, 3.2f), "");
    // Scaled time is exactly 3.5 here, so reaching the due time is enough to run.
    EXPECT_EQ(At(11.3f, 3.5f), "rs");
    EXPECT_EQ(At(12.2f, 3.6f), "");
    EXPECT_EQ(At(12.3f, 3.9f), "r");   // re-armed at 11.3 + 1
    EXPECT_EQ(At(17.3f, 9.0f), "r");   // a 5 s stall runs it once
    // The next run is due at 17.3 + 1 = 18.3; the periods missed in the stall are not made up now.
    EXPECT_EQ(At(17.5f), "");
    EXPECT_EQ(TimerManager::Count(), 1);
}

TEST_F(Timers, ReplaceAndRemoveByAnEqualAction) {
    TimerManager::AddTimer(1.0f, A("a"), true, true);
    TimerManager::AddTimer(3.0f, A("a"), true, true);  // same function and target: replaces
    EXPECT_EQ(TimerManager::Count(), 1);
    // The first timer would have been due at 1, so silence at 2 shows that it is gone.
    EXPECT_EQ(At(2.0f), "");
    EXPECT_EQ(At(3.0f), "a");
    EXPECT_EQ(TimerManager::Count(), 0);

    TimerManager::AddTimer(1.0f, A("b"), false, true);
    TimerManager::RemoveTimer(A("b"));  // a fresh action for the same function and target
    EXPECT_EQ(TimerManager::Count(), 0);

    TimerManager::AddTimer(1.0f, A("c"), false, true, 3);
    TimerManager::AddTimer(1.0f, A("d"), false, true, 4);
    // Neither timer was added with 7, yet both must go.
    TimerManager::RemoveAllTimer(7);
    EXPECT_EQ(TimerManager::Count(), 0);
}

TEST_F(Timers, ChangesFromInsideAnUpdate) {
    // Each row starts with an empty table at time 0, and its setup adds the timers that the
    // updates at 1 and 2 then meet.
    struct Row {
        const char* what;
        std::function<void(Timers&)> setup;
        const char* first;   // runs at t = 1
        const char* second;  // runs at t = 2
        int stored;          // timers stored afterwards
    } rows[] = {
        {"removing a later timer keeps it from running",
         [](Timers& t) {
             TimerManager::AddTimer(1, t.A("a"), false, true);
             TimerManager::AddTimer(1, t.A("b"), false, true);
             // Both timers are due at 1 and a was added first, so b is removed while the same
             // update is still under way.
             t.actions["a"] = [&t] { TimerManager::RemoveTimer(t.A("b")); };
         },
         "a", "a", 1},
        {"a timer added in an update waits for the next even with delay 0",
         [](Timers& t) {
             TimerManager::AddTimer(1, t.A("a"), true, true);
             // With delay 0 the new timer is already due at 1, but it must not join the update
             // that added it.
             t.actions["a"] = [&t] { TimerManager::AddTimer(0, t.A("n"), true, true); };
         },
         "a", "n", 0},
        {"a repeating action that replaces its own timer keeps the replacement",
         [](Timers& t) {
             TimerManager::AddTimer(1, t.A("a"), false, true);
             t.actions["a"] = [&t] {
                 // Dropping the entry first makes the next run a plain one, with no further
                 // replacement.
                 t.actions.erase("a");
                 // Due at 1 + 5 = 6, hence nothing at 2. Re-arming the old timer over this one
                 // would show up as an "a" there.
                 TimerManager::AddTimer(5, t.A("a"), false, true);
             };
         },
         "a", "", 1},
        {"a one-shot action that re-adds itself keeps the new timer",
         [](Timers& t) {
             TimerManager::DelayTimer(1, t.A("a"), true);
             t.actions["a"] = [&t] {
                 t.actions.erase("a");
                 // Clearing away the finished one-shot must not take this equal timer with it; it
                 // is due at 1 + 1 = 2.
                 TimerManager::DelayTimer(1, t.A("a"), true);
             };
         },
         "a", "a", 0},
    };
    for (const Row& r : rows) {
        TimerManager::RemoveAllTimer();
        actions.clear();
        // The clock goes back before setup, because due times count from the moment a timer is
        // added.
        clock->unscaled = clock->scaled = 0;
        r.setup(*this);
        EXPECT_EQ(At(1), r.first) << r.what;
        EXPECT_EQ(At(2), r.second) << r.what;
        EXPECT_EQ(TimerManager::Count(), r.stored) << r.what;
    }
}

namespace {
// Target for the failure test: the log line must carry its ToString text, and Tick throws a type
// whose name and message can be checked.
struct Widget {
    std::string ToString() const { return "Widget(3)"; }
    void Tick() { throw std::runtime_error("tick failed"); }
};
}  // namespace

TEST_F(Timers, FailingActionLogsTwoLinesAndTheRestRun) {
    auto sink = std::make_shared<Capture>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::Error;
    Widget w;
    TimerManager::AddTimer(1, Action(&w, &Widget::Tick, "Widget::Tick"), false, true);
    TimerManager::AddTimer(1, A("b"), true, true);
    // The throwing timer was added first, so b running in the same update shows that the exception
    // stopped inside the manager.
    EXPECT_EQ(At(1), "b");
    // The log is reset before the assertions, since a failed ASSERT leaves the test at once and
    // would keep the sink installed.
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
    ASSERT_EQ(sink->Texts().size(), 2u);
    // rfind with position 0 is a "starts with" test, so whatever follows the prefix is left open.
    EXPECT_EQ(sink->Texts()[0].rfind("Error:时间触发器函数:Widget::Tick***Widget(3)\n", 0), 0u) << sink->Texts()[0];
    EXPECT_EQ(sink->Texts()[1].rfind("Error:时间触发器出错了:std::runtime_error: tick failed", 0), 0u) << sink->Texts()[1];
    EXPECT_EQ(TimerManager::Count(), 1);  // re-armed like any repeating timer
}

TEST(TimerManagerClock, AddTimerNeedsAClock) {
    // Init accepts null; the error comes from the first AddTimer.
    TimerManager::Init(nullptr);
    EXPECT_THROW(TimerManager::AddTimer(1, Action("x", [] {})), InvalidOperationException);
}

namespace {
// Threads of this process named like the timer worker.
int WorkerThreads() {
    int n = 0;
    // On Linux this directory has one entry per thread. If it cannot be opened, the count stays 0.
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            // A thread may end between the listing and this open. The read then fails, the name
            // stays empty and nothing is counted.
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            // The kernel keeps at most 15 characters of a thread name; this one has 12 and so
            // compares whole.
            n += name == "TimerManager";
        }
        closedir(d);
    }
    return n;
}
}  // namespace

TEST(ThreadedSystemGetTime, OneWorkerThreadStoppedOnDisposeAndNewInit) {
    // Every Init replaces the clock and must end the worker before it; otherwise up to five
    // threads would be counted below.
    for (int i = 0; i < 5; ++i) TimerManager::Init(std::make_shared<SystemGetTime>());
    EXPECT_TRUE(TimerManager::HasWorker());
    // The name is set by the thread itself: wait for it, boundedly.
    for (int i = 0; i < 5000 && WorkerThreads() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(WorkerThreads(), 1);

    // Atomic because the worker increments it while this thread reads. The action holds a
    // reference to it, so the worker has to be joined before the test returns; the later switch to
    // a plain clock does that.
    std::atomic<int> ticks{0};
    TimerManager::AddTimer(0.0f, Action("tick", [&] { ticks.fetch_add(1); }), false, true);
    // Callers change the table while the worker walks it.
    for (int i = 0; i < 200; ++i) {
        // Seven names for adding and five for removing meet at shifting steps: at i = 6, churn6 is
        // added and churn1 removed. Either may already have run on the worker.
        TimerManager::DelayTimer(0.0f, Action("churn" + std::to_string(i % 7), [] {}), true);
        if (i % 3 == 0) TimerManager::RemoveTimer(Action("churn" + std::to_string(i % 5), [] {}));
    }
    // The steady clock ignores changes of the system time. The limit matters just for a failing
    // run, since the loop ends at three ticks.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ticks.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(ticks.load(), 3);

    // A plain clock stops the worker.
    TimerManager::Init(std::make_shared<FakeClock>());
    EXPECT_FALSE(TimerManager::HasWorker());
    EXPECT_EQ(WorkerThreads(), 0);  // joined
    TimerManager::Init(std::make_shared<SystemGetTime>());
    // Dispose without another Init must stop the worker too.
    TimerManager::Dispose();
    EXPECT_FALSE(TimerManager::HasWorker());
    EXPECT_EQ(TimerManager::Count(), 0);
    EXPECT_EQ(WorkerThreads(), 0);
}

// TimeKit

namespace {
// The calendar fields of a date-time, for comparison with libc's independent computation.
std::string Fields(DateTime t) {
    using namespace std::chrono;
    // floor, not a truncating cast, keeps times before 1970 in their own day with a non-negative
    // time of day; the 1900 dates pass through here.
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02ld:%02ld:%02ld.%03ld", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), long(hms.hours().count()), long(hms.minutes().count()),
                  long(hms.seconds().count()), long(hms.subseconds().count()));
    return buf;
}
// gmtime_r applies no zone, so callers add the offset to the seconds themselves.
std::string LibcFields(int64_t unixSeconds, int ms = 0) {
    time_t t = static_cast<time_t>(unixSeconds);
    tm g{};
    gmtime_r(&t, &g);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday,
                  g.tm_hour, g.tm_min, g.tm_sec, ms);
    return buf;
}
int LibcDaysInMonth(int year, int month) {
    tm a{}, b{};
    a.tm_year = year - 1900;
    a.tm_mon = month - 1;
    a.tm_mday = 1;
    b = a;
    // For December this gives month index 12, which timegm normalises to January of the next year.
    // The distance between the two firsts is then the month's length.
    b.tm_mon += 1;
    return static_cast<int>((timegm(&b) - timegm(&a)) / 86400);
}
}  // namespace

TEST(TimeKit, DatesAgreeWithLibc) {
    TimeKit::Init(8);
    // 86399 plus eight hours crosses into 2 January 1970. The last value is the largest 32-bit
    // integer, so adding the offset needs a wider type.
    for (int64_t s : {0LL, 86399LL, 951782400LL /* 2000-02-29 */, 1709164800LL /* 2024-02-29 */, 2147483647LL})
        EXPECT_EQ(Fields(TimeKit::GetDateTime(static_cast<int32_t>(s))), LibcFields(s + 8 * 3600)) << s;
    EXPECT_EQ(Fields(TimeKit::GetDateTimeMillis(1709164800123LL)), LibcFields(1709164800LL + 8 * 3600, 123));
    // 119 seconds are 1 minute 59; the odd seconds are dropped before the eight hours are added.
    EXPECT_EQ(Fields(TimeKit::GetDateTimeMin(119)), "1970-01-01 08:01:00.000");
    struct Month {
        // 1900 is no leap year although divisible by 4, while 2000 is one; December checks the
        // step into the next year.
        int year, month;
    } months[] = {{1900, 2}, {2000, 2}, {2024, 2}, {2023, 2}, {2024, 12}, {1999, 4}};
    for (auto m : months) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d 00:00:00.000", m.year, m.month, LibcDaysInMonth(m.year, m.month));
        EXPECT_EQ(Fields(TimeKit::GetLastDayOfMonth(m.year, m.month)), expected);
        std::snprintf(expected, sizeof expected, "%04d-%02d-01 00:00:00.000", m.year, m.month);
        EXPECT_EQ(Fields(TimeKit::GetFirstDayOfMonth(m.year, m.month)), expected);
    }
    EXPECT_THROW(TimeKit::GetLastDayOfMonth(2024, 13), ArgumentException);
    TimeKit::Init(0);
    EXPECT_EQ(Fields(TimeKit::GetInitTimeDateTime()), "1970-01-01 00:00:00.000");
    // The offset is static, and the next test expects eight hours without calling Init.
    TimeKit::Init(8);
}

TEST(TimeKit, ClocksAndServerTime) {
    Platform::WallClock::SetSource([] { return int64_t{1700000000123}; });
    // The result is the source plus this offset less eight hours, so the two cancel here and leave
    // the source value.
    Platform::WallClock::SetLocalOffsetMinutes(8 * 60);
    EXPECT_EQ(TimeKit::CurrentTimeMillis(), 1700000000123);  // eight hours ahead: Unix time
    Platform::WallClock::SetLocalOffsetMinutes(0);
    EXPECT_EQ(TimeKit::CurrentTimeMillis(), 1700000000123 - 8 * 3600 * 1000);
    Platform::WallClock::UseSystemZone();
    Platform::WallClock::SetSource(nullptr);

    TimeKit::loginServerTime = 1700000000000.0;
    TimeKit::Update(20000.123f);  // five and a half hours of uptime
    EXPECT_EQ(TimeKit::GetNowUnixTime(), 1700020000);
    EXPECT_EQ(TimeKit::GetSecondTime(), 1700020000);
    // The nearest float to 20000.123 is 20000.123046875. Times 1000 in double this gives
    // 20000123.046875, which truncates to ...123; floats of that size are 2 apart and would round
    // to ...124.
    EXPECT_EQ(TimeKit::GetMillisTime(), static_cast<int64_t>(1700000000000.0 + double(20000.123f) * 1000.0));
    EXPECT_EQ(TimeKit::GetMillisTime() % 1000, 123);  // a float product would read ...124
    // Zero stands for the current server time. The zero in DatesAgreeWithLibc gives 1970 because
    // the server time is zero there.
    EXPECT_EQ(Fields(TimeKit::GetDateTime(0)), LibcFields(1700020000LL + 8 * 3600));
    EXPECT_EQ(Fields(TimeKit::GetNowDateTime()), LibcFields(1700020000LL + 8 * 3600));
    TimeKit::loginServerTime = 0;
    TimeKit::Update(0);
}
