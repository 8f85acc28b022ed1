/*
 * Turns a count of Unix milliseconds into calendar fields and tick counts, and measures spans with
 * a stopwatch. The count comes from an injected source or the system clock, and the local zone
 * from a fixed offset or the system; both choices sit in one locked state. The stopwatch does not
 * use them: it reads Time's real time, so changes to the calendar clock leave it alone.
 */
#include "Platform/Time/WallClock.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <mutex>

#include "Platform/Time/Time.h"

namespace Platform {

namespace {
struct WallState {
    std::mutex lock;
    WallClock::Source source;
    int offsetMinutes = INT_MIN;  // INT_MIN: the system zone
};
WallState& W() {
    static WallState s;
    return s;
}

LocalTime FromTm(const std::tm& tm, int64_t unixMs, int offsetMinutes) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    // The remainder of a negative count is negative in C++, so it is shifted into 0..999: -1 gives
    // 999.
    t.millisecond = static_cast<int>(((unixMs % 1000) + 1000) % 1000);
    t.dayOfWeek = tm.tm_wday;
    t.offsetMinutes = offsetMinutes;
    return t;
}

std::time_t FloorSeconds(int64_t unixMs) {
    // Rounds down where plain division would round toward zero: -1 gives -1 and -1001 gives -2.
    // This matches the millisecond above, so -1 ms reads as second -1 plus 999 ms.
    return static_cast<std::time_t>(unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000));
}
}  // namespace

int64_t WallClock::UnixMilliseconds() {
    auto& s = W();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        // Runs with the lock held, so a source must not call back into WallClock's clock or
        // settings.
        if (s.source) return s.source();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A millisecond is 10000 ticks of 100 ns.
int64_t WallClock::UtcTicks() { return kTicksAtUnixEpoch + UnixMilliseconds() * 10000; }
int64_t WallClock::FileTime() { return kFileTimeAtUnixEpoch + UnixMilliseconds() * 10000; }
LocalTime WallClock::LocalNow() { return ToLocal(UnixMilliseconds()); }

LocalTime WallClock::ToUtc(int64_t unixMs) {
    std::time_t secs = FloorSeconds(unixMs);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return FromTm(tm, unixMs, 0);
}

LocalTime WallClock::ToLocal(int64_t unixMs) {
    int offset;
    {
        std::lock_guard<std::mutex> lock(W().lock);
        offset = W().offsetMinutes;
    }
    if (offset != INT_MIN) {
        // Shifts the instant and reads it as UTC: an offset of 120 adds 7200000 ms. Whole minutes
        // leave the milliseconds unchanged.
        LocalTime t = ToUtc(unixMs + int64_t(offset) * 60000);
        t.offsetMinutes = offset;
        return t;
    }
    std::time_t secs = FloorSeconds(unixMs);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm_gmtoff is in seconds east of UTC, with daylight saving included.
    return FromTm(tm, unixMs, static_cast<int>(tm.tm_gmtoff / 60));
}

void WallClock::SetSource(Source source) {
    std::lock_guard<std::mutex> lock(W().lock);
    W().source = std::move(source);
}

void WallClock::SetLocalOffsetMinutes(int offsetMinutes) {
    std::lock_guard<std::mutex> lock(W().lock);
    W().offsetMinutes = offsetMinutes;
}

void WallClock::UseSystemZone() { SetLocalOffsetMinutes(INT_MIN); }

Stopwatch Stopwatch::StartNew() {
    Stopwatch w;
    w.Start();
    return w;
}

void Stopwatch::Start() {
    // A second Start must not move startedAt_, or the time run so far would be lost.
    if (running_) return;
    running_ = true;
    startedAt_ = Time::realtimeSinceStartup();
}

void Stopwatch::Stop() {
    if (!running_) return;
    // Adds this stretch to the earlier ones, so Start after Stop continues the count.
    elapsed_ += Time::realtimeSinceStartup() - startedAt_;
    running_ = false;
}

void Stopwatch::Reset() {
    running_ = false;
    elapsed_ = 0;
}

void Stopwatch::Restart() {
    Reset();
    Start();
}

double Stopwatch::ElapsedSeconds() const {
    return elapsed_ + (running_ ? Time::realtimeSinceStartup() - startedAt_ : 0.0);
}

// The small addition keeps a value such as 289.9999999 from being cut to 289.
int64_t Stopwatch::ElapsedMilliseconds() const { return static_cast<int64_t>(ElapsedSeconds() * 1000.0 + 1e-6); }

}  // namespace Platform
