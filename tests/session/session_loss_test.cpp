// Thirty-two members joined on the virtual network, then 20 % of all datagrams lost (and
// some duplicated and reordered): every request and every response still arrives, in order,
// also between members that reach each other only through the leader's relay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Lobby;

void NeverDrop(NT_Session*, uintptr_t, uint16_t, uint16_t, uint16_t, uint8_t*, uint8_t*) {}

uint32_t Seq(NetworkQueueElement* e) {
    uint8_t bytes[4] = {};
    uint16_t n = 0;
    _NT_PacketGetData(e, bytes, 4, &n);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

TEST(SessionLoss, ThirtyTwoMembersDeliverEverythingInOrderUnderLoss) {
    constexpr int kMembers = 32, kTargets = 3, kRequests = 5;
    const char* seedText = getenv("SESSION_LOSS_SEED");
    Lobby l(kMembers, seedText ? uint32_t(atoi(seedText)) : 7u);
    for (NT_Session* s : l.s) s->problemProc = NeverDrop;
    l.Start(0);
    for (int i = 1; i < kMembers; ++i) ASSERT_EQ(l.Join(i, 0), kTSNoError) << i;
    l.Run(1000);
    for (int i = 0; i < kMembers; ++i) ASSERT_EQ(l.s[i]->activeMask, 0xFFFFFFFFu) << i;

    NT_SimFaults faults{};
    faults.drop = 200;
    faults.duplicate = 20;
    faults.reorder = 50;
    faults.delayMin = 1;
    faults.delayMax = 10;
    _NT_SimSetFaults(&faults);
    // Member i asks members i+1 to i+3; each request carries its number, each answer echoes it.
    for (int i = 0; i < kMembers; ++i) {
        NT_Session* s = l.s[i];
        for (int r = 0; r < kRequests; ++r)
            for (int t = 1; t <= kTargets; ++t) {
                const uint32_t seq = uint32_t(r);
                _NT_SessionEnterCallback(s);
                EXPECT_EQ(_NT_SessionSendRequest(s, uint16_t((i + t) % kMembers), nullptr, &seq, 4, 1), kTSNoError);
                _NT_SessionLeaveCallback(s);
            }
    }
    std::map<std::pair<int, int>, uint32_t> requestsSeen, answersSeen;  // (from, to) -> next seq
    int answered = 0;
    for (int step = 0; step < 20000 / 5 && answered < kMembers * kTargets * kRequests; ++step) {
        SystemIdle();
        for (int i = 0; i < kMembers; ++i) {
            NT_Session* s = l.s[i];
            _NT_SessionEnterCallback(s);
            while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->requestQueue))) {
                const uint16_t from = _NT_ElementInfo(e)->member;
                const uint32_t seq = Seq(e);
                EXPECT_EQ(seq, requestsSeen[std::make_pair(int(from), i)]++) << from << " -> " << i;
                _NT_SessionSendResponse(s, from, e, &seq, 4, 1);
            }
            while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->responseQueue))) {
                const uint16_t from = _NT_ElementInfo(e)->member;
                EXPECT_EQ(Seq(e), answersSeen[std::make_pair(i, int(from))]++) << i << " <- " << from;
                ++answered;
                _NT_SessionFreeElement(s, e);
            }
            _NT_SessionLeaveCallback(s);
        }
    }
    _NT_SimSetFaults(nullptr);
    EXPECT_EQ(answered, kMembers * kTargets * kRequests);
    uint32_t resent = 0;
    for (NT_Session* s : l.s) resent += simtest::Total(s->latency.retransmissions);
    EXPECT_GT(resent, 50u);  // the losses were real and repaired
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(l.s[i]->activeMask, 0xFFFFFFFFu) << i;
}

}  // namespace
