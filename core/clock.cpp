// The wall clock, the tick counter, the monotonic clocks and the seconds since open.
#include <atomic>

#include "platform/sys_clock.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

// The last reading of a monotonic clock. Each word is atomic because any thread reads the
// clock; a pair read while another thread stores is still a value that clock returned.
struct LastReading {
    std::atomic<bool> valid{false};
    std::atomic<uint32_t> tick{0};
    std::atomic<uint64_t> value{0};
};

LastReading gLastMilliseconds;
LastReading gLastMicroseconds;

uint64_t ReadMonotonic(LastReading& last, double scale) {
    uint64_t value = uint64_t(double(SysClockNanoseconds()) * scale + 0.5);
    const uint32_t tick = SysTickCount();
    if (last.valid.load(std::memory_order_acquire)) {
        // Rounding must not step the clock back between calls close together.
        const int32_t ticksApart = int32_t(tick - last.tick.load(std::memory_order_relaxed));
        const uint64_t previous = last.value.load(std::memory_order_relaxed);
        if (ticksApart >= -2 && ticksApart <= 2 && value < previous) value = previous;
    }
    last.tick.store(tick, std::memory_order_relaxed);
    last.value.store(value, std::memory_order_relaxed);
    last.valid.store(true, std::memory_order_release);
    return value;
}

// The clock's seconds counted from 1904, as the system keeps them, brought to 1970.
uint32_t From1904(int64_t seconds1904) { return uint32_t(uint64_t(seconds1904) - uint64_t(kSecondsFrom1904To1970)); }

bool UTCSeconds1904(int64_t* seconds) {
    int64_t unix = 0;
    if (!SysClockUTCSeconds(&unix)) return false;
    *seconds = unix + kSecondsFrom1904To1970;
    return true;
}

bool LocalSeconds1904(int64_t* seconds) {
    int64_t utc = 0;
    int32_t offset = 0;
    if (!UTCSeconds1904(&utc) || !SysClockLocalOffset(utc - kSecondsFrom1904To1970, &offset)) return false;
    *seconds = utc + offset;
    return true;
}

}  // namespace

uint32_t TimerGetUTCSeconds() {
    int64_t seconds = 0;
    UTCSeconds1904(&seconds);
    return From1904(seconds);
}

uint32_t TimerGetLocalSeconds() {
    int64_t seconds = 0;
    LocalSeconds1904(&seconds);
    return From1904(seconds);
}

uint32_t TimerGetSeconds() { return TimerGetLocalSeconds(); }

int32_t TimerGetUTCOffset(uint8_t* flag) {
    if (flag) *flag = 0;
    // One reading of the clock for both, so that a second ticking over between them
    // does not show in the difference.
    int64_t utc = 0;
    int32_t offset = 0;
    if (!SysClockUTCSeconds(&utc) || !SysClockLocalOffset(utc, &offset)) return 0;
    return -offset;
}

uint32_t TimerGetTicks() { return SysTickCount(); }

uint32_t TimerGetTickRate() { return 60; }

uint64_t TimerGetMilliseconds() { return ReadMonotonic(gLastMilliseconds, 1e-6); }

uint64_t TimerGetMicroseconds() { return ReadMonotonic(gLastMicroseconds, 0.001); }

uint32_t TimerGetElapsedSeconds() {
    const uint64_t base = __atomic_load_n(&gPlatformTime, __ATOMIC_RELAXED);
    const double seconds = double(int64_t(TimerGetMilliseconds() - base)) / 1000.0;
    if (seconds <= 0.0) return 0;
    if (seconds >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(seconds);
}
