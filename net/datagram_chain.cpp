// The datagram endpoint's send and receive chains, its refusal reports and its notifier.
#include <errno.h>
#include <netinet/in.h>

#include "net/datagram.h"
#include "platform/sys_socket.h"
#include "platform/sys_udp.h"

namespace tessera::net {

namespace {

// The kernel answers the first send or receive after a refusal report with the report's
// error, having done nothing; the report itself waits on the error queue.
bool IsRefusal(ssize_t r) { return r == -ECONNREFUSED || r == -EHOSTUNREACH || r == -ENETUNREACH; }

// Gone, for good: the descriptor no longer names the socket.
bool IsLoss(ssize_t r) { return r == -EBADF || r == -ENOTSOCK; }

ssize_t SendElement(Datagram* d, DatagramElement* element) {
    sockaddr_in to{};
    AddressDecompose_sockaddr_in(&element->peer, &to);
    NetworkProvider* provider = d->header.provider;
    ssize_t r = SysUdpSend(provider, element->data, element->length, &to);
    if (IsRefusal(r)) {
        DatagramReadRefused(d);
        if (d->header.provider == provider) r = SysUdpSend(provider, element->data, element->length, &to);
    }
    return r;
}

void ReportSent(Datagram* d, DatagramElement* element) {
    d->pendingBytes -= element->length;
    QueueInsert(d->header.queues[kEndpointSentQueue], &element->element.header);
    _EndpointReport(&d->header, kEndpointEventSent);
}

// One pass of the send chain; true when it should run again.
bool SendPass(Datagram* d) {
    NetworkProvider* provider = d->header.provider;
    while (!IsSet(d, kDatagramHeldFlow) && d->header.provider == provider) {
        DatagramElement* element = d->held;
        d->held = nullptr;
        if (!element) element = reinterpret_cast<DatagramElement*>(QueueRemove(&d->pending));
        if (!element) break;
        const ssize_t r = SendElement(d, element);
        if (d->header.provider != provider) {
            // Closed by an event procedure: the close took the pending elements; this one
            // is the caller's again through the free queue.
            QueueInsert(d->header.queues[kEndpointFreeQueue], &element->element.header);
            return false;
        }
        if (r == -EAGAIN || r == -EWOULDBLOCK) {
            Set(d, kDatagramHeldFlow);
            d->held = element;
            DatagramWatch(d, d->watched | kSysWatchWritable);
            break;
        }
        if (r == -ENOBUFS || r == -ENOMEM) {
            Set(d, kDatagramHeldNoMemory);
            d->held = element;
            break;
        }
        if (IsLoss(r)) DatagramProviderLost(d);
        // Sent or refused here: either way it is done and goes back to the caller.
        ReportSent(d, element);
    }
    Clear(d, kDatagramSending);
    return d->header.provider == provider && provider && !QueueIsEmpty(&d->pending) &&
           !IsSet(d, kDatagramHeldFlow) && !IsSet(d, kDatagramHeldNoMemory);
}

DatagramElement* TakeFree(Datagram* d) {
    return reinterpret_cast<DatagramElement*>(TakeFreeElement(d, kDatagramFreeEmpty));
}

}  // namespace

bool DatagramWatch(Datagram* d, uint32_t events) {
    if (!d->header.provider) return false;
    if (events == d->watched) return true;
    if (!SysSocketWatch(d->header.provider, events)) return false;
    d->watched = events;
    return true;
}

void DatagramChainSend(Datagram* d) {
    if (d->header.status == kEndpointStatusClosed || !d->header.provider) return;
    if (Set(d, kDatagramSending)) return;  // the running chain takes the new element
    while (SendPass(d)) {
        if (Set(d, kDatagramSending)) return;
    }
}

void DatagramChainRecv(Datagram* d) {
    NetworkProvider* provider = d->header.provider;
    while (d->header.status != kEndpointStatusClosed && d->header.provider == provider && provider &&
           IsSet(d, kDatagramDataWaiting) && !IsSet(d, kDatagramFreeEmpty)) {
        DatagramElement* element = TakeFree(d);
        if (d->header.provider != provider) {
            if (element) QueueInsert(d->header.queues[kEndpointFreeQueue], &element->element.header);
            return;
        }
        if (!element) {
            // Nothing to receive into: stop watching until the tickle finds elements again,
            // so that a readable socket costs nothing meanwhile.
            DatagramWatch(d, d->watched & ~kSysWatchReadable);
            return;
        }
        sockaddr_in from{};
        ssize_t n = SysUdpReceive(provider, element->data, element->capacity, &from);
        if (IsRefusal(n)) {
            DatagramReadRefused(d);
            if (d->header.provider == provider) n = SysUdpReceive(provider, element->data, element->capacity, &from);
        }
        if (n >= 0 && uint64_t(n) > element->capacity) {
            // Cut short: never delivered in part. The element takes the next one.
            QueueInsert(d->header.queues[kEndpointFreeQueue], &element->element.header);
            continue;
        }
        if (n < 0) {
            QueueInsert(d->header.queues[kEndpointFreeQueue], &element->element.header);
            if (n == -EAGAIN || n == -EWOULDBLOCK) Clear(d, kDatagramDataWaiting);
            if (IsLoss(n)) DatagramProviderLost(d);
            return;
        }
        AddressCompose_sockaddr_in(&element->peer, &from);
        element->length = uint32_t(n);
        QueueInsert(d->header.queues[kEndpointReceivedQueue], &element->element.header);
        _EndpointReport(&d->header, kEndpointEventReceived);
    }
}

void DatagramReadRefused(Datagram* d) {
    NetworkProvider* provider = d->header.provider;
    // Bounded: a report arriving on every pass cannot keep the notifier here.
    for (int i = 0; i < 64 && d->header.provider == provider && provider; ++i) {
        sockaddr_in destination{};
        if (SysUdpReadRefused(provider, &destination) <= 0) return;
        if (destination.sin_family != AF_INET || !IsSet(d, kDatagramReportRefused) ||
            IsSet(d, kDatagramFailedWaiting) || Set(d, kDatagramFailedBusy))
            continue;
        AddressCompose_sockaddr_in(&d->failedPeer, &destination);
        Set(d, kDatagramFailedWaiting);
        Clear(d, kDatagramFailedBusy);
        _EndpointReport(&d->header, kEndpointEventSendFailed);
    }
}

void DatagramProviderLost(Datagram* d) {
    NetworkProvider* provider = d->header.provider;
    if (!provider) return;
    d->header.provider = nullptr;
    d->watched = 0;
    SysUdpForget(provider);
    SysSocketClose(provider);
    d->header.critical.provider = nullptr;
    if (d->header.status != kEndpointStatusClosed) {
        d->header.status = kEndpointStatusClosed;
        _EndpointReport(&d->header, kEndpointEventProviderLost);
    }
}

}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API void _DatagramNotifyOT(ProviderRef provider, void* context, uint32_t ready) {
    auto* d = static_cast<Datagram*>(context);
    DatagramUse use(d);
    if (d->header.provider != provider) return;
    if (ready & kSysWatchError) DatagramReadRefused(d);
    if ((ready & kSysWatchWritable) && d->header.provider == provider) {
        Clear(d, kDatagramHeldFlow);
        DatagramWatch(d, d->watched & ~kSysWatchWritable);
        DatagramChainSend(d);
    }
    if ((ready & kSysWatchReadable) && d->header.provider == provider) {
        Set(d, kDatagramDataWaiting);
        DatagramChainRecv(d);
    }
}

TS_API void _DatagramTickleOT(Endpoint* endpoint) {
    Datagram* d = AsDatagram(endpoint);
    DatagramUse use(d);
    if (endpoint->status != kEndpointStatusClosed) _EndpointReport(endpoint, kEndpointEventIdle);
    if (endpoint->provider) {
        if (!QueueIsEmpty(endpoint->queues[kEndpointFreeQueue]) && Clear(d, kDatagramFreeEmpty)) {
            DatagramWatch(d, d->watched | kSysWatchReadable);
            DatagramChainRecv(d);
        }
        if (endpoint->provider && Clear(d, kDatagramHeldNoMemory)) DatagramChainSend(d);
    }
}

}  // extern "C"
