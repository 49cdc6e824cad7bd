// Receiving on the virtual network: the request and response windows, acknowledgements,
// holding and in-order delivery, gaps and losses, raw and invalid datagrams, and the packet
// stream across raw datagrams and long runs.
#include <gtest/gtest.h>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Datagram;
using simtest::Group;
using simtest::Ids;
using simtest::Inject;
using simtest::Total;

const uint16_t kUserRequest = _NT_PacketKind(kNTKindRequest, kNTKindUser, 1, 1);
const uint16_t kUserResponse = _NT_PacketKind(kNTKindResponse, kNTKindUser, 1, 1);
const uint16_t kUserPacket = _NT_PacketKind(kNTKindPacket, kNTKindUser, 1, 1);

// Member 1 talks to member 0, which reads what arrives.
struct Receiving : ::testing::Test {
    Group g{2};
    NT_Session* s = g.s[0];
    NT_Member& m = g.s[0]->members[1];
    void SetUp() override {
        simtest::gSwallow = false;
        AtomicMaskApply(&s->flags, NT_FLAG_UP);
    }
    void TearDown() override { simtest::gSwallow = true; }
    void Send(const std::vector<uint8_t>& bytes) {
        Inject(g, 1, 0, bytes);
        g.Run();
    }
};

TEST_F(Receiving, RequestsOutOfOrderAreHeldAndDeliveredInOrder) {
    m.lastRecvRequestID = 4;
    m.requestGapBase = 4;
    Send(Datagram(kUserRequest, 1, 5, 0, 0));
    Send(Datagram(kUserRequest, 1, 7, 0, 0));
    EXPECT_EQ(Ids(&s->requestQueue), (std::vector<uint32_t>{5}));
    EXPECT_EQ(Ids(&m.heldRequests), (std::vector<uint32_t>{7}));
    EXPECT_EQ(m.requestGapMask, 1u);  // 6 missing
    EXPECT_EQ(Total(m.latency.losses), 1u);
    Send(Datagram(kUserRequest, 1, 6, 0, 0));
    EXPECT_EQ(Ids(&s->requestQueue), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_TRUE(QueueIsEmpty(&m.heldRequests));
    EXPECT_EQ(m.requestGapMask, 0u);
    EXPECT_EQ(m.lastRecvRequestID, 7u);
}

TEST_F(Receiving, RequestWindowEdges) {
    m.lastRecvRequestID = 100;
    Send(Datagram(kUserRequest, 1, 132, 0, 0));  // 32 ahead
    EXPECT_EQ(Total(m.latency.errors), 1u);
    Send(Datagram(kUserRequest, 1, 131, 0, 0));  // 31 ahead
    EXPECT_EQ(Ids(&m.heldRequests), (std::vector<uint32_t>{131}));
    // A copy of a delivered request still carries acknowledgements.
    m.lastSentRequestID = 10;
    m.lastRecvRequestID = 100;
    m.ackedResponseID = 0;
    Send(Datagram(kUserRequest, 1, 100, 9, 0));
    EXPECT_EQ(m.ackedRequestID, 9u);
    EXPECT_EQ(Total(m.latency.duplicates), 1u);
    Send(Datagram(kUserRequest, 1, 60, 10, 0));  // far behind: no acknowledgement taken
    EXPECT_EQ(m.ackedRequestID, 9u);
    EXPECT_EQ(Total(m.latency.duplicates), 2u);
}

TEST_F(Receiving, ResponsesMustAnswerARequestSent) {
    m.lastSentRequestID = 3;
    Send(Datagram(kUserResponse, 1, 4, 0, 0));
    EXPECT_EQ(Total(m.latency.errors), 1u);
    // The answer to request 1 frees it; the later ones wait.
    g.In(0, [](NT_Session* s0) {
        s0->members[1].lastSentRequestID = 0;
        for (int i = 0; i < 3; ++i) _NT_SessionSendRequest(s0, 1, nullptr, "q", 1, 1);
    });
    g.Run();
    EXPECT_EQ(QueueGetCount(&m.outgoingRequests), 3u);
    Send(Datagram(kUserResponse, 1, 1, 0, 0));
    EXPECT_EQ(Ids(&s->responseQueue), (std::vector<uint32_t>{1}));
    EXPECT_EQ(QueueGetCount(&m.outgoingRequests), 2u);
    EXPECT_NE(m.latency.transaction[0], 0u);
}

TEST_F(Receiving, RawAndInvalidDatagrams) {
    const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 6; ++i) {
        std::vector<uint8_t> bytes = junk;
        bytes[0] = uint8_t(i);
        Send(bytes);
    }
    ASSERT_EQ(QueueGetCount(&s->rawQueue), 5u);
    auto* first = reinterpret_cast<DatagramElement*>(s->rawQueue.head);
    EXPECT_EQ(first->data[0], 1);  // the oldest went
    EXPECT_EQ(std::vector<uint8_t>(first->data, first->data + first->length),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(_NT_ElementInfo(&first->element)->kind, kNTKindUser | kNTKindRaw);
}

TEST_F(Receiving, RawDatagramsLeaveThePacketStreamAlone) {
    m.lastRecvPacketID = 50000;
    const uint16_t rawAdmin = _NT_PacketKind(kNTKindRaw, kNTKindAdmin, 1, 1);
    const uint16_t rawUser = _NT_PacketKind(kNTKindRaw, kNTKindUser, 1, 1);
    Send(Datagram(rawAdmin, 0, 0, 0, 0, std::string("\0\x14\0\0", 4)));
    Send(Datagram(rawUser, 0, 0, 0, 0));
    EXPECT_EQ(m.lastRecvPacketID, 50000u);
    EXPECT_EQ(Total(m.latency.duplicates), 0u);
    Send(Datagram(kUserPacket, 0, 50000, 0, 0));  // a replay
    EXPECT_EQ(Total(m.latency.duplicates), 1u);
    Send(Datagram(kUserPacket, 0, 50001, 0, 0));
    EXPECT_EQ(Ids(&s->packetQueue), (std::vector<uint32_t>{50001}));
    // Far more than 1024 behind is a stream that wrapped past this member, not a copy.
    Send(Datagram(kUserPacket, 0, 50001 - 2000, 0, 0));
    EXPECT_EQ(QueueGetCount(&s->packetQueue), 2u);
    EXPECT_EQ(m.lastRecvPacketID, 48001u);
}

TEST_F(Receiving, GapThreeAheadCountsTwoLosses) {
    uint32_t base = 10, mask = 0;
    g.In(0, [&](NT_Session* s0) { _NT_SessionShouldWeHint(s0, &s0->members[1], 1000, 13, &base, &mask); });
    EXPECT_EQ(base, 13u);
    EXPECT_EQ(mask, 3u);
    EXPECT_EQ(Total(m.latency.losses), 2u);
    g.In(0, [&](NT_Session* s0) { _NT_SessionShouldWeHint(s0, &s0->members[1], 1000, 12, &base, &mask); });
    EXPECT_EQ(mask, 2u);
    // A stale base far behind shifts the whole mask out without undefined behaviour.
    g.In(0, [&](NT_Session* s0) { _NT_SessionShouldWeHint(s0, &s0->members[1], 1000, 13 + 40, &base, &mask); });
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    g.In(0, [&](NT_Session* s0) { _NT_SessionShouldWeHint(s0, &s0->members[1], 1000, 5, &base, &mask); });
    EXPECT_EQ(mask, 0xFFFFFFFFu);
}

TEST_F(Receiving, AcknowledgedResponsesAreFreedAndWaitingPeersKeepTheRetries) {
    m.lastRecvRequestID = 5;
    m.ackedResponseID = 0;
    g.Run(100);
    g.In(0, [&](NT_Session* s0) {
        m.responseAckTime = 1;
        _NT_SessionDoneResponse(s0, 0, &m);  // nothing answered yet, the peer waits
        EXPECT_GT(m.responseAckTime, 1u);
        _NT_SessionDoneResponse(s0, 40, &m);  // beyond what it asked for
        EXPECT_EQ(m.ackedResponseID, 0u);
        _NT_SessionDoneResponse(s0, 3, &m);
        EXPECT_EQ(m.ackedResponseID, 3u);
    });
}

}  // namespace
