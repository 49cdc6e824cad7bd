// Datagram endpoints over UDP: made, opened at a local address, given datagrams to send,
// controlled, closed and disposed.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstdio>
#include <cstring>

#include "net/datagram.h"
#include "platform/sys_socket.h"
#include "platform/sys_udp.h"
#include "tessera/internal/core.h"

namespace tessera::net {
namespace {

// Selectors that _DatagramControlOT accepts; it answers every other value with kTSErrUnsupported.
// Time to live needs the TCP/IP stack, and the entity name needs a stack that is not TCP/IP.
enum : uint32_t {
    kControlReportRefused = 0x6000,
    kControlBroadcast = 0x6001,
    kControlTimeToLive = 0x16000,
    kControlEntityName = 0x22000,
};

// Elements beyond the queued ones that a draining close waits for before it gives up.
constexpr uint32_t kDrainRounds = 64;

// The flags that open and close start again from.
void ClearTransient(Datagram* d) {
    // kDatagramReportRefused is not among these, so a choice made while the endpoint is closed is
    // still there when OpenProvider applies it.
    static constexpr uint32_t kBits[] = {kDatagramDataWaiting, kDatagramFreeEmpty,     kDatagramHeldNoMemory,
                                         kDatagramHeldFlow,    kDatagramFailedWaiting, kDatagramFailedBusy};
    for (uint32_t bit : kBits) Clear(d, bit);
}

// Without a provider the flag alone holds the choice and the call succeeds; the next open runs
// this again on the new socket.
TSError ApplyReportRefused(Datagram* d) {
    if (!d->header.provider) return kTSNoError;
    return SysUdpReportRefused(d->header.provider, IsSet(d, kDatagramReportRefused)) == 0 ? TSError(kTSNoError) : TSError(kNetErrService);
}

TSError Bind(Datagram* d, Address* local) {
    const TSError result = EndpointBind(d->header.provider, local, &d->local);
    if (result == kTSNoError) Set(d, kDatagramBound);
    return result;
}

// Leaves a failed open half done: the status is already open and the provider may be set.
// _DatagramOpenOT undoes both through _DatagramCloseOT.
TSError OpenProvider(Datagram* d, Address* local) {
    d->header.status = kEndpointStatusOpen;
    ClearTransient(d);
    if (d->header.stack != kNetworkStackTCPIP) return kNetErrNoProvider;
    int error = 0;
    NetworkProvider* provider = SysSocketOpen(SOCK_DGRAM, _DatagramNotifyOT, d, &error);
    if (!provider) return error == ENOMEM ? TSError(kTSErrMemory) : TSError(kNetErrNoProvider);
    d->header.provider = provider;
    // Bound in place: the record may be entered right now, and its levels must stay.
    d->header.critical.provider = provider;
    TSError result = Bind(d, local);
    if (result != kTSNoError) return result;
    // No address reuse: a second socket could then share the port and take its traffic.
    if (SysUdpAllowBroadcast(provider) != 0) return kNetErrService;
    // Multicast stays on the local link (router searches go no further than the router).
    if (SysUdpSetMulticastTimeToLive(provider, 1) != 0) return kNetErrService;
    if (local) AddressDuplicate(local, &d->local);
    const TSError refused = ApplyReportRefused(d);
    // Watching starts only after the bind and the socket options, and before a failure of the
    // refusal setting is returned; that failure still fails the whole open.
    if (!DatagramWatch(d, kSysWatchReadable)) return kNetErrService;
    return refused;
}

// Gives unsent elements back through the free queue, not the sent queue, and without a sent event.
// The held element has already left the pending queue, so it is returned separately, and first
// because it is the oldest.
void ReturnElements(Datagram* d) {
    Queue* free = d->header.queues[kEndpointFreeQueue];
    if (d->held) QueueInsert(free, &d->held->element.header);
    d->held = nullptr;
    while (QueueElement* element = QueueRemove(&d->pending)) QueueInsert(free, element);
    d->pendingBytes = 0;
}

// Waits (without the lock) until the socket may take more, at most 10 ms.
void AwaitWritable(int fd) {
    // The result of the poll is not needed: after a timeout or an error Drain simply tries to send
    // again, and its count of rounds ends the wait.
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 10);
}

// Gives the queued datagrams a bounded chance to leave before the close.
void Drain(Datagram* d) {
    // With 3 datagrams pending this gives 3 + 1 + 64 = 68 rounds, the 1 allowing for a held
    // element. At up to 10 ms of waiting each, the waits add up to about 680 ms at most.
    uint32_t rounds = QueueGetCount(&d->pending) + 1 + kDrainRounds;
    while (rounds-- > 0) {
        // Checked again in each round, because the lock is released during the wait and the
        // provider may be lost or closed by then.
        if (!d->header.provider) return;
        // SendPass sends nothing while kDatagramHeldFlow is set, so the hold must be lifted for
        // each new try.
        Clear(d, kDatagramHeldFlow);
        Clear(d, kDatagramHeldNoMemory);
        DatagramChainSend(d);
        if (!d->held && QueueIsEmpty(&d->pending)) return;
        const int fd = SysSocketDescriptor(d->header.provider);
        CriticalLeave(&d->header.critical);
        AwaitWritable(fd);
        CriticalEnter(&d->header.critical);
    }
}

void CloseProvider(Datagram* d) {
    NetworkProvider* provider = d->header.provider;
    if (!provider) return;
    // Cleared before the socket is closed: the send and receive chains compare this field with the
    // provider they started on, and stop when it differs.
    d->header.provider = nullptr;
    // DatagramWatch does nothing when the directions asked for equal this value. A stale value
    // would leave the next open's socket unwatched.
    d->watched = 0;
    SysUdpForget(provider);
    SysSocketClose(provider);
}

}  // namespace
}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API Endpoint* _DatagramCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                   Queue* free, Queue* received, Queue* expedited) {
    auto* d = static_cast<Datagram*>(MemoryAllocateClear(sizeof(Datagram)));
    if (!d) return nullptr;
    _EndpointInitialize(&d->header, kEndpointDatagram, stack, refcon, proc, sent, free, received, expedited);
    QueueCreate(&d->pending);
    AddressComposeEmpty(&d->local);
    AddressComposeEmpty(&d->failedPeer);
    _EndpointRegister(&d->header, kEndpointDatagram);
    // The record is complete and registered before the first event is reported. Both events are
    // reported before the caller has the returned pointer.
    _EndpointReport(&d->header, kEndpointEventCreated);
    _EndpointReport(&d->header, kEndpointEventClosed);
    return &d->header;
}

