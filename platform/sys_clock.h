// Host clocks: the monotonic clock that every timing of the library reads.
#pragma once
#include <cstdint>

// Microseconds and milliseconds of the monotonic clock (CLOCK_MONOTONIC); never go back.
uint64_t SysClockMicroseconds();
uint64_t SysClockMilliseconds();
// The 60 Hz tick counter derived from the monotonic clock (wraps at 32 bits).
uint32_t SysTickCount();
// Sleeps the calling thread for about the given number of microseconds.
void SysSleepMicroseconds(uint64_t microseconds);
