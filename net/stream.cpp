// Stream endpoints over TCP: made, opened as a listener or as a client, taking or refusing
// the caller that waits, given chunks to send, and their addresses and backlog.
#include <errno.h>
#include <netinet/in.h>

#include "net/stream.h"
#include "platform/sys_socket.h"
#include "platform/sys_tcp.h"
#include "tessera/internal/core.h"

namespace tessera::net {
namespace {

// Only one caller waits on a listener; the kernel queues the next ones meanwhile.
constexpr int kListenQueue = 1;

// The flags that opening starts again from.
void ClearTransient(Stream* s, bool server) {
    Clear(s, kStreamDataWaiting);
    Clear(s, kStreamFreeEmpty);
    Clear(s, kStreamEndOfInput);
    if (server) {
        Clear(s, kStreamHeldNoMemory);
        Clear(s, kStreamHeldFlow);
        s->sequence = 0;
    }
    s->pendingBytes = 0;
    s->connectError = 0;
}

// Checks and binds before listening or connecting.
TSError Prepare(Stream* s, Address* local, bool server) {
    if (s->header.status != kStreamIdle) return kTSErrState;
    if (!s->header.provider) return kNetErrNoProvider;
    ClearTransient(s, server);
    // Reuse goes on before the bind: after it the kernel ignores it.
    if (server && SysTcpReuseAddress(s->header.provider) != 0) return kNetErrService;
    const TSError bound = EndpointBind(s->header.provider, local, &s->local);
    if (bound != kTSNoError) return bound;
    Set(s, kStreamBound);
    return kTSNoError;
}

TSError ConnectError(int r) { return r == -ECONNREFUSED ? TSError(kNetErrRefused) : TSError(kNetErrConnect); }

// Waits, without the lock, until the connect has an outcome or the deadline passes.
void AwaitOutcome(Stream* s, uint32_t wait) {
    const uint64_t deadline = TimerGetMilliseconds() + wait;
    while (s->header.status == kStreamConnecting && TimerGetMilliseconds() < deadline) {
        // The caller held no lock of its own (checked): this call's level is the only one.
        CriticalLeave(&s->header.critical);
        SystemWait(10);
        CriticalEnter(&s->header.critical);
    }
}

TSError Accept(Stream* listener, Stream* acceptor) {
    if (acceptor != listener && (acceptor->header.status != kStreamIdle || !acceptor->header.provider))
        return kNetErrConnect;
    Clear(acceptor, kStreamFreeEmpty);
    if (acceptor != listener) {
        AddressDuplicate(&acceptor->local, &listener->local);
        AddressDuplicate(&acceptor->remote, &listener->remote);
        AddressComposeEmpty(&listener->remote);
    }
    const uint16_t before = acceptor->header.status;
    acceptor->header.status = kStreamConnecting;
    if (SysTcpHandOver(listener->header.provider, acceptor->header.provider) != 0) {
        acceptor->header.status = before;
        if (acceptor != listener) {
            AddressDuplicate(&listener->remote, &acceptor->remote);
            AddressComposeEmpty(&acceptor->remote);
        }
        return kNetErrConnect;
    }
    // The connection is set up once the notifier sees it ready (as a client's connect).
    acceptor->watching = false;
    acceptor->watched = 0;
    Set(acceptor, kStreamBound);
    Set(acceptor, kStreamSettingUp);
    Clear(acceptor, kStreamEndOfInput);
    acceptor->connectError = 0;
    StreamRewatch(acceptor);
    if (acceptor != listener) {
        listener->header.status = kStreamListening;
        StreamRewatch(listener);
    }
    return kTSNoError;
}

}  // namespace
}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API Endpoint* _StreamCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                 Queue* free, Queue* received, Queue* expedited) {
    // This system has no AppleTalk streams.
    if (stack != kNetworkStackTCPIP) return nullptr;
    auto* s = static_cast<Stream*>(MemoryAllocateClear(sizeof(Stream)));
    if (!s) return nullptr;
    int error = 0;
    NetworkProvider* provider = SysSocketOpen(SOCK_STREAM, _StreamNotifyOT, s, &error);
    if (!provider || SysTcpPrepare(provider) != 0) {
        SysSocketClose(provider);
        MemoryDeallocate(s);
        return nullptr;
    }
    _EndpointInitialize(&s->header, kEndpointStream, stack, refcon, proc, sent, free, received, expedited);
    s->header.provider = provider;
    s->header.critical.provider = provider;
    QueueCreate(&s->pending);
    AddressComposeEmpty(&s->local);
    AddressComposeEmpty(&s->remote);
    _EndpointRegister(&s->header, kEndpointStream);
    _EndpointReport(&s->header, kEndpointEventCreated);
    _EndpointReport(&s->header, kEndpointEventClosed);
    return &s->header;
}

TS_API TSError _StreamOpenServerOT(Endpoint* endpoint, Address* local) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    TSError result = Prepare(s, local, true);
    if (result == kTSNoError && SysTcpListen(endpoint->provider, kListenQueue) != 0) result = kNetErrAddressInUse;
    if (result == kTSErrState) return result;
    if (result == kTSNoError) {
        Set(s, kStreamSettingUp);
        endpoint->status = kStreamListening;
        AddressComposeEmpty(&s->remote);
        if (local) AddressDuplicate(local, &s->local);
        StreamRewatch(s);
        if (!s->watching) result = kNetErrService;
    }
    if (result != kTSNoError) _StreamCloseOT(endpoint, 0);
    return result;
}

