// What the port-mapping files share.
#pragma once
#include <string>

#include "tessera/internal/tracker.h"

namespace tessera::portmap {

constexpr const char* kWanIp = "urn:schemas-upnp-org:service:WANIPConnection:1";
constexpr const char* kWanPpp = "urn:schemas-upnp-org:service:WANPPPConnection:1";

// Takes what a router's stream brought into buffer and judges it: 1 while more is
// due, 0 when whole (the stream is then closed), a negative error otherwise.
int32_t Collect(Endpoint* stream, Queue* received, Queue* free, Indirect buffer, uint32_t startTicks);
// Sends text to peer through the discovery endpoint or the connection's own.
TSError SendDatagram(MorlixPortmap* pm, const Address* peer, const void* data, uint32_t length);
// Makes a stream on stack 0 with the record's free queue and the given received queue.
Endpoint* MakeStream(MorlixPortmap* pm, Queue* received);
// Reads what the discovery's own datagram endpoint received and was refused.
void TakeDatagrams(MorlixPortmap* pm);
// Raises event 12 for a channel.
void Notify(MorlixPortmap* pm, uint32_t channel);
// The body of an HTTP text (after its first empty line, or all of it).
const char* Body(const char* text);

}  // namespace tessera::portmap
