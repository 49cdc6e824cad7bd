// Generic stream entry points: each goes to its host-service twin, sends and flushes only
// in the states that can still carry data.
#include "tessera/internal/net.h"

namespace {

// Connection states a send or flush is refused in.
constexpr uint16_t kStreamClosed = 0;
// Refuses a flush but not a send: in state 6 StreamSend still reaches its twin, while StreamFlush
// returns kNetErrNotOpen.
constexpr uint16_t kStreamReleasing = 6;
constexpr uint16_t kStreamDisconnected = 8;

}  // namespace

extern "C" {

TS_API Endpoint* StreamCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                              Queue* free, Queue* received, Queue* expedited) {
    return _StreamCreateOT(stack, refcon, proc, sent, free, received, expedited);
}
TS_API TSError StreamOpenServer(Endpoint* endpoint, Address* local) { return _StreamOpenServerOT(endpoint, local); }
TS_API TSError StreamAcceptServer(Endpoint* endpoint, Endpoint* second) {
    return _StreamAcceptServerOT(endpoint, second);
}
TS_API TSError StreamOpenClient(Endpoint* endpoint, Address* local, const Address* remote, uint32_t wait) {
    return _StreamOpenClientOT(endpoint, local, remote, wait);
}
TS_API TSError StreamSend(Endpoint* endpoint, StreamElement* element) {
    // EndpointGetStatus reads under the global lock and, for a stream, lets the buffering layer
    // adjust the state, so the test sees what the owner would see. The lock is released before the
    // twin runs, so the state may have moved on by then.
    const uint16_t state = EndpointGetStatus(endpoint);
    if (state == kStreamClosed || state == kStreamDisconnected) return kNetErrNotOpen;
    return _StreamSendOT(endpoint, element);
}
TS_API TSError StreamFlush(Endpoint* endpoint) {
    const uint16_t state = EndpointGetStatus(endpoint);
    if (state == kStreamClosed || state == kStreamReleasing || state == kStreamDisconnected) return kNetErrNotOpen;
    return _StreamFlushOT(endpoint);
}
TS_API TSError StreamControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value) {
    return _StreamControlOT(endpoint, data, selector, value);
}
// A graceful value of 0 is what _EndpointDisposeAll passes just before it disposes the stream.
TS_API TSError StreamClose(Endpoint* endpoint, uint8_t graceful) { return _StreamCloseOT(endpoint, graceful); }
TS_API TSError StreamDispose(Endpoint* endpoint) { return _StreamDisposeOT(endpoint); }
TS_API void StreamTickle(Endpoint* endpoint) { _StreamTickleOT(endpoint); }
TS_API TSError StreamGetAddress(Endpoint* endpoint, Address* local, Address* remote) {
    return _StreamGetAddressOT(endpoint, local, remote);
}
TS_API uint8_t StreamGetBacklog(Endpoint* endpoint, uint32_t* count, uint32_t* bytes, uint32_t* incoming) {
    // All three totals are cleared up front, since the twin may return 0 without touching them.
    // Each pointer may be null here and is passed on as it came; the result is reduced to 0 or 1.
    if (count) *count = 0;
    if (bytes) *bytes = 0;
    if (incoming) *incoming = 0;
    return _StreamGetBacklogOT(endpoint, count, bytes, incoming) != 0;
}

}  // extern "C"
