// Events to the game (deferral, suppression, order), problem severities with their
// hysteresis and drops, and the 50 ms session timer on the simulation clock.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/core_fixtures.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using Seen = std::vector<std::pair<uint16_t, uint16_t>>;  // (event, member)

// A record with members but no network, and an event procedure that records what it gets
// and may run a step of its own inside the first event.
struct Game {
    NT_Session* s = nullptr;
    Seen seen;
    void (*inside)(Game*) = nullptr;
    Game() {
        EXPECT_EQ(_NT_SessionCreate(&s, 0, Record, nullptr), kTSNoError);
        // Record is static and finds its Game through refcon, so a Game must stay at one address
        // and must not be copied or moved.
        s->refcon = reinterpret_cast<uintptr_t>(this);
        EXPECT_EQ(_NT_SessionCreateMembers(s, 4), kTSNoError);
        for (Queue* q : {&s->packetQueue, &s->requestQueue, &s->responseQueue, &s->rawQueue, &s->freeQueue})
            QueueCreate(q);
        _NT_SessionRefillNetwork(s, 24);
        s->self = 0;
        s->memberCount = 2;
        NT_SetToleranceInfo(s, nullptr);
    }
    // The queue heads live in the session record, so they are drained before it is disposed.
    // Queues of the members are not drained here; a case that fills one frees it itself.
    ~Game() {
        for (Queue* q : {&s->packetQueue, &s->requestQueue, &s->responseQueue, &s->rawQueue})
            _NT_SessionFreeQueue(s, q);
        QueueEmpty(&s->freeQueue);
        _NT_SessionDisposeMembers(s);
        _NT_SessionDispose(s);
    }
    static void Record(NT_Session*, uintptr_t refcon, uint16_t event, uint16_t member) {
        auto* game = reinterpret_cast<Game*>(refcon);
        game->seen.emplace_back(event, member);
        // The step is cleared before it runs, so it runs once and not again for the events it
        // causes. The outer event is already recorded here and so comes first in seen.
        if (game->inside) {
            auto step = game->inside;
            game->inside = nullptr;
            step(game);
        }
    }
    // Moves a free element to q as if the member from had sent it. freeQueue must not be empty;
    // the largest case here takes 20 elements at once.
    void Queue1(Queue* q, uint16_t from) {
        auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->freeQueue));
        _NT_ElementInfo(e)->member = from;
        QueueInsert(q, &e->header);
    }
};

TEST(SessionEvent, StartedOnceAndLeftOnlyAfterIt) {
    Game g;
    // Left before Started is swallowed: the call returns 0 and the procedure sees nothing.
    EXPECT_EQ(_NT_SessionEventCallback(g.s, 0, kNTEventLeft), 0);
    _NT_SessionEventCallback(g.s, 0, kNTEventStarted);
    _NT_SessionEventCallback(g.s, 0, kNTEventStarted);
    _NT_SessionEventCallback(g.s, 0, kNTEventLeft);
    _NT_SessionEventCallback(g.s, 0, kNTEventLeft);
    EXPECT_EQ(g.seen, (Seen{{kNTEventStarted, 0}, {kNTEventLeft, 0}}));
}

TEST(SessionEvent, EventsRaisedInsideAreDeliveredAfterwardsInOrder) {
    Game g;
    g.inside = [](Game* game) {
        NT_Session* s = game->s;
        // Inside an event a call returns 1 and delivers nothing yet. The 1 does not promise later
        // delivery, as the tick below shows.
        EXPECT_EQ(_NT_SessionEventCallback(s, 3, kNTEventMemberLeft), 1);
        EXPECT_EQ(_NT_SessionEventCallback(s, 2, kNTEventMemberArrived), 1);
        EXPECT_EQ(_NT_SessionEventCallback(s, 1, kNTEventMemberArrived), 1);
        game->Queue1(&s->packetQueue, 2);
        EXPECT_EQ(_NT_SessionEventCallback(s, 2, kNTEventPacket), 1);
        // No event is raised for this response, yet it is delivered afterwards, because what waits
        // in the queue counts and not the call.
        game->Queue1(&s->responseQueue, 3);
        EXPECT_EQ(_NT_SessionEventCallback(s, 0, kNTEventTick), 1);  // lost
        s->passChangeMember = 1;
        EXPECT_EQ(_NT_SessionEventCallback(s, 1, kNTEventPassword), 1);
    };
    _NT_SessionEventCallback(g.s, 0, kNTEventStarted);
    // The order goes by kind, not by time of raising: arrivals by slot, 1 before 2 though raised
    // the other way round, then the response, the packet, the password change, and last the
    // departure, though it was raised first.
    EXPECT_EQ(g.seen, (Seen{{kNTEventStarted, 0},
                            {kNTEventMemberArrived, 1},
                            {kNTEventMemberArrived, 2},
                            {kNTEventResponse, 3},
                            {kNTEventPacket, 2},
                            {kNTEventPassword, 1},
                            {kNTEventMemberLeft, 3}}));
    EXPECT_FALSE(AtomicMaskTest(&g.s->flags, NT_FLAG_INEVENT));
    EXPECT_EQ(g.s->currentEvent, 0);
}

