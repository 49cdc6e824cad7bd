#include "platform/sys_clock.h"

#include <time.h>

#include <cerrno>

uint64_t SysClockMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t SysClockMilliseconds() { return SysClockMicroseconds() / 1000u; }

uint32_t SysTickCount() { return uint32_t(SysClockMicroseconds() * 60u / 1000000u); }

void SysSleepMicroseconds(uint64_t microseconds) {
    timespec ts{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