TS_API TSError _DatagramOpenOT(Endpoint* endpoint, Address* local) {
    Datagram* d = AsDatagram(endpoint);
    {
        DatagramUse use(AsDatagram(endpoint));
        if (endpoint->status != kEndpointStatusClosed || endpoint->provider) return kTSErrState;
        const TSError result = OpenProvider(d, local);
        if (result == kTSNoError) return kTSNoError;
        // Takes back whatever OpenProvider had set up, so the endpoint can be opened again. The
        // caller also gets a closed event for an open that failed.
        _DatagramCloseOT(endpoint, 0);
        return result;
    }
}

// Success means the element was queued, not that it was sent; it comes back later through the sent
// queue or, if the endpoint closes first, the free queue. On an error return it was never queued
// and remains the caller's.
TS_API TSError _DatagramSendOT(Endpoint* endpoint, DatagramElement* element) {
    Datagram* d = AsDatagram(endpoint);
    DatagramUse use(AsDatagram(endpoint));
    if (endpoint->status == kEndpointStatusClosed || !endpoint->provider) return kNetErrNotOpen;
    // The length comes from the caller: never send past the element.
    if (!element || element->length > element->capacity) return kTSErrState;
    QueueInsert(&d->pending, &element->element.header);
    // Added before the chain runs, since ReportSent subtracts the same length once the element is
    // done.
    d->pendingBytes += element->length;
    DatagramChainSend(d);
    return kTSNoError;
}

TS_API TSError _DatagramControlOT(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value) {
    Datagram* d = AsDatagram(endpoint);
    DatagramUse use(AsDatagram(endpoint));
    const bool tcpip = endpoint->stack == kNetworkStackTCPIP;
    switch (selector) {
    case kControlReportRefused:
        // Only the lowest bit counts: 1 and 3 turn reports on, 0 and 2 turn them off. Turning them
        // off also drops a refused address that nobody has fetched yet.
        if (value & 1) {
            Set(d, kDatagramReportRefused);
        } else {
            Clear(d, kDatagramReportRefused);
            Clear(d, kDatagramFailedWaiting);
            Clear(d, kDatagramFailedBusy);
        }
        return ApplyReportRefused(d);
    case kControlBroadcast:
        if (!data) return kTSErrParam;
        if (!tcpip)
            AddressComposeATalk(static_cast<Address*>(data), 0, 255, 0, 0);
        else if (d->broadcastHost == 0)
            AddressComposeEmpty(static_cast<Address*>(data));
        else
            AddressComposeTCPIP(static_cast<Address*>(data), 0, d->broadcastHost);
        return kTSNoError;
    case kControlTimeToLive: {
        if (!tcpip) return kTSErrUnsupported;
        if (!data && value == 0) return kTSNoError;
        if (!endpoint->provider) return kNetErrService;
        // The old value is read before the new one is set, so one call can do both. A value of 0
        // means read only, and 300 is set as 255.
        if (data && SysUdpGetTimeToLive(endpoint->provider, static_cast<uint32_t*>(data)) != 0) return kNetErrService;
        if (value && SysUdpSetTimeToLive(endpoint->provider, value > 255 ? 255 : value) != 0) return kNetErrService;
        return kTSNoError;
    }
    case kControlEntityName: {
        if (tcpip) return kTSErrUnsupported;
        const char* name = static_cast<const char*>(data);
        // The old name goes first, so a zero value or a null pointer just removes it, and a failed
        // host name lookup leaves none. The value is not used as a length: the text must end in a
        // NUL.
        Clear(d, kDatagramNameFromHost);
        d->name[0] = '\0';
        if (value == 0 || !name) return kTSNoError;
        // The colon is kept: with the host name "Desk", "=:Printer@*" becomes "Desk:Printer@*".
        if (name[0] == '=' && name[1] == ':') {
            char host[256];
            const TSError r = _GetOpenTransportFlagshipName(host);
            if (r != kTSNoError) return r;
            // The host name and the text after "=", cut to 255 bytes.
            std::snprintf(d->name, sizeof d->name, "%s%s", host, name + 1);
            Set(d, kDatagramNameFromHost);
        } else {
            std::snprintf(d->name, sizeof d->name, "%s", name);
        }
        return kTSNoError;
    }
    default:
        return kTSErrUnsupported;
    }
}