TEST(SessionEvent, WaitingQueueIsAnnouncedOnceUntilTaken) {
    Game g;
    _NT_SessionEventCallback(g.s, 0, kNTEventStarted);
    g.Queue1(&g.s->packetQueue, 1);
    _NT_SessionEventCallback(g.s, 1, kNTEventPacket);
    g.Queue1(&g.s->packetQueue, 2);
    _NT_SessionEventCallback(g.s, 2, kNTEventPacket);
    // Started and one Packet: the second packet is silent while NT_FLAG_PACKETEVENT is still set
    // from the first.
    EXPECT_EQ(g.seen.size(), 2u);
    EXPECT_EQ(g.seen.back(), std::make_pair(uint16_t(kNTEventPacket), uint16_t(1)));
    AtomicMaskClear(&g.s->flags, NT_FLAG_PACKETEVENT);  // the game took one
    _NT_SessionEventCallback(g.s, 2, kNTEventPacket);
    EXPECT_EQ(g.seen.size(), 3u);
    // An announcement for an empty queue leaves the next arrival free to be announced.
    _NT_SessionEventCallback(g.s, 0, kNTEventRequest);
    g.Queue1(&g.s->requestQueue, 3);
    _NT_SessionEventCallback(g.s, 3, kNTEventRequest);
    EXPECT_EQ(g.seen.back(), std::make_pair(uint16_t(kNTEventRequest), uint16_t(3)));
    // Traffic events wait for the session to be up; raw datagrams do not.
    Game down;
    down.Queue1(&down.s->packetQueue, 1);
    down.Queue1(&down.s->rawQueue, 0);
    _NT_SessionEventCallback(down.s, 1, kNTEventPacket);
    _NT_SessionEventCallback(down.s, 0, kNTEventRaw);
    EXPECT_EQ(down.seen, (Seen{{kNTEventRaw, 0}}));
}

