/*
 * Checks 16.16 fixed-point arithmetic, signed and unsigned, and two 64-bit helpers against literal
 * results. Results that do not fit are clamped to the limits of the type, and a zero divisor gives
 * 0. Conversion to an integer rounds, while multiplication and division drop the remainder. The
 * tests share only the constants below and can run in any order.
 */
#include <gtest/gtest.h>

#include "tessera/core.h"

namespace {

// The low 16 bits are the fraction, so the signed whole numbers that fit run from -32768 to 32767.
constexpr SFix32 kOne = 0x10000;
constexpr SFix32 kHalf = 0x8000;
constexpr SFix32 kMax = INT32_MAX;
constexpr SFix32 kMin = INT32_MIN;

TEST(FixedPoint, ConvertsIntegersWithSaturation) {
    EXPECT_EQ(SInt32_To_SFix32(1), kOne);
    EXPECT_EQ(SInt32_To_SFix32(-1), -kOne);
    EXPECT_EQ(SInt32_To_SFix32(32767), 0x7FFF0000);
    EXPECT_EQ(SInt32_To_SFix32(32768), kMax);
    // This value fits exactly, as -32768 times 65536 is INT32_MIN. The next lower one is the first
    // to be clamped.
    EXPECT_EQ(SInt32_To_SFix32(-32768), kMin);
    EXPECT_EQ(SInt32_To_SFix32(-32769), kMin);
    EXPECT_EQ(SInt32_To_SFix32(INT32_MIN), kMin);
    EXPECT_EQ(UInt32_To_UFix32(65535), 0xFFFF0000u);
    EXPECT_EQ(UInt32_To_UFix32(65536), 0xFFFFFFFFu);
    EXPECT_EQ(UInt32_To_UFix32(UINT32_MAX), 0xFFFFFFFFu);
}

TEST(FixedPoint, RoundsHalvesAwayFromZero) {
    // The largest input is just under 32768 and rounds up to it. That is no overflow, because the
    // result is a plain 32-bit integer.
    struct {
        SFix32 in;
        int32_t out;
    } const cases[] = {
        {kOne + kHalf, 2}, {kOne / 4, 0},   {-kOne, -1},          {-kOne - kOne / 4, -1},
        {-kOne - kHalf, -2}, {kHalf, 1},    {-kHalf, -1},         {kHalf - 1, 0},
        {-kHalf + 1, 0},   {kMin, -32768}, {kMax, 32768},
    };
    for (const auto& c : cases) EXPECT_EQ(SFix32_To_SInt32(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(UFix32_To_UInt32(0xFFFFFFFFu), 65536u);
    EXPECT_EQ(UFix32_To_UInt32(0x8000u), 1u);
    EXPECT_EQ(UFix32_To_UInt32(0x7FFFu), 0u);
    EXPECT_EQ(UFix32_To_UInt32(0x28000u), 3u);
}

TEST(FixedPoint, MultiplyTruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(SFix32_Multiply(kMax, 2 * kOne), kMax);
    EXPECT_EQ(SFix32_Multiply(-kMax, 2 * kOne), kMin);
    EXPECT_EQ(SFix32_Multiply(-1, kHalf), 0);
    EXPECT_EQ(SFix32_Multiply(1, kHalf), 0);
    // The exact product is -1.5 units and becomes -1. An arithmetic right shift would round down
    // and give -2.
    EXPECT_EQ(SFix32_Multiply(-3, kHalf), -1);
    EXPECT_EQ(SFix32_Multiply(kOne + kHalf, -2 * kOne), -3 * kOne);
    EXPECT_EQ(SFix32_Multiply(kMin, kMin), kMax);
    EXPECT_EQ(SFix32_Multiply(0, kMin), 0);
    EXPECT_EQ(UFix32_Multiply(3u << 16, 0x8000u), 0x18000u);
    EXPECT_EQ(UFix32_Multiply(0xFFFFFFFFu, 2u << 16), 0xFFFFFFFFu);
    EXPECT_EQ(UFix32_Multiply(1, 0xFFFFu), 0u);
    EXPECT_EQ(UFix32_Multiply(0, 0xFFFFFFFFu), 0u);
}

TEST(FixedPoint, DivideByZeroGivesZero) {
    EXPECT_EQ(SFix32_Divide(kOne, 0), 0);
    EXPECT_EQ(SFix32_Divide(0, kOne), 0);
    // 0x10000 times 65536 divided by 0x30000 is 21845.33, which is cut to 0x5555.
    EXPECT_EQ(SFix32_Divide(kOne, 3 * kOne), 0x5555);
    EXPECT_EQ(SFix32_Divide(-kOne, 3 * kOne), -0x5555);
    EXPECT_EQ(SFix32_Divide(kMax, kHalf), kMax);
    // -32768 divided by -1 is 32768, one more than the whole part can hold, so it is clamped.
    EXPECT_EQ(SFix32_Divide(kMin, -kOne), kMax);
    EXPECT_EQ(SFix32_Divide(kMin, 1), kMin);
    EXPECT_EQ(UFix32_Divide(1u << 16, 3u << 16), 0x5555u);
    EXPECT_EQ(UFix32_Divide(0xFFFFFFFFu, 0x8000u), 0xFFFFFFFFu);
    EXPECT_EQ(UFix32_Divide(5, 0), 0u);
}

TEST(FixedPoint, MulDivHasNoScaling) {
    EXPECT_EQ(SFix32_MulDiv(7, 3, 2), 10);
    EXPECT_EQ(SFix32_MulDiv(-7, 3, 2), -10);
    EXPECT_EQ(SFix32_MulDiv(100000, 100000, 3), INT32_MAX);
    EXPECT_EQ(SFix32_MulDiv(-100000, 100000, 3), INT32_MIN);
    // The product is 2 to the 62nd, far beyond 32 bits, yet the quotient fits exactly. Clamping
    // the product before the division would spoil the result.
    EXPECT_EQ(SFix32_MulDiv(INT32_MIN, INT32_MIN, INT32_MIN), INT32_MIN);
    EXPECT_EQ(SFix32_MulDiv(INT32_MIN, -1, 1), INT32_MAX);
    EXPECT_EQ(SFix32_MulDiv(5, 5, 0), 0);
    EXPECT_EQ(UFix32_MulDiv(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(UFix32_MulDiv(0xFFFFFFFFu, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(UFix32_MulDiv(10, 10, 3), 33u);
    EXPECT_EQ(UFix32_MulDiv(10, 0, 3), 0u);
}

TEST(Int64, AbsoluteAndByteSwap) {
    EXPECT_EQ(SInt64_Absolute(-5), 5);
    EXPECT_EQ(SInt64_Absolute(5), 5);
    // The most negative value has no positive counterpart in 64 bits and comes back unchanged, so
    // a caller cannot rely on a result of 0 or more.
    EXPECT_EQ(SInt64_Absolute(INT64_MIN), INT64_MIN);
    EXPECT_EQ(UInt64_ByteSwap(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(SInt64_ByteSwap(int64_t(0x80000000000000FFull)), int64_t(0xFF00000000000080ull));
}

}  // namespace
