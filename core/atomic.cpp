// Word-sized atomic operations serialised by the global lock, and plain bit operations.
#include "core/lock.h"

namespace {

uint32_t Mask(uint32_t n) { return 1u << (n & 31u); }

// Holds the global lock for one operation; without it (before the platform
// opens) the operation runs unguarded, as the lock layer has nothing to take.
struct GlobalSection {
    GlobalSection() { AtomicEnterCritical(); }
    ~GlobalSection() { AtomicLeaveCritical(); }
};

uint32_t Load(const uint32_t* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void Store(uint32_t* p, uint32_t value) { __atomic_store_n(p, value, __ATOMIC_RELEASE); }

}  // namespace

uint32_t AtomicValueSwap(uint32_t* p, uint32_t value) {
    GlobalSection section;
    uint32_t previous = Load(p);
    Store(p, value);
    return previous;
}

uint32_t AtomicValueSwapSafe(uint32_t* p, uint32_t, uint32_t value) { return AtomicValueSwap(p, value); }

int32_t AtomicIncrement(int32_t* p, int32_t delta) {
    GlobalSection section;
    auto* word = reinterpret_cast<uint32_t*>(p);
    uint32_t previous = Load(word);
    Store(word, previous + uint32_t(delta));
    return int32_t(previous);
}

uint8_t AtomicMaskApply(uint32_t* p, uint32_t n) {
    const uint32_t mask = Mask(n);
    if (Load(p) & mask) return 1;
    GlobalSection section;
    uint32_t word = Load(p);
    Store(p, word | mask);
    return (word & mask) != 0;
}

uint8_t AtomicMaskClear(uint32_t* p, uint32_t n) {
    const uint32_t mask = Mask(n);
    if (!(Load(p) & mask)) return 0;
    GlobalSection section;
    uint32_t word = Load(p);
    Store(p, word & ~mask);
    return (word & mask) != 0;
}

uint8_t AtomicMaskTest(uint32_t* p, uint32_t n) { return (Load(p) & Mask(n)) != 0; }

uint8_t BitwiseMaskApply(uint32_t* p, uint8_t n) {
    const uint32_t mask = Mask(n);
    const bool was = (*p & mask) != 0;
    *p |= mask;
    return was;
}

uint8_t BitwiseMaskClear(uint32_t* p, uint8_t n) {
    const uint32_t mask = Mask(n);
    const bool was = (*p & mask) != 0;
    *p &= ~mask;
    return was;
}

uint8_t BitwiseMaskTest(uint32_t* p, uint32_t n) { return (*p & Mask(n)) != 0; }