TEST(SessionProblem, SeverityArithmetic) {
    // Severity is the value as a percentage of the tolerance, rounded down to a multiple of 5: 1
    // of 3 is 33, hence 30, and 2 of 3 is 66, hence 65. A tolerance of 0 gives 0, and results too
    // large for 16 bits stop at 0xFFFF.
    struct Case {
        uint64_t value;
        uint32_t tolerance;
        uint16_t severity;
    } cases[] = {{1, 3, 30}, {2, 3, 65}, {3, 3, 100}, {0, 3, 0}, {5, 0, 0},
                 {2500, 5000, 50}, {0xFFFFFFFFu, 1, 0xFFFF}, {1u << 20, 3, 0xFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(_NT_SessionSeverity(c.value, c.tolerance), c.severity) << c.value << "/" << c.tolerance;
}

// Takes the place of the Game in refcon. Record would then read a Reports as a Game, so a case
// that installs it must not raise events.
struct Reports {
    std::vector<uint16_t> severities;
    uint8_t dropSelf = 0;
    static void Proc(NT_Session* s, uintptr_t, uint16_t, uint16_t severity, uint16_t, uint8_t* dropSelf,
                     uint8_t*) {
        auto* r = reinterpret_cast<Reports*>(s->refcon);
        r->severities.push_back(severity);
        *dropSelf = r->dropSelf;
    }
};

TEST(SessionProblem, ReportsRisesPastHalfWithHysteresis) {
    Game g;
    Reports r;
    g.s->problemProc = Reports::Proc;
    g.s->refcon = reinterpret_cast<uintptr_t>(&r);
    for (uint16_t severity : {40, 45, 60, 55, 58, 49, 70})
        _NT_SessionProblemCallback(g.s, 1, kNTProblemLatency, severity);
    // 45 is recorded quietly, 60 reported, 55 and 58 neither, 49 recorded, 70 reported.
    EXPECT_EQ(r.severities, (std::vector<uint16_t>{60, 70}));
    EXPECT_EQ(g.s->members[1].severity[kNTProblemLatency], 70);
    EXPECT_EQ(g.s->dropMask, 0u);
    // The procedure now asks for self to be dropped: the call returns 1 and sets bit 0, the slot
    // of self, though the problem was reported for member 1.
    r.dropSelf = 1;
    EXPECT_EQ(_NT_SessionProblemCallback(g.s, 1, kNTProblemErrors, 80), 1);
    EXPECT_EQ(g.s->dropMask, 1u << 0);
    // With self marked for dropping nobody is asked again.
    EXPECT_EQ(_NT_SessionProblemCallback(g.s, 2, kNTProblemErrors, 90), 0);
    EXPECT_EQ(r.severities.size(), 3u);
}

TEST(SessionProblem, WithoutProcedureFullSeverityDropsTheMember) {
    Game g;
    EXPECT_EQ(_NT_SessionProblemCallback(g.s, 2, kNTProblemFailures, 99), 0);
    // One point more than the 99 before it is enough: the hysteresis does not hold back full
    // severity.
    EXPECT_EQ(_NT_SessionProblemCallback(g.s, 2, kNTProblemFailures, 100), 1);
    EXPECT_EQ(g.s->dropMask, 1u << 2);
    EXPECT_EQ(_NT_SessionProblemCallback(g.s, 9, kNTProblemFailures, 100), 0);  // no such slot
}

TEST(SessionProblem, BacklogAndLossesCountAgainstTheirTolerances) {
    Game g;
    Reports r;
    g.s->problemProc = Reports::Proc;
    g.s->refcon = reinterpret_cast<uintptr_t>(&r);
    for (int i = 0; i < 20; ++i) g.Queue1(&g.s->members[1].heldRequests, 1);  // 20 of 32
    // 20 of 32 is 62.5 %, rounded down to 60. Against the doubled tolerance below it is 31.25 %,
    // so 30, which is under half and not reported.
    _NT_SessionBacklogQueue(g.s, &g.s->members[1], &g.s->members[1].heldRequests);
    EXPECT_EQ(g.s->members[1].severity[kNTProblemBacklog], 60);
    _NT_SessionBacklogQueue(g.s, nullptr, &g.s->members[1].heldRequests);  // 20 of 2 × 32, for self
    EXPECT_EQ(g.s->members[0].severity[kNTProblemBacklog], 30);
    _NT_SessionFreeQueue(g.s, &g.s->members[1].heldRequests);
    // Losses and errors of the last completed seconds: 12 of 20 is 60 %.
    const uint32_t t = 10000;
    // Counted at t and evaluated at t + 1000, when the second they fall in has ended; 8 losses and
    // 4 errors make the 12.
    _NT_LatencyCountData(&g.s->members[1].latency.losses, 8, t);
    _NT_LatencyCountData(&g.s->members[1].latency.errors, 4, t);
    _NT_SessionHandleLost(g.s, &g.s->members[1], t + 1000);
    EXPECT_EQ(g.s->members[1].severity[kNTProblemErrors], 60);
    EXPECT_EQ(r.severities, (std::vector<uint16_t>{60, 60}));
}

// The timer on the simulation clock: one tick per 50 ms, none while busy, none once stopped.
TEST(SessionTimer, TicksEveryFiftyMillisecondsOnTheSimulationClock) {
    ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
    _NT_SimStart(1);
    struct Ticks {
        static void Proc(NT_Session* s, uintptr_t, uint16_t event, uint16_t) {
            // The count is kept in a field of the session itself, so the procedure needs no
            // refcon.
            if (event == kNTEventTick) ++*reinterpret_cast<int*>(&s->rawIdleCount);
        }
    };
    NT_Session* s = nullptr;
    ASSERT_EQ(_NT_SessionCreate(&s, 0, Ticks::Proc, nullptr), kTSNoError);
    ASSERT_EQ(_NT_SessionCreateMembers(s, 2), kTSNoError);
    Address local;
    AddressComposeTCPIP(&local, 0, 0x0100007F);
    ASSERT_EQ(_NT_SessionCreateNetwork(s, "t", &local), kTSNoError);
    auto ticks = [s] {
        AtomicEnterCritical();
        const uint32_t n = s->rawIdleCount;
        AtomicLeaveCritical();
        return n;
    };
    // Primed once; each run arms the next, so 500 ms give 500 / 50 = 10 ticks.
    TimerPrime(&s->timer, 50);
    _NT_SimAdvance(500);
    EXPECT_EQ(ticks(), 10u);
    // Busy suppresses the tick but not the timer: the runs in these 200 ms stay silent, and once
    // the flag is cleared the next 100 ms bring two more, from 10 to 12.
    AtomicMaskApply(&s->flags, NT_FLAG_BUSY);
    _NT_SimAdvance(200);
    EXPECT_EQ(ticks(), 10u);
    AtomicMaskClear(&s->flags, NT_FLAG_BUSY);
    _NT_SimAdvance(100);
    EXPECT_EQ(ticks(), 12u);
    AtomicMaskApply(&s->flags, NT_FLAG_STOPPED);
    _NT_SimAdvance(100);  // one more run sees the flag and does not arm again
    AtomicMaskClear(&s->flags, NT_FLAG_STOPPED);
    // Clearing the flag does not revive the timer, as nothing primes it again; the count stays at
    // 12.
    _NT_SimAdvance(200);
    EXPECT_EQ(ticks(), 12u);
    _NT_SessionDisposeNetwork(s, 0);
    _NT_SessionDisposeMembers(s);
    _NT_SessionDispose(s);
    _NT_SimStop();
}

}  // namespace
