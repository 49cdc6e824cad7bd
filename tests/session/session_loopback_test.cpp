// Three sessions in one process on the loopback, over the real datagram transport and the
// real clock: a start, two joins, a request between two non-leaders through the leader's
// relay and its answer, and a packet to everyone.
#include <gtest/gtest.h>

#include <cstring>

#include "support/core_fixtures.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

struct Peer {
    NT_Session* s = nullptr;
    Address address{};
    Peer() {
        EXPECT_EQ(_NT_SessionCreate(&s, 0, nullptr, nullptr), kTSNoError);
        EXPECT_EQ(_NT_SessionCreateMembers(s, 32), kTSNoError);
        AddressComposeTCPIP(&address, 0, 0x0100007F);
        EXPECT_EQ(_NT_SessionCreateNetwork(s, "loop", &address), kTSNoError);
        // The address went in with port 0, so the port really in use is read back from it and
        // joined with the loopback host again, giving an address the other sessions can reach.
        // Both helpers carry the port in the same byte order, so no swap is needed.
        uint16_t port = 0;
        AddressDecomposeTCPIP(&address, &port, nullptr);
        AddressComposeTCPIP(&address, port, 0x0100007F);
        std::strcpy(s->kind, "loop");
    }
    ~Peer() {
        _NT_SessionDisposeNetwork(s, 0);
        _NT_SessionDisposeMembers(s);
        _NT_SessionDispose(s);
    }
    // The notifier writes the member masks: read them inside the bracket.
    uint32_t Active() {
        _NT_SessionEnterCallback(s);
        const uint32_t mask = s->activeMask;
        _NT_SessionLeaveCallback(s);
        return mask;
    }
    uint32_t Count(Queue* q) {
        _NT_SessionEnterCallback(s);
        const uint32_t n = QueueGetCount(q);
        _NT_SessionLeaveCallback(s);
        return n;
    }
};

// Idles until the condition holds or about ten seconds have passed.
template <class F> bool Until(F condition) {
    const uint64_t end = TimerGetMilliseconds() + 10000;
    while (!condition()) {
        if (TimerGetMilliseconds() > end) return false;
        SystemYield();
    }
    return true;
}

TEST(SessionLoopback, ThreeSessionsJoinRelayAndAnswer) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    SystemSetIdleProc(NT_Idle);
    // Array elements are destroyed in reverse order, so the leader goes down last, also when an
    // ASSERT returns early.
    Peer p[3];
    NT_Session* leader = p[0].s;
    _NT_SessionEnterCallback(leader);
    _NT_SessionStatePreflight(leader, 1, 0, 32, 0, 0, kNTStateActive, nullptr);
    leader->members[0].address = p[0].address;
    leader->memberCount = 1;
    AtomicMaskApply(&leader->flags, NT_FLAG_UP);
    _NT_SessionLeaveCallback(leader);
    TimerPrime(&leader->timer, 50);
    for (int i = 1; i < 3; ++i) {
        NT_Session* s = p[i].s;
        _NT_SessionEnterCallback(s);
        s->members[0].address = p[0].address;
        // Slot 1 is a provisional seat for the joiner itself. The third session starts there too,
        // yet must be member 2 once it has joined.
        s->members[1].address = p[i].address;
        _NT_SessionStatePreflight(s, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
        AtomicMaskApply(&s->flags, NT_FLAG_UP);
        _NT_SessionLeaveCallback(s);
        TimerPrime(&s->timer, 50);
        ASSERT_EQ(_NT_SessionJoin(s), kTSNoError) << i;
    }
    // 7 is 1 + 2 + 4, members 0 to 2. Member 1 must also learn of the later joiner, so its own
    // join is not enough.
    ASSERT_TRUE(Until([&] { return p[1].Active() == 7u && p[2].Active() == 7u; }));
    EXPECT_EQ(p[1].s->self, 1);
    EXPECT_EQ(p[2].s->self, 2);

    _NT_SessionEnterCallback(p[2].s);
    const uint32_t question = 42;
    EXPECT_EQ(_NT_SessionSendRequest(p[2].s, 1, nullptr, &question, 4, 1), kTSNoError);
    _NT_SessionLeaveCallback(p[2].s);
    ASSERT_TRUE(Until([&] { return p[1].Count(&p[1].s->requestQueue) == 1; }));
    _NT_SessionEnterCallback(p[1].s);
    auto* request = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&p[1].s->requestQueue));
    // The member is still the asker, 2, not the leader that passed the request on; the relay flag
    // below shows the path.
    EXPECT_EQ(_NT_ElementInfo(request)->member, 2);
    EXPECT_TRUE(AtomicMaskTest(&_NT_ElementInfo(request)->infoFlags, kNTInfoFromRelay));
    const uint32_t answer = 43;
    // The request element is handed to this call and not freed here, unlike the response element
    // further down.
    EXPECT_EQ(_NT_SessionSendResponse(p[1].s, 2, request, &answer, 4, 1), kTSNoError);
    _NT_SessionLeaveCallback(p[1].s);
    ASSERT_TRUE(Until([&] { return p[2].Count(&p[2].s->responseQueue) == 1; }));
    _NT_SessionEnterCallback(p[2].s);
    auto* response = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&p[2].s->responseQueue));
    uint32_t got = 0;
    uint16_t n = 0;
    _NT_PacketGetData(response, &got, 4, &n);
    EXPECT_EQ(got, 43u);
    _NT_SessionFreeElement(p[2].s, response);
    // A packet to everyone from a non-leader: the leader directly, member 1 through the relay.
    EXPECT_EQ(_NT_SessionSendPacket(p[2].s, 0xFFFFFFFFu, nullptr, "all", 3, 1), kTSNoError);
    _NT_SessionLeaveCallback(p[2].s);
    ASSERT_TRUE(Until([&] { return p[0].Count(&p[0].s->packetQueue) == 1 && p[1].Count(&p[1].s->packetQueue) == 1; }));
}

}  // namespace
