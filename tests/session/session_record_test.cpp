// Session records, elements and the endpoint on the loopback: the element supply and its
// refill, busy ports, recycling, idle upkeep, tolerance settings and the bracket.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/core_fixtures.h"
#include "tessera/internal/core.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// Checks session records one at a time, with no peers: how they are built, supplied with elements,
// recycled and torn down. Made opens a record on a loopback port, and the tests call the idle
// function by hand, so each change in the supply can be pinned to one call. Three numbers run
// through most of the arithmetic: elementCount is what the record owns, freeQueue holds what is
// not in use, and refillPending is what the next idle call still has to add. Several tests write
// record fields directly to reach a state quickly.
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order

// Gives the port in host order on a little-endian machine, so that callers can do arithmetic such
// as base + 5 on it. Port 80, 0x0050, is held in the address as 0x5000.
uint16_t PortOf(const Address& a) {
    uint16_t port = 0;
    AddressDecomposeTCPIP(&a, &port, nullptr);
    return __builtin_bswap16(port);
}

// The inverse of PortOf. Port 0 is unchanged by the swap and leaves the choice of a port to the
// system.
Address Loopback(uint16_t port) {
    Address a;
    AddressComposeTCPIP(&a, __builtin_bswap16(port), kLoopback);
    return a;
}

// A session record with its members and network part, torn down with the fixture.
struct Made {
    NT_Session* s = nullptr;
    Address local{};
    TSError error = 0;
    // The network result is kept in error instead of being expected here, because the busy port
    // test needs constructions that fail; other tests assert it themselves. The local address goes
    // in with the wanted port and comes back with the one obtained.
    explicit Made(uint16_t port = 0, uint16_t members = 2) {
        EXPECT_EQ(_NT_SessionCreate(&s, 7, nullptr, nullptr), kTSNoError);
        EXPECT_EQ(_NT_SessionCreateMembers(s, members), kTSNoError);
        local = Loopback(port);
        error = _NT_SessionCreateNetwork(s, "test", &local);
    }
    ~Made() {
        _NT_SessionDisposeNetwork(s, 0);
        _NT_SessionDisposeMembers(s);
        _NT_SessionDispose(s);
    }
};

class SessionRecord : public ::testing::Test {
protected:
    // Runs once before the first test, since every Made opens an endpoint and needs the stack
    // loaded.
    static void SetUpTestSuite() { ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError); }
};

TEST_F(SessionRecord, NewSessionHasDefaultSupplyAndFirstIdleAddsTheReserveRaise) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    // Nothing is in use yet, so the owned and the free count agree. The 12 still pending are added
    // by the first idle call: 36 + 12 = 48.
    EXPECT_EQ(m.s->elementCount, 36u);
    EXPECT_EQ(QueueGetCount(&m.s->freeQueue), 36u);
    EXPECT_EQ(m.s->refillPending, 12u);
    EXPECT_FALSE(AtomicMaskTest(&m.s->flags, NT_FLAG_STOPPED));
    EXPECT_NE(m.s->critical, nullptr);
    EXPECT_NE(PortOf(m.local), 0);
    _NT_SessionIdle(m.s);
    EXPECT_EQ(m.s->elementCount, 48u);
    EXPECT_EQ(m.s->refillPending, 0u);
    // Each element is a full-size datagram element with its info behind it, cleared.
    auto* e = reinterpret_cast<DatagramElement*>(m.s->freeQueue.head);
    EXPECT_EQ(e->capacity, uint32_t(kNTDatagramMax));
    NT_PacketInfo* info = _NT_ElementInfo(&e->element);
    ASSERT_NE(info, nullptr);
    // The info must start after the last data byte, or a datagram of full size would overwrite it.
    EXPECT_GT(reinterpret_cast<uint8_t*>(info), e->data + kNTDatagramMax - 1);
    EXPECT_EQ(info->kind, 0);
}

