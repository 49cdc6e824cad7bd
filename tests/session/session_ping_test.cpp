// Pings every 2 seconds in a session of five, and the answers a member that leaves still
// owes: empty responses, in ID order.
#include <gtest/gtest.h>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Group;

// Steps the ping choice of member `self` 40 times (80 seconds) and returns the steps at which
// each member was marked; a marked member counts as pinged by the kind it was marked for.
std::vector<std::vector<int>> Marks(Group& g, int self) {
    std::vector<std::vector<int>> marks(5);
    NT_Session* s = g.s[size_t(self)];
    uint32_t now = 10000;
    for (int step = 0; step < 40; ++step, now += 2000) {
        s->pingPacketMask = s->pingRequestMask = 0;
        _NT_SessionPingIdle(s, now);
        for (uint16_t i = 0; i < 5; ++i) {
            const bool request = (s->pingRequestMask >> i) & 1u;
            if (!request && !((s->pingPacketMask >> i) & 1u)) continue;
            marks[i].push_back(step);
            _NT_SessionPingPreflight(s, i, request);
        }
    }
    s->pingPacketMask = s->pingRequestMask = 0;
    return marks;
}

TEST(SessionPing, OneMemberEveryTwoSecondsTheLeaderAtEachTurn) {
    Group g(5);
    // At the leader: each of the four others considered every 8 s, pinged at least every 64 s.
    auto marks = Marks(g, 0);
    EXPECT_TRUE(marks[0].empty());
    for (int i = 1; i < 5; ++i) {
        ASSERT_GE(marks[i].size(), 2u) << i;
        for (size_t k = 1; k < marks[i].size(); ++k) {
            EXPECT_LE(marks[i][k] - marks[i][k - 1], 32) << i;
            EXPECT_EQ((marks[i][k] - marks[i][0]) % 4, 0) << i;  // only at its turns
        }
    }
    // At a member: the leader is pinged at every one of its turns, the kinds alternating.
    marks = Marks(g, 2);
    ASSERT_EQ(marks[0].size(), 10u);
    for (size_t k = 1; k < marks[0].size(); ++k) EXPECT_EQ(marks[0][k] - marks[0][k - 1], 4);
}

TEST(SessionPing, RequestsToAMemberThatLeavesAreAnsweredEmptyInOrder) {
    Group g(2);
    g.In(0, [](NT_Session* s) {
        for (int i = 0; i < 3; ++i) _NT_SessionSendRequest(s, 1, nullptr, "q", 1, 1);
    });
    g.Run();
    AtomicMaskApply(&g.s[0]->flags, NT_FLAG_UP);
    g.In(0, [](NT_Session* s) { _NT_MemberStateLeave(s, 1); });
    EXPECT_EQ(simtest::Ids(&g.s[0]->responseQueue), (std::vector<uint32_t>{1, 2, 3}));
    for (QueueElement* e = g.s[0]->responseQueue.head; e; e = e->next) {
        uint16_t n = 99;
        _NT_PacketGetData(reinterpret_cast<NetworkQueueElement*>(e), nullptr, 0, &n);
        EXPECT_EQ(reinterpret_cast<DatagramElement*>(e)->length, 16u);
    }
    EXPECT_TRUE(QueueIsEmpty(&g.s[0]->members[1].outgoingRequests));
}

}  // namespace
