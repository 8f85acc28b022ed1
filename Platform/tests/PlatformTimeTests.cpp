/*
 * Checks that the time sources move together and that frame time and fixed steps stay apart. The
 * first test drives everything from a TestClock, while the second feeds frame lengths straight to
 * Time, whose state is static and so is reset at both ends.
 */
#include <gtest/gtest.h>

#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Platform/Time/WallClock.h"

using namespace Platform;

TEST(PlatformTime, TestClockMovesRealWallAndStopwatchTogether) {
    TestClock clock(1704067200000LL);  // 2024-01-01 00:00:00 UTC
    EXPECT_EQ(Time::realtimeSinceStartup(), 0.0);
    Stopwatch w = Stopwatch::StartNew();
    clock.Advance(1.25);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 1.25);
    EXPECT_EQ(w.ElapsedMilliseconds(), 1250);
    EXPECT_EQ(WallClock::UnixMilliseconds(), 1704067201250LL);
    // A tick is 100 ns, so one millisecond is 10000 of them.
    EXPECT_EQ(WallClock::UtcTicks(), WallClock::kTicksAtUnixEpoch + 1704067201250LL * 10000);
    LocalTime t = WallClock::LocalNow();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.millisecond, 250);
    WallClock::SetLocalOffsetMinutes(8 * 60);
    EXPECT_EQ(WallClock::LocalNow().hour, 8);
    w.Stop();
    clock.Advance(5);
    EXPECT_EQ(w.ElapsedMilliseconds(), 1250);
}

TEST(PlatformTime, FrameTimeScaleAndFixedSteps) {
    Time::Reset();
    Time::timeScale(0.5);
    Time::BeginFrame(0.1);
    EXPECT_EQ(Time::frameCount(), 1);
    EXPECT_DOUBLE_EQ(Time::unscaledTime(), 0.1);
    EXPECT_DOUBLE_EQ(Time::time(), 0.05);
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.05);
    FixedStepper stepper;
    EXPECT_EQ(stepper.Add(0.1, 0.02), 5);  // rounding must not lose the fifth step
    EXPECT_EQ(stepper.Add(0.01, 0.02), 0);
    EXPECT_EQ(stepper.Add(0.01, 0.02), 1);
    Time::BeginFixedStep();
    // Inside a fixed step both readings come from the fixed clock: time() is 0.02, one step in,
    // not the frame's 0.05.
    EXPECT_DOUBLE_EQ(Time::deltaTime(), 0.02);
    EXPECT_DOUBLE_EQ(Time::time(), 0.02);
    Time::EndFixedStep();
    Time::timeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.0);
    Time::Reset();
}
