// What the game reads of the tool, a session, its members and its bans.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Group;

TEST(PublicInfo, ToolAndSessionRecords) {
    EXPECT_EQ(NT_IsOpen(), 0);  // nothing has opened the tool
    EXPECT_EQ(NT_HasATalk(), 0);
    EXPECT_EQ(NT_HasTCPIP(), NetworkStackGetAvail(kNetworkStackTCPIP));
    Group g(2);
    // The tests read and change the session's record directly, then compare it with what the
    // public calls return.
    NT_Session* s = g.s[0];
    EXPECT_EQ(NT_GetSessionEndpoint(s), s->endpoint);
    EXPECT_NE(NT_GetSessionEndpoint(s), nullptr);
    EXPECT_EQ(NT_GetCritical(s), s->critical);
    std::strcpy(s->kind, "sim");
    std::strcpy(s->password, "pw");
    s->locked = 1;
    // The identifier is written as four groups of four bytes, high byte first, so 00 00 10 00
    // becomes 00001000.
    const uint8_t id[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0, 0, 0x10, 0};
    std::memcpy(s->uniqueID, id, 16);
    NT_SessionInfo info;
    NT_GetSessionInfo(s, &info);
    EXPECT_STREQ(info.uniqueID, "00000001:00000002:000000FF:00001000");
    EXPECT_STREQ(info.kind, "sim");
    // The password is given as it is here, while the debug snapshot shows stars for it.
    EXPECT_STREQ(info.password, "pw");
    EXPECT_EQ(info.memberCount, 2);
    EXPECT_EQ(info.maxMembers, 32);
    EXPECT_EQ(info.locked, 1);
}

TEST(PublicInfo, Members) {
    Group g(3);
    NT_Session* s = g.s[1];
    // Set by hand in one member's slot, so the copy checked below can have come only from that
    // slot.
    AddressComposeTCPIP(&s->members[2].aliases[0], 0x1234, 0x0A000001);
    NT_MemberInfo info;
    ASSERT_EQ(NT_GetSelfMemberInfo(s, &info), 1);
    EXPECT_EQ(info.member, 1);
    EXPECT_EQ(info.self, 1);
    char text[kAddressTextSize];
    AddressTranscribe(&s->members[1].address, text);
    EXPECT_STREQ(info.addressText, text);
    ASSERT_EQ(NT_GetMemberInfo(s, 2, &info), 1);
    EXPECT_EQ(info.self, 0);
    EXPECT_EQ(std::memcmp(&info.aliases[0], &s->members[2].aliases[0], sizeof(Address)), 0);
    EXPECT_EQ(NT_GetMemberInfo(s, 5, &info), 0);  // not a member: cleared but for the index
    EXPECT_EQ(info.member, 5);
    EXPECT_TRUE(AddressIsEmpty(&info.address));
    EXPECT_EQ(info.addressText[0], 0);
    // Index 40 lies beyond the 32 slots and must be refused before a slot is read.
    EXPECT_EQ(NT_GetMemberInfo(s, 40, &info), 0);  // past the slots
    s->activeMask &= ~0x2u;                        // member 1 Active no more: the n-th skips it
    ASSERT_EQ(NT_GetIndMemberInfo(s, 1, &info), 1);
    EXPECT_EQ(info.member, 2);
    // Members 0 and 2 are left, so there is no third. The call returns 0 and gives 32, the number
    // of slots, as the member.
    EXPECT_EQ(NT_GetIndMemberInfo(s, 2, &info), 0);
    EXPECT_EQ(info.member, 32);
}

