// 64-bit helpers.
#include "tessera/core.h"

int64_t SInt64_Absolute(int64_t value) {
    // Negated in unsigned arithmetic: the most negative value maps onto itself.
    return value < 0 ? int64_t(0 - uint64_t(value)) : value;
}

uint64_t UInt64_ByteSwap(uint64_t value) { return __builtin_bswap64(value); }

int64_t SInt64_ByteSwap(int64_t value) { return int64_t(UInt64_ByteSwap(uint64_t(value))); }
