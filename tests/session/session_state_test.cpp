// The membership as a whole: built from a description, the leader, the own state's steps,
// members recognised by address (another local interface, an alias) and send failures.
#include <gtest/gtest.h>

#include "support/core_fixtures.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

Address At(uint32_t host, uint16_t port) {
    Address a;
    AddressComposeEmpty(&a);
    AddressComposeTCPIP(&a, __builtin_bswap16(port), host);
    return a;
}

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint32_t kLan = 0x0A01A8C0;    // 192.168.1.10
constexpr uint32_t kOther = 0x0B01A8C0;  // 192.168.1.11

struct Members : ::testing::Test {
    NT_Session* s = nullptr;
    void SetUp() override {
        ASSERT_EQ(_NT_SessionCreate(&s, 0, nullptr, nullptr), kTSNoError);
        ASSERT_EQ(_NT_SessionCreateMembers(s, 32), kTSNoError);
    }
    void TearDown() override {
        _NT_SessionDisposeMembers(s);
        _NT_SessionDispose(s);
    }
};

TEST_F(Members, DescriptionsOfStartJoinAndAnswer) {
    _NT_SessionStatePreflight(s, 1, 0, 32, 0, 0, kNTStateActive, nullptr);
    EXPECT_EQ(s->memberCount, 1);
    EXPECT_EQ(s->leader, 0);
    EXPECT_EQ(*s->selfState, kNTStateActive);
    // A join: the host at slot 0, self at 1, then the answer puts self at slot 4.
    s->members[0].address = At(kOther, 2000);
    s->members[1].address = At(kLan, 3000);
    _NT_SessionStatePreflight(s, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
    EXPECT_EQ(s->memberCount, 2);
    Address list[32];
    for (uint32_t i = 0; i < 32; ++i) list[i] = At(0x01000000u + i, 5000);
    _NT_SessionStatePreflight(s, 0x17, 0, 32, 4, 0, kNTStateReady, list);
    EXPECT_EQ(s->memberCount, 4);
    EXPECT_EQ(s->self, 4);
    EXPECT_EQ(s->members[4].state, kNTStateReady);
    EXPECT_EQ(s->members[2].state, kNTStateActive);
    Address self = At(kLan, 3000), host = At(kOther, 2000);
    EXPECT_TRUE(AddressCompare(&s->members[4].address, &self));
    EXPECT_TRUE(AddressCompare(&s->members[0].address, &host));
    EXPECT_TRUE(AddressCompare(&s->members[2].address, &list[2]));
    // More slots than the records hold is refused.
    _NT_SessionStatePreflight(s, 1, 0, 33, 0, 0, kNTStateActive, nullptr);
    EXPECT_EQ(s->self, 4);
    s->activeMask = 0;
    _NT_SessionStateUpdate(s);
    EXPECT_EQ(s->leader, 32);
}

TEST_F(Members, OwnStateSteps) {
    _NT_SessionStatePreflight(s, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
    EXPECT_EQ(_NT_SessionStateActive(s), kTSErrState);
    *s->selfState = kNTStateReady;
    EXPECT_EQ(_NT_SessionStateActive(s), kTSNoError);
    EXPECT_EQ(_NT_SessionStateLeave(s), kTSNoError);
    EXPECT_EQ(*s->selfState, kNTStateLeaving);
    EXPECT_EQ(_NT_SessionStateLeave(s), kTSErrState);
    _NT_SessionStatePostflight(s, kNTStateInactive);
    EXPECT_EQ(s->validMask, 0u);
    EXPECT_EQ(s->members[0].state, kNTStateInactive);
    // Only a valid member that is Joining and not yet Active becomes Active.
    s->validMask = 1u << 5;
    EXPECT_EQ(_NT_MemberStateActive(s, 5), kTSErrState);
    s->members[5].state = kNTStateJoining;
    EXPECT_EQ(_NT_MemberStateActive(s, 5), kTSNoError);
    EXPECT_EQ(_NT_MemberStateActive(s, 40), kTSErrState);
    EXPECT_EQ(_NT_MemberStateFailed(s, 5, 1), 1u);
    EXPECT_EQ(_NT_MemberStateFailed(s, 5, 1), 2u);
    EXPECT_EQ(_NT_MemberStateFailed(s, 5, 0), 0u);
    EXPECT_EQ(s->members[5].failures, 0u);
}

TEST_F(Members, RecognisedByAddressLocalInterfaceAndAlias) {
    _NT_SessionStatePreflight(s, 0x7, 0, 32, 0, 0, kNTStateActive, nullptr);
    s->activeMask = 0x3;  // member 2 is valid, not Active
    s->selfHosts[0] = kLan;
    s->members[1].address = At(kLan, 4000);
    s->members[2].address = At(kOther, 4000);
    Address a = At(kLan, 4000);
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 1), &s->members[1]);
    a = At(kLoopback, 4000);  // the loopback is not in the list: not this machine
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 1), nullptr);
    s->selfHosts[1] = kLoopback;
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 1), &s->members[1]);
    a = At(kLoopback, 4001);
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 1), nullptr);
    a = At(kOther, 4000);
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 1), &s->members[2]);
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 0), nullptr);
    // An address in the alias table stands for its member, and its sighting is refreshed.
    s->aliasTable[3].member = 1;
    s->aliasTable[3].time = 1;
    s->aliasTable[3].address = At(0x01020304, 999);
    a = At(0x01020304, 999);
    EXPECT_EQ(_NT_SessionIdentifyMember(s, &a, 0), &s->members[1]);
    EXPECT_GE(s->aliasTable[3].time, 1u);
}

}  // namespace
