// One-shot calls: resolve a name, look up an Address's name, send a buffer, take one
// received buffer.
#include <cstdio>
#include <cstring>

#include "tessera/internal/net.h"

namespace {

// Lets a caller resolve, send or receive with one call instead of handling queue elements. The two
// name calls build a OneShot, open its resolver, submit the request embedded in it and block in
// Await; the destructor cleans up on each way out. Sending takes elements from the endpoint's free
// queue, fills them and hands them on, or puts them back on failure. Receiving runs the other way:
// an element's bytes become a new Indirect and the element joins the free queue.
constexpr uint32_t kAnswerSeconds = 10;

// A private resolver with its queues, for one request made by the call.
struct OneShot {
    Queue answers, free;
    Endpoint* resolver = nullptr;
    ResolverElement request{};

    explicit OneShot(NetworkStack stack) {
        QueueCreate(&answers);
        QueueCreate(&free);
        resolver = ResolverCreate(stack, 0, nullptr, &answers, &free);
    }
    ~OneShot() {
        // The resolver holds pointers to both queues, so it is closed and disposed before they are
        // drained.
        if (resolver) {
            ResolverClose(resolver);
            ResolverDispose(resolver);
        }
        // The request lives here: it is taken off, never freed; other answers are blocks.
        while (QueueElement* e = QueueRemove(&answers))
            if (e != &request.element.header) MemoryDeallocate(e);
        NetworkQueueEmpty(&free);
    }
    // Waits for the request's answer; null when none came in time.
    ResolverElement* Await() {
        // Each pass waits afresh, so other answers arriving first lengthen the total wait.
        for (;;) {
            auto* answer = reinterpret_cast<ResolverElement*>(NetworkQueueWait(&answers, kAnswerSeconds));
            if (!answer || answer == &request) return answer;
            MemoryDeallocate(answer);
        }
    }
};

// Takes a free element; on none, event 14 through the endpoint's callback and one more try.
QueueElement* TakeFree(Endpoint* endpoint) {
    Queue* free = endpoint->queues[kEndpointFreeQueue];
    QueueElement* e = QueueRemove(free);
    if (!e) {
        // The second try succeeds only if an element has reached the free queue by then; otherwise
        // the senders get null and return kTSErrMemory.
        _EndpointReport(endpoint, kEndpointEventFreeEmpty);
        e = QueueRemove(free);
    }
    return e;
}

// The wipe runs from behind the queue link up to the data, so it zeroes capacity too; callers keep
// that value and write it back.
void GiveBack(Endpoint* endpoint, QueueElement* e, size_t header) {
    std::memset(reinterpret_cast<char*>(e) + sizeof(QueueElement), 0, header - sizeof(QueueElement));
    QueueInsert(endpoint->queues[kEndpointFreeQueue], e);
}

TSError SendDatagram(Endpoint* endpoint, const Address* peer, const uint8_t* data, uint32_t size) {
    auto* e = reinterpret_cast<DatagramElement*>(TakeFree(endpoint));
    if (!e) return kTSErrMemory;
    const uint32_t capacity = e->capacity;
    // One datagram is one element, so bytes beyond its capacity are left out and the call can
    // still succeed.
    const uint32_t n = size < capacity ? size : capacity;
    std::memcpy(e->data, data, n);
    e->length = n;
    if (peer)
        AddressDuplicate(&e->peer, peer);
    else
        AddressComposeEmpty(&e->peer);
    const TSError r = DatagramSend(endpoint, e);
    // A refused element still belongs to this call, so it must return to the free queue or be lost
    // to the endpoint.
    if (r != kTSNoError) {
        GiveBack(endpoint, &e->element.header, offsetof(DatagramElement, data));
        e->capacity = capacity;
    }
    return r;
}

TSError SendStream(Endpoint* endpoint, const uint8_t* data, uint32_t size) {
    Queue taken;
    QueueCreate(&taken);
    uint64_t room = 0;
    // All the room is gathered before anything is sent, so a shortage sends nothing. With
    // capacities of 1000, a size of 2500 takes three elements, filled with 1000, 1000 and 500
    // bytes. A size of 0 takes none and succeeds.
    while (room < size) {
        auto* e = reinterpret_cast<StreamElement*>(TakeFree(endpoint));
        if (!e) {
            QueueTransfer(endpoint->queues[kEndpointFreeQueue], &taken);
            return kTSErrMemory;
        }
        QueueInsert(&taken, &e->element.header);
        room += e->capacity;
    }
    uint32_t offset = 0;
    TSError result = kTSNoError;
    while (auto* e = reinterpret_cast<StreamElement*>(QueueRemove(&taken))) {
        // After a failed send the remaining elements go back unused; chunks already accepted stay
        // sent, so an error can follow a partial send.
        if (result != kTSNoError || offset == size) {
            const uint32_t capacity = e->capacity;
            GiveBack(endpoint, &e->element.header, offsetof(StreamElement, data));
            e->capacity = capacity;
            continue;
        }
        const uint32_t n = size - offset < e->capacity ? size - offset : e->capacity;
        std::memcpy(e->data, data + offset, n);
        e->length = n;
        offset += n;
        result = StreamSend(endpoint, e);
        if (result != kTSNoError) {
            const uint32_t capacity = e->capacity;
            GiveBack(endpoint, &e->element.header, offsetof(StreamElement, data));
            e->capacity = capacity;
        }
    }
    return result;
}

// Puts an element back at the head of its queue, before those still there.
void PutBackFirst(Queue* queue, QueueElement* e) {
    // Between the two transfers the queue is empty and its elements sit in front, which other
    // users of the queue must not see. Only a successful enter is paired with a leave.
    const bool locked = AtomicEnterCritical() == 0;
    Queue front;
    QueueCreate(&front);
    QueueInsert(&front, e);
    QueueTransfer(&front, queue);
    QueueTransfer(queue, &front);
    if (locked) AtomicLeaveCritical();
}

}  // namespace

