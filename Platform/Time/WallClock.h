#pragma once
// Calendar time, injectable: tests and TestClock fix "now".
#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    int dayOfWeek = 4;  // 0 Sunday
    int offsetMinutes = 0;
};

class WallClock {
public:
    // Milliseconds since 1970-01-01 UTC.
    static int64_t UnixMilliseconds();
    // UTC as 100-ns ticks since 0001-01-01.
    static int64_t UtcTicks();
    // Windows file time: 100-ns ticks since 1601-01-01 UTC.
    static int64_t FileTime();
    // Now in the local zone (or the fixed offset tests set).
    static LocalTime LocalNow();
    static LocalTime ToLocal(int64_t unixMs);
    static LocalTime ToUtc(int64_t unixMs);

    using Source = std::function<int64_t()>;  // Unix milliseconds
    static void SetSource(Source source);      // nullptr: the system clock
    // A fixed local offset instead of the system zone (nullopt-like: INT32_MIN restores it).
    static void SetLocalOffsetMinutes(int offsetMinutes);
    static void UseSystemZone();

    static constexpr int64_t kTicksAtUnixEpoch = 621355968000000000LL;
    static constexpr int64_t kFileTimeAtUnixEpoch = 116444736000000000LL;
};

// Measures real time through Time's real-time source, so TestClock moves it.
class Stopwatch {
public:
    static Stopwatch StartNew();
    void Start();
    void Stop();
    void Reset();
    void Restart();
    bool IsRunning() const { return running_; }
    double ElapsedSeconds() const;
    int64_t ElapsedMilliseconds() const;

private:
    bool running_ = false;
    double startedAt_ = 0;
    double elapsed_ = 0;
};

}  // namespace Platform
