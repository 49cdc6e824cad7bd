// Stream endpoints without their socket back end yet: made and disposed, never opened.
#include "net/pending_endpoint.h"

using namespace tessera::net;

extern "C" {

// Lets stream endpoints be created, closed and disposed through the shared pending helpers, which
// report the matching events to the callback. The server, accept and client opens are all
// unsupported, so no connection comes about and sends and flushes answer that the endpoint is not
// open.
TS_API Endpoint* _StreamCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                 Queue* free, Queue* received, Queue* expedited) {
    return PendingCreate(kEndpointStream, stack, refcon, proc, sent, free, received, expedited);
}
TS_API TSError _StreamOpenServerOT(Endpoint*, Address*) { return kTSErrUnsupported; }
TS_API TSError _StreamAcceptServerOT(Endpoint*, Endpoint*) { return kTSErrUnsupported; }
TS_API TSError _StreamOpenClientOT(Endpoint*, Address*, const Address*, uint32_t) { return kTSErrUnsupported; }
TS_API TSError _StreamSendOT(Endpoint*, StreamElement*) { return kNetErrNotOpen; }
TS_API TSError _StreamFlushOT(Endpoint*) { return kNetErrNotOpen; }
TS_API TSError _StreamControlOT(Endpoint*, void*, uint32_t, uint32_t) { return kTSErrUnsupported; }
// The graceful flag has no effect: with no connection there is no data to drain.
TS_API TSError _StreamCloseOT(Endpoint* endpoint, uint8_t) { return PendingClose(endpoint); }
TS_API TSError _StreamDisposeOT(Endpoint* endpoint) { return PendingDispose(endpoint); }
TS_API void _StreamTickleOT(Endpoint* endpoint) { PendingTickle(endpoint); }
TS_API TSError _StreamGetAddressOT(Endpoint*, Address* local, Address* remote) {
    // Either address may be null; those given are emptied so that the error leaves no stale value
    // behind.
    if (local) AddressComposeEmpty(local);
    if (remote) AddressComposeEmpty(remote);
    return kNetErrNotOpen;
}
// Writes none of the totals and relies on StreamGetBacklog having zeroed them.
TS_API uint8_t _StreamGetBacklogOT(Endpoint*, uint32_t*, uint32_t*, uint32_t*) { return 0; }
TS_API void _StreamNotifyOT(ProviderRef, void*, uint32_t) {}

}  // extern "C"
