/*
 * Reads the host's monotonic clock, or a manual value while gManual is set, and derives the
 * microsecond, millisecond and tick readings from that one source. gOffset carries time the manual
 * clock gained into later real readings. The wall clock and the sleep ignore the manual state.
 */
#include "platform/sys_clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> gManual{false};
std::atomic<uint64_t> gManualNow{0};
std::atomic<uint64_t> gOffset{0};  // added to the real clock: the time a manual clock gained

uint64_t RealNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec) + gOffset.load();
}

}  // namespace

uint64_t SysClockNanoseconds() { return gManual.load() ? gManualNow.load() : RealNanoseconds(); }

void SysClockSetTest(bool manual) {
    if (manual == gManual.load()) return;
    if (manual) {
        // The start value is stored before the flag, so a reader that sees the flag finds it in
        // place.
        gManualNow = RealNanoseconds();
        gManual = true;
    } else {
        const uint64_t stood = gManualNow.load();
        const uint64_t real = RealNanoseconds();
        // With the manual clock at 5 s and the real one at 3 s, 2 s are added before the switch
        // back.
        if (stood > real) gOffset += stood - real;
        gManual = false;
    }
}

void SysClockAdvanceTest(uint64_t nanoseconds) { gManualNow += nanoseconds; }

bool SysClockIsTest() { return gManual.load(); }

uint64_t SysClockMicroseconds() { return SysClockNanoseconds() / 1000u; }

uint64_t SysClockMilliseconds() { return SysClockMicroseconds() / 1000u; }

// Multiplying first keeps fractions of a second: 50,000 microseconds give 3 ticks.
uint32_t SysTickCount() { return uint32_t(SysClockMicroseconds() * 60u / 1000000u); }

void SysSleepMicroseconds(uint64_t microseconds) {
    timespec ts{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000};
    // An interrupted nanosleep leaves the remaining time in ts, so the loop sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool SysClockUTCSeconds(int64_t* seconds) {
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
    *seconds = int64_t(ts.tv_sec);
    return true;
}

bool SysClockLocalOffset(int64_t utcSeconds, int32_t* offset) {
    time_t t = time_t(utcSeconds);
    tm local;
    if (!localtime_r(&t, &local)) return false;
    *offset = int32_t(local.tm_gmtoff);
    return true;
}
