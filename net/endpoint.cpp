// Endpoint events and the accessors of the shared endpoint header.
#include "tessera/internal/net.h"

namespace {

// Holds the global lock for one read or swap; without it (platform closed) there is no
// other thread to exclude.
struct Section {
    bool held = AtomicEnterCritical() == 0;
    ~Section() {
        if (held) AtomicLeaveCritical();
    }
};

}  // namespace

extern "C" {

TS_API void NetworkMakeCallback(EndpointCallback proc, uintptr_t refcon, Endpoint* endpoint, uint16_t event) {
    if (proc == kEndpointCallbackBits) {
        AtomicMaskApply(reinterpret_cast<uint32_t*>(refcon), event);
    } else if (proc) {
        proc(endpoint, refcon, event);
    }
}

TS_API void _EndpointReport(Endpoint* endpoint, uint16_t event) {
    EndpointCallback proc;
    uintptr_t refcon;
    EndpointGetCallback(endpoint, &proc, &refcon);
    NetworkMakeCallback(proc, refcon, endpoint, event);
}

TS_API uint16_t EndpointGetElem(Endpoint* endpoint) { return endpoint->kind; }

TS_API NetworkStack EndpointGetStack(Endpoint* endpoint) { return endpoint->stack; }

TS_API uint16_t EndpointGetStatus(Endpoint* endpoint) {
    // The notifier changes the state on its thread, under the lock.
    Section section;
    // A buffered stream that stopped gathering still has data for its owner to take.
    if (endpoint->kind == kEndpointStream) return BufferedStreamStatus(endpoint, endpoint->status);
    return endpoint->status;
}

TS_API Critical* EndpointGetCritical(Endpoint* endpoint) { return &endpoint->critical; }

TS_API void EndpointGetCallback(Endpoint* endpoint, EndpointCallback* proc, uintptr_t* refcon) {
    Section section;
    if (proc) *proc = endpoint->callback;
    if (refcon) *refcon = endpoint->refcon;
}

TS_API void EndpointSetCallback(Endpoint* endpoint, EndpointCallback proc, EndpointCallback* oldProc,
                                uintptr_t refcon, uintptr_t* oldRefcon) {
    Section section;
    if (oldProc) *oldProc = endpoint->callback;
    if (oldRefcon) *oldRefcon = endpoint->refcon;
    endpoint->callback = proc;
    endpoint->refcon = refcon;
}

TS_API void ResolverGetQueues(Endpoint* endpoint, Queue** answer, Queue** free) {
    if (answer) *answer = endpoint->queues[kResolverAnswerQueue];
    if (free) *free = endpoint->queues[kResolverFreeQueue];
}

static void GetQueues(Endpoint* endpoint, Queue** sent, Queue** free, Queue** received, Queue** expedited) {
    if (sent) *sent = endpoint->queues[kEndpointSentQueue];
    if (free) *free = endpoint->queues[kEndpointFreeQueue];
    if (received) *received = endpoint->queues[kEndpointReceivedQueue];
    if (expedited) *expedited = endpoint->queues[kEndpointExpeditedQueue];
}

TS_API void DatagramGetQueues(Endpoint* endpoint, Queue** sent, Queue** free, Queue** received,
                              Queue** expedited) {
    GetQueues(endpoint, sent, free, received, expedited);
}

TS_API void StreamGetQueues(Endpoint* endpoint, Queue** sent, Queue** free, Queue** received,
                            Queue** expedited) {
    GetQueues(endpoint, sent, free, received, expedited);
}

}  // extern "C"
