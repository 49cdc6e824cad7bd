// Sending on the virtual network: packets to sets of members, the relay through the leader,
// raw datagrams, oversize payloads, and the resends of the heartbeat and after a Hint.
#include <gtest/gtest.h>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Group;

constexpr uint8_t kUser = 1;

TEST(SessionSend, PacketGoesToEachAddressableMemberOnce) {
    Group g(4);
    const uint32_t before = QueueGetCount(&g.s[0]->freeQueue);
    g.In(0, [](NT_Session* s) {
        EXPECT_EQ(_NT_SessionSendPacket(s, 0x1, nullptr, "self", 4, kUser), kTSNoError);      // self only
        EXPECT_EQ(_NT_SessionSendPacket(s, 0x30, nullptr, "none", 4, kUser), kTSNoError);     // no such members
        EXPECT_EQ(_NT_SessionSendPacket(s, 0xFFFFFFFF, nullptr, "all", 3, kUser), kTSNoError);
    });
    g.Run();
    EXPECT_EQ(g.seen.size(), 3u);
    for (int i = 1; i < 4; ++i) {
        auto to = g.To(i);
        ASSERT_EQ(to.size(), 1u) << i;
        EXPECT_EQ(to[0].Kind(), _NT_PacketKind(kNTKindPacket, kNTKindUser, 0, 1));
        EXPECT_EQ(to[0].Stamp(), 0xEu);  // the destinations
        EXPECT_EQ(to[0].ThisID(), 2u);   // the first packet ID
    }
    EXPECT_EQ(QueueGetCount(&g.s[0]->freeQueue), before);  // one element, back after the last send
}

TEST(SessionSend, NonLeaderRelaysThroughTheLeader) {
    Group g(4);
    g.In(2, [](NT_Session* s) {
        EXPECT_EQ(_NT_SessionSendPacket(s, 0x1, nullptr, "lead", 4, kUser), kTSNoError);  // leader alone: direct
        EXPECT_EQ(_NT_SessionSendPacket(s, 0xB, nullptr, "both", 4, kUser), kTSNoError);  // leader and 1 and 3
    });
    g.Run();
    auto atLeader = g.To(0);
    ASSERT_EQ(atLeader.size(), 2u);
    EXPECT_EQ(atLeader[0].Kind() & kNTKindUser, kNTKindUser);
    EXPECT_EQ(atLeader[1].Kind() & kNTKindMask, kNTKindPacket);
    EXPECT_EQ(atLeader[1].Kind() & kNTKindAdmin, kNTKindAdmin);
    EXPECT_EQ(atLeader[1].Code(), 18);  // Relay
    const auto& relay = atLeader[1].bytes;
    ASSERT_GE(relay.size(), 16u + 12u + 16u);
    EXPECT_EQ(relay[16 + 5], 2);            // origin
    EXPECT_EQ(relay[16 + 11], 0xB);         // the others' bitmap, the leader included
    EXPECT_TRUE(g.To(1).empty());
    EXPECT_TRUE(g.To(3).empty());
    // A request to a non-leader is filed for its answer and carried by the leader.
    g.In(2, [](NT_Session* s) { EXPECT_EQ(_NT_SessionSendRequest(s, 3, nullptr, "q", 1, kUser), kTSNoError); });
    g.Run();
    ASSERT_EQ(QueueGetCount(&g.s[2]->members[3].outgoingRequests), 1u);
    auto* kept = reinterpret_cast<NetworkQueueElement*>(g.s[2]->members[3].outgoingRequests.head);
    EXPECT_TRUE(AtomicMaskTest(&_NT_ElementInfo(kept)->infoFlags, kNTInfoRelayed));
    EXPECT_EQ(g.To(0).back().Code(), 18);
    EXPECT_EQ(g.To(0).back().Kind() & kNTKindMask, kNTKindRequest);
}

TEST(SessionSend, RawUserDatagramToAStrangerIsThePayloadAlone) {
    Group g(2);
    Address stranger;
    _NT_SimAddress(g.s[1], &stranger);
    g.s[0]->validMask = g.s[0]->activeMask = 1;  // member 1 unknown to member 0
    g.In(0, [&](NT_Session* s) { EXPECT_EQ(_NT_SessionSendRaw(s, &stranger, nullptr, "hello!", 6, kUser, 0), kTSNoError); });
    g.Run();
    ASSERT_EQ(g.seen.size(), 1u);
    EXPECT_EQ(std::string(g.seen[0].raw.begin(), g.seen[0].raw.end()), "hello!");
}

