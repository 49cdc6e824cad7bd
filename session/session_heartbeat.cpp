// Retransmission: the per-member heartbeat that resends requests and responses not
// acknowledged in time, and the selective resend that a Hint asks for.
#include "tessera/internal/session.h"

namespace {

// Resends packets whose acknowledgement is overdue. _NT_MemberHeartbeat sets a member's next beat
// and resend threshold, then runs ResendRound over its outgoing responses and requests;
// _NT_SessionHandleHint resends just the IDs named by a bit mask. Both move the outgoing queue to
// a scratch queue inside the critical section and walk it outside, where an element either goes
// back unsent or passes through Resend.
constexpr uint32_t kRedirectMilliseconds = 5000;
constexpr uint32_t kWindowMost = 4;
constexpr uint32_t kHintSlack = 5;

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high) { return value < low ? low : value > high ? high : value; }

// A stamp later than now gives age 0; cast directly, the negative difference would become a huge
// age and pass every threshold.
uint32_t Age(uint32_t now, uint32_t then) {
    const int32_t age = _NT_LatencyTimerCompare(now, then);
    return age > 0 ? uint32_t(age) : 0u;
}

void Resend(NT_Session* s, NT_Member* m, NetworkQueueElement* e, uint32_t now, const Address* redirect,
            bool rotate) {
    NT_PacketInfo* info = _NT_ElementInfo(e);
    _NT_PacketAdjust(e, m->lastRecvResponseID);
    // Heartbeat rounds rotate the packet and count a retry; a Hint resend does neither.
    if (rotate) {
        _NT_PacketRotate(e, 1);
        ++info->retries;
    }
    if (redirect) AddressDuplicate(&reinterpret_cast<DatagramElement*>(e)->peer, redirect);
    // Restarts the wait before the next resend. The stamp field is not set here, as ResendRound
    // measures the total age from it.
    info->sendTime = now;
    _NT_LatencyCountData(&s->latency.retransmissions, 1, now);
    _NT_LatencyCountData(&m->latency.retransmissions, 1, now);
    _NT_LatencyStatsData(&s->latency, e, 1, now);
    _NT_LatencyStatsData(&m->latency, e, 1, now);
    // Sent or not, it comes back to its outgoing queue.
    if (_NT_SessionSendStub(s, e, m)) _NT_SessionSendChain(s, e, now);
}

// One retransmission round over an outgoing queue; returns the largest age since first sending.
uint32_t ResendRound(NT_Session* s, NT_Member* m, Queue* queue, Queue* scratch, uint32_t acked, uint32_t now,
                     uint32_t threshold, const Address* redirect) {
    uint32_t oldest = 0;
    AtomicEnterCritical();
    const uint32_t count = QueueGetCount(queue);
    // A third of the queue, rounded up and at most 4, may be resent per round: 1 waiting gives 1,
    // 4 give 2, 30 give 4.
    uint32_t window = (count + 2u) / 3u;
    if (window > kWindowMost) window = kWindowMost;
    QueueTransfer(scratch, queue);
    AtomicLeaveCritical();
    while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(scratch))) {
        NT_PacketInfo* info = _NT_ElementInfo(e);
        const uint32_t firstAge = Age(now, info->stamp);
        if (firstAge > oldest) oldest = firstAge;
        // With acked 10 and window 2, IDs 11 and 12 may go again while 13 waits. The subtraction
        // is unsigned, so an ID behind acked wraps to a large number and is held back too.
        if (Age(now, info->sendTime) > threshold && info->id - acked <= window &&
            !AtomicMaskTest(&info->infoFlags, kNTInfoRelayed))
            Resend(s, m, e, now, redirect, true);
        else
            QueueInsert(queue, &e->header);
    }
    return oldest;
}

}  // namespace

