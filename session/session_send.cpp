// Sending: packets to a set of members one after the other, requests kept until answered,
// responses kept until acknowledged, raw datagrams, and the relay through the leader.
#include <cstring>

#include "tessera/internal/core.h"
#include "tessera/internal/session.h"

namespace {

constexpr uint16_t kMaxUserPayload = 1448;  // what a Relay message can still carry whole

DatagramElement* Datagram(NetworkQueueElement* e) { return reinterpret_cast<DatagramElement*>(e); }

uint16_t Traffic(uint8_t user) { return user ? kNTKindUser : kNTKindAdmin; }

// User traffic reaches active members, administration traffic valid ones, and the session itself
// is left out of both. With self 0, activeMask 0b0111 and validMask 0b1111, user gives 0b0110 and
// administration 0b1110.
uint32_t Addressable(const NT_Session* s, uint8_t user) { return (user ? s->activeMask : s->validMask) & ~(1u << s->self); }

NT_Member* AddressableMember(NT_Session* s, uint16_t member, uint8_t user) {
    // The range test comes first because shifting a 32-bit mask by 32 or more is undefined.
    if (member >= s->maxMembers || !((Addressable(s, user) >> member) & 1u)) return nullptr;
    return _NT_SessionMemberAt(s, member);
}

// A free element for a packet (slot 0) or a request (slot 1); the reserve grows when none is left.
TSError TakeElement(NT_Session* s, int slot, NetworkQueueElement** out) {
    *out = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->freeQueue));
    if (*out) return kTSNoError;
    // While gInterruptCount is nonzero no refill is tried; the caller gets the error instead.
    if (gInterruptCount != 0) return kNTErrNoElement;
    AtomicEnterCritical();
    // Running dry raises the wanted reserve by one, up to kNTReserveLimit, before the refill
    // below.
    if (s->tolerance.slots[slot] < kNTReserveLimit) ++s->tolerance.slots[slot];
    AtomicLeaveCritical();
    _NT_SessionRefillNetwork(s, s->refillMembers + 2u);
    *out = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s->freeQueue));
    return *out ? TSError(kTSNoError) : TSError(kNTErrNoElement);
}

void CountSent(NT_LatencyStats* stats, NetworkQueueElement* e, uint32_t now) { _NT_LatencyStatsData(stats, e, 1, now); }

void Scramble(NetworkQueueElement* e, uint8_t direction) {
    DatagramElement* d = Datagram(e);
    _EncryptData(d->data, uint16_t(d->length), direction);
}

// Sends a packet to its next pending member that is still valid; frees it when none is left.
void SendPacketOn(NT_Session* s, NetworkQueueElement* e, NT_PacketInfo* info, uint32_t now) {
    if ((info->kind & kNTKindUser) && !AtomicMaskTest(&s->activeMask, s->self)) {
        _NT_SessionFreeElement(s, e);
        return;
    }
    uint16_t next = 0;
    while (_NT_SessionGetFirstMember(info->pending, &next)) {
        // The bit is cleared before the attempt, so a failed send passes on to the next member
        // instead of repeating. After a success the rest stay in pending for a later SendChain
        // call: 0b1010 sends to member 1 and leaves 0b1000.
        info->pending &= ~(1u << next);
        NT_Member* m = _NT_SessionMemberAt(s, next);
        if (!m || !AtomicMaskTest(&s->validMask, next)) continue;
        info->member = next;
        info->infoFlags |= 1u << kNTInfoMemberValid;
        AddressDuplicate(&Datagram(e)->peer, &m->address);
        // Counted before the send, because the element is not to be touched here once a send has
        // succeeded.
        CountSent(&s->latency, e, now);
        CountSent(&m->latency, e, now);
        if (_NT_SessionSendStub(s, e, m) == kTSNoError) return;
    }
    _NT_SessionFreeElement(s, e);
}

}  // namespace

