// Saturating 16.16 fixed point. Every result outside the type becomes its
// extreme value, and a zero operand gives 0, so no call can fail.
#include "tessera/core.h"

namespace {

constexpr int64_t kSFix32Min = INT32_MIN;
constexpr int64_t kSFix32Max = INT32_MAX;

SFix32 SaturateSigned(int64_t v) {
    return SFix32(v > kSFix32Max ? kSFix32Max : v < kSFix32Min ? kSFix32Min : v);
}

UFix32 SaturateUnsigned(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : UFix32(v); }

}  // namespace

SFix32 SInt32_To_SFix32(int32_t value) { return SaturateSigned(int64_t(value) * 65536); }

UFix32 UInt32_To_UFix32(uint32_t value) { return SaturateUnsigned(uint64_t(value) << 16); }

int32_t SFix32_To_SInt32(SFix32 value) {
    int64_t v = value;
    return int32_t(v < 0 ? -((-v + 0x8000) >> 16) : (v + 0x8000) >> 16);
}

uint32_t UFix32_To_UInt32(UFix32 value) { return ((value >> 15) + 1) >> 1; }

// Division in C++ truncates toward zero, which is the rounding both products and quotients use.
SFix32 SFix32_Multiply(SFix32 a, SFix32 b) {
    if (a == 0 || b == 0) return 0;
    return SaturateSigned(int64_t(a) * b / 65536);
}

UFix32 UFix32_Multiply(UFix32 a, UFix32 b) {
    if (a == 0 || b == 0) return 0;
    return SaturateUnsigned((uint64_t(a) * b) >> 16);
}

SFix32 SFix32_Divide(SFix32 a, SFix32 b) {
    if (a == 0 || b == 0) return 0;
    return SaturateSigned(int64_t(a) * 65536 / b);
}

UFix32 UFix32_Divide(UFix32 a, UFix32 b) {
    if (a == 0 || b == 0) return 0;
    return SaturateUnsigned((uint64_t(a) << 16) / b);
}

int32_t SFix32_MulDiv(int32_t a, int32_t b, int32_t c) {
    if (a == 0 || b == 0 || c == 0) return 0;
    // |a * b| stays within 2^62, so neither the product nor the quotient overflows.
    return SaturateSigned(int64_t(a) * b / c);
}

uint32_t UFix32_MulDiv(uint32_t a, uint32_t b, uint32_t c) {
    if (a == 0 || b == 0 || c == 0) return 0;
    return SaturateUnsigned(uint64_t(a) * b / c);
}