TEST_F(SessionRecord, BusyPortIsSteppedFiveTimesThenFails) {
    // Six consecutive busy ports: the first and five more tries all fail.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The probe finds a port the system considers free and keeps it busy for the whole
        // attempt. With base 40000, a session asking for 40000 tries up to 40005 before it gives
        // up.
        Made probe;
        const uint16_t base = PortOf(probe.local);
        // Ports near the top are passed over so that base + 5 stays within 16 bits; 0 means the
        // probe got no port.
        if (base == 0 || base > 65000) continue;
        std::vector<Made*> busy;
        bool all = true;
        for (uint16_t p = 1; p <= 5 && all; ++p) {
            busy.push_back(new Made(base + p));
            all = busy.back()->error == kTSNoError;
        }
        if (all) {
            Made blocked(base);
            EXPECT_EQ(blocked.error, kNetErrAddressInUse);
            delete busy.back();  // frees base + 5: the fifth step finds it
            busy.pop_back();
            Made stepped(base);
            EXPECT_EQ(stepped.error, kTSNoError);
            EXPECT_EQ(PortOf(stepped.local), base + 5);
        }
        for (Made* b : busy) delete b;
        if (all) return;
    }
    GTEST_SKIP() << "no run of six free ports found";
}

TEST_F(SessionRecord, RecycledRecordKeepsEndpointElementsAndProcedures) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    _NT_SessionIdle(m.s);
    Endpoint* endpoint = m.s->endpoint;
    const uint32_t elements = QueueGetCount(&m.s->freeQueue);
    // Dirties two fields that recycling must clear; refcon, 7 from Made, must survive.
    m.s->validMask = 3;
    m.s->lastPacketID = 99;
    // The 1 keeps the endpoint and its elements for the next use of the record, where the
    // destructor of Made passes 0.
    _NT_SessionDisposeNetwork(m.s, 1);
    _NT_SessionDisposeMembers(m.s);
    EXPECT_EQ(_NT_SessionRecycle(m.s), kTSNoError);
    EXPECT_EQ(m.s->flags, 1u << NT_FLAG_STOPPED);
    EXPECT_EQ(_NT_SessionTimerStamp(m.s), 1u);
    EXPECT_EQ(m.s->validMask, 0u);
    EXPECT_EQ(m.s->lastPacketID, 0u);
    EXPECT_EQ(m.s->refcon, 7u);
    EXPECT_EQ(m.s->endpoint, endpoint);
    EXPECT_EQ(m.s->elementCount, elements);  // the kept elements still count
    ASSERT_EQ(_NT_SessionCreateMembers(m.s, 2), kTSNoError);
    // The port in this address does not matter: the record still has its endpoint and uses that
    // again.
    Address unused = Loopback(0);
    EXPECT_EQ(_NT_SessionCreateNetwork(m.s, "test", &unused), kTSNoError);
    EXPECT_EQ(m.s->endpoint, endpoint);
    EXPECT_FALSE(AtomicMaskTest(&m.s->flags, NT_FLAG_STOPPED));
    EXPECT_EQ(QueueGetCount(&m.s->freeQueue), elements);
    // The raise is owed anew although the 48 elements were kept, so a recycled record starts with
    // 48 free and 12 pending.
    EXPECT_EQ(m.s->refillPending, 12u);
}

TEST_F(SessionRecord, RawDatagramsLeftUntakenGoOnTheFourthIdleCall) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    _NT_SessionIdle(m.s);
    // Moved from the free queue rather than allocated, so the record still owns the same number of
    // elements.
    QueueInsert(&m.s->rawQueue, QueueRemove(&m.s->freeQueue));
    for (int call = 1; call <= 3; ++call) {
        _NT_SessionIdle(m.s);
        EXPECT_EQ(QueueGetCount(&m.s->rawQueue), 1u) << call;
    }
    _NT_SessionIdle(m.s);
    EXPECT_EQ(QueueGetCount(&m.s->rawQueue), 0u);
}

