// Date and time text: time first, then date, each in the style the flags pick.
#include <cstring>

#include "tessera/core.h"

namespace {

const char* const kMonthsShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsMedium[12] = {"Jan", "Feb", "March", "April", "May", "June",
                                       "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
const char* const kMonthsLong[12] = {"January", "February", "March", "April",
                                     "May", "June", "July", "August",
                                     "September", "October", "November", "December"};

// 11, 12 and 13 fall to the default and get "th", unlike 21, 22 and 23.
const char* OrdinalSuffix(uint32_t day) {
    switch (day) {
        case 1: case 21: case 31: return "st";
        case 2: case 22: return "nd";
        case 3: case 23: return "rd";
        default: return "th";
    }
}

struct Date {
    uint32_t year, month, day, hour, minute, second;
};

// %ld reads 32 bits, so every value goes out as an int32_t.
void FormatTime(char* scratch, const Date& t, uint32_t flags) {
    int32_t hour, digits;
    const char* suffix;
    if (flags & kStringTime24Hour) {
        hour = int32_t(t.hour % 24);
        digits = 2;
        suffix = "";
    } else {
        // The suffix is taken from the 24-hour value, before the hour is reduced: 0 becomes 12 AM,
        // 12 becomes 12 PM and 13 becomes 1 PM.
        suffix = t.hour % 24 < 12 ? " AM" : " PM";
        hour = int32_t(t.hour % 12);
        if (hour == 0) hour = 12;
        digits = 1;
    }
    // Any other style writes nothing, which leaves scratch empty and the time out of the result.
    switch (flags & kStringTimeMask) {
        case kStringTimeSeconds:
            // The hour's precision comes from digits: nine o'clock is "09" on the 24-hour clock
            // and "9 AM" on the 12-hour one. Minutes and seconds have two digits in both.
            StringFormatSafe(scratch, 256, "%.*ld:%.2ld:%.2ld%s", digits, hour, int32_t(t.minute),
                             int32_t(t.second), suffix);
            break;
        case kStringTimeMinutes:
            StringFormatSafe(scratch, 256, "%.*ld:%.2ld%s", digits, hour, int32_t(t.minute), suffix);
            break;
    }
}

void FormatDate(char* scratch, const Date& t, uint32_t flags) {
    int32_t year = int32_t(t.year), month = int32_t(t.month), day = int32_t(t.day);
    bool dayFirst = flags & kStringDateDayFirst;
    // Only the styles with a month name print the suffix; the two numeric ones return before it is
    // used.
    const char* suffix = (flags & kStringDateOrdinal) ? OrdinalSuffix(t.day) : "";
    const char* const* names = nullptr;
    switch (flags & kStringDateMask) {
        case kStringDateShort:
            // The year is cut to two digits, zero-filled: 7 March 2005 is "3/7/05", or "7/3/05"
            // with the day first.
            StringFormatSafe(scratch, 256, "%ld/%ld/%.2ld", dayFirst ? day : month,
                             dayFirst ? month : day, year % 100);
            return;
        case kStringDateNumeric:
            StringFormatSafe(scratch, 256, "%ld/%ld/%.4ld", dayFirst ? day : month,
                             dayFirst ? month : day, year);
            return;
        case kStringDateAbbreviated: names = kMonthsShort; break;
        case kStringDateMedium: names = kMonthsMedium; break;
        case kStringDateLong: names = kMonthsLong; break;
        default: return;
    }
    // A month outside 1 to 12 gets an empty name instead of an index beyond the table.
    const char* name = (t.month >= 1 && t.month <= 12) ? names[t.month - 1] : "";
    if (dayFirst)
        StringFormatSafe(scratch, 256, "%ld%s %s %.4ld", day, suffix, name, year);
    else
        StringFormatSafe(scratch, 256, "%s %ld%s, %.4ld", name, day, suffix, year);
}

}  // namespace

char* StringFromSeconds(char* destination, uint32_t seconds, uint32_t flags) {
    // StringAppend looks for the terminator, so destination must start out as an empty string. No
    // size is passed: the caller provides room for both parts and the space between them.
    destination[0] = 0;
    Date t;
    TimerSeconds2Date(seconds, &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second);
    char scratch[256] = {};
    FormatTime(scratch, t, flags);
    StringAppend(destination, scratch);
    // FormatDate may write nothing, and without this reset the time would then be appended a
    // second time.
    scratch[0] = 0;
    FormatDate(scratch, t, flags);
    // The space goes in only between two parts that both exist, so a lone time or date has no
    // stray blank.
    if (destination[0] && scratch[0]) StringAppend(destination, " ");
    StringAppend(destination, scratch);
    return destination;
}
