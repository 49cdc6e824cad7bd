// Steps the tracker tests share: tickling a connection until something holds, and moving
// the manual clock.
#pragma once
#include <cstdint>

#include "platform/sys_clock.h"
#include "tessera/internal/tracker.h"

// Tickles until pred holds, giving the network real time (a generous bound, never a
// measured one).
template <class F> bool TickleUntil(MorlixConnection* c, F pred) {
    for (int i = 0; i < 2000; ++i) {
        MorlixTickle(c);
        if (pred()) return true;
        SysSleepMicroseconds(5000);
    }
    return false;
}

// Moves the manual clock on by whole seconds.
inline void Advance(uint32_t seconds) { SysClockAdvanceTest(uint64_t(seconds) * 1000000000ull); }
