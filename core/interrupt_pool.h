// Layout of the interrupt-time pool, shared by the pool and its validator.
#pragma once
#include <cstdint>

#include "tessera/core.h"

constexpr uint32_t RoundUp16(uint64_t n) { return uint32_t((n + 15) & ~uint64_t(15)); }

// Bytes the pool head and each block header take; the header keeps the data
// that follows it 16-byte aligned.
constexpr uint32_t kPoolHeadSpan = RoundUp16(sizeof(InterruptPool));
constexpr uint32_t kBlockSpan = RoundUp16(sizeof(InterruptBlock));

inline InterruptBlock* BlockOf(QueueElement* e) { return reinterpret_cast<InterruptBlock*>(e); }
inline char* DataOf(InterruptBlock* b) { return reinterpret_cast<char*>(b) + kBlockSpan; }

// The bytes from a head's memory block to its first block: the head, plus the
// padding that aligns the first block.
inline uint32_t HeadOverhead(const void* head) {
    const uintptr_t start = uintptr_t(head);
    return uint32_t(((start + kPoolHeadSpan + 15) & ~uintptr_t(15)) - start);
}

// Counters change through the atomics, so readers without the lock see whole words.
inline void Count(uint32_t* counter, int64_t delta) {
    AtomicIncrement(reinterpret_cast<int32_t*>(counter), int32_t(uint32_t(uint64_t(delta))));
}
inline uint32_t Read(const uint32_t* counter) { return __atomic_load_n(counter, __ATOMIC_ACQUIRE); }
