// The random number generator against the standard library's minimal standard generator.
#include <gtest/gtest.h>

#include <random>

#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// The 16-bit draw taken from a seed.
uint32_t DrawOf(uint32_t seed) {
    // The low 16 bits are used, except that 0x8000 counts as 0: a seed of 0x12345678 gives 0x5678,
    // and 0x12348000 gives 0.
    const uint32_t draw = seed & 0xFFFFu;
    return draw == 0x8000u ? 0 : draw;
}

}  // namespace

TEST(Random, SeedSequenceIsParkMiller) {
    // 0x7FFFFFFE is the largest seed below the generator's modulus of 2^31 - 1.
    for (uint32_t start : {1u, 42u, 0x8000u, 123456789u, 0x7FFFFFFEu}) {
        std::minstd_rand0 reference(start);
        RandomSeed(start);
        for (int i = 0; i < 2000; ++i) {
            // The result doesn't matter here; the call only moves the seed on by one step.
            RandomUInt32(0, 1);  // one draw
            ASSERT_EQ(gRandomSeed, reference()) << "from " << start << " step " << i;
        }
    }
}

TEST(Random, SeedReturnsThePreviousSeed) {
    RandomSeed(77);
    EXPECT_EQ(RandomSeed(99), 77u);
    EXPECT_EQ(gRandomSeed, 99u);
}

TEST(Random, SmallRangeScalesOneDraw) {
    std::minstd_rand0 reference(2024);
    RandomSeed(2024);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t draw = DrawOf(uint32_t(reference()));
        // A draw of 32767 gives 1000 * 32767 >> 16 = 499, so the result is 509. The largest draw,
        // 65535, gives 999, which keeps the high bound out of reach.
        ASSERT_EQ(RandomUInt32(10, 10 + 1000), 10 + ((1000 * draw) >> 16));
    }
}

TEST(Random, WideRangeTakesTwoDraws) {
    std::minstd_rand0 reference(555);
    RandomSeed(555);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t r1 = DrawOf(uint32_t(reference()));
        const uint32_t second = uint32_t(reference());
        // Over a range of exactly 0x10000 the result is the first draw.
        ASSERT_EQ(RandomUInt32(0, 0x10000), r1);
        ASSERT_EQ(gRandomSeed, second);

        const uint32_t range = 0x9ABCDEF0u;
        const uint32_t r = (DrawOf(uint32_t(reference())) << 16) | DrawOf(uint32_t(reference()));
        // The product needs 64 bits; its upper half is the offset and is always smaller than the
        // range.
        ASSERT_EQ(RandomUInt32(5, 5 + range), 5 + uint32_t((uint64_t(range) * r) >> 32));
    }
}

TEST(Random, EmptyRangeGivesLowAndDrawsOnce) {
    std::minstd_rand0 reference(31337);
    RandomSeed(31337);
    EXPECT_EQ(RandomUInt32(5, 5), 5u);
    // The seed moves on even when there is nothing to choose, so the sequence doesn't depend on
    // the range being empty.
    EXPECT_EQ(gRandomSeed, reference());
    EXPECT_EQ(RandomSInt32(-9, -9), -9);
}

TEST(Random, ResultsStayBelowTheHighBound) {
    struct Range {
        int32_t low, high;
    };
    RandomSeed(1);
    // The last range is 0xFFFFFFFF wide, which does not fit in a signed 32-bit difference.
    for (Range range : {Range{0, 2}, Range{-10, 10}, Range{0, 0x10000}, Range{-0x40000000, 0x40000000},
                        Range{INT32_MIN, INT32_MAX}}) {
        for (int i = 0; i < 20000; ++i) {
            const int32_t value = RandomSInt32(range.low, range.high);
            ASSERT_GE(value, range.low);
            ASSERT_LT(value, range.high);
        }
    }
    for (int i = 0; i < 20000; ++i) ASSERT_LT(RandomUInt32(0, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(Random, SignedAndUnsignedShareTheirBits) {
    RandomSeed(808);
    // -1000 becomes 0xFFFFFC18, and 1000 minus that wraps to a width of 2000. The same seed must
    // then give the same bits through either function.
    const uint32_t u = RandomUInt32(uint32_t(-1000), 1000);
    RandomSeed(808);
    EXPECT_EQ(RandomSInt32(-1000, 1000), int32_t(u));
}
