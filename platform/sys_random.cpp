#include "platform/sys_random.h"

#include <sys/random.h>

#include "platform/sys_clock.h"

uint32_t SysRandom32() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
        // Without the kernel's pool (very early boot): a mix of the clock, still not a constant.
        uint64_t x = SysClockNanoseconds() * 0x9E3779B97F4A7C15ull;
        value = uint32_t(x >> 32) ^ uint32_t(x);
    }
    return value ? value : 1u;
}
