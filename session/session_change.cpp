// Membership changes at the leader: an arrival or departure told to every other member,
// one at a time, and ended when all have acknowledged it or after 5 seconds.
#include "tessera/internal/session.h"

namespace {

// Runs a membership change as a chain of single requests. Preflight fills the record of the
// affected member, ChangeRequest asks the lowest pending member, and each matching response clears
// that member and asks the next. Postflight commits the change when nobody is pending, or settles
// it when Idle finds it too old. A nonzero start marks a record as in use and identifies its
// change. The request element is handed from step to step and is passed on or freed at the end.
constexpr int32_t kChangeTimeout = 5001;

// Records are indexed by the member they concern, so the slot is also that member's number.
uint16_t SlotOf(NT_Session* s, NT_ChangeRecord* c) { return uint16_t(c - s->changes); }

}  // namespace

extern "C" {

// An address makes the change an arrival, a null address a departure. The request element is
// consumed in either case, even on error.
TS_API TSError _NT_SessionChangePreflight(NT_Session* session, NetworkQueueElement* request, uint16_t member,
                                          const Address* address, uint8_t readyResponse) {
    if (member >= kNTMaxMembers) {
        _NT_SessionFreeElement(session, request);
        return kTSErrParam;
    }
    NT_ChangeRecord* c = &session->changes[member];
    AtomicEnterCritical();
    const uint32_t now = _NT_SessionTimerStamp(session);
    // Zero means an unused record, so a stamp of 0 is stored as 1.
    c->start = now ? now : 1;
    c->readyResponse = readyResponse;
    c->resend = 0;
    // With validMask 1111 in binary, self 0 and member 2, pending becomes 1010: members 1 and 3
    // must acknowledge.
    c->pending = session->validMask & ~(1u << session->self) & ~(1u << member);
    if (address) AddressDuplicate(&c->address, address);
    else AddressComposeEmpty(&c->address);
    AtomicLeaveCritical();
    _NT_SessionChangeRequest(session, request, c);
    return kTSNoError;
}

TS_API void _NT_SessionChangeRequest(NT_Session* session, NetworkQueueElement* request, NT_ChangeRecord* change) {
    uint16_t next = 0;
    const uint16_t slot = SlotOf(session, change);
    if (_NT_SessionGetFirstMember(change->pending, &next)) {
        const Address* address = AddressIsEmpty(&change->address) ? nullptr : &change->address;
        // A failed send is only noted here; _NT_SessionChangeIdle tries it again.
        if (_NT_AdminDoChange(session, request, next, slot, change->start, address)) change->resend = 1;
        return;
    }
    _NT_SessionChangePostflight(session, request, slot, 1);
}

TS_API void _NT_SessionChangeResponse(NT_Session* session, NetworkQueueElement* request, uint16_t slot,
                                      uint32_t changeTime, uint16_t responder) {
    if (slot >= kNTMaxMembers) return _NT_SessionFreeElement(session, request);
    NT_ChangeRecord* c = &session->changes[slot];
    AtomicEnterCritical();
    // The echoed time must match, so a late answer to an earlier change in the same slot cannot
    // acknowledge this one.
    const bool current = c->start != 0 && c->start == changeTime;
    if (current) {
        c->pending &= ~(1u << (responder & 31));
        // Members that have gone since the start are dropped too, or the change would wait for
        // answers that cannot come.
        c->pending &= session->validMask;
    }
    AtomicLeaveCritical();
    if (!current) return _NT_SessionFreeElement(session, request);
    _NT_SessionChangeRequest(session, request, c);
}

TS_API void _NT_SessionChangeIdle(NT_Session* session) {
    const uint32_t now = _NT_SessionTimerStamp(session);
    for (uint16_t i = 0; i < kNTMaxMembers; ++i) {
        NT_ChangeRecord* c = &session->changes[i];
        if (!c->start) continue;
        // An age of 5000 still waits, 5001 ends the change.
        if (_NT_LatencyTimerCompare(now, c->start) >= kChangeTimeout) {
            _NT_SessionChangePostflight(session, nullptr, i, 0);
        } else if (c->resend && !QueueIsEmpty(&session->freeQueue)) {
            // Cleared before the retry, so that another failure can set it again.
            c->resend = 0;
            _NT_SessionChangeRequest(session, nullptr, c);
        }
    }
}

TS_API void _NT_SessionChangePostflight(NT_Session* session, NetworkQueueElement* request, uint16_t slot,
                                        uint8_t success) {
    NT_ChangeRecord* c = &session->changes[slot & 31];
    // Whoever swaps start to 0 finishes the change; a response and a timeout that meet here cannot
    // both do it.
    if (AtomicValueSwap(&c->start, 0) == 0) return _NT_SessionFreeElement(session, request);
    const bool insertion = !AddressIsEmpty(&c->address);
    if (insertion && success) {
        _NT_MemberStateInsert(session, slot, &c->address);
        if (c->readyResponse) {
            _NT_AdminDoReadyResp(session, request, 0, slot);
            // The element now belongs to the response, and null makes the final free do nothing.
            request = nullptr;
        }
    } else if (insertion) {
        // Goes to all members, because some may already have accepted the arrival.
        _NT_AdminDoLeave(session, 0xFFFFFFFFu, slot);
        // Answered before the joiner is removed: afterwards it cannot be addressed.
        if (c->readyResponse) {
            _NT_AdminDoReadyResp(session, request, kNTErrJoinDropped, slot);
            request = nullptr;
        }
        _NT_MemberStateRemove(session, slot);
    } else {
        // Only those still pending are told again. The departure itself is completed even after a
        // timeout.
        if (!success) _NT_AdminDoLeave(session, c->pending, slot);
        _NT_MemberStateLeave(session, slot);
    }
    _NT_SessionFreeElement(session, request);
}

}  // extern "C"
