// Raw datagrams reaching a UDP tracker connection in each of its states, from
// the server and from another host, and raw pieces reaching a TCP connection.
// Nothing may crash or over-read; another host changes nothing but a probe
// answer (which may raise the NAT kind), and only its first message counts; a
// TCP piece that does not decode takes the connection offline.
#include <cstdlib>
#include <cstring>

#include "tessera/internal/tracker.h"
#include "tracker_fuzz.h"

namespace {

MorlixConnection* gConnection = nullptr;
MorlixConnection* gStream = nullptr;
Address gServer, gForeign;
uint32_t gEvents = 0;

// A probe answer from anyone may raise a NAT kind (event 9); nothing else may.
void Count(MorlixConnection*, uintptr_t, uint32_t, uint32_t event) {
    if (event != 9) ++gEvents;
}

bool Setup() {
    trackerfuzz::NoRouter();
    // The discard port: answers the connection sends go nowhere.
    AddressComposeTCPIP(&gServer, __builtin_bswap16(9), __builtin_bswap32(0x7F000001));
    AddressComposeTCPIP(&gForeign, __builtin_bswap16(9), __builtin_bswap32(0x7F000003));
    return MorlixCreate(&gConnection, 0, Count, &gServer, 0, "K", "U", "P") == kTSNoError &&
           MorlixCreate(&gStream, 0, Count, &gServer, 1, "K", "U", "P") == kTSNoError;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    if (!ready || size < 1) return 0;
    static const int32_t states[] = {kMorlixOffline, kMorlixHelloToSend, kMorlixHelloSent, kMorlixConnected,
                                     kMorlixRefused};
    const bool stream = data[0] & 0x40;
    MorlixConnection* c = stream ? gStream : gConnection;
    if (!stream && EndpointGetStatus(c->endpoint) != kEndpointStatusOpen) DatagramOpen(c->endpoint, nullptr);
    if (stream) ProgressiveDispose(&c->receiving);  // every input starts a stream
    c->state = states[(data[0] & 0x3F) % 5];
    const bool foreign = data[0] & 0x80;
    const int32_t before = c->state;
    gEvents = 0;
    const TSError err = MorlixRawPacket(c, data + 1, uint32_t(size - 1), foreign ? &gForeign : &gServer);
    if (!stream && foreign && (c->state != before || gEvents)) abort();
    if (stream && err != kTSNoError && before != kMorlixRefused && c->state != kMorlixOffline) abort();
    if (QueueGetCount(c->freeQueue) == 0) abort();  // every element comes back
    return 0;
}