extern "C" {

// An error leaves the element with the caller: SendRaw frees it, SendRequest and SendResponse pass
// it to SendChain. The send times move even when the send fails.
TS_API TSError _NT_SessionSendStub(NT_Session* session, NetworkQueueElement* element, NT_Member* member) {
    const uint32_t now = _NT_SessionTimerStamp(session);
    session->lastSendTime = now;
    if (member) member->lastSendTime = now;
    if (gNT_SimSend) return gNT_SimSend(session, element);
    return DatagramSend(session->endpoint, Datagram(element));
}

TS_API TSError _NT_SessionSendPacket(NT_Session* session, uint32_t bitmap, NetworkQueueElement* element,
                                     const void* payload, uint16_t length, uint8_t user) {
    if (user && length > kMaxUserPayload) {
        _NT_SessionFreeElement(session, element);
        return kTSErrParam;
    }
    if (!element) {
        const TSError error = TakeElement(session, kNTTolPacketReserve, &element);
        if (error) return error;
    }
    const uint32_t pending = bitmap & Addressable(session, user);
    // Having nobody to address is no error: the element is freed and the call succeeds.
    if (!pending) {
        _NT_SessionFreeElement(session, element);
        return kTSNoError;
    }
    NT_PacketInfo* info = _NT_ElementInfo(element);
    // One identifier serves all receivers, since the same element goes to each in turn. The atomic
    // step keeps two concurrent senders from drawing the same one.
    const uint32_t id = uint32_t(AtomicIncrement(reinterpret_cast<int32_t*>(&session->lastPacketID), 1)) + 1u;
    *info = NT_PacketInfo{};
    info->stamp = pending;
    info->kind = _NT_PacketKind(kNTKindPacket, Traffic(user), session->self, 1);
    info->id = id;
    info->pending = pending;
    _NT_PacketConstruct(element, pending, info->kind, id, 0, 0, payload, length);
    // The relay is tried first; a return of 1 means it has consumed the element, so neither
    // element nor info may be used after it.
    if (!_NT_SessionRelayChain(session, element, info))
        _NT_SessionSendChain(session, element, _NT_SessionTimerStamp(session));
    return kTSNoError;
}

TS_API TSError _NT_SessionSendRequest(NT_Session* session, uint16_t member, NetworkQueueElement* element,
                                      const void* payload, uint16_t length, uint8_t user) {
    NT_Member* m = AddressableMember(session, member, user);
    if (!m || (user && length > kMaxUserPayload)) {
        _NT_SessionFreeElement(session, element);
        return m ? TSError(kTSErrParam) : TSError(kNTErrNotMember);
    }
    if (!element) {
        // The element is obtained before an identifier is drawn, so a failure here uses none up
        // and the receiver sees no gap.
        const TSError error = TakeElement(session, kNTTolRequestReserve, &element);
        if (error) return error;
    }
    const uint32_t now = _NT_SessionTimerStamp(session);
    NT_PacketInfo* info = _NT_ElementInfo(element);
    *info = NT_PacketInfo{};
    // The peer's response carries this stamp back, and RecvResponse takes the round trip from it.
    info->stamp = info->sendTime = now;
    info->kind = _NT_PacketKind(kNTKindRequest, Traffic(user), session->self, 1);
    info->id = uint32_t(AtomicIncrement(reinterpret_cast<int32_t*>(&m->lastSentRequestID), 1)) + 1u;
    info->member = member;
    info->infoFlags = 1u << kNTInfoMemberValid;
    AddressDuplicate(&Datagram(element)->peer, &m->address);
    // The two last-received identifiers go along as acknowledgements, so a request also confirms
    // what has come in from this member.
    _NT_PacketConstruct(element, now, info->kind, info->id, m->lastRecvRequestID, m->lastRecvResponseID, payload,
                        length);
    CountSent(&m->latency, element, now);
    if (_NT_SessionRelayChain(session, element, info)) return kTSNoError;
    CountSent(&session->latency, element, now);
    const TSError error = _NT_SessionSendStub(session, element, m);
    // Unsent, it still waits for its resend: the member's request stream has no hole.
    if (error) _NT_SessionSendChain(session, element, now);
    // Even with an error returned, SendChain has queued the request if the member is still valid.
    // A caller that sends it again creates a second request with its own identifier.
    return error;
}

TS_API TSError _NT_SessionSendRequests(NT_Session* session, uint32_t bitmap, NetworkQueueElement* element,
                                       const void* payload, uint16_t length, uint8_t user) {
    const uint32_t members = bitmap & Addressable(session, user);
    for (uint16_t i = 0; i < session->maxMembers; ++i) {
        if (!((members >> i) & 1u)) continue;
        const TSError error = _NT_SessionSendRequest(session, i, element, payload, length, user);
        // The caller's element serves the first member only; each later one takes its own from the
        // reserve. The first error ends the loop, with the earlier members already served.
        element = nullptr;
        if (error) return error;
    }
    _NT_SessionFreeElement(session, element);
    return kTSNoError;
}

TS_API TSError _NT_SessionSendResponse(NT_Session* session, uint16_t member, NetworkQueueElement* request,
                                       const void* payload, uint16_t length, uint8_t user) {
    NT_Member* m = AddressableMember(session, member, user);
    if (!m) {
        _NT_SessionFreeElement(session, request);
        return kNTErrNotMember;
    }
    // An answer the relay would cut goes out empty: the requester is not left waiting.
    if (user && length > kMaxUserPayload) length = 0;
    const uint32_t now = _NT_SessionTimerStamp(session);
    // The request's element becomes the response. Its info is not cleared as elsewhere, because id
    // and stamp must go back unchanged: the peer matches the response by the one and times it by
    // the other.
    NT_PacketInfo* info = _NT_ElementInfo(request);
    info->sendTime = now;
    info->kind = _NT_PacketKind(kNTKindResponse, Traffic(user), session->self, 1);
    info->member = member;
    // RecvChain left the request's stamp in this field.
    info->pending = 0;
    info->retries = 0;
    info->infoFlags = 1u << kNTInfoMemberValid;
    _NT_PacketConstruct(request, info->stamp, info->kind, info->id, m->lastRecvRequestID, m->lastRecvResponseID,
                        payload, length);
    CountSent(&m->latency, request, now);
    if (_NT_SessionRelayChain(session, request, info)) return kTSNoError;
    CountSent(&session->latency, request, now);
    const TSError error = _NT_SessionSendStub(session, request, m);
    if (error) _NT_SessionSendChain(session, request, now);
    return error;
}

TS_API TSError _NT_SessionSendRaw(NT_Session* session, const Address* address, NetworkQueueElement* element,
                                  const void* payload, uint16_t length, uint8_t user, uint8_t relay) {
    const NT_Member* self = _NT_SessionMemberAt(session, session->self);
    if (!self || AddressToNetworkStack(address) != AddressToNetworkStack(&self->address)) {
        _NT_SessionFreeElement(session, element);
        return kNTErrNotMember;
    }
    // A raw datagram takes what the free queue has and does not make the reserve grow as
    // TakeElement does.
    if (!element) element = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&session->freeQueue));
    if (!element) return kNTErrNoElement;
    NT_PacketInfo* info = _NT_ElementInfo(element);
    *info = NT_PacketInfo{};
    DatagramElement* d = Datagram(element);
    AddressDuplicate(&d->peer, address);
    NT_Member* m = _NT_SessionIdentifyMember(session, address, 1);
    info->kind = _NT_PacketKind(kNTKindRaw, Traffic(user), session->self, 1);
    if (m) {
        info->member = m->index;
        info->infoFlags = 1u << kNTInfoMemberValid;
    }
    if (user && !m) {
        // To an address that is no member's the payload alone is the datagram.
        const uint32_t n = length < d->capacity ? length : d->capacity;
        // The payload may already lie in the element: an equal pointer needs no copy, and memmove
        // copes with overlap. What exceeds the capacity is cut.
        if (payload && payload != d->data) std::memmove(d->data, payload, n);
        d->length = n;
        info->kind = kNTKindUser | kNTKindRaw;
    } else {
        _NT_PacketConstruct(element, 0, info->kind, 0, 0, 0, payload, length);
    }
    if (relay && _NT_SessionRelayChain(session, element, info)) return kTSNoError;
    const uint32_t now = _NT_SessionTimerStamp(session);
    CountSent(&session->latency, element, now);
    const TSError error = _NT_SessionSendStub(session, element, m);
    // Raw datagrams are not kept for a resend, so a failed one ends here.
    if (error) _NT_SessionFreeElement(session, element);
    return error;
}

