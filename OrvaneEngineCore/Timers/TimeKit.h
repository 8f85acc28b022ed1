#pragma once
// Server time and date helpers. Dates are calendar date-times without a zone, counted from the
// origin `initTime` (1970-01-01 08:00 by default, so a device eight hours ahead of UTC reads
// Unix time from CurrentTimeMillis).
#include <atomic>
#include <chrono>
#include <cstdint>

namespace OrvaneEngineCore {

// A calendar date-time without a zone, to the millisecond.
using DateTime = std::chrono::local_time<std::chrono::milliseconds>;

// A calendar date-time from its parts (months and days from 1).
DateTime MakeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

class TimeKit {
public:
    // Fields written on the main thread and read from any thread.
    static inline std::atomic<DateTime> initTime{MakeDateTime(1970, 1, 1, 8)};
    static inline std::atomic<double> loginServerTime{0};       // milliseconds, set by the game code
    static inline std::atomic<float> realtimeSinceStartup{0};   // seconds, recorded each frame

    static void Init(int timeKind);
    static void Update(float time) { realtimeSinceStartup.store(time, std::memory_order_relaxed); }

    // The device's local now minus the origin, in milliseconds.
    static int64_t CurrentTimeMillis();
    static int64_t GetNowUnixTime();
    static int32_t GetSecondTime();
    static int64_t GetMillisTime();
    static DateTime GetNowDateTime();
    // time = 0 stands for GetSecondTime().
    static DateTime GetDateTime(int32_t time);
    static DateTime GetDateTimeMillis(int64_t time);
    // Whole minutes only: the seconds of `time` are dropped.
    static DateTime GetDateTimeMin(int32_t time);
    static DateTime GetInitTimeDateTime() { return initTime.load(); }
    static DateTime GetKindDateTime() { return initTime.load(); }
    static DateTime GetFirstDayOfMonth(int Year, int Month);
    static DateTime GetLastDayOfMonth(int Year, int Month);
};

}  // namespace OrvaneEngineCore
