// Joins on the virtual network: two and more members, redirects, refusals, joiners that
// never say Ready, changes that nobody acknowledges, leaves and departures, and the checks
// that keep forged administration messages out.
#include <gtest/gtest.h>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Lobby;

TEST(SessionJoin, SecondMemberIsActiveAtOnceAndThirdAfterTheChange) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    EXPECT_EQ(l.State(1), kNTStateActive);
    EXPECT_EQ(l.s[1]->self, 1);
    EXPECT_EQ(l.s[0]->memberCount, 2);
    EXPECT_EQ(std::memcmp(l.s[0]->uniqueID, l.s[1]->uniqueID, 16), 0);
    ASSERT_EQ(l.Join(2, 0), kTSNoError);
    l.Run(200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.s[i]->validMask, 7u) << i;
        EXPECT_EQ(l.s[i]->activeMask, 7u) << i;
        EXPECT_EQ(l.s[i]->memberCount, 3) << i;
        EXPECT_EQ(l.s[i]->leader, 0) << i;
    }
    EXPECT_EQ(l.s[2]->self, 2);
    // Member 1 heard of member 2 through the leader's change.
    EXPECT_NE(std::find(l.events[1].begin(), l.events[1].end(), std::make_pair(uint16_t(3), uint16_t(2))),
              l.events[1].end());
}

TEST(SessionJoin, HelloToANonLeaderIsRedirected) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    ASSERT_EQ(l.Join(2, 1), kTSNoError);  // through member 1, answered by the leader
    l.Run(100);
    EXPECT_EQ(l.s[2]->activeMask, 7u);
    EXPECT_EQ(l.s[2]->host, 0);
}

TEST(SessionJoin, RefusalsReachTheJoiner) {
    Lobby l(2);
    l.Start(0);
    std::strcpy(l.s[0]->password, "secret");
    EXPECT_EQ(l.Join(1, 0), kNTErrPassword);
    std::strcpy(l.s[1]->password, "secret");
    l.s[1]->joinResult = 0;
    l.s[0]->locked = 1;
    EXPECT_EQ(l.Join(1, 0), kNTErrLocked);
    l.s[0]->locked = 0;
    l.s[1]->joinResult = 0;
    std::strcpy(l.s[1]->kind, "other");
    EXPECT_EQ(l.Join(1, 0), kNTErrWrongKind);
    std::strcpy(l.s[1]->kind, "sim");
    l.s[1]->joinResult = 0;
    Address joiner = l.At(1);
    ASSERT_EQ(_NT_SessionBanInsert(l.s[0], &joiner, 0, "go away", 0), kTSNoError);
    EXPECT_EQ(l.Join(1, 0), kNTErrBanned);
    EXPECT_STREQ(gNT_BanReason, "go away");
}

TEST(SessionJoin, NotFromACallback) {
    Lobby l(2);
    l.Start(0);
    SystemEnterCallback(1);
    EXPECT_EQ(_NT_SessionJoin(l.s[1]), kTSErrState);  // its waits would hold the notifier off
    SystemLeaveCallback(1);
}

TEST(SessionJoin, NoAnswerIsNoAnswer) {
    Lobby l(2);
    l.Start(0);
    _NT_SimIsolate(l.s[0], 1);
    EXPECT_EQ(l.Join(1, 0), kNTErrNoAnswer);
}

// Three members where the third never acknowledges the change: the joiner is dropped.
TEST(SessionJoin, ChangeNobodyAcknowledgesDropsTheJoiner) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    l.Run(100);
    _NT_SimIsolate(l.s[1], 1);
    EXPECT_EQ(l.Join(2, 0), kNTErrJoinDropped);
    l.Run(100);
    EXPECT_FALSE(l.s[0]->validMask & 4u);
}

TEST(SessionJoin, JoinerThatNeverSaysReadyIsDroppedAfterThreeSeconds) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    // A Hello from member 2 alone; it is admitted as Joining and then falls silent.
    NT_Session* j = l.s[2];
    j->members[0].address = l.At(0);
    _NT_SessionStatePreflight(j, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
    _NT_SessionEnterCallback(j);
    _NT_AdminDoHello(j, nullptr);
    _NT_SessionLeaveCallback(j);
    _NT_SimIsolate(j, 1);
    l.Run(200);
    EXPECT_EQ(l.s[0]->joiningMask, 4u);
    l.Run(3500);
    EXPECT_EQ(l.s[0]->joiningMask, 0u);
    EXPECT_EQ(l.s[0]->validMask, 3u);
}

TEST(SessionJoin, LeaveEndsTheMemberEverywhere) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    ASSERT_EQ(l.Join(2, 0), kTSNoError);
    l.Run(200);
    // Member 2 leaves: it says so to all, and everyone drops it.
    _NT_SessionEnterCallback(l.s[2]);
    EXPECT_EQ(_NT_SessionStateLeave(l.s[2]), kTSNoError);
    _NT_AdminDoLeave(l.s[2], 0xFFFFFFFFu, 2);
    _NT_SessionLeaveCallback(l.s[2]);
    l.Run(6000);
    EXPECT_EQ(l.s[0]->validMask, 3u);
    EXPECT_EQ(l.s[1]->validMask, 3u);
    EXPECT_EQ(l.s[2]->members[2].state, kNTStateInactive);  // its LeaveResp ended the wait
}

TEST(SessionJoin, LeaderLeavingEndsTheSessionForAll) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    ASSERT_EQ(l.Join(2, 0), kTSNoError);
    l.Run(200);
    _NT_SessionEnterCallback(l.s[0]);
    _NT_AdminDoLeave(l.s[0], 0xFFFFFFFFu, 0);
    _NT_SessionLeaveCallback(l.s[0]);
    l.Run(500);
    EXPECT_EQ(l.s[1]->validMask, 1u << 1);  // alone
    EXPECT_EQ(l.s[2]->validMask, 1u << 2);
    // Alone, a member that is not the host takes nobody in.
    l.s[1]->validMask = l.s[1]->activeMask = 1u << 1;
    l.s[1]->memberCount = 1;
    l.s[1]->leader = 1;
    NT_Session* j = l.s[2];
    j->joinResult = 0;
    EXPECT_EQ(l.Join(2, 1), kNTErrNoAnswer);
}

// A non-leader's Leave naming the leader or another member changes nothing at the others.
TEST(SessionJoin, ForgedLeavesAreIgnored) {
    Lobby l(3);
    l.Start(0);
    ASSERT_EQ(l.Join(1, 0), kTSNoError);
    ASSERT_EQ(l.Join(2, 0), kTSNoError);
    l.Run(200);
    _NT_SessionEnterCallback(l.s[1]);
    _NT_AdminDoLeave(l.s[1], 1u << 2, 0);  // "the leader left", to member 2
    _NT_SessionLeaveCallback(l.s[1]);
    l.Run(500);
    EXPECT_EQ(l.s[2]->validMask, 7u);
    // Naming member 2 to the leader: the leader announces the departure to all.
    _NT_SessionEnterCallback(l.s[1]);
    _NT_AdminDoLeave(l.s[1], 1u << 0, 2);
    _NT_SessionLeaveCallback(l.s[1]);
    l.Run(1000);
    EXPECT_EQ(l.s[0]->validMask, 3u);
    EXPECT_EQ(l.s[1]->validMask, 3u);
}

}  // namespace
