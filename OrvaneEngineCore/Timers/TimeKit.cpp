/*
 * Derives the current time from a login server time plus the seconds since startup, and converts
 * second or millisecond counts to dates. The conversions add to one shared base, initTime, so a
 * later Init shifts all their results. The month helpers are plain calendar arithmetic and do not
 * use that base.
 */
#include "OrvaneEngineCore/Timers/TimeKit.h"

#include <cmath>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneEngineCore {

using namespace std::chrono;

// The time parts are added as durations and may overflow into the date: hour 25 gives 01:00 on the
// next day.
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const local_days date{year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}}};
    return DateTime{date} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

// The argument lands in the hour parameter, so 8 makes the base 08:00 on 1 January 1970.
void TimeKit::Init(int timeKind) { initTime.store(MakeDateTime(1970, 1, 1, timeKind)); }

int64_t TimeKit::CurrentTimeMillis() {
    const int64_t unixMs = Platform::WallClock::UnixMilliseconds();
    // Offset minutes become milliseconds: 480 gives 28,800,000. After Init(8) the base holds the
    // same amount, and the two cancel out.
    const int64_t localMs = unixMs + int64_t{Platform::WallClock::ToLocal(unixMs).offsetMinutes} * 60000;
    return localMs - initTime.load().time_since_epoch().count();
}

int64_t TimeKit::GetNowUnixTime() {
    // Adds before truncating, so the fractions count: 1500 ms and 2.7 s give 4.2, hence 4, not 1 +
    // 2.
    return static_cast<int64_t>(loginServerTime.load() / 1000.0 + static_cast<double>(realtimeSinceStartup.load()));
}

int32_t TimeKit::GetSecondTime() { return static_cast<int32_t>(GetNowUnixTime()); }

int64_t TimeKit::GetMillisTime() {
    // In double: a single-precision product loses milliseconds after a few hours of uptime.
    return static_cast<int64_t>(loginServerTime.load() + static_cast<double>(realtimeSinceStartup.load()) * 1000.0);
}

DateTime TimeKit::GetNowDateTime() { return initTime.load() + seconds{GetNowUnixTime()}; }

DateTime TimeKit::GetDateTime(int32_t time) {
    // Zero stands for now, so this method cannot return the base itself.
    if (time == 0) time = GetSecondTime();
    return initTime.load() + seconds{time};
}

DateTime TimeKit::GetDateTimeMillis(int64_t time) { return initTime.load() + milliseconds{time}; }

// Drops the seconds by integer division: 125 becomes 2 minutes.
DateTime TimeKit::GetDateTimeMin(int32_t time) { return initTime.load() + minutes{time / 60}; }

namespace {
void CheckMonth(int Year, int Month) {
    if (Month < 1 || Month > 12 || Year < 1 || Year > 9999) throw ArgumentException("Year or month out of range.");
}
}  // namespace

DateTime TimeKit::GetFirstDayOfMonth(int Year, int Month) {
    CheckMonth(Year, Month);
    return MakeDateTime(Year, Month, 1);
}

DateTime TimeKit::GetLastDayOfMonth(int Year, int Month) {
    CheckMonth(Year, Month);
    const year_month_day_last last{std::chrono::year{Year} / std::chrono::month{static_cast<unsigned>(Month)} / std::chrono::last};
    // Midnight at the start of the last day, with leap years handled: February 2024 gives the
    // 29th.
    return DateTime{local_days{last}};
}

}  // namespace OrvaneEngineCore
