// The game's traffic: packets, requests and their responses, and raw datagrams, sent and taken.
#include <cstring>

#include "session/bracket.h"
#include "tessera/internal/session.h"

namespace {

using session::Bracket;

// Carries the game's traffic in both directions. Sends check their arguments and hand over to the
// internal senders; receives take the first element of a queue, copy sender and payload out and
// give the element back to the session. The work on the session runs inside a Bracket. After a
// take the queue's event flag is cleared and the event raised again if more is waiting, so the
// game hears of the rest. A request is different: its element stays with the session from
// NT_RecvRequest until NT_SendResponse releases it.
bool InEvent(NT_Session* s) { return AtomicMaskTest(&s->flags, NT_FLAG_INEVENT) != 0; }

// Announces a queue again after a take, unless the take runs inside the event procedure.
void Announce(NT_Session* s, Queue* queue, uint16_t event) {
    // Inside the event procedure nothing is raised, because _NT_SessionEventCallback looks through
    // the queues itself once the procedure returns.
    if (!QueueIsEmpty(queue) && !InEvent(s)) _NT_SessionEventCallback(s, _NT_SessionQueuePeek(queue), event);
}

// Takes the first element of the queue: sender and payload out, element freed.
uint8_t Take(NT_Session* s, Queue* queue, uint16_t* member, void* buffer, uint16_t capacity, uint16_t* length) {
    auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(queue));
    if (!e) return 0;
    if (member) *member = _NT_ElementInfo(e)->member;
    uint16_t count = 0;
    // A null buffer is passed with capacity 0. The element is still consumed, so a payload that
    // was not copied is gone.
    _NT_PacketGetData(e, buffer, buffer ? capacity : 0, &count);
    if (length) *length = count;
    // Must come last: freeing zeroes the packet info the member was read from and makes the
    // element available for reuse.
    _NT_SessionFreeElement(s, e);
    return 1;
}

// Shared path for packets and responses. The outputs are zeroed before any check, so a return of 0
// leaves member 0 and length 0 instead of old values.
uint8_t RecvQueued(NT_Session* s, Queue* queue, uint32_t flag, uint16_t event, uint16_t* member, void* buffer,
                   uint16_t capacity, uint16_t* length) {
    if (member) *member = 0;
    if (length) *length = 0;
    if (!s) return 0;
    Bracket bracket(s);
    if (!AtomicMaskTest(&s->flags, NT_FLAG_UP)) return 0;
    const uint8_t taken = Take(s, queue, member, buffer, capacity, length);
    // Must precede Announce: an event whose flag is still set is suppressed as a repeat. It is
    // cleared even when nothing was taken.
    AtomicMaskClear(&s->flags, flag);
    Announce(s, queue, event);
    return taken;
}

}  // namespace