TEST_F(SessionRecord, IdleRefillsWhenTheFreeQueueRunsLow) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    _NT_SessionIdle(m.s);  // the pending 12
    m.s->memberCount = 2;
    _NT_SessionIdle(m.s);  // more members: slot 0 + slot 1
    // The reserves start at 8 and 4, so 48 + 12 = 60.
    EXPECT_EQ(m.s->elementCount, 60u);
    // The loop below leaves 60 / 4 = 15 elements free and holds the other 45 here. Exactly a
    // quarter already counts as short.
    std::vector<QueueElement*> taken;
    while (QueueGetCount(&m.s->freeQueue) > m.s->elementCount / 4) taken.push_back(QueueRemove(&m.s->freeQueue));
    _NT_SessionIdle(m.s);  // short: both reserves grow by one, 2 * 2 + 4 elements
    EXPECT_EQ(m.s->elementCount, 68u);
    EXPECT_EQ(m.s->tolerance.slots[0], 9u);
    EXPECT_EQ(m.s->tolerance.slots[1], 5u);
    // Nothing else refers to these elements, so they go back before the record is torn down.
    for (QueueElement* e : taken) QueueInsert(&m.s->freeQueue, e);
}

TEST_F(SessionRecord, ElementSupplyIsCappedAndCallbackTimeDefersToIdle) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    // Pretends the record is two below the limit: of the 10 elements asked for, 2 are added, and
    // the shortfall is both returned and counted as one error.
    m.s->elementCount = kNTElementLimit - 2;
    EXPECT_EQ(_NT_SessionRefillNetwork(m.s, 10), kTSErrMemory);
    EXPECT_EQ(m.s->elementCount, uint32_t(kNTElementLimit));
    uint32_t errors = 0;
    _NT_LatencyCountPoll(&m.s->latency.errors, _NT_SessionTimerStamp(m.s), nullptr, nullptr, &errors);
    EXPECT_EQ(errors, 1u);
    m.s->elementCount = 36 + 2;  // what is really allocated, for the teardown

    // In callback time the refill is refused and only leaves its flag behind. The same call
    // outside does the work and clears the flag.
    SystemEnterCallback(1);
    EXPECT_EQ(_NT_SessionRefillNetwork(m.s, 4), kNTErrNoElement);
    SystemLeaveCallback(1);
    EXPECT_TRUE(AtomicMaskTest(&m.s->flags, NT_FLAG_REFILL));
    EXPECT_EQ(_NT_SessionRefillNetwork(m.s, 4), kTSNoError);
    EXPECT_FALSE(AtomicMaskTest(&m.s->flags, NT_FLAG_REFILL));
}

TEST_F(SessionRecord, ToleranceKeepsReservesAndOrdersTheHeartbeatBounds) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    // Slots left at 0 ask for the default, which is why slot 6 reads 5000 below.
    NT_ToleranceInfo t{};
    t.slots[0] = 3;       // lower than 8: kept at 8
    t.slots[1] = 10;      // raised by 6
    t.slots[3] = 5000;    // above slot 5: brought down to it
    t.slots[5] = 800;
    NT_SetToleranceInfo(m.s, &t);
    NT_ToleranceInfo out;
    NT_GetToleranceInfo(m.s, &out);
    EXPECT_EQ(out.slots[0], 8u);
    EXPECT_EQ(out.slots[1], 10u);
    EXPECT_EQ(out.slots[3], 800u);
    EXPECT_EQ(out.slots[5], 800u);
    EXPECT_EQ(out.slots[6], 5000u);
    EXPECT_EQ(m.s->refillPending, 12u + 1u);  // (3 - 8) + (10 - 4)
    t = {};
    t.slots[0] = 100000;  // bounded
    NT_SetToleranceInfo(m.s, &t);
    NT_GetToleranceInfo(m.s, &out);
    EXPECT_EQ(out.slots[0], uint32_t(kNTReserveLimit));
    NT_SetToleranceInfo(m.s, nullptr);
    NT_GetToleranceInfo(m.s, &out);
    // 64 and 10 are the reserves reached earlier in this test, not the 8 and 4 of a new session:
    // null resets the other slots but does not lower a reserve.
    const uint32_t defaults[] = {64, 10, 32, 100, 200, 1000, 5000, 3, 20, 1000};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out.slots[i], defaults[i]) << i;
}

TEST_F(SessionRecord, SessionClockNeverGoesBack) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    const uint32_t first = NT_GetSessionClock(m.s);
    // A larger base makes the computed time smaller, so the second reading must repeat the last
    // value given out.
    m.s->clockBase += 5000;  // the clock is set back, as a ping from the leader may do
    EXPECT_EQ(NT_GetSessionClock(m.s), first);
}

