// Calendar dates to and from seconds since 1970, in wrapping 32-bit arithmetic.
#include <initializer_list>

#include "tessera/core.h"

namespace {

// Turns a date into a second count with one closed formula, and a second count back into a date by
// peeling off whole years and then finding the month. Both directions treat every fourth year as
// leap, so they agree on where each year starts. Hours, minutes and seconds are not range-checked;
// an excess simply carries into the sum.
constexpr uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kYearSeconds = 31536000;
constexpr uint32_t kLeapYearSeconds = 31622400;
// The same sum taken for 1970-01-01 00:00:00, so that this date gives 0.
constexpr uint32_t kEpochSum = 1996464256u;

bool IsLeap(uint32_t year) { return year % 4 == 0; }

// A month outside 1 to 12 has no table entry; it counts no days before it.
uint32_t DaysBeforeMonth(uint32_t month) { return month >= 1 && month <= 12 ? kDaysBeforeMonth[month - 1] : 0; }

uint32_t MonthStart(uint32_t monthIndex, bool leap) {
    return kDaysBeforeMonth[monthIndex] + (leap && monthIndex >= 2 ? 1u : 0u);
}

void Set(uint32_t* p, uint32_t value) {
    if (p) *p = value;
}

}  // namespace

uint32_t TimerDate2Seconds(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                           uint32_t second) {
    // The shift counts the leap days of earlier years: 0 for 1972, 1 for 1973. The year's own leap
    // day is added only from March on.
    uint32_t days = year * 365u + ((year - 1969u) >> 2) + (IsLeap(year) && month > 2 ? 1u : 0u) +
                    DaysBeforeMonth(month) + day;
    return days * kSecondsPerDay + hour * 3600u + minute * 60u + second - kEpochSum;
}

void TimerSeconds2Date(uint32_t seconds, uint32_t* year, uint32_t* month, uint32_t* day, uint32_t* hour,
                       uint32_t* minute, uint32_t* second) {
    for (uint32_t* p : {year, month, day, hour, minute, second}) Set(p, 0);

    uint32_t y = 1970;
    uint32_t length = kYearSeconds;
    while (seconds >= length) {
        seconds -= length;
        ++y;
        length = IsLeap(y) ? kLeapYearSeconds : kYearSeconds;
    }

    const uint32_t dayOfYear = seconds / kSecondsPerDay;
    const bool leap = IsLeap(y);
    // For 29 February 1972 dayOfYear is 59, which lies past 31 but before 60, so m stops at 1 and
    // the day becomes 59 - 31 + 1 = 29.
    uint32_t m = 0;
    while (m + 1 < 12 && MonthStart(m + 1, leap) <= dayOfYear) ++m;

    const uint32_t rest = seconds % kSecondsPerDay;
    Set(year, y);
    Set(month, m + 1);
    Set(day, (seconds - MonthStart(m, leap) * kSecondsPerDay) / kSecondsPerDay + 1);
    Set(hour, rest / 3600u);
    Set(minute, rest / 60u % 60u);
    Set(second, rest % 60u);
}
