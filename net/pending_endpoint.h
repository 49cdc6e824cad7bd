// The common life of an endpoint kind whose socket back end is not there yet: it can be
// made, tickled, closed and disposed, and every request that needs a socket is refused.
#pragma once

#include "tessera/internal/net.h"

namespace tessera::net {

inline Endpoint* PendingCreate(uint16_t kind, NetworkStack stack, uintptr_t refcon, EndpointCallback proc,
                               Queue* q0, Queue* q1, Queue* q2, Queue* q3) {
    auto* endpoint = static_cast<Endpoint*>(MemoryAllocateClear(sizeof(Endpoint)));
    if (!endpoint) return nullptr;
    _EndpointInitialize(endpoint, kind, stack, refcon, proc, q0, q1, q2, q3);
    _EndpointRegister(endpoint, kind);
    _EndpointReport(endpoint, kEndpointEventCreated);
    _EndpointReport(endpoint, kEndpointEventClosed);
    return endpoint;
}

inline TSError PendingClose(Endpoint* endpoint) {
    endpoint->status = kEndpointStatusClosed;
    _EndpointReport(endpoint, kEndpointEventClosed);
    return kTSNoError;
}

inline TSError PendingDispose(Endpoint* endpoint) {
    PendingClose(endpoint);
    _EndpointReport(endpoint, kEndpointEventDisposing);
    _EndpointRelease(endpoint);
    return kTSNoError;
}

inline void PendingTickle(Endpoint* endpoint) {
    if (endpoint->status != kEndpointStatusClosed) _EndpointReport(endpoint, kEndpointEventIdle);
}

}  // namespace tessera::net