TEST_F(SessionRecord, ListBracketAndHelpers) {
    NT_Session* a = nullptr;
    NT_Session* b = nullptr;
    ASSERT_EQ(_NT_SessionCreate(&a, 1, nullptr, nullptr), kTSNoError);
    ASSERT_EQ(_NT_SessionCreate(&b, 2, nullptr, nullptr), kTSNoError);
    // New records go to the front of the list.
    EXPECT_EQ(gNT_SessionList, b);
    EXPECT_EQ(b->next, a);
    // No endpoint yet: the bracket stands on the global lock alone.
    _NT_SessionEnterCallback(a);
    EXPECT_TRUE(SystemCheckCallback());
    EXPECT_TRUE(_AtomicCheckCritical());
    _NT_SessionLeaveCallback(a);
    EXPECT_FALSE(SystemCheckCallback());
    _NT_SessionDispose(b);
    EXPECT_EQ(gNT_SessionList, a);
    _NT_SessionDispose(a);
    // This also needs every earlier test to have disposed of its sessions, as the list is shared
    // by the process.
    EXPECT_EQ(gNT_SessionList, nullptr);

    uint16_t index = 99;
    // An empty mask returns false and still writes the index, 0 in place of the 99.
    EXPECT_FALSE(_NT_SessionGetFirstMember(0, &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(_NT_SessionGetFirstMember(0x80000000u, &index));
    EXPECT_EQ(index, 31);
    // 0x28 has bits 3 and 5 set; the lowest wins.
    EXPECT_TRUE(_NT_SessionGetFirstMember(0x28, &index));
    EXPECT_EQ(index, 3);
}

TEST_F(SessionRecord, UniqueIDHoldsHostPortAndClocks) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    // The ID takes its host and port from member 0, so that address has to be filled in first.
    AddressDuplicate(&m.s->members[0].address, &m.local);
    const uint32_t before = TimerGetUTCSeconds();
    _NT_SessionUniqueID(m.s);
    const uint8_t* id = m.s->uniqueID;
    EXPECT_EQ(id[0], 127);
    EXPECT_EQ(id[3], 1);
    EXPECT_EQ(uint16_t(id[4] << 8 | id[5]), PortOf(m.local));
    EXPECT_EQ(id[6] | id[7], 0);
    // Port and seconds are stored with the high byte first, whatever the machine's own order.
    const uint32_t seconds = uint32_t(id[8]) << 24 | uint32_t(id[9]) << 16 | uint32_t(id[10]) << 8 | id[11];
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, before + 2);
}

TEST_F(SessionRecord, QueuePeekAndReclaimByMember) {
    Made m;
    ASSERT_EQ(m.error, kTSNoError);
    Queue q;
    QueueCreate(&q);
    EXPECT_EQ(_NT_SessionQueuePeek(&q), uint16_t(kNTNoMember));
    const uint16_t owners[] = {4, 2, 4, 1};
    for (uint16_t owner : owners) {
        auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&m.s->freeQueue));
        _NT_ElementInfo(e)->member = owner;
        _NT_ElementInfo(e)->infoFlags = 1u << kNTInfoMemberValid;
        QueueInsert(&q, &e->header);
    }
    EXPECT_EQ(_NT_SessionQueuePeek(&q), 4);
    // Takes out both elements of member 4 and leaves 2 and 1 in their order. Four of the 36 were
    // removed, so 32 + 2 = 34 are free.
    _NT_SessionReclaimQueue(m.s, &q, &m.s->scratchQueue[0], 0, 4);
    ASSERT_EQ(QueueGetCount(&q), 2u);
    EXPECT_EQ(_NT_SessionQueuePeek(&q), 2);
    EXPECT_EQ(QueueGetCount(&m.s->freeQueue), 34u);
    // With 1 in place of 0 the member no longer matters and the whole queue is emptied.
    _NT_SessionReclaimQueue(m.s, &q, &m.s->scratchQueue[0], 1, 0);
    EXPECT_EQ(QueueGetCount(&m.s->freeQueue), 36u);
    // No owner above was 0, so a 0 here shows that the info is cleared on the way back.
    EXPECT_EQ(_NT_ElementInfo(reinterpret_cast<NetworkQueueElement*>(m.s->freeQueue.tail))->member, 0);
}

}  // namespace
