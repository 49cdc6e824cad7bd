// Network queue elements: made in batches by their owner, taken and waited for.
#include <cstddef>

#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

namespace {

// Bytes of the fixed part of an element of the kind; 0 for an unknown kind.
size_t FixedSize(uint16_t kind) {
    switch (kind) {
    case kEndpointResolver: return sizeof(ResolverElement);
    case kEndpointDatagram: return offsetof(DatagramElement, data);
    case kEndpointStream: return offsetof(StreamElement, data);
    default: return 0;
    }
}

NetworkQueueElement* MakeElement(uint16_t kind, uint32_t size) {
    const size_t fixed = FixedSize(kind);
    uint64_t total = kind == kEndpointResolver ? (size > fixed ? size : fixed) : uint64_t(fixed) + size;
    if (total > UINT32_MAX) return nullptr;
    auto* element = static_cast<NetworkQueueElement*>(MemoryAllocate(uint32_t(total)));
    if (!element) return nullptr;
    // The fixed fields start cleared; the data bytes are the owner's to fill.
    __builtin_memset(element, 0, fixed);
    if (kind == kEndpointDatagram) reinterpret_cast<DatagramElement*>(element)->capacity = size;
    if (kind == kEndpointStream) reinterpret_cast<StreamElement*>(element)->capacity = size;
    return element;
}

// True while the millisecond clock has not passed the deadline.
bool Before(uint64_t deadline) { return TimerGetMilliseconds() <= deadline; }

uint64_t Deadline(uint32_t seconds) { return TimerGetMilliseconds() + uint64_t(seconds) * 1000u; }

// Whether an endpoint has received data waiting or can get no more.
bool EndpointReady(Endpoint* endpoint) {
    Queue* received;
    Queue* expedited = nullptr;
    if (endpoint->kind == kEndpointResolver) {
        received = endpoint->queues[kResolverAnswerQueue];
    } else {
        received = endpoint->queues[kEndpointReceivedQueue];
        expedited = endpoint->queues[kEndpointExpeditedQueue];
        BufferedStreamGetQueues(endpoint, &received, &expedited);
    }
    if ((received && !QueueIsEmpty(received)) || (expedited && !QueueIsEmpty(expedited))) return true;
    const uint16_t status = EndpointGetStatus(endpoint);
    return status != 1 && status != 4 && status != 5;
}

}  // namespace

extern "C" {

TS_API TSError NetworkQueueFill(Queue* queue, uint16_t kind, uint32_t count, uint32_t size) {
    if (FixedSize(kind) == 0) return kTSNoError;
    for (uint32_t i = 0; i < count; ++i) {
        NetworkQueueElement* element = MakeElement(kind, size);
        if (!element) return kTSErrMemory;
        QueueInsert(queue, &element->header);
    }
    return kTSNoError;
}

TS_API void NetworkQueueEmpty(Queue* queue) { QueueEmpty(queue); }

TS_API NetworkQueueElement* NetworkQueuePoll(Queue* queue) {
    return reinterpret_cast<NetworkQueueElement*>(QueueRemove(queue));
}

TS_API NetworkQueueElement* NetworkQueueWait(Queue* queue, uint32_t seconds) {
    if (NetworkQueueElement* element = NetworkQueuePoll(queue)) return element;
    // Holding the global lock, the notifier that would fill the queue cannot run.
    if (_AtomicCheckCritical()) return nullptr;
    const uint64_t deadline = Deadline(seconds);
    while (Before(deadline)) {
        SystemYield();
        if (NetworkQueueElement* element = NetworkQueuePoll(queue)) return element;
    }
    return nullptr;
}

TS_API uint8_t NetworkEndpointWait(Endpoint* endpoint, uint32_t seconds) {
    if (EndpointReady(endpoint)) return 1;
    if (_AtomicCheckCritical()) return 0;
    const uint64_t deadline = Deadline(seconds);
    while (Before(deadline)) {
        SystemYield();
        if (EndpointReady(endpoint)) return 1;
    }
    return 0;
}

}  // extern "C"
