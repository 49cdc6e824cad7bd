// Datagram endpoints without their socket back end yet: made and disposed, never opened.
#include "net/pending_endpoint.h"

using namespace tessera::net;

extern "C" {

// Gives datagram endpoints a life without a socket: creation registers the endpoint and reports
// created, then closed, and disposal reports closing and disposing before freeing it. Opening is
// unsupported, so the status stays closed, a tickle raises no idle event and sends are refused.
TS_API Endpoint* _DatagramCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                   Queue* free, Queue* received, Queue* expedited) {
    return PendingCreate(kEndpointDatagram, stack, refcon, proc, sent, free, received, expedited);
}
TS_API TSError _DatagramOpenOT(Endpoint*, Address*) { return kTSErrUnsupported; }
TS_API TSError _DatagramSendOT(Endpoint*, DatagramElement*) { return kNetErrNotOpen; }
TS_API TSError _DatagramControlOT(Endpoint*, void*, uint32_t, uint32_t) { return kTSErrUnsupported; }
TS_API TSError _DatagramCloseOT(Endpoint* endpoint, uint8_t) { return PendingClose(endpoint); }
TS_API TSError _DatagramDisposeOT(Endpoint* endpoint) { return PendingDispose(endpoint); }
TS_API void _DatagramTickleOT(Endpoint* endpoint) { PendingTickle(endpoint); }
TS_API TSError _DatagramGetAddressOT(Endpoint*, Address* local) {
    // Filled in despite the error, so the caller is left with an empty address and not with stale
    // bytes.
    AddressComposeEmpty(local);
    return kNetErrNotOpen;
}
TS_API uint8_t _DatagramGetFailedAddressOT(Endpoint*, Address*) { return 0; }
// Leaves the counts alone; DatagramGetBacklog has already zeroed them.
TS_API uint8_t _DatagramGetBacklogOT(Endpoint*, uint32_t*, uint32_t*) { return 0; }
TS_API void _DatagramNotifyOT(ProviderRef, void*, uint32_t) {}

}  // extern "C"
