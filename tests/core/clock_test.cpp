// Calendar conversion, the wall clock, ticks and the monotonic clocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Checks calendar conversion against the C library and the clock calls against time() and each
// other. Dates pass through two independent conversions, so agreement with POSIX and the round
// trip are tested separately. Clock readings are taken in a fixed order, and the limits allow for
// a second or tick that turns between them. Tests that change the time zone or gPlatformTime run
// in a child process, because that state is shared by the whole process.
struct Date {
    uint32_t year, month, day, hour, minute, second;
};

Date ToDate(uint32_t seconds) {
    Date d{};
    TimerSeconds2Date(seconds, &d.year, &d.month, &d.day, &d.hour, &d.minute, &d.second);
    return d;
}

// The tm fields count years from 1900 and months from 0. timegm reads them as UTC, so the
// machine's time zone has no effect, as it would with mktime.
int64_t PosixTime(const Date& d) {
    std::tm tm{};
    tm.tm_year = int(d.year) - 1900;
    tm.tm_mon = int(d.month) - 1;
    tm.tm_mday = int(d.day);
    tm.tm_hour = int(d.hour);
    tm.tm_min = int(d.minute);
    tm.tm_sec = int(d.second);
    return int64_t(timegm(&tm));
}

}  // namespace

TEST(Calendar, MatchesPosixTimeAndRoundTripsFrom1970To2099) {
    EXPECT_EQ(TimerDate2Seconds(1970, 1, 1, 0, 0, 0), 0u);
    const uint32_t monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The first second, one in the middle and the last second of a day, to catch errors at either
    // edge.
    const uint32_t times[][3] = {{0, 0, 0}, {12, 34, 56}, {23, 59, 59}};
    for (uint32_t year = 1970; year <= 2099; ++year) {
        for (uint32_t month = 1; month <= 12; ++month) {
            // Testing year % 4 is enough in this range: 2000 is a leap year, and 1900 and 2100 lie
            // outside it.
            const uint32_t days = monthDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
            for (uint32_t day = 1; day <= days; ++day) {
                for (const auto& t : times) {
                    const Date d{year, month, day, t[0], t[1], t[2]};
                    const uint32_t seconds = TimerDate2Seconds(year, month, day, t[0], t[1], t[2]);
                    // Compared in 64 bits, because the count passes the signed 32-bit limit in
                    // 2038 and reaches 4102444799 at the end of 2099.
                    ASSERT_EQ(int64_t(seconds), PosixTime(d)) << year << "-" << month << "-" << day;
                    const Date back = ToDate(seconds);
                    // Asserts stop at the first mismatch; a broken conversion could otherwise
                    // report up to 142446 dates.
                    ASSERT_TRUE(back.year == year && back.month == month && back.day == day &&
                                back.hour == t[0] && back.minute == t[1] && back.second == t[2])
                        << year << "-" << month << "-" << day << " came back as " << back.year << "-"
                        << back.month << "-" << back.day;
                }
            }
        }
    }
}

TEST(Calendar, LeapDayAndTheDayAfter) {
    const uint32_t leapDay = TimerDate2Seconds(2024, 2, 29, 23, 59, 59);
    Date d = ToDate(leapDay);
    EXPECT_EQ(d.month, 2u);
    EXPECT_EQ(d.day, 29u);
    // One second after 23:59:59 must carry through minute, hour, day and month at once.
    d = ToDate(leapDay + 1);
    EXPECT_EQ(d.month, 3u);
    EXPECT_EQ(d.day, 1u);
    EXPECT_EQ(d.hour, 0u);
    // 2023 has no leap day, so the second before 1 March falls on the 28th.
    d = ToDate(TimerDate2Seconds(2023, 3, 1, 0, 0, 0) - 1);
    EXPECT_EQ(d.month, 2u);
    EXPECT_EQ(d.day, 28u);
}

