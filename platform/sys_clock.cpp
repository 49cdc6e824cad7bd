#include "platform/sys_clock.h"

#include <time.h>

#include <cerrno>

uint64_t SysClockNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t SysClockMicroseconds() { return SysClockNanoseconds() / 1000u; }

uint64_t SysClockMilliseconds() { return SysClockMicroseconds() / 1000u; }

uint32_t SysTickCount() { return uint32_t(SysClockMicroseconds() * 60u / 1000000u); }

void SysSleepMicroseconds(uint64_t microseconds) {
    timespec ts{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000};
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