TS_API TSError _DatagramCloseOT(Endpoint* endpoint, uint8_t drain) {
    Datagram* d = AsDatagram(endpoint);
    // A draining close waits for the socket, which nobody may do holding the lock.
    if (drain && endpoint->provider && _AtomicCheckCritical()) return kTSErrState;
    DatagramUse use(AsDatagram(endpoint));
    if (endpoint->provider) {
        // Refusals still queued on the socket would be lost with it, so they are read while the
        // provider exists.
        DatagramReadRefused(d);
        if (drain && (d->held || !QueueIsEmpty(&d->pending))) Drain(d);
    }
    Clear(d, kDatagramNameRegistered);
    Clear(d, kDatagramBound);
    CloseProvider(d);
    endpoint->critical.provider = nullptr;
    endpoint->status = kEndpointStatusClosed;
    ClearTransient(d);
    ReturnElements(d);
    d->broadcastHost = 0;
    // Reported last, so the caller's procedure finds the endpoint closed and its elements back in
    // the free queue. Closing an endpoint that is already closed reports the event again.
    _EndpointReport(endpoint, kEndpointEventClosed);
    return kTSNoError;
}

TS_API TSError _DatagramDisposeOT(Endpoint* endpoint) {
    Datagram* d = AsDatagram(endpoint);
    // Keeps the record from being freed during the nested close and the events below.
    DatagramUse use(d);
    if (d->disposed) return kTSNoError;
    _DatagramCloseOT(endpoint, 0);
    _EndpointReport(endpoint, kEndpointEventDisposing);
    _EndpointUnregister(endpoint, kEndpointDatagram);
    d->disposed = true;  // freed as the last call in progress ends
    return kTSNoError;
}

TS_API TSError _DatagramGetAddressOT(Endpoint* endpoint, Address* local) {
    DatagramUse use(AsDatagram(endpoint));
    if (endpoint->status == kEndpointStatusClosed) {
        AddressComposeEmpty(local);
        return kNetErrNotOpen;
    }
    AddressDuplicate(local, &AsDatagram(endpoint)->local);
    return kTSNoError;
}

TS_API uint8_t _DatagramGetFailedAddressOT(Endpoint* endpoint, Address* peer) {
    Datagram* d = AsDatagram(endpoint);
    DatagramUse use(AsDatagram(endpoint));
    // Set returns the bit's earlier state, so this claims the address; if DatagramReadRefused is
    // just writing it, the call answers that there is none.
    if (IsSet(d, kDatagramFailedWaiting) && !Set(d, kDatagramFailedBusy)) {
        AddressDuplicate(peer, &d->failedPeer);
        // Makes room for the next refusal: while this bit is set, DatagramReadRefused discards
        // further reports, as there is space for one address only.
        Clear(d, kDatagramFailedWaiting);
        Clear(d, kDatagramFailedBusy);
        return 1;
    }
    AddressComposeEmpty(peer);
    return 0;
}

TS_API uint8_t _DatagramGetBacklogOT(Endpoint* endpoint, uint32_t* count, uint32_t* bytes) {
    Datagram* d = AsDatagram(endpoint);
    DatagramUse use(AsDatagram(endpoint));
    const uint32_t queued = QueueGetCount(&d->pending);
    if (queued == 0 && !d->held) {
        if (count) *count = 0;
        if (bytes) *bytes = 0;
        return 0;
    }
    if (count) *count = queued + 1;
    // Includes the held element, whose length is subtracted only when ReportSent hands it back.
    if (bytes) *bytes = d->pendingBytes;
    return 1;
}

}  // extern "C"
