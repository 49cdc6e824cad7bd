// Bans of a session: host parts, subnet widening, a full table, removal in order, and ban
// lists applied from Ban messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessera/internal/session.h"

namespace {

// An address in a ring of eight, so that a call's arguments can each take one.
const Address* Host(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port = 0) {
    // A returned pointer is good for seven more calls; the eighth writes the same slot again, so
    // use the result at once and do not store it.
    static Address ring[8];
    static int next = 0;
    Address& out = ring[next++ % 8];
    AddressComposeEmpty(&out);
    AddressComposeTCPIP(&out, __builtin_bswap16(port), uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24);
    return &out;
}

struct Bans : ::testing::Test {
    NT_Session s{};
    // Stops at the first empty address, so an entry behind a gap is not counted; the expected
    // counts thus also check that the table is packed from the front.
    int Used() {
        int n = 0;
        while (n < kNTBanEntries && !AddressIsEmpty(&s.bans[n].address)) ++n;
        return n;
    }
};

TEST_F(Bans, HostIsBannedOnEveryPort) {
    ASSERT_EQ(_NT_SessionBanInsert(&s, Host(10, 0, 0, 5, 2000), 0, "cheat", 3), kTSNoError);
    NT_BanEntry* ban = _NT_SessionBanLookup(&s, Host(10, 0, 0, 5, 4444));
    ASSERT_NE(ban, nullptr);
    EXPECT_STREQ(ban->reason, "cheat");
    EXPECT_EQ(ban->member, 3);
    // Starts at 1 so that the 0 expected below can only come from the decompose call.
    uint16_t port = 1;
    AddressDecomposeTCPIP(&ban->address, &port, nullptr);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(_NT_SessionBanLookup(&s, Host(10, 0, 0, 6)), nullptr);
}

TEST_F(Bans, SubnetWidensAPlainBanAndCoversWhatLiesInside) {
    ASSERT_EQ(_NT_SessionBanInsert(&s, Host(10, 1, 2, 3), 0, "one", 1), kTSNoError);
    // The subnet ban of the same host takes over the existing entry, reason included, instead of
    // using a second one.
    ASSERT_EQ(_NT_SessionBanInsert(&s, Host(10, 1, 2, 3), 1, "all", 2), kTSNoError);
    EXPECT_EQ(Used(), 1);
    EXPECT_TRUE(s.bans[0].subnet);
    EXPECT_STREQ(s.bans[0].reason, "all");
    EXPECT_NE(_NT_SessionBanLookup(&s, Host(10, 1, 9, 9)), nullptr);  // first octet below 192: /16
    // Banning a host that the subnet already covers reports success but stores nothing, so the
    // subnet's reason stays.
    ASSERT_EQ(_NT_SessionBanInsert(&s, Host(10, 1, 7, 7), 0, "inside", 4), kTSNoError);
    EXPECT_EQ(Used(), 1);
    EXPECT_STREQ(s.bans[0].reason, "all");
}

TEST_F(Bans, FullTableAndRemovalKeepOrder) {
    for (uint8_t i = 0; i < kNTBanEntries; ++i)
        ASSERT_EQ(_NT_SessionBanInsert(&s, Host(192, 168, 0, i), 0, "x", i), kTSNoError);
    EXPECT_EQ(_NT_SessionBanInsert(&s, Host(192, 168, 0, 200), 0, "x", 0), kTSErrMemory);
    // Port 99 does not hinder the match. Later entries move down one place, so member 1 lands at
    // index 0, and the freed last entry gets kNTBanNobody, since 0 is a member number.
    EXPECT_EQ(_NT_SessionBanRemove(&s, Host(192, 168, 0, 0, 99)), kTSNoError);
    EXPECT_EQ(Used(), kNTBanEntries - 1);
    EXPECT_EQ(s.bans[0].member, 1);
    EXPECT_EQ(s.bans[1].member, 2);
    EXPECT_EQ(s.bans[kNTBanEntries - 1].member, kNTBanNobody);
    EXPECT_EQ(_NT_SessionBanRemove(&s, Host(192, 168, 0, 0)), kTSErrNotFound);
}

std::string Entry(uint8_t flags, const Address* a, const char* reason) {
    uint8_t packed[300];
    const uint32_t n = _NT_AdminPackAddress(packed, 0, a);
    return std::string(1, char(flags)) + std::string(reinterpret_cast<char*>(packed), n) + reason + std::string(1, '\0');
}

TEST_F(Bans, ReceivedListInsertsRemovesAndStopsAtAMalformedEntry) {
    // The flag byte of an entry also carries the banning member; the first entry below names 2,
    // this receiver.
    s.self = 2;
    std::string list = Entry(kNTBanFlagInsert | 2, Host(10, 0, 0, 1), "mine") +
                       Entry(kNTBanFlagInsert | kNTBanFlagSubnet | 5, Host(200, 1, 1, 1), "net") +
                       std::string(1, char(kNTBanEnd));
    _NT_AdminUnpackBans(&s, list.data(), uint32_t(list.size()));
    ASSERT_EQ(Used(), 2);
    EXPECT_EQ(s.bans[0].member, kNTBanNobody);  // set by the receiver itself
    EXPECT_EQ(s.bans[1].member, 5);
    EXPECT_TRUE(s.bans[1].subnet);
    // Without kNTBanFlagInsert an entry removes the ban. Its member, 5, is not the one that set
    // the ban, and the removal still works.
    list = Entry(5, Host(10, 0, 0, 1), "") + std::string(1, char(kNTBanEnd));
    _NT_AdminUnpackBans(&s, list.data(), uint32_t(list.size()));
    EXPECT_EQ(Used(), 1);
    // A reason without its NUL, an oversized length, and a last entry with nothing after it.
    std::string cut = Entry(kNTBanFlagInsert, Host(1, 2, 3, 4), "abc");
    cut.pop_back();
    _NT_AdminUnpackBans(&s, cut.data(), uint32_t(cut.size()));
    // Read high byte first, the size is 257, as many as the letters after it. The explicit 4 is
    // needed because the literal starts with zero bytes.
    std::string huge = std::string(1, char(kNTBanFlagInsert)) + std::string("\x00\x00\x01\x01", 4) + std::string(257, 'a');
    _NT_AdminUnpackBans(&s, huge.data(), uint32_t(huge.size()));
    const std::string last = Entry(kNTBanFlagInsert, Host(1, 2, 3, 4), "abc");
    _NT_AdminUnpackBans(&s, last.data(), uint32_t(last.size()));
    EXPECT_EQ(Used(), 1);
    // Unpacking what the packer wrote gives the same table.
    NT_Session copy{};
    uint8_t chunk[kNTBanChunk + 1];
    uint32_t length = 0, index = 0;
    EXPECT_EQ(_NT_AdminPackBans(chunk, &length, s.bans, &index, kNTBanEntries, 1, 7), 0);
    _NT_AdminUnpackBans(&copy, chunk, length);
    ASSERT_TRUE(AddressCompare(&copy.bans[0].address, &s.bans[0].address));
    EXPECT_STREQ(copy.bans[0].reason, "net");
    // copy.self is 0, so member 5 is not taken for the receiver and keeps its number.
    EXPECT_EQ(copy.bans[0].member, 5);
}

}  // namespace
