/*
 * Checks the memory block functions for size, alignment and failure, the fill, clear and copy
 * routines byte by byte, and the checksum against zlib. Allocation failures are provoked with
 * SysMemoryFailAfter, which is process-wide, so a test that arms it also turns it off again with
 * 0.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/core.h"

namespace {

TEST(MemoryBlock, KeepsItsSizeAndAlignment) {
    // The sizes lie on both sides of the 16-byte alignment. Zero still has to give a real block
    // whose size reads back as 0.
    for (uint32_t size : {0u, 1u, 15u, 16u, 17u, 4096u, 100000u}) {
        void* block = MemoryAllocate(size);
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(MemoryGetSize(block), size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        MemoryDeallocate(block);
    }
    MemoryDeallocate(nullptr);
}

TEST(MemoryBlock, AllocateClearZeroes) {
    auto* block = static_cast<unsigned char*>(MemoryAllocateClear(1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0) << i;
    MemoryDeallocate(block);
}

TEST(MemoryBlock, FailingAllocatorFailsExactlyTheNthAllocation) {
    // With 2 armed, the first call passes, the second fails and the third passes again. A clearing
    // allocation counts like a plain one.
    SysMemoryFailAfter(2);
    void* first = MemoryAllocate(8);
    void* second = MemoryAllocateClear(8);
    void* third = MemoryAllocate(8);
    SysMemoryFailAfter(0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    MemoryDeallocate(first);
    MemoryDeallocate(third);
}

// Every start alignment and a tail of every length around the 4-byte steps.
TEST(MemoryFill, SetsExactlyTheRange) {
    for (uint32_t start = 0; start < 8; ++start) {
        for (uint32_t count = 0; count < 40; ++count) {
            // The furthest byte written is 7 + 39 - 1 = 45, so untouched 0x11 bytes remain behind
            // every range to reveal an overrun.
            std::vector<uint8_t> bytes(64, 0x11);
            MemoryFill(bytes.data() + start, 0xA5, count);
            for (uint32_t i = 0; i < bytes.size(); ++i) {
                bool inside = i >= start && i < start + count;
                ASSERT_EQ(bytes[i], inside ? 0xA5 : 0x11) << start << " " << count << " " << i;
            }
        }
    }
    std::vector<uint8_t> bytes(32, 0x11);
    MemoryClear(bytes.data() + 3, 20);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(bytes[22], 0);
    EXPECT_EQ(bytes[23], 0x11);
}

TEST(MemoryCopy, HandlesOverlapBothWays) {
    char up[] = "abcdefghij";
    // The target starts inside the source: a plain forward copy would read bytes it had just
    // written and repeat "ab". The move below overlaps the other way.
    MemoryCopy(up + 2, up, 6);
    EXPECT_STREQ(up, "ababcdefij");
    char down[] = "abcdefghij";
    MemoryMove(down, down + 3, 7);
    EXPECT_STREQ(down, "defghijhij");
    MemoryCopy(nullptr, nullptr, 0);
}

TEST(MemoryChecksum, IsZlibCrc32) {
    EXPECT_EQ(MemoryChecksum("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(MemoryChecksum(nullptr, 0), 0u);
    std::vector<unsigned char> data(100003);
    // The fixed generator seed makes the data the same in each run.
    std::mt19937 random(7);
    for (auto& b : data) b = static_cast<unsigned char>(random());
    EXPECT_EQ(MemoryChecksum(data.data(), uint32_t(data.size())),
              uint32_t(crc32(crc32(0, Z_NULL, 0), data.data(), uInt(data.size()))));
}

}  // namespace
