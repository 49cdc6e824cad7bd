// The Park-Miller minimal standard generator: seed' = 16807 x seed mod (2^31 - 1).
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// One step in 32-bit arithmetic (Carta's method), returning the 16-bit draw.
uint32_t Draw(uint32_t* seed) {
    const uint32_t lo = 16807u * (*seed & 0xFFFFu);
    const uint32_t hi = 16807u * (*seed >> 16) + (lo >> 16);
    // The product is hi x 2^16 plus the low half of lo; since 2^31 leaves 1 modulo 2^31 - 1, the
    // bits of hi from 15 up are added back at the bottom.
    uint32_t next = (lo & 0xFFFFu) + ((hi & 0x7FFFu) << 16) + (hi >> 15);
    if (next > 0x7FFFFFFFu) next -= 0x7FFFFFFFu;
    *seed = next;
    const uint32_t draw = next & 0xFFFFu;
    return draw == 0x8000u ? 0 : draw;
}

}  // namespace

uint32_t RandomSeed(uint32_t seed) {
    const uint32_t previous = gRandomSeed;
    gRandomSeed = seed;
    return previous;
}

uint32_t RandomUInt32(uint32_t low, uint32_t high) {
    uint32_t seed = gRandomSeed;
    const uint32_t range = high - low;
    uint32_t result;
    if (range < 0x10000u) {
        // The product stays within 32 bits, and high is excluded unless it equals low: range 10
        // and draw 65535 give 655350 >> 16 = 9.
        result = low + ((range * Draw(&seed)) >> 16);
    } else {
        // Drawn in its own statement because the operands of | have no fixed evaluation order.
        const uint32_t r1 = Draw(&seed);
        const uint32_t r = (r1 << 16) | Draw(&seed);
        result = low + uint32_t((uint64_t(range) * r) >> 32);
    }
    gRandomSeed = seed;
    return result;
}

int32_t RandomSInt32(int32_t low, int32_t high) {
    return int32_t(RandomUInt32(uint32_t(low), uint32_t(high)));
}