TS_API void _NT_SessionSendChain(NT_Session* session, NetworkQueueElement* element, uint32_t now) {
    NT_PacketInfo* info = _NT_ElementInfo(element);
    const uint16_t kind = info->kind & kNTKindMask;
    // Requests and responses are not sent here but stored, until RecvResponse or DoneResponse
    // frees them. For a member no longer valid nothing is stored.
    if (kind == kNTKindRequest || kind == kNTKindResponse) {
        NT_Member* m = _NT_SessionMemberAt(session, info->member);
        if (!m || !AtomicMaskTest(&session->validMask, info->member)) {
            _NT_SessionFreeElement(session, element);
            return;
        }
        Queue* q = kind == kNTKindRequest ? &m->outgoingRequests : &m->outgoingResponses;
        QueueInsert(q, &element->header);
        _NT_SessionBacklogQueue(session, m, q);
    } else if (kind == kNTKindPacket && info->pending) {
        SendPacketOn(session, element, info, now);
    } else {
        _NT_SessionFreeElement(session, element);
    }
}

TS_API uint8_t _NT_SessionRelayChain(NT_Session* session, NetworkQueueElement* element, NT_PacketInfo* info) {
    // The leader does not relay through itself, and a leader index out of range leaves nobody to
    // relay through. A return of 0 leaves the element with the caller; 1 means it has been queued
    // or freed here.
    if (session->self == session->leader || session->leader >= session->maxMembers) return 0;
    const uint16_t kind = info->kind & kNTKindMask;
    if (kind == kNTKindRequest || kind == kNTKindResponse) {
        if (info->member == session->leader) return 0;
        // Direction 0 gives DoRelay the data in the form RecvChain reads; direction 1 restores the
        // form that goes out, which a resend or a direct send needs.
        Scramble(element, 0);
        const TSError error = _NT_AdminDoRelay(session, element, session->self, 1u << info->member);
        Scramble(element, 1);
        if (error) return 0;
        AtomicMaskApply(&info->infoFlags, kNTInfoRelayed);
        // The relay got the contents; the element itself waits in the member's outgoing queue so
        // that it can be sent again.
        _NT_SessionSendChain(session, element, _NT_SessionTimerStamp(session));
        return 1;
    }
    if (kind != kNTKindPacket) return 0;  // raw datagrams go directly
    const uint32_t others = info->pending & ~(1u << session->self);
    if ((info->kind & kNTKindUser) && !AtomicMaskTest(&session->activeMask, session->self)) return 0;
    // With only the leader left, a relay gains nothing. For self 0 and leader 1, others of 0b0010
    // is not relayed, while 0b1110 is, the leader's own bit included.
    if ((others & ~(1u << session->leader)) == 0) return 0;
    info->pending &= ~others;
    Scramble(element, 0);
    const TSError error = _NT_AdminDoRelay(session, element, session->self, others);
    Scramble(element, 1);
    if (error) return 0;
    // Packets are not kept for a resend, so a relayed one is freed, unlike a request or response.
    _NT_SessionFreeElement(session, element);
    return 1;
}

