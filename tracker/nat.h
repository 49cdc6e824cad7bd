// What the NAT and introduction files share.
#pragma once
#include <cstdint>

#include "tessera/internal/tracker.h"

namespace tessera::nat {

// 127.0.0.1 in network order on this little-endian host.
constexpr uint32_t kLoopbackHost = 0x0100007Fu;

// A TCP/IP Address (the family field of its body).
inline bool IsTCPIP(const Address* a) {
    return a && a->length >= 4 && ((uint32_t(a->body[0]) << 8 | a->body[1]) & 0x0FFF) == kAddressFamilyTCPIP;
}
// Port and host of a TCP/IP Address, network order; 0 for any other.
inline uint16_t PortOf(const Address* a) {
    uint16_t port = 0;
    uint32_t host = 0;
    if (IsTCPIP(a)) AddressDecomposeTCPIP(a, &port, &host);
    return port;
}
inline uint32_t HostOf(const Address* a) {
    uint16_t port = 0;
    uint32_t host = 0;
    if (IsTCPIP(a)) AddressDecomposeTCPIP(a, &port, &host);
    return host;
}
// Whether host (network order) is one of this machine's own addresses.
bool IsLocalHost(uint32_t host);
// The local port of the connection's own endpoint (network order); 0 when it cannot be read.
uint16_t OwnPort(MorlixConnection* c);
// The probe channel of a port, or null.
MorlixChannel* FindProbe(MorlixConnection* c, uint8_t tcp, uint16_t port);

// Applies a probe answer to channel (or, for null, the connection's own endpoint):
// a "RESULT" text ends the probe, else the evidence of its "$ADDRESS".
void ApplyProbeAnswer(MorlixConnection* c, MorlixChannel* channel, Hash* message, const Address* source);
// Whether message is a probe answer: first key "RESULT" (after "MORLIX"), second "PROBE".
bool IsProbeAnswer(Hash* message);

}  // namespace tessera::nat
