// Buffered streams: a stream endpoint whose received chunks are gathered into records before
// the caller sees them. The record sits between the stream and the caller's callback.
#include "net/buffered.h"

namespace tessera::net {
namespace {

constexpr uint32_t kPrefixBytes = 4;

// Keeps the record alive across the caller's callbacks: one that disposes the stream frees
// it only when the outermost callback returns.
class BufferedUse {
public:
    explicit BufferedUse(BufferedStream* b) : b_(b) { ++b->busy; }
    ~BufferedUse() {
        if (--b_->busy == 0 && b_->disposed) MemoryDeallocate(b_);
    }
    BufferedUse(const BufferedUse&) = delete;
    BufferedUse& operator=(const BufferedUse&) = delete;

private:
    BufferedStream* b_;
};

void Pass(BufferedStream* b, uint16_t event) { NetworkMakeCallback(b->proc, b->refcon, b->stream, event); }

void GatherBoth(BufferedStream* b, bool finish) {
    const bool locked = AtomicEnterCritical() == 0;
    BufferedGatherData(b, 0, finish);
    BufferedGatherData(b, 1, finish);
    if (locked) AtomicLeaveCritical();
}

// The stream closed: every element the record holds goes back to the caller.
void GiveBack(BufferedStream* b) {
    ++b->closes;
    for (int kind = 0; kind < 2; ++kind) {
        if (StreamElement* e = b->record[kind]) {
            e->length = 0;
            QueueInsert(b->free, &e->element.header);
        }
        b->record[kind] = nullptr;
        b->carry[kind] = 0;
        while (QueueElement* e = QueueRemove(&b->raw[kind])) QueueInsert(b->free, e);
    }
    b->flags = 0;
}

// Reports the release or disconnect held back while gathering was starved.
void ReportWaiting(BufferedStream* b) {
    if (b->flags & kBufferedStarved) return;
    if (b->flags & kBufferedReleaseWaits) {
        b->flags &= ~kBufferedReleaseWaits;
        Pass(b, kEndpointEventOrderlyRelease);
    }
    if (b->flags & kBufferedDisconnectWaits) {
        b->flags &= ~kBufferedDisconnectWaits;
        Pass(b, kEndpointEventDisconnected);
    }
}

// Whether the free queue holds an element too small for a length prefix.
bool HasSmallElement(Queue* free) {
    bool small = false;
    const bool locked = AtomicEnterCritical() == 0;
    for (QueueElement* e = free->head; e && !small; e = e->next)
        small = reinterpret_cast<StreamElement*>(e)->capacity < kPrefixBytes;
    if (locked) AtomicLeaveCritical();
    return small;
}

BufferedStream* RecordOf(Endpoint* endpoint) {
    EndpointCallback proc;
    uintptr_t refcon;
    EndpointGetCallback(endpoint, &proc, &refcon);
    if (endpoint->kind != kEndpointStream || proc != BufferedStreamCallback || !refcon) return nullptr;
    return reinterpret_cast<BufferedStream*>(refcon);
}

}  // namespace
}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API void BufferedStreamCallback(Endpoint* endpoint, uintptr_t refcon, uint16_t event) {
    auto* b = reinterpret_cast<BufferedStream*>(refcon);
    if (!b) return;
    BufferedUse use(b);
    if (!b->stream) b->stream = endpoint;  // events 0 and 1 come before StreamCreate returns
    switch (event) {
    case kEndpointEventClosed:
        GiveBack(b);
        Pass(b, event);
        break;
    case kEndpointEventIdle:
        Pass(b, event);
        if (!QueueIsEmpty(b->free) && (b->flags & kBufferedStarved)) {
            b->flags &= ~kBufferedStarved;
            GatherBoth(b, b->flags & (kBufferedReleaseWaits | kBufferedDisconnectWaits));
            ReportWaiting(b);
        }
        break;
    case kEndpointEventDisposing: {
        // The caller's procedure and refcon are read before the record goes.
        const EndpointCallback proc = b->proc;
        const uintptr_t callerRefcon = b->refcon;
        QueueDispose(&b->raw[0]);
        QueueDispose(&b->raw[1]);
        b->disposed = true;
        NetworkMakeCallback(proc, callerRefcon, endpoint, event);
        break;
    }
    case kEndpointEventReceived:
    case kEndpointEventExpedited: {
        const bool locked = AtomicEnterCritical() == 0;
        BufferedGatherData(b, event == kEndpointEventExpedited ? 1 : 0, false);
        if (locked) AtomicLeaveCritical();
        break;
    }
    case kEndpointEventFreeEmpty:
        Pass(b, event);
        if (QueueIsEmpty(b->free)) b->flags |= kBufferedStarved;
        break;
    case kEndpointEventOrderlyRelease:
    case kEndpointEventDisconnected:
        if (!(b->flags & kBufferedStarved)) GatherBoth(b, true);
        if (b->flags & kBufferedStarved)
            b->flags |= event == kEndpointEventOrderlyRelease ? kBufferedReleaseWaits : kBufferedDisconnectWaits;
        else
            Pass(b, event);
        break;
    case kEndpointEventProviderLost:
        GatherBoth(b, true);
        Pass(b, event);
        break;
    default:
        Pass(b, event);
        break;
    }
}

TS_API Endpoint* StreamCreateBuffered(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, intptr_t mode,
                                      Queue* sent, Queue* free, Queue* received, Queue* expedited) {
    if (!free || !received || !expedited) return nullptr;
    // A length prefix must fit in every element it may arrive in.
    if (mode == kBufferedModePrefixed && HasSmallElement(free)) return nullptr;
    auto* b = static_cast<BufferedStream*>(MemoryAllocateClear(sizeof(BufferedStream)));
    if (!b) return nullptr;
    b->refcon = refcon;
    b->mode = mode;
    b->proc = proc;
    b->free = free;
    b->out[0] = received;
    b->out[1] = expedited;
    QueueCreate(&b->raw[0]);
    QueueCreate(&b->raw[1]);
    Endpoint* stream = StreamCreate(stack, uintptr_t(b), BufferedStreamCallback, sent, free, &b->raw[0], &b->raw[1]);
    if (!stream) {
        MemoryDeallocate(b);
        return nullptr;
    }
    b->stream = stream;
    return stream;
}

TS_API uint16_t BufferedStreamStatus(Endpoint* endpoint, uint16_t status) {
    BufferedStream* b = RecordOf(endpoint);
    return b && (b->flags & kBufferedStarved) ? uint16_t(kEndpointStatusOpen) : status;
}

TS_API uint8_t BufferedStreamGetQueues(Endpoint* endpoint, Queue** received, Queue** expedited) {
    BufferedStream* b = RecordOf(endpoint);
    if (!b) return 0;
    if (received) *received = b->out[0];
    if (expedited) *expedited = b->out[1];
    return 1;
}

}  // extern "C"