TEST(Calendar, NullPointersAreSkippedAndOthersFilled) {
    // 77 is no valid month or second, so a field left unwritten would show. The date below is
    // second 1000000000.
    uint32_t month = 77, second = 77;
    TimerSeconds2Date(TimerDate2Seconds(2001, 9, 9, 1, 46, 40), nullptr, &month, nullptr, nullptr, nullptr,
                      &second);
    EXPECT_EQ(month, 9u);
    EXPECT_EQ(second, 40u);
    TimerSeconds2Date(12345, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A month outside the table counts no days before it, and reads nothing outside it.
    EXPECT_EQ(TimerDate2Seconds(1970, 0, 1, 0, 0, 0), 0u);
    EXPECT_EQ(TimerDate2Seconds(1970, 13, 1, 0, 0, 0), 0u);
}

TEST(WallClock, UTCAndLocalFollowTheTimeZone) {
    auto r = tstest::RunInChild([] {
        // Two hours east of Greenwich, without daylight saving.
        setenv("TZ", "XYZ-2", 1);
        // Makes the C library take up the new TZ value.
        tzset();
        uint8_t flag = 9;
        // The offset is UTC minus local time, so a zone east of Greenwich is negative: two hours
        // give -7200. The flag starts at 9 to show that it is written.
        TS_CHILD_CHECK(TimerGetUTCOffset(&flag) == -7200 && flag == 0);
        TS_CHILD_CHECK(TimerGetUTCOffset(nullptr) == -7200);
        const uint32_t before = uint32_t(std::time(nullptr));
        const uint32_t utc = TimerGetUTCSeconds();
        const uint32_t local = TimerGetLocalSeconds();
        const uint32_t after = uint32_t(std::time(nullptr));
        // time() may read a coarser clock that turns the second a little later.
        TS_CHILD_CHECK(utc >= before && utc <= after + 1);
        // Local time is read after UTC, so a second may turn in between and make the difference
        // 7201.
        TS_CHILD_CHECK(local - utc >= 7200 && local - utc <= 7201);
        // Read local first: a second may turn before the UTC reading, never the other way.
        const uint32_t localFirst = TimerGetSeconds();
        const int32_t apart = int32_t(localFirst - TimerGetUTCSeconds());
        TS_CHILD_CHECK(apart >= 7199 && apart <= 7200);
        return 0;
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

TEST(Ticks, SixtyPerSecondOfTheMonotonicClock) {
    EXPECT_EQ(TimerGetTickRate(), 60u);
    const uint64_t before = TimerGetMilliseconds();
    const uint32_t ticks = TimerGetTicks();
    const uint64_t after = TimerGetMilliseconds();
    // The tick reading lies between two millisecond readings, with one tick of slack for rounding.
    // Signed values keep the lower limit from wrapping when the clock is near 0.
    EXPECT_GE(int64_t(ticks), int64_t(before * 60 / 1000) - 1);
    EXPECT_LE(int64_t(ticks), int64_t(after * 60 / 1000) + 1);
}

TEST(MonotonicClocks, NeverStepBackAcrossThreads) {
    std::mutex order;
    uint64_t lastMilliseconds = 0, lastMicroseconds = 0;
    bool ok = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // Held across the readings and the comparison. Without it, a thread could pause
                // after reading, let another store a later time, and then report a step back that
                // never happened.
                std::lock_guard<std::mutex> hold(order);
                const uint64_t ms = TimerGetMilliseconds();
                // Rounded to milliseconds for the comparison below: 1499 counts as 1 and 1500 as
                // 2.
                const uint64_t us = TimerGetMicroseconds();
                if (ms < lastMilliseconds || us < lastMicroseconds) ok = false;
                // Both read the same clock, the milliseconds first.
                if (ms > (us + 500) / 1000) ok = false;
                lastMilliseconds = ms;
                lastMicroseconds = us;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ok);
}

TEST(MonotonicClocks, ElapsedSecondsCountFromOneAtOpen) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(TimerGetElapsedSeconds() == 1);
        // A base in the future (as after a clock reset) clamps to 0 instead of wrapping.
        gPlatformTime = TimerGetMilliseconds() + 5000;
        TS_CHILD_CHECK(TimerGetElapsedSeconds() == 0);
        gPlatformTime = TimerGetMilliseconds() - 4500;
        // 4500 ms make 4 whole seconds, and the remaining half second leaves room for a slow run
        // before the count turns to 5.
        TS_CHILD_CHECK(TimerGetElapsedSeconds() == 4);
        PlatformClose();
        return 0;
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}
