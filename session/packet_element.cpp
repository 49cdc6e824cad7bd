// The session datagram inside a datagram network queue element: the element's length is
// the datagram's, its data area starts with the header.
#include "session/byte_order.h"
#include "session/datagram.h"
#include "session/latency.h"
#include "tessera/internal/session.h"

using namespace session;

namespace {

// An unchecked cast: the element must come from a datagram queue.
DatagramElement* Datagram(NetworkQueueElement* element) {
    return reinterpret_cast<DatagramElement*>(element);
}

// A header field of an unscrambled datagram; 0 for a datagram shorter than the header.
uint16_t Field16(NetworkQueueElement* element, uint32_t offset) {
    const DatagramElement* d = Datagram(element);
    return d->length >= kNTHeaderSize ? Get16(d->data + offset) : 0;
}

}  // namespace

extern "C" {

// Builds straight into the element's own data area, with its capacity passed as the limit, and
// takes the returned size as the new length. Whatever the element held before is lost.
TS_API void _NT_PacketConstruct(NetworkQueueElement* element, uint32_t stamp, uint16_t kind,
                                uint32_t thisID, uint32_t recvID, uint32_t doneID,
                                const void* payload, uint16_t length) {
    DatagramElement* d = Datagram(element);
    d->length = DatagramBuild(d->data, d->capacity, stamp, kind, thisID, recvID, doneID, payload, length);
}

// Works on the stored bytes in place and leaves the element's length as it is.
TS_API void _NT_PacketAdjust(NetworkQueueElement* element, uint32_t doneID) {
    DatagramElement* d = Datagram(element);
    DatagramSetDone(d->data, d->length, doneID, true);
}

TS_API void _NT_PacketRotate(NetworkQueueElement* element, uint8_t scrambled) {
    // The tag is stepped on every call, before the element is looked at, so calling twice for one
    // datagram uses up two tags.
    const uint16_t tag = LeaderTagStep();
    DatagramElement* d = Datagram(element);
    DatagramSetTag(d->data, d->length, tag, scrambled != 0);
}

TS_API uint8_t _NT_PacketValidate(NetworkQueueElement* element) {
    const DatagramElement* d = Datagram(element);
    return DatagramValid(d->data, d->length) ? 1 : 0;
}

// Reads bytes 4 to 7, which make sense only once the datagram is unscrambled. 0 stands for a
// datagram shorter than the header.
TS_API uint32_t _NT_PacketGetStamp(NetworkQueueElement* element) {
    const DatagramElement* d = Datagram(element);
    return d->length >= kNTHeaderSize ? Get32(d->data + 4) : 0;
}

// The bitmap shares the stamp's four header bytes; which of the two they hold is for the caller to
// know.
TS_API uint32_t _NT_PacketGetBitmap(NetworkQueueElement* element) {
    return _NT_PacketGetStamp(element);
}

TS_API uint16_t _NT_PacketGetKind(NetworkQueueElement* element) { return Field16(element, 8); }

// The header carries just 16 bits of the ID, so the caller's reference is needed to widen it. A
// datagram that is too short feeds 0 into that step, so a result of 0 is no reliable sign of
// failure.
TS_API uint32_t _NT_PacketGetThisID(NetworkQueueElement* element, uint32_t reference) {
    return _NT_SessionPacketExtrapolate(Field16(element, 10), reference);
}

TS_API uint32_t _NT_PacketGetRecvID(NetworkQueueElement* element, uint32_t reference) {
    return _NT_SessionPacketExtrapolate(Field16(element, 12), reference);
}

TS_API uint32_t _NT_PacketGetDoneID(NetworkQueueElement* element, uint32_t reference) {
    return _NT_SessionPacketExtrapolate(Field16(element, 14), reference);
}

// count must not be null, as it is written on every call; it receives what the payload copy
// returns, cut to 16 bits.
TS_API void _NT_PacketGetData(NetworkQueueElement* element, void* destination, uint16_t capacity,
                              uint16_t* count) {
    const DatagramElement* d = Datagram(element);
    *count = uint16_t(DatagramPayload(d->data, d->length, destination, capacity));
}

// Counts the element's full length, header included, and one packet in the same direction.
TS_API void _NT_LatencyStatsData(NT_LatencyStats* stats, NetworkQueueElement* element,
                                 uint8_t sent, uint32_t now) {
    LatencyCountDatagram(stats, Datagram(element)->length, sent != 0, now);
}

}  // extern "C"
