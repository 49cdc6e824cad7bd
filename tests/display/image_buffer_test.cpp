// The byte cursor: reads that stop at the end without wrapping, appends that keep the
// buffer unchanged when memory runs out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/display.h"

namespace {

struct Owned {
    DT_Buffer* b = DT_BufferCreate();
    ~Owned() { DT_BufferDispose(b); }
};

TEST(Buffer, ReadsStopAtTheEnd) {
    Owned buffer;
    ASSERT_NE(buffer.b, nullptr);
    ASSERT_EQ(DT_BufferWrite(buffer.b, "abcd", 4), 0);
    char out[4] = {};
    ASSERT_EQ(DT_BufferRead(buffer.b, out, 3), 0);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    EXPECT_EQ(DT_BufferRead(buffer.b, out, 2), kDTErrData);
    EXPECT_EQ(buffer.b->position, 3u);
    // A count that would wrap past the end is refused, not wrapped around.
    EXPECT_EQ(DT_BufferRead(buffer.b, out, UINT32_MAX), kDTErrData);
    ASSERT_EQ(DT_BufferRead(buffer.b, out, 1), 0);
    EXPECT_EQ(out[0], 'd');
    EXPECT_EQ(DT_BufferRead(buffer.b, out, 0), 0);
    EXPECT_EQ(DT_BufferRead(buffer.b, out, 1), kDTErrData);
    EXPECT_EQ(buffer.b->position, 4u);
}

TEST(Buffer, WritesAppendAndResetEmpties) {
    Owned buffer;
    ASSERT_EQ(DT_BufferWrite(buffer.b, "xy", 2), 0);
    ASSERT_EQ(DT_BufferWrite(buffer.b, nullptr, 0), 0);
    SysMemoryFailAfter(1);
    const std::vector<uint8_t> big(1 << 20, 'z');  // more than any spare room
    const TSError failed = DT_BufferWrite(buffer.b, big.data(), uint32_t(big.size()));
    SysMemoryFailAfter(0);
    EXPECT_EQ(failed, kTSErrMemory);
    EXPECT_EQ(buffer.b->size, 2u);
    EXPECT_EQ(IndirectGetSize(buffer.b->data), 2u);
    ASSERT_EQ(DT_BufferWrite(buffer.b, "z", 1), 0);
    EXPECT_EQ(std::memcmp(*buffer.b->data, "xyz", 3), 0);
    ASSERT_EQ(DT_BufferReset(buffer.b), 0);
    EXPECT_EQ(buffer.b->size, 0u);
    EXPECT_EQ(IndirectGetSize(buffer.b->data), 0u);

    SysMemoryFailAfter(1);
    EXPECT_EQ(DT_BufferCreate(), nullptr);
    SysMemoryFailAfter(2);
    EXPECT_EQ(DT_BufferCreate(), nullptr);
    SysMemoryFailAfter(0);
}

}  // namespace