TS_API uint8_t _NT_SessionRelayAgain(NT_Session* session, uint16_t member, Queue* queue, uint32_t id) {
    NT_Member* m = _NT_SessionMemberAt(session, member);
    if (!m) return 0;
    // The whole search stays inside the critical section: between the transfer and the last
    // reinsertion the queue is incomplete, and another caller would miss elements.
    AtomicEnterCritical();
    NetworkQueueElement* found = nullptr;
    Queue* scratch = &session->scratchQueue[0];
    QueueTransfer(scratch, queue);
    while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(scratch))) {
        if (!found && _NT_ElementInfo(e)->id == id) found = e;
        else QueueInsert(queue, &e->header);
    }
    AtomicLeaveCritical();
    if (!found) return 0;
    NT_PacketInfo* info = _NT_ElementInfo(found);
    // The element is out of its queue by now, so each path has to place it: RelayChain queues a
    // request or response it has relayed, and a failed direct send goes through SendChain.
    if (_NT_SessionRelayChain(session, found, info)) return 1;
    // The element now goes to the member directly, so the mark from an earlier relay must not stay
    // on it.
    AtomicMaskClear(&info->infoFlags, kNTInfoRelayed);
    const uint32_t now = _NT_SessionTimerStamp(session);
    info->sendTime = now;
    CountSent(&session->latency, found, now);
    CountSent(&m->latency, found, now);
    if (_NT_SessionSendStub(session, found, m)) _NT_SessionSendChain(session, found, now);
    return 1;
}

}  // extern "C"