TS_API TSError _StreamOpenClientOT(Endpoint* endpoint, Address* local, const Address* remote, uint32_t wait) {
    Stream* s = AsStream(endpoint);
    // Waiting for the outcome needs the notifier, which the global lock keeps out.
    if (wait && _AtomicCheckCritical()) return kTSErrState;
    StreamUse use(s);
    if (!remote || AddressToNetworkStack(remote) != kNetworkStackTCPIP || AddressIsEmpty(remote)) {
        if (endpoint->status != kStreamIdle) return kTSErrState;
        return kNetErrConnect;
    }
    TSError result = Prepare(s, local, false);
    if (result == kTSErrState) return result;
    if (result == kTSNoError) {
        Clear(s, kStreamSettingUp);
        endpoint->status = kStreamConnecting;
        StreamRewatch(s);
        if (!s->watching) result = kNetErrService;
    }
    if (result == kTSNoError) {
        sockaddr_in to{};
        AddressDecompose_sockaddr_in(remote, &to);
        const int r = SysTcpConnect(endpoint->provider, &to);
        if (r != 0 && r != -EINPROGRESS) result = ConnectError(r);
    }
    if (result != kTSNoError) {
        _StreamCloseOT(endpoint, 0);
        return result;
    }
    AddressDuplicate(&s->remote, remote);
    if (local) AddressDuplicate(local, &s->local);
    if (wait == 0) return kTSNoError;
    AwaitOutcome(s, wait);
    if (s->disposed) return kNetErrNotOpen;
    if (endpoint->status == kStreamConnecting) {
        StreamAbort(s);
        _StreamCloseOT(endpoint, 0);
        return kTSErrTimeout;
    }
    // Refused while waiting: as for a refusal that came at once.
    if (endpoint->status == kStreamDisconnected && s->connectError == -ECONNREFUSED) {
        _StreamCloseOT(endpoint, 0);
        return kNetErrRefused;
    }
    return kTSNoError;
}

TS_API TSError _StreamAcceptServerOT(Endpoint* endpoint, Endpoint* second) {
    Stream* listener = AsStream(endpoint);
    StreamUse use(listener);
    // Only a caller that waits can be taken or refused.
    if (endpoint->status != kStreamIncoming || !endpoint->provider) return kNetErrNotOpen;
    if (!second) {
        SysTcpRefusePending(endpoint->provider);
        endpoint->status = kStreamListening;
        AddressComposeEmpty(&listener->remote);
        StreamRewatch(listener);
        return kTSNoError;
    }
    if (second->kind != kEndpointStream) return kNetErrConnect;
    Stream* acceptor = AsStream(second);
    StreamUse acceptorUse(acceptor);
    return Accept(listener, acceptor);
}

TS_API TSError _StreamSendOT(Endpoint* endpoint, StreamElement* element) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    const uint16_t state = endpoint->status;
    if (state == kStreamIdle || state == kStreamDisconnected || !endpoint->provider) return kNetErrNotOpen;
    // The length comes from the caller: never send past the chunk.
    if (!element || element->length > element->capacity) return kTSErrState;
    s->pendingBytes += element->length;
    QueueInsert(&s->pending, &element->element.header);
    StreamChainSend(s);
    return kTSNoError;
}

TS_API TSError _StreamControlOT(Endpoint*, void*, uint32_t, uint32_t) {
    // The one selector names an AppleTalk entity; TCP streams have none.
    return kTSErrUnsupported;
}

TS_API TSError _StreamDisposeOT(Endpoint* endpoint) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    if (s->disposed) return kTSNoError;
    Set(s, kStreamDisposing);
    _StreamCloseOT(endpoint, 0);
    StreamDropProvider(s);
    _EndpointReport(endpoint, kEndpointEventDisposing);
    _EndpointUnregister(endpoint, kEndpointStream);
    s->disposed = true;  // freed as the last call in progress ends
    return kTSNoError;
}

TS_API TSError _StreamGetAddressOT(Endpoint* endpoint, Address* local, Address* remote) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    const uint16_t state = endpoint->status;
    const bool open = state != kStreamIdle && state != kStreamDisconnected;
    if (local) {
        if (open)
            AddressDuplicate(local, &s->local);
        else
            AddressComposeEmpty(local);
    }
    if (remote) {
        if (open)
            AddressDuplicate(remote, &s->remote);
        else
            AddressComposeEmpty(remote);
    }
    return open ? TSError(kTSNoError) : TSError(kNetErrNotOpen);
}

TS_API uint8_t _StreamGetBacklogOT(Endpoint* endpoint, uint32_t* count, uint32_t* bytes, uint32_t* incoming) {
    Stream* s = AsStream(endpoint);
    StreamUse use(s);
    if (endpoint->status == kStreamIncoming) {
        if (incoming) *incoming = 1;
        return 1;
    }
    const uint32_t queued = QueueGetCount(&s->pending);
    if (queued == 0 && !s->held) return 0;
    if (count) *count = queued + 1;
    if (bytes) *bytes = s->pendingBytes;
    return 1;
}

}  // extern "C"
