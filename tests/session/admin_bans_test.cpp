/*
 * Checks how the ban table is packed into chunks for the network, and how the tolerance block is
 * turned to big-endian. Each entry becomes a flag byte, a packed Address and a reason ending in
 * NUL, and a single end byte closes the last chunk. The caller keeps the index between calls and
 * goes on while more is set. The fixture fills the table, packs one chunk at a time and walks the
 * result the way a receiver would.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tessera/internal/session.h"

namespace {

using Bytes = std::vector<uint8_t>;

class BanListTest : public ::testing::Test {
protected:
    // A zeroed entry counts as free, and packing stops at the first of those.
    void SetUp() override { std::memset(table, 0, sizeof table); }

    void Ban(uint32_t i, uint16_t member, bool subnet, const std::string& reason) {
        // Gives each entry a host of its own: in memory 0x0100000A plus i << 16 is 10.0.i.1.
        AddressComposeTCPIP(&table[i].address, 0, 0x0100000A + (i << 16));
        table[i].member = member;
        table[i].subnet = subnet;
        std::memset(table[i].reason, 0, sizeof table[i].reason);
        // Copies at most 256 characters and adds no NUL, so a long reason reaches the packer
        // unterminated.
        std::memcpy(table[i].reason, reason.data(), std::min<size_t>(reason.size(), 256));
    }

    // Packs one chunk from *index; returns its bytes.
    Bytes Chunk(uint32_t* index, uint32_t end, uint8_t insert, uint16_t fallback, uint8_t* more) {
        // One byte more than a chunk, because the end byte may come on top of a full one.
        Bytes out(kNTBanChunk + 1, 0xEE);
        uint32_t length = 0;
        *more = _NT_AdminPackBans(out.data(), &length, table, index, end, insert, fallback);
        EXPECT_LE(length, uint32_t(kNTBanChunk) + 1);
        out.resize(length);
        return out;
    }

    // Walks a chunk: the number of entries before the end byte (or the chunk's end).
    static uint32_t Entries(const Bytes& chunk, bool* ended) {
        uint32_t offset = 0, count = 0;
        *ended = false;
        while (offset < chunk.size()) {
            // The end byte stands where the next entry's flag byte would. It counts as a proper
            // end only if nothing follows it.
            if (chunk[offset] & kNTBanEnd) {
                *ended = offset + 1 == chunk.size();
                break;
            }
            // Steps over the flag byte, then over the Address without storing it; the result is
            // the offset of the reason.
            offset = _NT_AdminUnpackAddress(chunk.data(), offset + 1, nullptr);
            offset += uint32_t(std::strlen(reinterpret_cast<const char*>(chunk.data()) + offset)) + 1;
            ++count;
        }
        return count;
    }

    NT_BanEntry table[32];
};

TEST_F(BanListTest, OneEntryLayout) {
    Ban(0, 2, true, "cheat");
    uint32_t index = 0;
    uint8_t more;
    const Bytes chunk = Chunk(&index, 32, 1, 9, &more);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(chunk.size(), 28u);
    // The low bits hold member 2; the other two bits, 0x60, are those for subnet and insert. In
    // the next test, with both off, only the member is left.
    EXPECT_EQ(chunk[0], 0x62);
    EXPECT_EQ(chunk[4], 16) << "packed Address length";
    // The reason starts after 1 flag byte and 20 bytes of Address; with 5 letters, a NUL and the
    // end byte that makes 28.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data()) + 21), "cheat");
    EXPECT_EQ(chunk[27], kNTBanEnd);
}

TEST_F(BanListTest, NobodyTakesTheDefaultMemberAndRemovalsClearInsert) {
    Ban(0, kNTBanNobody, false, "");
    uint32_t index = 0;
    uint8_t more;
    // The entry names nobody, so the fallback 7 is sent as its member, and insert 0 marks a
    // removal.
    const Bytes chunk = Chunk(&index, 1, 0, 7, &more);
    EXPECT_EQ(chunk[0], 0x07);
    EXPECT_EQ(chunk.size(), 1u + 20 + 1 + 1) << "an empty reason is its NUL";
}

TEST_F(BanListTest, LongTablesGoInChunksAndOnlyTheLastEnds) {
    for (uint32_t i = 0; i < 32; ++i) Ban(i, uint16_t(i), false, std::string(300, char('a' + i % 26)));
    // The index is not reset between chunks: each call goes on where the last one stopped.
    uint32_t index = 0, total = 0, chunks = 0;
    uint8_t more = 1;
    while (more) {
        const Bytes chunk = Chunk(&index, 32, 1, 0, &more);
        bool ended;
        const uint32_t entries = Entries(chunk, &ended);
        EXPECT_EQ(ended, !more);
        EXPECT_GT(entries, 0u);
        total += entries;
        ++chunks;
        // Each entry is 1 + 20 + 255 + 1 bytes: reasons are cut at 255 characters.
        EXPECT_EQ(chunk.size(), entries * 277u + (more ? 0 : 1));
    }
    EXPECT_EQ(total, 32u);
    // 5 * 277 = 1385 fits and 6 * 277 = 1662 does not, so 32 entries take six chunks of five and a
    // last one of two.
    EXPECT_EQ(chunks, 7u);  // five entries fit in 1455 bytes
}

TEST_F(BanListTest, StopsAtTheFirstFreeEntry) {
    Ban(0, 1, false, "x");
    Ban(2, 1, false, "y");  // behind a free entry: not sent
    uint32_t index = 0;
    uint8_t more;
    const Bytes chunk = Chunk(&index, 32, 1, 0, &more);
    EXPECT_EQ(more, 0);
    // The index rests on the free entry and more is 0, so entry 2 is not reached by a later call
    // either.
    EXPECT_EQ(index, 1u);
    bool ended;
    EXPECT_EQ(Entries(chunk, &ended), 1u);
    EXPECT_TRUE(ended);
}

TEST(ToleranceBlockTest, ReversesEachWordInPlace) {
    uint32_t slots[10] = {8, 4, 32, 100, 200, 1000, 5000, 3, 20, 1000};
    uint32_t block[10];
    _NT_AdminGetTolerance(block, slots);
    const auto* bytes = reinterpret_cast<const uint8_t*>(block);
    EXPECT_EQ(bytes[3], 8);  // big-endian in memory
    // Slot 6 takes bytes 24 to 27, and 5000 is 0x1388.
    EXPECT_EQ(bytes[26], 0x13);
    EXPECT_EQ(bytes[27], 0x88);  // 5000
    // Source and target are the same block here, so each word must be read whole before it is
    // written. Reversing twice gives back the first values.
    _NT_AdminGetTolerance(block, block);
    EXPECT_EQ(0, std::memcmp(block, slots, sizeof slots));
}

}  // namespace