extern "C" {

TS_API TSError NT_SendPacket(NT_Session* session, uint32_t bitmap, const void* data, uint16_t length) {
    // Null data passes only with length 0, which permits an empty packet.
    if (!session || (!data && length)) return kTSErrParam;
    Bracket bracket(session);
    return _NT_SessionSendPacket(session, bitmap, nullptr, data, length, 1);
}

TS_API TSError NT_SendRequest(NT_Session* session, uint16_t member, const void* data, uint16_t length) {
    if (!session || (!data && length)) return kTSErrParam;
    Bracket bracket(session);
    return _NT_SessionSendRequest(session, member, nullptr, data, length, 1);
}

// Ends the request that NT_RecvRequest took. Without a taken request it does nothing, so a second
// response to the same request is ignored.
TS_API void NT_SendResponse(NT_Session* session, const void* data, uint16_t length) {
    if (!session || (!data && length)) return;
    Bracket bracket(session);
    if (!AtomicMaskTest(&session->flags, NT_FLAG_REQUESTTAKEN)) return;
    if (NetworkQueueElement* request = session->currentRequest)
        _NT_SessionSendResponse(session, session->requestMember, request, data, length, 1);  // failures unreported
    session->currentRequest = nullptr;
    session->requestMember = 0;
    // Cleared only after the two fields are reset, since from here on NT_RecvRequest may store the
    // next request in them.
    AtomicMaskClear(&session->flags, NT_FLAG_REQUESTTAKEN);
    // NT_RecvRequest leaves this flag set, so requests that arrive while one is being answered are
    // announced from here.
    AtomicMaskClear(&session->flags, NT_FLAG_REQUESTEVENT);
    Announce(session, &session->requestQueue, kNTEventRequest);
}

TS_API TSError NT_SendRawPacket(NT_Session* session, const Address* address, const void* data, uint16_t length) {
    if (!session || !address || (!data && length)) return kTSErrParam;
    Bracket bracket(session);
    return _NT_SessionSendRaw(session, address, nullptr, data, length, 1, 0);
}

TS_API uint8_t NT_RecvPacket(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                             uint16_t* length) {
    // The queue address is formed only for a real session; RecvQueued then returns 0 for the null
    // one.
    return RecvQueued(session, session ? &session->packetQueue : nullptr, NT_FLAG_PACKETEVENT, kNTEventPacket, member,
                      buffer, capacity, length);
}

TS_API uint8_t NT_RecvResponse(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                               uint16_t* length) {
    return RecvQueued(session, session ? &session->responseQueue : nullptr, NT_FLAG_RESPONSEEVENT, kNTEventResponse,
                      member, buffer, capacity, length);
}

// Setting NT_FLAG_REQUESTTAKEN atomically also tells whether it was already set, so of two
// competing calls only one goes on to the queue.
TS_API uint8_t NT_RecvRequest(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                              uint16_t* length) {
    if (member) *member = 0;
    if (length) *length = 0;
    if (!session) return 0;
    Bracket bracket(session);
    // One request at a time is in the game's hands, until it answers with NT_SendResponse.
    if (!AtomicMaskTest(&session->flags, NT_FLAG_UP) || AtomicMaskApply(&session->flags, NT_FLAG_REQUESTTAKEN))
        return 0;
    auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&session->requestQueue));
    if (!e) {
        // Gives the claim back. Left set with no request held, it would make later calls return 0
        // until NT_SendResponse ran.
        AtomicMaskClear(&session->flags, NT_FLAG_REQUESTTAKEN);
        return 0;
    }
    // Kept, not freed, because NT_SendResponse passes this element to the sender of the answer.
    session->currentRequest = e;
    session->requestMember = _NT_ElementInfo(e)->member;
    if (member) *member = session->requestMember;
    uint16_t count = 0;
    _NT_PacketGetData(e, buffer, buffer ? capacity : 0, &count);
    if (length) *length = count;
    return 1;
}

// Unlike the other receives, this one does not need NT_FLAG_UP, so raw datagrams can be taken
// before the session is up.
TS_API uint8_t NT_RecvRawPacket(NT_Session* session, Address* from, void* buffer, uint16_t capacity,
                                uint16_t* length) {
    if (length) *length = 0;
    if (from) AddressComposeEmpty(from);
    if (!session) return 0;
    Bracket bracket(session);
    // Restarts the count by which _NT_SessionIdle drops untaken raw datagrams, even if this call
    // finds none.
    session->rawIdleCount = 0;
    auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&session->rawQueue));
    if (e) {
        auto* d = reinterpret_cast<DatagramElement*>(e);
        if (from) AddressDuplicate(from, &d->peer);
        uint16_t count = 0;
        if (_NT_ElementInfo(e)->infoFlags & (1u << kNTInfoMemberValid)) {
            _NT_PacketGetData(e, buffer, buffer ? capacity : 0, &count);
        } else {
            // Without valid packet info the datagram is copied as it came, cut to the buffer: 1400
            // bytes into a capacity of 512 gives 512, and the rest is lost.
            count = uint16_t(d->length < capacity ? d->length : capacity);
            if (buffer && count) std::memcpy(buffer, d->data, count);
        }
        if (length) *length = count;
        _NT_SessionFreeElement(session, e);
    }
    AtomicMaskClear(&session->flags, NT_FLAG_RAWEVENT);
    Announce(session, &session->rawQueue, kNTEventRaw);
    return e ? 1 : 0;
}

}  // extern "C"
