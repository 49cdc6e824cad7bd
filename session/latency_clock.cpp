// The session clock: milliseconds since a base, never 0, and its alignment with a peer's.
#include "session/latency.h"

using namespace session;

namespace {

// The cut to 32 bits wraps after about 49.7 days; unsigned subtraction still gives correct
// differences across the wrap.
uint32_t Milliseconds() { return uint32_t(TimerGetMilliseconds()); }

// 0 means "no time" throughout, so a real 0 becomes 1.
uint32_t NonZero(uint32_t value) { return value ? value : 1; }

// Whether an answer that took 2 x half ms and puts the clock diff ms away leaves it as is.
bool KeepClock(const uint32_t* window, uint32_t half, uint32_t now, uint32_t target) {
    if (!LatencyHasSamples(window)) return true;
    uint32_t sorted[kNTLatencySamples];
    _NT_LatencySortValues(window, sorted);
    const uint64_t spread = uint64_t(sorted[15]) - sorted[0] + 1;
    // An answer this slow is too poor a measurement to move the clock. With all samples at 40 the
    // dispersion is 40, so any half above 80 keeps it.
    if (uint64_t(half) > uint64_t(sorted[0]) + _NT_LatencyCalculateDispersion(sorted)) return true;
    if (now == 0) return true;
    const int32_t signedDiff = int32_t(now - target);
    const uint32_t diff = signedDiff < 0 ? 0u - uint32_t(signedDiff) : uint32_t(signedDiff);
    // Up to 19 ms is ignored, 20 to 99 only within the spread, and 100 or more moves the clock.
    return diff <= 99 && (diff <= spread || diff <= 19);
}

}  // namespace

extern "C" {

TS_API TSError _NT_LatencyTimerStart(uint32_t* base) {
    *base = NonZero(Milliseconds() - 1);
    return 0;
}

TS_API uint32_t _NT_LatencyTimerStamp(uint32_t base) { return NonZero(Milliseconds() - base); }

TS_API uint32_t _NT_LatencyTimerOffset(uint32_t time, uint32_t delta) {
    return time ? NonZero(time + delta) : 0;
}

// An unset time compares equal to everything; otherwise the signed difference survives wrapping.
TS_API int32_t _NT_LatencyTimerCompare(uint32_t a, uint32_t b) {
    return (a && b) ? int32_t(a - b) : 0;
}

TS_API void _NT_LatencyTimerStop(void) {}

// With sent 1000, now 1080 and peerTime 5000, half is 40 and the new base makes the next stamp
// read 5040.
TS_API void _NT_LatencyTimerSeed(uint32_t* base, const NT_LatencyStats* stats,
                                 uint8_t transaction, uint8_t force, uint32_t sent,
                                 uint32_t now, uint32_t peerTime) {
    const uint32_t half = (sent && now) ? (now - sent) / 2 : 0;
    const uint32_t target = NonZero(half + peerTime);
    const bool unmeasured = !LatencyHasSamples(stats->link) && !LatencyHasSamples(stats->transaction);
    if (!force && *base != 0 && !unmeasured &&
        KeepClock(LatencyWindow(stats, transaction), half, now, target))
        return;
    *base = NonZero(Milliseconds() - target);
}

}  // extern "C"
