// The registries of live endpoints, the idle walk over them and disposing them all.
#include <cstring>

#include "tessera/internal/net.h"

Endpoint* gResolverList = nullptr;
Endpoint* gDatagramList = nullptr;
Endpoint* gStreamList = nullptr;
uint32_t gXTICount = 0;

namespace {

// Raised by every registry change, under the global lock: a walk that sees it move knows
// that the endpoint it stands on may be gone.
uint32_t gRegistryGeneration = 0;
uint32_t gWalkNumber = 0;

Endpoint** ListOf(uint16_t kind) {
    switch (kind) {
    case kEndpointResolver: return &gResolverList;
    case kEndpointDatagram: return &gDatagramList;
    case kEndpointStream: return &gStreamList;
    default: return nullptr;
    }
}

void Tickle(Endpoint* endpoint) {
    switch (endpoint->kind) {
    case kEndpointResolver: ResolverTickle(endpoint); break;
    case kEndpointDatagram: DatagramTickle(endpoint); break;
    case kEndpointStream: StreamTickle(endpoint); break;
    default: break;
    }
}

// Tickles each endpoint of one registry once. When a tickle changes the registry (it
// disposed its own endpoint, or another), the walk starts over from the head and skips the
// endpoints this walk already tickled.
void TickleList(Endpoint** list, uint32_t walk) {
    if (AtomicEnterCritical() != 0) return;
    uint32_t generation = gRegistryGeneration;
    Endpoint* endpoint = *list;
    while (endpoint) {
        if (endpoint->walk == walk) {
            endpoint = endpoint->link;
            continue;
        }
        endpoint->walk = walk;
        AtomicLeaveCritical();
        Tickle(endpoint);
        if (AtomicEnterCritical() != 0) return;
        if (generation != gRegistryGeneration) {
            generation = gRegistryGeneration;
            endpoint = *list;
        } else {
            endpoint = endpoint->link;
        }
    }
    AtomicLeaveCritical();
}

Endpoint* Head(Endpoint** list) {
    if (AtomicEnterCritical() != 0) return nullptr;
    Endpoint* head = *list;
    AtomicLeaveCritical();
    return head;
}

}  // namespace

extern "C" {

TS_API void _EndpointRegister(Endpoint* endpoint, uint16_t kind) {
    Endpoint** list = ListOf(kind);
    if (!list || !endpoint) return;
    const bool locked = AtomicEnterCritical() == 0;
    endpoint->link = *list;
    *list = endpoint;
    ++gRegistryGeneration;
    if (kind != kEndpointResolver) ++gXTICount;
    if (locked) AtomicLeaveCritical();
}

TS_API void _EndpointUnregister(Endpoint* endpoint, uint16_t kind) {
    Endpoint** list = ListOf(kind);
    if (!list || !endpoint) return;
    const bool locked = AtomicEnterCritical() == 0;
    for (Endpoint** link = list; *link; link = &(*link)->link) {
        if (*link != endpoint) continue;
        *link = endpoint->link;
        endpoint->link = nullptr;
        ++gRegistryGeneration;
        if (kind != kEndpointResolver && gXTICount != 0) --gXTICount;
        break;
    }
    if (locked) AtomicLeaveCritical();
}

TS_API void _EndpointTickleAll() {
    if (AtomicEnterCritical() != 0) return;
    if (++gWalkNumber == 0) ++gWalkNumber;  // 0 marks endpoints never tickled
    const uint32_t walk = gWalkNumber;
    AtomicLeaveCritical();
    TickleList(&gResolverList, walk);
    TickleList(&gDatagramList, walk);
    TickleList(&gStreamList, walk);
}

TS_API void _EndpointDisposeAll() {
    // A dispose that failed to unregister its endpoint would bring it back forever.
    for (Endpoint *e = Head(&gResolverList), *last = nullptr; e && e != last; last = e, e = Head(&gResolverList)) {
        ResolverClose(e);
        ResolverDispose(e);
    }
    for (Endpoint *e = Head(&gDatagramList), *last = nullptr; e && e != last; last = e, e = Head(&gDatagramList)) {
        DatagramClose(e, 0);
        DatagramDispose(e);
    }
    for (Endpoint *e = Head(&gStreamList), *last = nullptr; e && e != last; last = e, e = Head(&gStreamList)) {
        StreamClose(e, 0);
        StreamDispose(e);
    }
}

TS_API void _EndpointInitialize(Endpoint* endpoint, uint16_t kind, NetworkStack stack, uintptr_t refcon,
                                EndpointCallback proc, Queue* q0, Queue* q1, Queue* q2, Queue* q3) {
    endpoint->link = nullptr;
    endpoint->kind = kind;
    endpoint->stack = stack;
    endpoint->status = kEndpointStatusClosed;
    CriticalCreateFromOTProvider(&endpoint->critical, nullptr);
    endpoint->callback = proc;
    endpoint->refcon = refcon;
    endpoint->flags = 0;
    endpoint->walk = 0;
    endpoint->queues[0] = q0;
    endpoint->queues[1] = q1;
    endpoint->queues[2] = q2;
    endpoint->queues[3] = q3;
    endpoint->provider = nullptr;
}

TS_API void _EndpointRelease(Endpoint* endpoint) {
    _EndpointUnregister(endpoint, endpoint->kind);
    std::memset(&endpoint->critical, 0, sizeof endpoint->critical);
    MemoryDeallocate(endpoint);
}

}  // extern "C"
