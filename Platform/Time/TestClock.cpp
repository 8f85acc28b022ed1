/*
 * Freezes real and wall time at values held by the most recently built clock, by installing
 * lambdas as the sources of Time and WallClock. Both read one atomic count of seconds, so
 * advancing it moves both together. Clocks nest through previous_, so they must be destroyed in
 * reverse order of construction.
 */
#include "Platform/Time/TestClock.h"

#include <cmath>

#include "Platform/Time/Time.h"
#include "Platform/Time/WallClock.h"

namespace Platform {

namespace {
TestClock* g_current = nullptr;
}

TestClock::TestClock(int64_t unixMs) : startMs_(unixMs), previous_(g_current) {
    g_current = this;
    Time::SetRealSource([this] { return real_.load(); });
    WallClock::SetSource([this] { return UnixMilliseconds(); });
    WallClock::SetLocalOffsetMinutes(0);
}

TestClock::~TestClock() {
    g_current = previous_;
    // Installing the outer clock again takes a new origin, so realtimeSinceStartup() restarts at 0
    // while that clock keeps its seconds.
    if (previous_) {
        TestClock* p = previous_;
        Time::SetRealSource([p] { return p->real_.load(); });
        WallClock::SetSource([p] { return p->UnixMilliseconds(); });
    } else {
        Time::SetRealSource(nullptr);
        WallClock::SetSource(nullptr);
        WallClock::UseSystemZone();
    }
}

void TestClock::Advance(double seconds) {
    if (seconds > 0) real_.store(real_.load() + seconds);
}

int64_t TestClock::UnixMilliseconds() const { return startMs_ + static_cast<int64_t>(std::llround(real_.load() * 1000.0)); }

TestClock* TestClock::Current() { return g_current; }

}  // namespace Platform