TEST(PublicInfo, LatencyAndProblems) {
    Group g(3);
    NT_Session* s = g.s[0];
    // This sample is 20 ms and the session's own is 40, so the minimum tells which statistics were
    // read.
    _NT_LatencyStatsTime(&s->members[2].latency, 0, 10, 30);
    _NT_LatencyStatsTime(&s->latency, 0, 10, 50);
    NT_LatencyInfo info;
    ASSERT_EQ(NT_GetLatencyInfo(s, 2, &info), 1);
    EXPECT_EQ(info.member, 2);
    EXPECT_EQ(info.self, 0);
    EXPECT_EQ(info.link.minimum, 20u);
    ASSERT_EQ(NT_GetLatencyInfo(s, 0, &info), 1);  // self: the session-wide statistics
    EXPECT_EQ(info.self, 1);
    EXPECT_EQ(info.link.minimum, 40u);
    // A refused call still names the member asked for, with the figures cleared.
    EXPECT_EQ(NT_GetLatencyInfo(s, 7, &info), 0);
    EXPECT_EQ(info.member, 7);
    EXPECT_EQ(info.link.minimum, 0u);

    // One entry for each kind of problem.
    uint32_t out[6];
    s->members[2].severity[kNTProblemLatency] = 70;
    ASSERT_EQ(NT_GetProblemInfo(s, 2, out), 1);
    EXPECT_EQ(out[kNTProblemLatency], 70u);
    // A member that has just left is readable only from inside the event procedure.
    s->activeMask &= ~0x4u;
    // The slot keeps its severity of 70 after the member has left. What changes is whether the
    // call gives it out, and a refusal clears the output.
    s->recentMask |= 0x4u;
    EXPECT_EQ(NT_GetProblemInfo(s, 2, out), 0);
    EXPECT_EQ(out[kNTProblemLatency], 0u);
    // Setting the flag by hand puts the session in the state it has during the event procedure; it
    // is taken back before the group is torn down.
    AtomicMaskApply(&s->flags, NT_FLAG_INEVENT);
    EXPECT_EQ(NT_GetProblemInfo(s, 2, out), 1);
    EXPECT_EQ(out[kNTProblemLatency], 70u);
    AtomicMaskClear(&s->flags, NT_FLAG_INEVENT);
}

TEST(PublicInfo, BansAndTheirMessage) {
    Group g(2);
    NT_Session* s = g.s[0];
    Address a, b;
    AddressComposeTCPIP(&a, 0, 0x0A000001);
    AddressComposeTCPIP(&b, 0, 0x0B000001);
    // The arguments after the address are the subnet flag, the reason and the member that set the
    // ban.
    ASSERT_EQ(_NT_SessionBanInsert(s, &a, 0, "cheat", 1), kTSNoError);
    ASSERT_EQ(_NT_SessionBanInsert(s, &b, 1, "", 9), kTSNoError);  // set by a member no longer here
    NT_BanInfo out[32];
    // Filled with a pattern so that entries past the two bans pass only if the call has written
    // them.
    std::memset(out, 0x5A, sizeof out);
    ASSERT_EQ(NT_GetSessionBanInfo(s, out), 2);
    EXPECT_EQ(out[0].member, 1);
    EXPECT_STREQ(out[0].reason, "cheat");
    EXPECT_EQ(out[0].subnet, 0);
    // Member 9 is not in the session, so the ban has 0xFFFF, as the unused entries do.
    EXPECT_EQ(out[1].member, 0xFFFF);
    EXPECT_EQ(out[1].subnet, 1);
    for (int i = 2; i < 32; ++i) {
        EXPECT_EQ(out[i].member, 0xFFFF);
        EXPECT_TRUE(AddressIsEmpty(&out[i].address));
    }
    // The reason is a global of the library, so the test empties it again afterwards for those
    // that follow.
    std::strcpy(gNT_BanReason, "go away");
    char text[256];
    EXPECT_EQ(NT_GetBanMessage(text), kTSNoError);
    EXPECT_STREQ(text, "go away");
    gNT_BanReason[0] = 0;
    char history[4] = "abc";
    // The caller's buffer is returned and its text is made empty.
    EXPECT_EQ(NT_PacketHistory(s, history), history);
    EXPECT_STREQ(history, "");
}

}  // namespace