TEST(SessionSend, OversizeUserPayloads) {
    Group g(2);
    static uint8_t big[1449] = {};
    g.In(0, [](NT_Session* s) {
        EXPECT_EQ(_NT_SessionSendPacket(s, 2, nullptr, big, 1449, kUser), kTSErrParam);
        EXPECT_EQ(_NT_SessionSendRequest(s, 1, nullptr, big, 1449, kUser), kTSErrParam);
        EXPECT_EQ(_NT_SessionSendPacket(s, 2, nullptr, big, 1448, kUser), kTSNoError);
    });
    g.Run();
    ASSERT_EQ(g.seen.size(), 1u);
    EXPECT_EQ(g.seen[0].bytes.size(), 16u + 1448u);
    // An answer too long for the relay goes out empty.
    g.In(1, [](NT_Session* s) {
        auto* request = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->freeQueue));
        NT_PacketInfo* info = _NT_ElementInfo(request);
        info->id = 1;
        info->stamp = 77;
        AddressDuplicate(&reinterpret_cast<DatagramElement*>(request)->peer, &s->members[0].address);
        s->members[0].lastRecvRequestID = 1;
        EXPECT_EQ(_NT_SessionSendResponse(s, 0, request, big, 1449, kUser), kTSNoError);
    });
    g.Run();
    ASSERT_EQ(g.seen.size(), 2u);
    EXPECT_EQ(g.seen[1].bytes.size(), 16u);
    EXPECT_EQ(g.seen[1].Stamp(), 77u);
}

// Requests to member 1 that it never answers, sent and then aged past the threshold.
void Unanswered(Group& g, int count) {
    g.In(0, [count](NT_Session* s) {
        for (int i = 0; i < count; ++i) EXPECT_EQ(_NT_SessionSendRequest(s, 1, nullptr, "r", 1, kUser), kTSNoError);
    });
    g.Run();
    g.seen.clear();
}

TEST(SessionSend, HeartbeatResendsWithinItsWindow) {
    for (int count : {9, 15}) {
        Group g(2);
        Unanswered(g, count);
        g.Run(2000);
        g.In(0, [](NT_Session* s) { _NT_MemberHeartbeat(s, 1, _NT_SessionTimerStamp(s), &s->scratchQueue[2]); });
        g.Run();
        const size_t window = count == 9 ? 3 : 4;
        ASSERT_EQ(g.seen.size(), window) << count;
        for (size_t i = 0; i < window; ++i) EXPECT_EQ(g.seen[i].ThisID(), i + 1) << count;
        EXPECT_EQ(QueueGetCount(&g.s[0]->members[1].outgoingRequests), uint32_t(count));
        auto* first = reinterpret_cast<NetworkQueueElement*>(g.s[0]->members[1].outgoingRequests.tail);
        EXPECT_EQ(_NT_ElementInfo(first)->retries, 1);
    }
}

TEST(SessionSend, HeartbeatLeavesWhatTheLeaderCarries) {
    Group g(2);
    Unanswered(g, 4);  // a window of 2: requests 1 and 2 may go again
    auto* e = reinterpret_cast<NetworkQueueElement*>(g.s[0]->members[1].outgoingRequests.head);
    AtomicMaskApply(&_NT_ElementInfo(e)->infoFlags, kNTInfoRelayed);
    g.Run(2000);
    g.In(0, [](NT_Session* s) { _NT_MemberHeartbeat(s, 1, _NT_SessionTimerStamp(s), &s->scratchQueue[2]); });
    g.Run();
    ASSERT_EQ(g.seen.size(), 1u);
    EXPECT_EQ(g.seen[0].ThisID(), 2u);
}

TEST(SessionSend, HintResendsWhatIsMissingAndIgnoresFarBits) {
    Group g(2);
    Unanswered(g, 6);  // requests 1 to 6
    g.Run(2000);
    NT_Member& m = g.s[0]->members[1];
    // Base 6 with bits 0 and 2: IDs 5 and 3 missing.
    g.In(0, [](NT_Session* s) { _NT_SessionHandleHint(s, 1, 1, 6, 0x5); });
    g.Run();
    ASSERT_EQ(g.seen.size(), 2u);
    EXPECT_EQ(g.seen[0].ThisID(), 3u);
    EXPECT_EQ(g.seen[1].ThisID(), 5u);
    g.seen.clear();
    g.Run(2000);
    // With responses up to 2 taken (d = 4), bit 9 names an ID far below the answered point.
    m.lastRecvResponseID = 2;
    g.In(0, [](NT_Session* s) { _NT_SessionHandleHint(s, 1, 1, 6, 0x201); });
    g.Run();
    EXPECT_TRUE(g.seen.empty());
    // A bit just past it is dropped and the rest is resent.
    g.In(0, [](NT_Session* s) { _NT_SessionHandleHint(s, 1, 1, 6, 0x21); });
    g.Run();
    ASSERT_EQ(g.seen.size(), 1u);
    EXPECT_EQ(g.seen[0].ThisID(), 5u);
    // A base above the highest ID sent is ignored.
    g.seen.clear();
    g.In(0, [](NT_Session* s) { _NT_SessionHandleHint(s, 1, 1, 7, 0x1); });
    g.Run();
    EXPECT_TRUE(g.seen.empty());
}

}  // namespace
