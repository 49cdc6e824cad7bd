// Generic datagram entry points: each goes straight to its host-service twin.
#include "tessera/internal/net.h"

extern "C" {

// Forwards datagram calls unchanged to the OT-suffixed functions and hands back their results, so
// callers are tied to these names and not to a back end. The registry relies on this too: its idle
// walk tickles, and its dispose-all closes and disposes, through these entries.
TS_API Endpoint* DatagramCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                Queue* free, Queue* received, Queue* expedited) {
    return _DatagramCreateOT(stack, refcon, proc, sent, free, received, expedited);
}
TS_API TSError DatagramOpen(Endpoint* endpoint, Address* local) { return _DatagramOpenOT(endpoint, local); }
TS_API TSError DatagramSend(Endpoint* endpoint, DatagramElement* element) {
    return _DatagramSendOT(endpoint, element);
}
TS_API TSError DatagramControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value) {
    return _DatagramControlOT(endpoint, data, selector, value);
}
TS_API TSError DatagramClose(Endpoint* endpoint, uint8_t drain) { return _DatagramCloseOT(endpoint, drain); }
TS_API TSError DatagramDispose(Endpoint* endpoint) { return _DatagramDisposeOT(endpoint); }
TS_API void DatagramTickle(Endpoint* endpoint) { _DatagramTickleOT(endpoint); }
TS_API TSError DatagramGetAddress(Endpoint* endpoint, Address* local) {
    return _DatagramGetAddressOT(endpoint, local);
}
TS_API uint8_t DatagramGetFailedAddress(Endpoint* endpoint, Address* peer) {
    return _DatagramGetFailedAddressOT(endpoint, peer);
}
TS_API uint8_t DatagramGetBacklog(Endpoint* endpoint, uint32_t* count, uint32_t* bytes) {
    // Cleared before the call because the twin may return 0 without writing the counts, as the
    // pending one does. A null pointer is skipped here but still passed on.
    if (count) *count = 0;
    if (bytes) *bytes = 0;
    return _DatagramGetBacklogOT(endpoint, count, bytes) != 0;
}

}  // extern "C"
