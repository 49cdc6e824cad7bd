// What keeps forged or stray administration messages out: the join answer's checks, relays
// only through the leader with a true origin, departures only from those who may order them,
// members seen at an unconfirmed alias, the Hello rate limit, and a NAT port change that the
// alias probes follow.
#include <gtest/gtest.h>

#include "session/admin_message.h"
#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using namespace simtest;
using session::AdminMessage;
using session::AdminPack;

std::string Pack(const AdminMessage& m, const std::string& tail = "") {
    uint8_t bytes[kNTPayloadMax];
    const uint32_t n = AdminPack(m, bytes, sizeof bytes);
    return std::string(reinterpret_cast<char*>(bytes), n) + tail;
}

std::string Packed(const Address* a) {
    uint8_t bytes[300];
    return std::string(reinterpret_cast<char*>(bytes), _NT_AdminPackAddress(bytes, 0, a));
}

// An element holding a received message from an address, as the dispatchers get it.
NetworkQueueElement* Received(NT_Session* s, const Address& from) {
    auto* d = reinterpret_cast<DatagramElement*>(QueueRemove(&s->freeQueue));
    AddressDuplicate(&d->peer, &from);
    return &d->element;
}

TEST(SessionTrust, JoinAnswersThatDoNotFitAreDropped) {
    Lobby l(2);
    NT_Session* j = l.s[1];
    const Address host = l.At(0);
    j->members[0].address = host;
    j->members[1].address = l.At(1);
    _NT_SessionStatePreflight(j, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
    j->joinStamp = 1234;
    struct Case {
        uint16_t slots, leader, joiner;
        uint32_t mask, stamp;
    } cases[] = {
        {33, 0, 1, 3, 1234},     // more slots than a session has
        {2, 0, 2, 7, 1234},      // joiner past the slots
        {2, 1, 1, 3, 1234},      // joiner and leader the same
        {4, 0, 3, 3, 1234},      // joiner not valid
        {2, 0, 1, 3, 999},       // another Hello's answer
    };
    for (const Case& c : cases) {
        AdminMessage m;
        m.code = session::kAdminHelloResp;
        m.slots = c.slots;
        m.count = 2;
        m.member = c.leader;
        m.joiner = c.joiner;
        m.mask = c.mask;
        m.stamp = c.stamp;
        std::string tail;
        for (uint16_t i = 0; i < c.slots; ++i) tail += Packed(&host);
        const std::string bytes = Pack(m, tail);
        _NT_SessionEnterCallback(j);
        _NT_AdminOnHelloResp(j, nullptr, bytes.data(), uint32_t(bytes.size()), Received(j, host));
        _NT_SessionLeaveCallback(j);
        EXPECT_EQ(*j->selfState, kNTStateJoining) << c.slots << " " << c.joiner;
        EXPECT_EQ(j->maxMembers, 32) << c.slots;
    }
}

// Group members 0 (leader), 1 and 2, the sniffer letting everything through.
struct SessionTrustGroup : ::testing::Test {
    Group g{3};
    void SetUp() override {
        gSwallow = false;
        for (NT_Session* s : g.s) AtomicMaskApply(&s->flags, NT_FLAG_UP);
    }
    void TearDown() override { gSwallow = true; }
    // A Relay packet from member `from` to member `to`, wrapping a user packet of origin.
    uint32_t nextID = 700;
    void Relay(int from, int to, uint16_t origin, uint32_t bitmap) {
        AdminMessage head;
        head.code = session::kAdminRelay;
        head.member = origin;
        head.mask = bitmap;
        std::vector<uint8_t> inner = Datagram(_NT_PacketKind(kNTKindPacket, kNTKindUser, origin, 1), bitmap, 900, 0, 0, "hi");
        _EncryptData(inner.data(), uint16_t(inner.size()), 0);
        const std::string payload = Pack(head, std::string(inner.begin(), inner.end()));
        Inject(g, from, to, Datagram(_NT_PacketKind(kNTKindPacket, kNTKindAdmin, uint16_t(from), 1), 1u << to, nextID++, 0, 0, payload));
        g.Run();
    }
};

TEST_F(SessionTrustGroup, RelaysGoOnlyThroughTheLeaderWithTheirTrueOrigin) {
    Relay(2, 1, 0, 1u << 1);  // a non-leader posing as the leader's relay
    EXPECT_TRUE(QueueIsEmpty(&g.s[1]->packetQueue));
    Relay(2, 0, 1, 1u << 1);  // at the leader, an origin that is not the sender
    EXPECT_TRUE(QueueIsEmpty(&g.s[1]->packetQueue));
    Relay(2, 0, 2, 1u << 1);  // the honest form
    ASSERT_EQ(QueueGetCount(&g.s[1]->packetQueue), 1u);
    EXPECT_EQ(_NT_SessionQueuePeek(&g.s[1]->packetQueue), 2);
}

TEST_F(SessionTrustGroup, DeparturesOnlyFromThoseWhoMayOrderThem) {
    AdminMessage m;
    m.code = session::kAdminLeaveResp;
    m.member = 1;
    const uint16_t raw = _NT_PacketKind(kNTKindRaw, kNTKindAdmin, 2, 1);
    Inject(g, 2, 0, Datagram(raw, 0, 0, 0, 0, Pack(m)));  // a member's LeaveResp naming another
    g.Run();
    EXPECT_EQ(g.s[0]->validMask, 7u);
    // From an address that is no member's nothing is applied at all.
    Address stranger = g.s[1]->members[1].address;
    AddressComposeTCPIP(&stranger, 0x1234, 0x0900000A);
    Address leader;
    _NT_SimAddress(g.s[1], &leader);
    _NT_SimAddress(g.s[0], &leader);
    const auto bytes = Datagram(raw, 0, 0, 0, 0, Pack(m));
    _NT_SimInject(&stranger, &leader, bytes.data(), uint32_t(bytes.size()));
    g.Run();
    EXPECT_EQ(g.s[0]->validMask, 7u);
}

TEST_F(SessionTrustGroup, HelloIsAnsweredAtMostEightTimesASecond) {
    AdminMessage m;
    m.code = session::kAdminHello;
    std::strcpy(m.text, "nope");
    const uint16_t raw = _NT_PacketKind(kNTKindRaw, kNTKindAdmin, 0, 0);
    for (int i = 0; i < 12; ++i) Inject(g, 1, 0, Datagram(raw, 0, 0, 0, 0, Pack(m)));
    g.Run();
    size_t answers = 0;
    for (const Seen& x : g.To(1)) answers += x.Code() == session::kAdminHelloResp;
    EXPECT_EQ(answers, 8u);
    g.seen.clear();
    g.Run(1000);
    Inject(g, 1, 0, Datagram(raw, 0, 0, 0, 0, Pack(m)));
    g.Run();
    answers = 0;
    for (const Seen& x : g.To(1)) answers += x.Code() == session::kAdminHelloResp;
    EXPECT_EQ(answers, 1u);  // a new second, a new allowance
}

// Member 1's NAT gives it a new port: its traffic keeps coming, its administration messages
// count for nothing until the probes confirm the new address, then the address moves.
TEST_F(SessionTrustGroup, NatPortChangeIsFollowedOnlyAfterTheProbes) {
    for (NT_Session* s : g.s) TimerPrime(&s->timer, 50);
    g.Run(500);
    Address before = g.s[0]->members[1].address;
    uint16_t port = 0;
    AddressDecomposeTCPIP(&before, &port, nullptr);
    const uint16_t moved = uint16_t(port ^ 0x0100);
    _NT_SimRebind(g.s[1], moved);
    g.In(1, [](NT_Session* s) {
        _NT_SessionSendPacket(s, 1, nullptr, "data", 4, 1);
        _NT_AdminDoLock(s, 1, 1, _NT_SessionTimerStamp(s));
    });
    g.Run(30);
    EXPECT_EQ(QueueGetCount(&g.s[0]->packetQueue), 1u);  // user traffic from the member is taken
    EXPECT_EQ(g.s[0]->locked, 0);                        // its Lock is not, yet
    g.Run(3000);
    uint16_t now = 0;
    AddressDecomposeTCPIP(&g.s[0]->members[1].address, &now, nullptr);
    EXPECT_EQ(now, moved);
    EXPECT_EQ(g.s[0]->locked, 1);  // resent by the heartbeat, now to a confirmed member
}

}  // namespace
