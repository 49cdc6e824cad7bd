// The Relay message: a datagram wrapped whole behind a 12-byte head, sent to the leader or
// by the leader to the addressees.
#include <cstring>

#include "session/admin_message.h"
#include "tessera/internal/session.h"

using namespace session;

extern "C" {

// Wraps an element's datagram behind a Relay head and sends it: the leader passes it on to
// addressees from bitmap, any other member hands it to the leader. The element is only read, and
// the sends get nullptr in its place.
TS_API TSError _NT_AdminDoRelay(NT_Session* session, NetworkQueueElement* element, uint16_t origin, uint32_t bitmap) {
    const auto* d = reinterpret_cast<DatagramElement*>(element);
    if (d->length < kNTHeaderSize) return kTSNoError;
    uint8_t payload[kRelayHeadSize + kNTDatagramMax];
    AdminMessage head;
    head.code = kAdminRelay;
    head.member = origin;
    head.mask = bitmap;
    const uint32_t whole = kRelayHeadSize + d->length;
    // The total is capped at kNTPayloadMax, so a datagram longer than kNTPayloadMax - 12 bytes
    // loses its end.
    const uint32_t room = whole > uint32_t(kNTPayloadMax) ? uint32_t(kNTPayloadMax) : whole;
    AdminPack(head, payload, sizeof payload);
    std::memcpy(payload + kRelayHeadSize, d->data, room - kRelayHeadSize);
    const uint16_t length = uint16_t(room);
    const bool leader = session->self == session->leader;
    uint16_t to = session->leader;
    if (leader) _NT_SessionGetFirstMember(bitmap, &to);
    // The wrapped datagram's own kind decides how the Relay travels; a wrapped response also goes
    // out as a request.
    switch (_NT_PacketGetKindFromBuffer(d->data) & kNTKindMask) {
    case kNTKindPacket:
        return _NT_SessionSendPacket(session, leader ? bitmap : 1u << session->leader, nullptr, payload, length, 0);
    case kNTKindRequest:
    case kNTKindResponse: return _NT_SessionSendRequest(session, to, nullptr, payload, length, 0);
    default: return kTSNoError;
    }
}

}  // extern "C"
