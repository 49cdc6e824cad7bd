// The endpoint callback of a session: send completions, send failures, received datagrams
// and an empty free queue; and the tracker client's slots that it offers them to.
#include "tessera/internal/session.h"

// Turns endpoint events into session work, with each handled event run between entering and
// leaving the session's callback state. Completed sends and received datagrams are drained from
// their queues and either passed down the send or receive chain or returned to the free queue. The
// tracker slots are optional: the packet slot sees each received datagram before the session does,
// the failure slot only addresses that match no member. Once the session is stopped, both queues
// are just emptied.
uint8_t (*gMorlixPacketProc)(Endpoint*, const void*, uint32_t, const Address*) = nullptr;
uint8_t (*gMorlixSendFailedProc)(Endpoint*, const Address*) = nullptr;
void (*gMorlixAliasProc)(Endpoint*) = nullptr;

namespace {

// Events numbered below this return at once, before the callback state is entered.
constexpr uint16_t kEventFirstNotifier = 8;

// A missing state pointer counts as inactive, so callers need no null check of their own.
bool SelfInactive(NT_Session* session) {
    return !session->selfState || *session->selfState == kNTStateInactive;
}

NetworkQueueElement* Take(Queue* queue) { return reinterpret_cast<NetworkQueueElement*>(QueueRemove(queue)); }

// The whole batch shares one time stamp. Each element ends up either in the free queue or with
// _NT_SessionSendChain, which takes it over.
void SendsCompleted(NT_Session* session) {
    const uint32_t now = _NT_SessionTimerStamp(session);
    while (NetworkQueueElement* element = Take(&session->sentQueue)) {
        if (SelfInactive(session)) _NT_SessionFreeElement(session, element);
        else _NT_SessionSendChain(session, element, now);
    }
}

void DatagramsReceived(NT_Session* session) {
    const uint32_t now = _NT_SessionTimerStamp(session);
    while (NetworkQueueElement* element = Take(&session->receivedQueue)) {
        auto* d = reinterpret_cast<DatagramElement*>(element);
        // A nonzero result means the tracker consumed the datagram. It is asked before the state
        // check, so its traffic gets through while this member is inactive.
        if (gMorlixPacketProc && gMorlixPacketProc(session->endpoint, d->data, d->length, &d->peer)) {
            _NT_SessionFreeElement(session, element);
            continue;
        }
        if (SelfInactive(session)) _NT_SessionFreeElement(session, element);
        else _NT_SessionRecvChain(session, element, now, 0);
    }
}

// A datagram the network refused: a failure of the member it was for, or the tracker's.
void SendFailed(NT_Session* session) {
    // Stricter than SelfInactive: any state other than active leaves the failed addresses unread.
    if (!session->selfState || *session->selfState != kNTStateActive) return;
    Address peer;
    while (DatagramGetFailedAddress(session->endpoint, &peer)) {
        NT_Member* m = _NT_SessionIdentifyMember(session, &peer, 1);
        if (m) {
            const uint32_t failures = _NT_MemberStateFailed(session, m->index, 1);
            // The failure count just returned is weighed against the session's tolerance to give
            // the severity reported.
            _NT_SessionProblemCallback(session, m->index, kNTProblemFailures,
                                       _NT_SessionSeverity(failures, session->tolerance.slots[kNTTolFailures]));
        } else if (gMorlixSendFailedProc) {
            // The endpoint passed is null, so the handler has only the address to go by.
            gMorlixSendFailedProc(nullptr, &peer);
        }
    }
}

// Tries the remedies in order: allocate when outside a callback, otherwise recycle raw datagrams,
// otherwise leave a note for idle time.
void FreeEmpty(NT_Session* session) {
    if (!SystemCheckCallback()) {
        _NT_SessionRefillNetwork(session, 4);
    } else if (!QueueIsEmpty(&session->rawQueue)) {
        // Waiting raw datagrams are the first to go when elements run out.
        AtomicMaskClear(&session->flags, NT_FLAG_RAWEVENT);
        // The event flag is cleared along with the datagrams; left set, it would suppress the
        // event for the next raw arrival.
        _NT_SessionFreeQueue(session, &session->rawQueue);
    } else {
        // _NT_SessionIdle reads this flag, raises the reserves and allocates.
        AtomicMaskApply(&session->flags, NT_FLAG_REFILL);
    }
}

}  // namespace

extern "C" {

TS_API void _NT_NetworkCallback(Endpoint* endpoint, uintptr_t refcon, uint16_t event) {
    (void)endpoint;
    auto* session = reinterpret_cast<NT_Session*>(refcon);
    if (!session || event < kEventFirstNotifier) return;
    _NT_SessionEnterCallback(session);
    // Elements of a stopped session are reclaimed without being interpreted or sent on, whatever
    // the event was.
    if (AtomicMaskTest(&session->flags, NT_FLAG_STOPPED)) {
        _NT_SessionFreeQueue(session, &session->receivedQueue);
        _NT_SessionFreeQueue(session, &session->sentQueue);
    } else {
        switch (event) {
        case kEndpointEventSent: SendsCompleted(session); break;
        case kEndpointEventSendFailed: SendFailed(session); break;
        case kEndpointEventReceived:
        case kEndpointEventExpedited: DatagramsReceived(session); break;
        case kEndpointEventFreeEmpty: FreeEmpty(session); break;
        default: break;
        }
    }
    _NT_SessionLeaveCallback(session);
}

}  // extern "C"
