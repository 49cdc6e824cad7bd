// Ending a stream's connection: the flush with its orderly release, and the close, graceful
// or abortive. Both wait at most kStreamDrainSeconds for queued chunks to leave.
#include "net/stream.h"
#include "platform/sys_socket.h"
#include "platform/sys_tcp.h"
#include "tessera/internal/core.h"

namespace tessera::net {
namespace {

bool Unsent(Stream* s) { return s->held || !QueueIsEmpty(&s->pending); }

// Gives the socket up to 10 ms, without the lock (the call holds the only level).
void Pause(Stream* s) {
    CriticalLeave(&s->header.critical);
    SystemWait(10);
    CriticalEnter(&s->header.critical);
}

// Runs the send chain until nothing waits, the state leaves keep, or the deadline passes.
// True when everything left.
bool Drain(Stream* s, uint16_t keep) {
    const uint64_t deadline = TimerGetMilliseconds() + uint64_t(kStreamDrainSeconds) * 1000u;
    while (Unsent(s) && s->header.status == keep && s->header.provider && !s->disposed) {
        if (TimerGetMilliseconds() > deadline) return false;
        Clear(s, kStreamHeldNoMemory);
        StreamChainSend(s);
        if (Unsent(s)) Pause(s);
    }
    return !Unsent(s);
}

// Ends the socket's connection; the provider gets a fresh socket (or is lost).
void EndConnection(Stream* s, bool abortive) {
    NetworkProvider* provider = s->header.provider;
    if (!provider) return;
    s->watching = false;
    s->watched = 0;
    // Closing over unread input would reset the connection and lose what is unacknowledged.
    if (!abortive) SysTcpDiscardInput(provider);
    if (SysTcpRenew(provider, abortive) != 0) StreamDropProvider(s);
}

void Reset(Stream* s) {
    static constexpr uint32_t kBits[] = {kStreamBound,       kStreamDataWaiting, kStreamFreeEmpty, kStreamHeldNoMemory,
                                         kStreamHeldFlow,    kStreamSettingUp,   kStreamEndOfInput};
    for (uint32_t bit : kBits) Clear(s, bit);
    s->header.status = kStreamIdle;
    s->sequence = 0;
    s->connectError = 0;
    AddressComposeEmpty(&s->remote);
    StreamReturnChunks(s);
}

}  // namespace
}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

TS_API TSError _StreamFlushOT(Endpoint* endpoint) {
    Stream* s = AsStream(endpoint);
    const bool locked = _AtomicCheckCritical();
    StreamUse use(s);
    const uint16_t state = endpoint->status;
    if (state == kStreamIdle || state == kStreamPeerReleased || state == kStreamDisconnected || !endpoint->provider)
        return kNetErrNotOpen;
    if (state != kStreamConnected && state != kStreamFlushing) return kNetErrNotOpen;
    // Waiting needs the notifier, which the global lock keeps out.
    if (locked && Unsent(s)) return kTSErrState;
    endpoint->status = kStreamFlushing;
    if (!Drain(s, kStreamFlushing)) {
        if (endpoint->status != kStreamFlushing || s->disposed) {
            const uint16_t now = endpoint->status;
            return now == kStreamIdle || now == kStreamPeerReleased || now == kStreamDisconnected ? TSError(kNetErrNotOpen)
                                                                                                 : TSError(kTSNoError);
        }
        // The peer takes nothing: give up on the connection rather than hang the game.
        StreamAbort(s);
        StreamReturnChunks(s);
        endpoint->status = kStreamDisconnected;
        _EndpointReport(endpoint, kEndpointEventDisconnected);
        return kTSErrTimeout;
    }
    if (endpoint->status != kStreamFlushing) return kTSNoError;
    return SysTcpRelease(endpoint->provider) == 0 ? TSError(kTSNoError) : TSError(kNetErrService);
}

TS_API TSError _StreamCloseOT(Endpoint* endpoint, uint8_t graceful) {
    Stream* s = AsStream(endpoint);
    const bool locked = _AtomicCheckCritical();
    StreamUse use(s);
    TSError result = kTSNoError;
    if (endpoint->provider && IsSet(s, kStreamBound)) {
        const uint16_t before = endpoint->status;
        bool gentle = graceful && (before == kStreamConnected || before == kStreamPeerReleased);
        if (gentle && locked && Unsent(s)) return kTSErrState;
        endpoint->status = kStreamClosing;
        if (IsSet(s, kStreamSettingUp)) {
            EndConnection(s, false);  // a listener: whoever still waits is refused
        } else {
            if (gentle && !Drain(s, kStreamClosing)) {
                result = kTSErrTimeout;
                gentle = false;
            }
            EndConnection(s, !gentle);
        }
    }
    // After the service's unload a socket no longer lives past its endpoint's close.
    if (!gXTILoaded) StreamDropProvider(s);
    Reset(s);
    _EndpointReport(endpoint, kEndpointEventClosed);
    return result;
}

}  // extern "C"