extern "C" {

TS_API uint8_t _NT_MemberHeartbeat(NT_Session* session, uint16_t member, uint32_t now, Queue* scratch) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m || member == session->self) return 0;
    const uint32_t* slots = session->tolerance.slots;
    const uint32_t base = _NT_LatencyHeartbeat(&m->latency, now, slots[kNTTolLatencyDefault], 1);
    _NT_SessionProblemCallback(session, member, kNTProblemLatency, _NT_SessionSeverity(base, slots[kNTTolLatencyHigh]));
    const uint32_t interval = Clamp(base, slots[kNTTolLatencyLow], slots[kNTTolLatencyHigh]);
    if (m->aliasProbe) _NT_SessionAliasIdle(session, member, now);
    // A sum that wraps to exactly 0 is stored as 1.
    m->heartbeatTime = now + interval ? now + interval : 1;
    const uint32_t threshold =
        Clamp(_NT_LatencyThreshold(&m->latency, now, interval, 1), slots[kNTTolLatencyLow], slots[kNTTolLatencyHigh]);
    // For 5 seconds after _NT_SessionAliasPostflight switches the address, resent packets are
    // readdressed, since queued ones may still carry the old peer.
    const Address* redirect =
        m->aliasTime && Age(now, m->aliasTime) <= kRedirectMilliseconds ? &m->address : nullptr;
    // Keep-alive: a quiet link to or from the leader is pinged.
    const bool leaderLink = session->self == session->leader || member == session->leader;
    if ((m->lastRecvPacketID || m->lastRecvRequestID) && Age(now, m->lastRecvTime) >= slots[kNTTolTimeout] / 2 &&
        leaderLink && QueueIsEmpty(&m->outgoingRequests))
        AtomicMaskApply(&session->pingRequestMask, member);
    const uint32_t loss = _NT_LatencyExcessLoss(&m->latency, now);
    // Each unit of excess loss adds half a threshold: 200 with loss 2 gives 400.
    const uint32_t limit = threshold + loss * threshold / 2u;
    // Responses are resent while the last acknowledgement is younger than limit. After that they
    // wait, unless an acknowledgement has come in since the last round. Requests below have no
    // such gate.
    if (Age(now, m->responseAckTime) < limit || _NT_LatencyTimerCompare(m->responseAckTime, m->responseRetryTime) >= 0) {
        m->responseRetryTime = now;
        ResendRound(session, m, &m->outgoingResponses, scratch, m->ackedResponseID, now, threshold, redirect);
    }
    const uint32_t oldest =
        ResendRound(session, m, &m->outgoingRequests, scratch, m->ackedRequestID, now, threshold, redirect);
    _NT_SessionProblemCallback(session, member, kNTProblemTimeout, _NT_SessionSeverity(oldest, slots[kNTTolTimeout]));
    return 1;
}

TS_API void _NT_SessionHandleHint(NT_Session* session, uint16_t member, uint8_t requests, uint32_t base,
                                  uint32_t mask) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return;
    const uint32_t highest = requests ? m->lastSentRequestID : m->lastRecvRequestID;
    // Bit 0 names ID base - 1, bit 1 base - 2 and so on. With base 20 and 15 answered, d is 5, so
    // bits from 5 up name ID 14 and below.
    const int32_t d = int32_t(base - (requests ? m->lastRecvResponseID : m->ackedResponseID));
    if (int32_t(base - highest) > 0 || d < 0) return;
    // Bits at or past d name IDs already answered: a few are tolerated, many void the Hint.
    const uint32_t answered = d >= 32 ? 0u : ~0u << d;
    if (mask & answered) {
        // With d at 5, stray bits 5 to 9 are just cleared, but one at 10 or above discards the
        // Hint. The test against 32 avoids an undefined shift.
        const uint32_t far = d + kHintSlack >= 32 ? 0u : ~0u << (d + kHintSlack);
        if (mask & far) return;
        mask &= ~answered;
    }
    if (!mask) return;
    const uint32_t now = _NT_SessionTimerStamp(session);
    const uint32_t threshold = _NT_LatencyThreshold(&m->latency, now, session->tolerance.slots[kNTTolLatencyDefault], 0);
    Queue* queue = requests ? &m->outgoingRequests : &m->outgoingResponses;
    Queue* scratch = &session->scratchQueue[1];
    AtomicEnterCritical();
    QueueTransfer(scratch, queue);
    AtomicLeaveCritical();
    while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(scratch))) {
        NT_PacketInfo* info = _NT_ElementInfo(e);
        const int32_t k = int32_t(base - info->id);
        // With base 20, mask binary 101 picks IDs 19 and 17. A packet sent less than threshold ago
        // goes back unsent, as its acknowledgement may still be on the way.
        if (k > 0 && k <= 32 && ((mask >> (k - 1)) & 1u) && Age(now, info->sendTime) >= threshold)
            Resend(session, m, e, now, nullptr, false);
        else
            QueueInsert(queue, &e->header);
    }
}

}  // extern "C"
