// The stream endpoint's send and receive chains, its watch and its notifier: incoming
// callers, the outcome of a connect, data, room to send, the peer's release and resets.
#include <errno.h>
#include <netinet/in.h>

#include <cstring>

#include "net/stream.h"
#include "platform/sys_socket.h"
#include "platform/sys_tcp.h"

namespace tessera::net {

namespace {

// Gone, for good: the descriptor no longer names the socket.
bool IsLoss(ssize_t r) { return r == -EBADF || r == -ENOTSOCK; }

bool CarriesData(uint16_t state) {
    return state == kStreamConnected || state == kStreamFlushing || state == kStreamPeerReleased;
}

// The directions the state asks for.
uint32_t WantedEvents(Stream* s) {
    switch (s->header.status) {
    case kStreamListening:
        return kSysWatchReadable;
    case kStreamConnecting:
        return kSysWatchWritable;
    case kStreamConnected:
    case kStreamFlushing:
    case kStreamPeerReleased: {
        uint32_t events = 0;
        if (!IsSet(s, kStreamEndOfInput) && !IsSet(s, kStreamFreeEmpty)) events |= kSysWatchReadable;
        if (IsSet(s, kStreamHeldFlow)) events |= kSysWatchWritable;
        return events;
    }
    default:
        return 0;
    }
}

// Whether the state keeps a watch at all; a paused one still reports a reset.
bool Watched(Stream* s) {
    const uint16_t state = s->header.status;
    if (state == kStreamListening || state == kStreamConnecting) return true;
    // Starved, a reset would be reported over and over with nothing to read it into; a send
    // held by flow control still needs to hear when it may go on.
    return CarriesData(state) && (!IsSet(s, kStreamFreeEmpty) || IsSet(s, kStreamHeldFlow));
}

void ReportSent(Stream* s, StreamElement* element) {
    s->pendingBytes -= element->length;
    QueueInsert(s->header.queues[kEndpointSentQueue], &element->element.header);
    _EndpointReport(&s->header, kEndpointEventSent);
}

// The part of the chunk the socket took: the rest moves to the start of its data.
void KeepRemainder(Stream* s, StreamElement* element, size_t taken) {
    std::memmove(element->data, element->data + taken, element->length - taken);
    element->length -= uint32_t(taken);
    s->pendingBytes -= uint32_t(taken);
}

// One pass of the send chain; true when it should run again.
bool SendPass(Stream* s) {
    NetworkProvider* provider = s->header.provider;
    while (!IsSet(s, kStreamHeldFlow) && s->header.provider == provider) {
        StreamElement* element = s->held;
        s->held = nullptr;
        if (!element) element = reinterpret_cast<StreamElement*>(QueueRemove(&s->pending));
        if (!element) break;
        const ssize_t r = SysTcpSend(provider, element->data, element->length);
        if (r >= 0 && size_t(r) < element->length) {
            KeepRemainder(s, element, size_t(r));
            Set(s, kStreamHeldFlow);
            s->held = element;
            StreamRewatch(s);
            break;
        }
        if (r == -EAGAIN || r == -EWOULDBLOCK) {
            Set(s, kStreamHeldFlow);
            s->held = element;
            StreamRewatch(s);
            break;
        }
        if (r == -ENOBUFS || r == -ENOMEM) {
            Set(s, kStreamHeldNoMemory);
            s->held = element;
            break;
        }
        if (IsLoss(r)) StreamProviderLost(s);
        // Sent whole, or refused for good (a reset connection): done either way.
        ReportSent(s, element);
    }
    Clear(s, kStreamSending);
    return s->header.provider == provider && provider && CarriesData(s->header.status) &&
           !QueueIsEmpty(&s->pending) && !IsSet(s, kStreamHeldFlow) && !IsSet(s, kStreamHeldNoMemory);
}

// The peer's release was read.
void PeerReleased(Stream* s) {
    Set(s, kStreamEndOfInput);
    Clear(s, kStreamDataWaiting);
    switch (s->header.status) {
    case kStreamFlushing:
        s->header.status = kStreamDisconnected;
        StreamRewatch(s);
        _EndpointReport(&s->header, kEndpointEventDisconnected);
        break;
    case kStreamClosing:
        s->header.status = kStreamIdle;
        break;
    case kStreamConnected:
        s->header.status = kStreamPeerReleased;
        StreamRewatch(s);
        _EndpointReport(&s->header, kEndpointEventOrderlyRelease);
        break;
    default:
        break;
    }
}

// The accepted connection or the client's connect is ready, or failed.
void ConnectOutcome(Stream* s) {
    const int r = SysTcpConnectResult(s->header.provider);
    if (r == -EINPROGRESS) return;
    if (r != 0) {
        StreamDisconnected(s, r);
        return;
    }
    // The host the connection left from (a client bound to the any-address learns it now).
    sockaddr_in local{};
    if (SysSocketLocalAddress(s->header.provider, &local) == 0) AddressCompose_sockaddr_in(&s->local, &local);
    Clear(s, kStreamSettingUp);
    Set(s, kStreamBound);
    s->header.status = kStreamConnected;
    // Data that is there already keeps the socket readable: the watch reports it next.
    StreamRewatch(s);
    _EndpointReport(&s->header, kEndpointEventConnected);
    StreamChainSend(s);
}

// A caller waits on the listener: take it off the kernel's queue and report it.
void Incoming(Stream* s) {
    sockaddr_in caller{};
    const int r = SysTcpAcceptPending(s->header.provider, &caller);
    if (r <= 0) return;
    AddressCompose_sockaddr_in(&s->remote, &caller);
    ++s->sequence;
    s->header.status = kStreamIncoming;
    StreamRewatch(s);
    _EndpointReport(&s->header, kEndpointEventIncoming);
}

}  // namespace

void StreamRewatch(Stream* s) {
    NetworkProvider* provider = s->header.provider;
    if (!provider) return;
    if (!Watched(s)) {
        if (s->watching) SysSocketUnwatch(provider);
        s->watching = false;
        s->watched = 0;
        return;
    }
    const uint32_t events = WantedEvents(s);
    if (s->watching && events == s->watched) return;
    if (SysSocketWatch(provider, events)) {
        s->watching = true;
        s->watched = events;
    }
}

void StreamChainSend(Stream* s) {
    if (!CarriesData(s->header.status) || !s->header.provider) return;
    if (Set(s, kStreamSending)) return;  // the running chain takes the new chunk
    while (SendPass(s)) {
        if (Set(s, kStreamSending)) return;
    }
}

void StreamChainRecv(Stream* s) {
    NetworkProvider* provider = s->header.provider;
    while (provider && s->header.provider == provider && IsSet(s, kStreamDataWaiting) &&
           (s->header.status == kStreamConnected || s->header.status == kStreamFlushing ||
            s->header.status == kStreamPeerReleased || s->header.status == kStreamClosing)) {
        if (IsSet(s, kStreamEndOfInput)) {
            Clear(s, kStreamDataWaiting);
            return;
        }
        auto* element = reinterpret_cast<StreamElement*>(TakeFreeElement(s, kStreamFreeEmpty));
        if (s->header.provider != provider) {
            if (element) QueueInsert(s->header.queues[kEndpointFreeQueue], &element->element.header);
            return;
        }
        if (!element) {
            // Nothing to receive into: stop watching until the tickle finds elements again.
            StreamRewatch(s);
            return;
        }
        const ssize_t n = SysTcpReceive(provider, element->data, element->capacity);
        if (n > 0) {
            element->length = uint32_t(n);
            QueueInsert(s->header.queues[kEndpointReceivedQueue], &element->element.header);
            _EndpointReport(&s->header, kEndpointEventReceived);
            continue;
        }
        QueueInsert(s->header.queues[kEndpointFreeQueue], &element->element.header);
        if (n == 0 && element->capacity == 0) return;
        if (n == 0) {
            PeerReleased(s);
        } else if (n == -EAGAIN || n == -EWOULDBLOCK) {
            Clear(s, kStreamDataWaiting);
        } else if (IsLoss(n)) {
            StreamProviderLost(s);
        } else {
            StreamDisconnected(s, int(n));
        }
        return;
    }
}

void StreamDisconnected(Stream* s, int error) {
    Clear(s, kStreamDataWaiting);
    s->connectError = error;
    const uint16_t state = s->header.status;
    if (state >= kStreamConnecting && state <= kStreamPeerReleased) {
        s->header.status = kStreamDisconnected;
        StreamRewatch(s);
        _EndpointReport(&s->header, kEndpointEventDisconnected);
    } else if (state == kStreamClosing) {
        s->header.status = kStreamIdle;
    }
}

void StreamDropProvider(Stream* s) {
    NetworkProvider* provider = s->header.provider;
    if (!provider) return;
    s->header.provider = nullptr;
    s->header.critical.provider = nullptr;
    s->watching = false;
    s->watched = 0;
    SysSocketClose(provider);
}

void StreamProviderLost(Stream* s) {
    if (!s->header.provider) return;
    StreamDropProvider(s);
    if (s->header.status != kStreamIdle) {
        s->header.status = kStreamIdle;
        _EndpointReport(&s->header, kEndpointEventProviderLost);
    }
}

void StreamReturnChunks(Stream* s) {
    Queue* free = s->header.queues[kEndpointFreeQueue];
    if (s->held) QueueInsert(free, &s->held->element.header);
    s->held = nullptr;
    while (QueueElement* element = QueueRemove(&s->pending)) QueueInsert(free, element);
    s->pendingBytes = 0;
}

bool StreamAbort(Stream* s) {
    NetworkProvider* provider = s->header.provider;
    if (!provider) return false;
    s->watching = false;
    s->watched = 0;
    if (SysTcpRenew(provider, true) == 0) return true;
    StreamProviderLost(s);
    return false;
}

}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API void _StreamNotifyOT(ProviderRef provider, void* context, uint32_t ready) {
    auto* s = static_cast<Stream*>(context);
    StreamUse use(s);
    if (s->header.provider != provider) return;
    switch (s->header.status) {
    case kStreamListening:
        Incoming(s);
        return;
    case kStreamConnecting:
        ConnectOutcome(s);
        return;
    default:
        break;
    }
    if (!CarriesData(s->header.status)) {
        // Nothing to hear in this state: the watch ends.
        StreamRewatch(s);
        return;
    }
    if (ready & kSysWatchWritable) {
        Clear(s, kStreamHeldFlow);
        StreamRewatch(s);
        StreamChainSend(s);
    }
    if ((ready & kSysWatchError) && IsSet(s, kStreamEndOfInput) && CarriesData(s->header.status)) {
        // Nothing is left to read: the error is a reset, reported over and over until heard.
        const int r = SysTcpConnectResult(provider);
        if (r != 0) StreamDisconnected(s, r);
        return;
    }
    if ((ready & (kSysWatchReadable | kSysWatchError)) && s->header.provider == provider &&
        CarriesData(s->header.status)) {
        Set(s, kStreamDataWaiting);
        StreamChainRecv(s);
    }
}

TS_API void _StreamTickleOT(Endpoint* endpoint) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    if (endpoint->status != kStreamIdle) _EndpointReport(endpoint, kEndpointEventIdle);
    if (!endpoint->provider || !CarriesData(endpoint->status)) return;
    if (!QueueIsEmpty(endpoint->queues[kEndpointFreeQueue]) && Clear(s, kStreamFreeEmpty)) {
        Set(s, kStreamDataWaiting);
        StreamRewatch(s);
        StreamChainRecv(s);
    }
    if (endpoint->provider && Clear(s, kStreamHeldNoMemory)) StreamChainSend(s);
}

}  // extern "C"
