// Resolver endpoints without their name service yet: made and disposed, never opened.
#include "net/pending_endpoint.h"

using namespace tessera::net;

extern "C" {

// Lets resolver endpoints be created, closed and disposed through the shared pending helpers,
// while opening and lookups are refused. Since nothing here moves the status off closed, a tickle
// reports no idle event.
TS_API Endpoint* _ResolverCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* answer,
                                   Queue* free) {
    // Free goes to slot 0 and answer to slot 1, unlike the parameter order. ResolverGetQueues
    // finds them by its index constants, so the two must agree.
    return PendingCreate(kEndpointResolver, stack, refcon, proc, free, answer, nullptr, nullptr);
}
TS_API TSError _ResolverOpenOT(Endpoint*) { return kTSErrUnsupported; }
TS_API TSError _ResolveNameOT(Endpoint*, ResolverElement*) { return kNetErrNotOpen; }
TS_API TSError _LookupNameOT(Endpoint*, ResolverElement*) { return kNetErrNotOpen; }
TS_API TSError _ResolverControlOT(Endpoint*, void*, uint32_t, uint32_t) { return kTSErrUnsupported; }
TS_API TSError _ResolverCloseOT(Endpoint* endpoint) { return PendingClose(endpoint); }
TS_API TSError _ResolverDisposeOT(Endpoint* endpoint) { return PendingDispose(endpoint); }
TS_API void _ResolverTickleOT(Endpoint* endpoint) { PendingTickle(endpoint); }
TS_API uint8_t _ResolverGetBacklogOT(Endpoint*, uint32_t*) { return 0; }
TS_API void _ResolverNotifyOT(ProviderRef, void*, uint32_t) {}

}  // extern "C"
