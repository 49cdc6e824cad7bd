// Member records: preparing a slot for a new occupant.
#include <cstring>
#include <initializer_list>

#include "tessera/internal/session.h"

extern "C" {

// Resets a member record in one of two modes. With create set it makes the four queues and puts
// the times at 1; otherwise the queues are left as they are, times start from the session clock
// and the address is copied in or emptied. Elements still queued are not touched here, as
// _NT_SessionPostflightMember deals with them when a member goes.
TS_API TSError _NT_SessionPreflightMember(NT_Session* session, uint16_t member, const Address* address,
                                          uint8_t create) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return kTSErrParam;
    if (create) {
        for (Queue* q : {&m->heldRequests, &m->heldResponses, &m->outgoingRequests, &m->outgoingResponses})
            QueueCreate(q);
        m->index = member;
        m->lastSendTime = m->lastRecvTime = m->responseAckTime = m->responseRetryTime = m->heartbeatTime = 1;
        AddressComposeEmpty(&m->address);
    } else {
        const uint32_t now = _NT_SessionTimerStamp(session);
        m->lastSendTime = m->lastRecvTime = m->responseAckTime = m->responseRetryTime = now;
        const uint32_t low = session->tolerance.slots[kNTTolLatencyLow];
        m->heartbeatTime = now + low ? now + low : 1;
        if (address) AddressDuplicate(&m->address, address);
        else AddressComposeEmpty(&m->address);
    }
    m->pingFlags = 0;
    m->lastRecvPacketID = m->lastSentRequestID = m->lastRecvRequestID = 0;
    m->ackedRequestID = m->lastRecvResponseID = m->ackedResponseID = 0;
    // A new occupant starts without the previous one's gaps and pings.
    m->requestGapBase = m->requestGapMask = m->responseGapBase = m->responseGapMask = 0;
    m->pingsOutstanding = 0;
    m->pingDeadline = 0;
    // Different starting counts keep the every-eighth ping of _NT_SessionPingIdle from falling in
    // the same round for neighbours; member 10 starts at 2.
    m->pingCounter = member % 8u;
    std::memset(m->severity, 0, sizeof m->severity);
    _NT_LatencyStatsReset(&m->latency);
    return kTSNoError;
}

}  // extern "C"
