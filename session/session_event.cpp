// Events to the game: one at a time per session, deferred while the event procedure runs,
// suppressed when they repeat, and delivered afterwards in a fixed order.
#include "tessera/internal/session.h"

namespace {

bool Flag(NT_Session* s, uint32_t bit) { return AtomicMaskTest(&s->flags, bit); }

// Notes an event raised while the procedure runs; events 6 to 9 are found again from their
// queues, the others not named here are lost.
void Defer(NT_Session* s, uint16_t member, uint16_t event) {
    switch (event) {
    case kNTEventMemberArrived: AtomicMaskApply(&s->joinsPending, member); break;
    case kNTEventMemberLeft: AtomicMaskApply(&s->leavesPending, member); break;
    case kNTEventPassword: AtomicMaskApply(&s->flags, NT_FLAG_EVENT10); break;
    case kNTEventBans:
        s->banEventMember = member;
        AtomicMaskApply(&s->flags, NT_FLAG_EVENT11);
        break;
    case kNTEventLock: AtomicMaskApply(&s->flags, NT_FLAG_EVENT12); break;
    default: break;
    }
}

// A waiting-traffic event is announced once per queue, for the sender of its first element.
bool SuppressTraffic(NT_Session* s, uint32_t flag, Queue* queue, uint16_t* member) {
    if (AtomicMaskApply(&s->flags, flag)) return true;
    if (QueueIsEmpty(queue)) {
        // Announcing nothing must not keep a later arrival from being announced.
        AtomicMaskClear(&s->flags, flag);
        return true;
    }
    *member = _NT_SessionQueuePeek(queue);
    return false;
}

bool Suppressed(NT_Session* s, uint16_t event, uint16_t* member) {
    switch (event) {
    case kNTEventStarted:
    case kNTEventJoined: return AtomicMaskApply(&s->flags, NT_FLAG_UP);
    case kNTEventLeft: return !AtomicMaskClear(&s->flags, NT_FLAG_UP);
    case kNTEventPacket:
        return !Flag(s, NT_FLAG_UP) || SuppressTraffic(s, NT_FLAG_PACKETEVENT, &s->packetQueue, member);
    case kNTEventRequest:
        return !Flag(s, NT_FLAG_UP) || SuppressTraffic(s, NT_FLAG_REQUESTEVENT, &s->requestQueue, member);
    case kNTEventResponse:
        return !Flag(s, NT_FLAG_UP) || SuppressTraffic(s, NT_FLAG_RESPONSEEVENT, &s->responseQueue, member);
    case kNTEventRaw: return SuppressTraffic(s, NT_FLAG_RAWEVENT, &s->rawQueue, member);
    case kNTEventPassword:
    case kNTEventLock: return !Flag(s, NT_FLAG_UP);
    default: return false;
    }
}

bool TakeLowest(uint32_t* mask, uint16_t* member) {
    uint16_t index = 0;
    while (_NT_SessionGetFirstMember(__atomic_load_n(mask, __ATOMIC_RELAXED), &index)) {
        if (AtomicMaskClear(mask, index)) {
            *member = index;
            return true;
        }
    }
    return false;
}

// The next event to deliver after the procedure returned, in the fixed order.
bool Next(NT_Session* s, uint16_t* event, uint16_t* member) {
    if (TakeLowest(&s->joinsPending, member)) {
        *event = kNTEventMemberArrived;
        return true;
    }
    if (Flag(s, NT_FLAG_UP)) {
        struct Waiting {
            Queue* queue;
            uint32_t flag;
            uint16_t event;
        } waiting[] = {{&s->responseQueue, NT_FLAG_RESPONSEEVENT, kNTEventResponse},
                       {&s->requestQueue, NT_FLAG_REQUESTEVENT, kNTEventRequest},
                       {&s->packetQueue, NT_FLAG_PACKETEVENT, kNTEventPacket},
                       {&s->rawQueue, NT_FLAG_RAWEVENT, kNTEventRaw}};
        for (const Waiting& w : waiting) {
            if (!QueueIsEmpty(w.queue) && !Flag(s, w.flag)) {
                *event = w.event;
                *member = s->self;
                return true;
            }
        }
        struct Deferred {
            uint32_t flag;
            uint16_t event;
            uint16_t member;
        } deferred[] = {{NT_FLAG_EVENT10, kNTEventPassword, s->passChangeMember},
                        {NT_FLAG_EVENT11, kNTEventBans, s->banEventMember},
                        {NT_FLAG_EVENT12, kNTEventLock, s->lockChangeMember}};
        for (const Deferred& d : deferred) {
            if (AtomicMaskClear(&s->flags, d.flag)) {
                *event = d.event;
                *member = d.member;
                return true;
            }
        }
    }
    if (TakeLowest(&s->leavesPending, member)) {
        *event = kNTEventMemberLeft;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

TS_API uint8_t _NT_SessionEventCallback(NT_Session* session, uint16_t member, uint16_t event) {
    _NT_SessionEnterCallback(session);
    if (AtomicMaskApply(&session->flags, NT_FLAG_INEVENT)) {
        Defer(session, member, event);
        _NT_SessionLeaveCallback(session);
        return 1;
    }
    do {
        if (!Suppressed(session, event, &member) && session->eventProc) {
            session->currentEvent = event;
            session->currentMember = member;
            session->eventProc(session, session->refcon, event, member);
        }
    } while (Next(session, &event, &member));
    session->currentEvent = 0;
    AtomicMaskClear(&session->flags, NT_FLAG_INEVENT);
    _NT_SessionLeaveCallback(session);
    return 0;
}

}  // extern "C"
