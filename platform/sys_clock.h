// Host clocks: the monotonic clock that every timing of the library reads, and the wall clock.
#pragma once
#include <cstdint>

// Nanoseconds, microseconds and milliseconds of the monotonic clock (CLOCK_MONOTONIC); never go back.
uint64_t SysClockNanoseconds();
uint64_t SysClockMicroseconds();
uint64_t SysClockMilliseconds();
// Test hook: a manual monotonic clock for every reading above (and so for the core's clocks).
// Switched on, it starts at the current reading and moves only by SysClockAdvanceTest;
// switched off, the real clock resumes from where the manual one stood, so the clock never
// goes back. Any thread.
void SysClockSetTest(bool manual);
void SysClockAdvanceTest(uint64_t nanoseconds);
bool SysClockIsTest();
// The 60 Hz tick counter derived from the monotonic clock (wraps at 32 bits).
uint32_t SysTickCount();
// Sleeps the calling thread for about the given number of microseconds.
void SysSleepMicroseconds(uint64_t microseconds);

// Seconds since 1970-01-01 00:00:00 UTC; false when the wall clock cannot be read.
bool SysClockUTCSeconds(int64_t* seconds);
// Seconds that local time is ahead of UTC at the given UTC second (3600 one hour
// east of Greenwich); false when the time zone cannot be applied.
bool SysClockLocalOffset(int64_t utcSeconds, int32_t* offset);
