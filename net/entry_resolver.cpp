// Generic resolver entry points: each goes straight to its host-service twin.
#include "tessera/internal/net.h"

extern "C" {

// Forwards resolver calls to the OT-suffixed functions and returns what they return; the endpoint
// is neither checked nor locked on the way. The registry's idle walk and dispose-all reach
// resolvers through these entries.
TS_API Endpoint* ResolverCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* answer,
                                Queue* free) {
    return _ResolverCreateOT(stack, refcon, proc, answer, free);
}
TS_API TSError ResolverOpen(Endpoint* endpoint) { return _ResolverOpenOT(endpoint); }
TS_API TSError ResolveName(Endpoint* endpoint, ResolverElement* element) { return _ResolveNameOT(endpoint, element); }
TS_API TSError LookupName(Endpoint* endpoint, ResolverElement* element) { return _LookupNameOT(endpoint, element); }
TS_API TSError ResolverControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value) {
    return _ResolverControlOT(endpoint, data, selector, value);
}
TS_API TSError ResolverClose(Endpoint* endpoint) { return _ResolverCloseOT(endpoint); }
TS_API TSError ResolverDispose(Endpoint* endpoint) { return _ResolverDisposeOT(endpoint); }
TS_API void ResolverTickle(Endpoint* endpoint) { _ResolverTickleOT(endpoint); }
TS_API uint8_t ResolverGetBacklog(Endpoint* endpoint, uint32_t* count) {
    // Zeroed first because the twin may leave the count unwritten, so a result of 0 comes with a
    // count of 0. Null means the caller wants no count.
    if (count) *count = 0;
    return _ResolverGetBacklogOT(endpoint, count) != 0;
}

}  // extern "C"