extern "C" {

TS_API TSError SimpleResolve(NetworkStack stack, const char* name, Address* address) {
    // Emptied first, so the early error returns leave an empty address, which is also how the last
    // line recognises a timeout.
    AddressComposeEmpty(address);
    OneShot shot(stack);
    if (!shot.resolver) return kTSErrMemory;
    if (TSError r = ResolverOpen(shot.resolver)) return r;
    // A null name is sent as an empty one, and a name too long for the element is cut.
    std::snprintf(shot.request.name, sizeof shot.request.name, "%s", name ? name : "");
    if (TSError r = ResolveName(shot.resolver, &shot.request)) return r;
    if (ResolverElement* answer = shot.Await()) AddressDuplicate(address, &answer->address);
    return AddressIsEmpty(address) ? TSError(kNetErrNotFound) : TSError(kTSNoError);
}

TS_API TSError SimpleLookup(const Address* address, char* name) {
    name[0] = '\0';
    OneShot shot(AddressToNetworkStack(address));
    if (!shot.resolver) return kTSErrMemory;
    if (TSError r = ResolverOpen(shot.resolver)) return r;
    AddressDuplicate(&shot.request.address, address);
    if (TSError r = LookupName(shot.resolver, &shot.request)) return r;
    if (ResolverElement* answer = shot.Await()) std::memcpy(name, answer->name, sizeof answer->name);
    // The caller's buffer needs at least 256 bytes, since this last one is written even when no
    // answer came.
    name[255] = '\0';
    return name[0] ? TSError(kTSNoError) : TSError(kNetErrNotFound);
}

TS_API TSError SimpleSend(Endpoint* endpoint, const Address* peer, Indirect data) {
    if (endpoint->kind != kEndpointDatagram && endpoint->kind != kEndpointStream) return kTSErrParam;
    // Null data counts as size 0: a datagram endpoint still sends an empty datagram, a stream
    // sends nothing. The peer is used for datagrams only.
    const uint32_t size = data ? IndirectGetSize(data) : 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data ? *data : nullptr);
    if (endpoint->kind == kEndpointDatagram) return SendDatagram(endpoint, peer, bytes, size);
    return SendStream(endpoint, bytes, size);
}

TS_API Indirect SimpleReceive(Endpoint* endpoint, Address* source) {
    if (source) AddressComposeEmpty(source);
    if (endpoint->kind != kEndpointDatagram && endpoint->kind != kEndpointStream) return nullptr;
    Queue* received = endpoint->queues[kEndpointReceivedQueue];
    Queue* expedited = endpoint->queues[kEndpointExpeditedQueue];
    BufferedStreamGetQueues(endpoint, &received, &expedited);
    Queue* from = expedited;
    // Expedited data is taken ahead of ordinary data; from remembers the queue in case the element
    // must go back.
    QueueElement* e = expedited ? QueueRemove(expedited) : nullptr;
    if (!e) {
        from = received;
        e = received ? QueueRemove(received) : nullptr;
    }
    if (!e) return nullptr;
    const bool datagram = endpoint->kind == kEndpointDatagram;
    const auto* d = reinterpret_cast<DatagramElement*>(e);
    const auto* s = reinterpret_cast<StreamElement*>(e);
    Indirect buffer = datagram ? IndirectInitialize(d->data, d->length) : IndirectInitialize(s->data, s->length);
    if (!buffer) {
        // Without a buffer the data is kept, and its place at the head preserves the order for the
        // next call.
        PutBackFirst(from, e);
        return nullptr;
    }
    // The peer is read before the element joins the free queue, where it may be taken and
    // overwritten. For a stream, source stays empty.
    if (datagram && source) AddressDuplicate(source, &d->peer);
    QueueInsert(endpoint->queues[kEndpointFreeQueue], e);
    return buffer;
}

}  // extern "C"
