// The periodic work of tracker connections: HELLO and its timeouts, keep-alive
// PING, silence, and the reconnect schedule.
#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"

namespace {

// Moves connections forward from one repeated call. MorlixTickle hands waiting elements to
// MorlixPacket, turns a raised disconnect flag into the offline state, and lets StateStep act on
// the current state; _MorlixIdleCallback does this for the whole list. This flag is shared by all
// connections, so a tickle started inside another only tops up its queue.
bool gRecurse = false;

// Tops up an own free queue that runs low.
TSError TopUp(MorlixConnection* c) {
    // A shared connection draws on the session's queue, which is not refilled here.
    if (c->transport == kMorlixShared || QueueGetCount(&c->ownFree) >= 3) return kTSNoError;
    if (c->transport == kMorlixTCP) return NetworkQueueFill(&c->ownFree, kEndpointStream, 3, kMorlixStreamSize);
    return NetworkQueueFill(&c->ownFree, kEndpointDatagram, 5, kMorlixDatagramSize);
}

uint32_t SendFailures(MorlixConnection* c) {
    SystemEnterInterrupt();
    const uint32_t n = c->sendFailures;
    SystemLeaveInterrupt();
    return n;
}

TSError StateStep(MorlixConnection* c) {
    const uint32_t now = TimerGetElapsedSeconds();
    // Unsigned subtraction gives the right span even after the tick counter wraps.
    const uint32_t ticks = TimerGetTicks() - c->attemptTicks;
    switch (c->state) {
    case kMorlixOffline:
        // Last heard 100 seconds ago, the table gives 60, so a new attempt starts once more than
        // 60 seconds have passed since attemptTime.
        if (now - c->attemptTime > _MorlixReconnectInterval(now - c->lastReceived)) return _MorlixReconnect(c);
        return kTSNoError;
    case kMorlixHelloToSend: {
        // Set before sending: a send can take the connection offline, and that state must not be
        // overwritten.
        c->state = kMorlixHelloSent;
        if (!c->helloResent) {
            c->lastSent = now;
            c->attemptTicks = TimerGetTicks();
        }
        return _MorlixSendHello(c);
    }
    case kMorlixHelloSent:
        // A reported send failure shortens the wait from 600 ticks to 180. Past 300 ticks a
        // datagram HELLO is repeated once, as it may have been lost; a stream resends by itself.
        if ((SendFailures(c) && ticks > 180) || ticks > 600) {
            _MorlixServerOffline(c);
        } else if (ticks > 300 && c->transport != kMorlixTCP && !c->helloResent) {
            c->helloResent = 1;
            return _MorlixSendHello(c);
        }
        return kTSNoError;
    case kMorlixConnecting: {
        const uint16_t status = c->endpoint ? EndpointGetStatus(c->endpoint) : 0;
        if (status == 4) {
            c->state = kMorlixHelloToSend;
            return StateStep(c);
        }
        // Status 3 may last up to 600 ticks; any other value, including the 0 of a missing
        // endpoint, ends the attempt.
        if (status != 3 || ticks > 600) _MorlixServerOffline(c);
        return kTSNoError;
    }
    case kMorlixConnected: {
        const uint32_t silence = now - c->lastReceived;
        // With nothing sent or heard since second 0, PINGs go out at 31, 62, 93 and 124, and the
        // connection goes offline at 131.
        if ((SendFailures(c) >= 2 && silence > 3) || silence >= 131) {
            _MorlixServerOffline(c);
        } else if (silence > 30 && now - c->lastSent > 30) {
            c->lastSent = now;
            return _MorlixSendString(c, "MORLIX PING HOSTID=%lu", (unsigned long)c->hostNumber);
        }
        return kTSNoError;
    }
    default:
        return kTSNoError;
    }
}

}  // namespace

// The first row whose bound lies above the age wins: 14 gives 10, 15 gives 30, and from 86400 on
// it is 3600.
uint32_t _MorlixReconnectInterval(uint32_t age) {
    static const struct {
        uint32_t below, interval;
    } table[] = {{15, 10}, {60, 30}, {600, 60}, {1800, 180}, {3600, 360}, {86400, 900}};
    for (const auto& row : table)
        if (age < row.below) return row.interval;
    return 3600;
}

TSError MorlixTickle(MorlixConnection* connection) {
    if (!connection) return kTSErrParam;
    MorlixConnection* c = connection;
    if (c->state == kMorlixRefused) return kNetErrRefused;
    TSError err = TopUp(c);
    if (err != kTSNoError) return err;
    if (gRecurse || c->inProc) return kTSNoError;
    gRecurse = true;
    // Emptied before StateStep, so that waiting arrivals count before the silence is judged.
    while (QueueElement* e = QueueRemove(c->receivedQueue))
        MorlixPacket(c, reinterpret_cast<NetworkQueueElement*>(e));
    SystemEnterInterrupt();  // the stream's callback sets the flag on its own thread
    const uint8_t disconnected = c->disconnected;
    c->disconnected = 0;
    SystemLeaveInterrupt();
    if (disconnected) _MorlixServerOffline(c);
    if (c->state != kMorlixOffline && c->state != kMorlixRefused) _MorlixDiscoveryStep(c);
    err = c->state == kMorlixRefused ? kTSNoError : StateStep(c);
    // Runs even if StateStep failed; its own error takes precedence in the result.
    const TSError channels = _MorlixChannelsTickle(c);
    if (c->transport == kMorlixShared) {
        // The session saw itself at a new address: host records are republished.
        SystemEnterInterrupt();
        const bool changed = gMorlixAliasRef && gMorlixAliasRef == c->endpoint;
        if (changed) gMorlixAliasRef = nullptr;
        SystemLeaveInterrupt();
        if (changed) {
            if (gNT_AliasesProc) gNT_AliasesProc(c->endpoint, c->aliases, 4);
            _MorlixReinsert(c);
        }
    }
    gRecurse = false;
    return channels != kTSNoError ? channels : err;
}

void _MorlixIdleCallback(void) {
    _MorlixPrivateTickle();
    for (MorlixConnection* c = gMorlixList; c;) {
        // Read before the tickle, so the walk does not need the record afterwards.
        MorlixConnection* next = c->link;
        MorlixTickle(c);
        c = next;
    }
}
