// Tracker connections: opening the client, the default server, making and ending
// connections, status, and going offline.
#include <cstdlib>
#include <cstring>

#include "tessera/internal/session.h"
#include "tessera/internal/tracker.h"

// Builds, links, closes and frees the connection records that the tickle and the packet procedures
// work on. Create opens the client through _MorlixOpen, settles the server address, prepares
// queues and an endpoint, and links the record last; MorlixDispose unlinks it first and then takes
// the rest apart. In between, _MorlixServerOffline and _MorlixReconnect move a connection down and
// up again. The list and the flags beside it are also read at notifier time, so they are changed
// only between SystemEnterInterrupt and SystemLeaveInterrupt.
MorlixConnection* gMorlixList = nullptr;
uint8_t gMorlixOpen = 0;
// Set while Unlink walks the list; the packet sniffer and MorlixSendFailed leave the list alone as
// long as it is set.
uint8_t gMorlixBusy = 0;
// Left by _MorlixAliasNotify for the game thread: the tickle of the shared connection with this
// endpoint clears it and republishes.
Endpoint* gMorlixAliasRef = nullptr;

namespace {

char gDefaultServer[256];

// The name of the default server: the setter's, else the environment's; "" for none.
const char* DefaultServerName() {
    // Tested on every call, so passing null or "" to MorlixSetDefaultServer brings the
    // environment's name back.
    if (gDefaultServer[0]) return gDefaultServer;
    const char* env = std::getenv("TESSERA_TRACKER_SERVER");
    return env ? env : "";
}

TSError ResolveDefaultServer(Address* server) {
    const char* name = DefaultServerName();
    if (!name[0]) return kTSErrNotFound;
    char text[300];
    // A colon means the name brings its own port and is used as it stands; a bare "host" becomes
    // "host:" plus the default port.
    if (std::strchr(name, ':')) StringCopySafe(text, name, sizeof text);
    else StringFormatSafe(text, sizeof text, "%s:%d", name, kMorlixDefaultPort);
    return SimpleResolve(kNetworkStackTCPIP, text, server);
}

// The field must hold 256 bytes; a null text becomes "".
void CopyField(char* field, const char* text) { StringCopySafe(field, text ? text : "", 256); }

// Makes the connection's own endpoint for its transport (queues already made).
TSError MakeEndpoint(MorlixConnection* c) {
    Endpoint* e = nullptr;
    const NetworkStack stack = AddressToNetworkStack(&c->server);
    if (c->transport == kMorlixUDP) {
        e = DatagramCreate(stack, 0, nullptr, &c->ownFree, &c->ownFree, &c->ownReceived, &c->ownReceived);
    } else {
        // The record's address travels as the refcon and _MorlixNetworkCallback casts it back, so
        // the stream must be disposed before the record is freed. Release keeps that order.
        e = StreamCreateBuffered(stack, uintptr_t(c), _MorlixNetworkCallback,
                                 reinterpret_cast<intptr_t>(&_MorlixBufferCallback), &c->ownFree, &c->ownFree,
                                 &c->ownReceived, &c->ownReceived);
    }
    if (!e) return kTSErrMemory;
    // On a reconnect the record is already linked, and the notifier-time walks compare this
    // pointer.
    SystemEnterInterrupt();
    c->endpoint = e;
    SystemLeaveInterrupt();
    return kTSNoError;
}

TSError OpenEndpoint(MorlixConnection* c) {
    if (c->transport == kMorlixUDP) return DatagramOpen(c->endpoint, nullptr);
    return StreamOpenClient(c->endpoint, nullptr, &c->server, 0);
}

void CloseEndpoint(MorlixConnection* c, uint8_t graceful) {
    // A shared endpoint belongs to the session and stays open.
    if (!c->endpoint || c->transport == kMorlixShared) return;
    if (c->transport == kMorlixUDP) DatagramClose(c->endpoint, graceful);
    else StreamClose(c->endpoint, graceful);
}

void DisposeEndpoint(MorlixConnection* c) {
    // The field is cleared before the endpoint is disposed, so no list walk can match a dying
    // endpoint. For a shared connection neither branch below runs: only the reference is dropped.
    Endpoint* e = c->endpoint;
    if (!e) return;
    SystemEnterInterrupt();
    c->endpoint = nullptr;
    SystemLeaveInterrupt();
    if (c->transport == kMorlixUDP) DatagramDispose(e);
    else if (c->transport == kMorlixTCP) StreamDispose(e);
}

void Link(MorlixConnection* c) {
    SystemEnterInterrupt();
    c->link = gMorlixList;
    gMorlixList = c;
    SystemLeaveInterrupt();
}

void Unlink(MorlixConnection* c) {
    SystemEnterInterrupt();
    gMorlixBusy = 1;
    // Walking the addresses of the links lets the head be removed like any other record; a record
    // that is not in the list changes nothing.
    for (MorlixConnection** p = &gMorlixList; *p; p = &(*p)->link)
        if (*p == c) {
            *p = c->link;
            break;
        }
    gMorlixBusy = 0;
    SystemLeaveInterrupt();
}

// Frees what a connection holds; the record must be unlinked.
void Release(MorlixConnection* c) {
    DisposeEndpoint(c);
    // A shared connection took its received elements from the session's free queue, so they go
    // back there before the own queues are emptied. The free queue is null when Create failed to
    // get one.
    if (c->freeQueue && c->transport == kMorlixShared) QueueTransfer(c->freeQueue, &c->ownReceived);
    NetworkQueueEmpty(&c->ownReceived);
    NetworkQueueEmpty(&c->ownFree);
    QueueDispose(&c->ownReceived);
    QueueDispose(&c->ownFree);
    HashDispose(c->emptyHash);
    ProgressiveDispose(&c->sending);
    ProgressiveDispose(&c->receiving);
    // The password never outlives its connection.
    volatile char* p = c->password;
    // Writing through a volatile pointer keeps the compiler from dropping these stores as dead
    // ahead of the free.
    for (size_t i = 0; i < sizeof c->password; ++i) p[i] = 0;
    MemoryDeallocate(c);
}

// Common body of both public create calls. On failure *out is null and whatever was made so far
// has been released; on success the caller holds the record until MorlixDispose.
TSError Create(MorlixConnection** out, uintptr_t refCon, MorlixProc proc, Endpoint* shared, const Address* server,
               uint32_t transport, const char* kind, const char* user, const char* password) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (transport == kMorlixShared && !shared) return kTSErrParam;
    TSError err = _MorlixOpen();
    if (err != kTSNoError) return err;
    Address where;
    // A null or empty server address means the default one; if none is named either, the call ends
    // with kTSErrNotFound.
    if (server && !AddressIsEmpty(server)) AddressDuplicate(&where, server);
    else if ((err = ResolveDefaultServer(&where)) != kTSNoError) return err;

    // Cleared memory matters: Release may run on a half-built record and tests the endpoint and
    // the free queue for null.
    auto* c = static_cast<MorlixConnection*>(MemoryAllocateClear(sizeof(MorlixConnection)));
    if (!c) return kTSErrMemory;
    c->transport = transport;
    AddressDuplicate(&c->server, &where);
    c->proc = proc;
    c->refCon = refCon;
    QueueCreate(&c->ownFree);
    QueueCreate(&c->ownReceived);
    c->freeQueue = &c->ownFree;
    c->receivedQueue = &c->ownReceived;
    if (transport == kMorlixShared) {
        Queue* sessionFree = nullptr;
        // Only the free queue is borrowed. Arrivals still wait in the connection's own received
        // queue, apart from the session's.
        DatagramGetQueues(shared, nullptr, &sessionFree, nullptr, nullptr);
        // The error is not returned at once: the steps below are skipped and the common failure
        // branch cleans up.
        if (!sessionFree) err = kTSErrParam;
        c->freeQueue = sessionFree;
        c->endpoint = shared;
        c->state = kMorlixHelloToSend;
    } else if (transport == kMorlixUDP) {
        err = NetworkQueueFill(&c->ownFree, kEndpointDatagram, 20, kMorlixDatagramSize);
        c->state = kMorlixHelloToSend;
    } else {
        err = NetworkQueueFill(&c->ownFree, kEndpointStream, 12, kMorlixStreamSize);
        // A stream must first be established, so StateStep waits in this state; the datagram
        // transports can send HELLO at the first tickle.
        c->state = kMorlixConnecting;
    }
    if (err == kTSNoError && transport != kMorlixShared) err = MakeEndpoint(c);
    if (err == kTSNoError && transport != kMorlixShared) err = OpenEndpoint(c);
    if (err == kTSNoError && !(c->emptyHash = HashCreate(HASH_EXTENDED))) err = kTSErrMemory;
    if (err != kTSNoError) {
        if (transport == kMorlixShared) c->endpoint = nullptr;  // the session's, not ours
        Release(c);
        return err;
    }
    c->attemptTime = TimerGetElapsedSeconds();
    // Two clocks: the seconds time the reconnect schedule, the ticks time the HELLO and connect
    // timeouts in StateStep.
    c->attemptTicks = TimerGetTicks();
    c->compressed = 1;
    c->lastChannel = 999;
    CopyField(c->kind, kind);
    CopyField(c->user, user);
    CopyField(c->password, password);
    Link(c);  // only a complete record is seen by the notifier-time procedures
    *out = c;
    return kTSNoError;
}

// The session slot's form: the session ignores the answer.
TSError SharedEndpointAnswer(Endpoint* endpoint) { return _MorlixSharedEndpoint(endpoint); }

}  // namespace

TSError _MorlixDefaultServerAddress(Address* server) { return ResolveDefaultServer(server); }

void MorlixSetDefaultServer(const char* host) { StringCopySafe(gDefaultServer, host ? host : "", sizeof gDefaultServer); }

TSError _MorlixOpen(void) {
    // Later calls return at once. The flag is set only after all three steps succeed, so a call
    // after a failure runs them again.
    if (gMorlixOpen) return kTSNoError;
    TSError err = PlatformOpen();
    if (err == kTSNoError) err = SystemSetIdleProc(_MorlixIdleCallback);
    if (err == kTSNoError) err = NetworkStackLoad(kNetworkStackMaskTCPIP);
    if (err != kTSNoError) return err;
    // The slots and the open flag change as one step, so notifier-time code never meets a
    // half-installed set.
    SystemEnterInterrupt();
    gMorlixPacketProc = _MorlixPacketSniffer;
    gMorlixSendFailedProc = MorlixSendFailed;
    gMorlixAliasProc = _MorlixAliasNotify;
    gMorlixPrejoinProc = _MorlixProbePrejoin;
    gMorlixSharedProc = SharedEndpointAnswer;
    gMorlixBusy = 0;
    gMorlixOpen = 1;
    SystemLeaveInterrupt();
    return kTSNoError;
}

TSError MorlixCreate(MorlixConnection** connection, uintptr_t refCon, MorlixProc proc, const Address* server,
                     uint8_t useStream, const char* kind, const char* user, const char* password) {
    return Create(connection, refCon, proc, nullptr, server, useStream ? kMorlixTCP : kMorlixUDP, kind, user,
                  password);
}

TSError MorlixCreateShared(MorlixConnection** connection, uintptr_t refCon, MorlixProc proc, Endpoint* endpoint,
                           const Address* server, const char* kind, const char* user, const char* password) {
    return Create(connection, refCon, proc, endpoint, server, kMorlixShared, kind, user, password);
}

// Accepts null. The order matters: off the list first, then mappings and channels while the
// endpoint still works, then the goodbye, the close and the release.
void MorlixDispose(MorlixConnection* connection, uint8_t graceful) {
    if (!connection) return;
    Unlink(connection);
    MorlixConnection* c = connection;
    _MorlixPortmapDispose(c, graceful);  // first: the router may delete the mappings
    _MorlixChannelsCloseAll(c, 1);
    if (c->endpoint) {
        // GOODBYE is sent only on a graceful end and only if the endpoint is open.
        const bool goodbye = graceful && EndpointGetStatus(c->endpoint) == kEndpointStatusOpen;
        if (goodbye && _MorlixSendString(c, "MORLIX GOODBYE HOSTID=%lu", (unsigned long)c->hostNumber) == kTSNoError &&
            c->transport == kMorlixTCP)
            StreamFlush(c->endpoint);
        CloseEndpoint(c, graceful);
    }
    if (c->transport == kMorlixShared) {
        SystemEnterInterrupt();
        c->endpoint = nullptr;
        SystemLeaveInterrupt();
    }
    Release(c);
}

// Answers 3 when connected, 2 while connecting or waiting for HELLO's answer, 1 when refused and 0
// otherwise, also for null. Each text buffer given must hold 256 bytes; with a null connection
// neither is written.
int32_t MorlixGetStatus(MorlixConnection* connection, char* motd, char* motdURL) {
    if (!connection) return 0;
    if (motd) StringCopySafe(motd, connection->motd, 256);
    if (motdURL) StringCopySafe(motdURL, connection->motdURL, 256);
    switch (connection->state) {
    case kMorlixRefused: return 1;
    case kMorlixConnecting:
    case kMorlixHelloToSend:
    case kMorlixHelloSent: return 2;
    case kMorlixConnected: return 3;
    default: return 0;
    }
}

void _MorlixNotify(MorlixConnection* connection, uint32_t channel, uint32_t event) {
    if (!connection->proc) return;
    // The old value is put back afterwards, so a notification nested in another leaves the mark
    // set until the outer one returns. MorlixTickle does no more than top up its queue while it is
    // set.
    const uint8_t was = connection->inProc;
    connection->inProc = 1;
    connection->proc(connection, connection->refCon, channel, event);
    // This touches the record after the callback, so the callback must not dispose the connection.
    connection->inProc = was;
}

void _MorlixServerOffline(MorlixConnection* connection) {
    // A second report of the same loss neither notifies again nor restarts the wait, and a refusal
    // is never turned into a state that reconnects.
    if (!connection || connection->state == kMorlixOffline || connection->state == kMorlixRefused) return;
    CloseEndpoint(connection, 0);
    connection->state = kMorlixOffline;
    connection->natKind = 0;
    // The reconnect wait counts from here; PingAnswer overwrites it to shorten the wait.
    connection->attemptTime = TimerGetElapsedSeconds();
    AddressComposeEmpty(&connection->probeServer);
    AddressComposeEmpty(&connection->publicAddress);
    SystemEnterInterrupt();
    connection->disconnected = 0;
    connection->sendFailures = 0;
    SystemLeaveInterrupt();
    // Channels come before the notification, so the client's callback runs with them already told.
    _MorlixChannelsOffline(connection);
    _MorlixNotify(connection, 0, 0);
}

// A stream gets a new endpoint and fresh progressive states, UDP reopens the endpoint it has, and
// a shared connection only says HELLO again. On failure the state and the attempt times stay as
// they were, so a later tickle tries again.
TSError _MorlixReconnect(MorlixConnection* c) {
    TSError err = kTSNoError;
    if (c->transport == kMorlixTCP) {
        ProgressiveDispose(&c->sending);
        ProgressiveDispose(&c->receiving);
        DisposeEndpoint(c);
        SystemEnterInterrupt();
        c->disconnected = 0;  // what the old stream said of itself
        SystemLeaveInterrupt();
        err = MakeEndpoint(c);
        if (err == kTSNoError) err = OpenEndpoint(c);
        if (err == kTSNoError) c->state = kMorlixConnecting;
    } else if (c->transport == kMorlixUDP) {
        err = OpenEndpoint(c);
        if (err == kTSNoError) c->state = kMorlixHelloToSend;
    } else {
        c->state = kMorlixHelloToSend;
    }
    if (err != kTSNoError) return err;
    c->attemptTime = TimerGetElapsedSeconds();
    c->attemptTicks = TimerGetTicks();
    return kTSNoError;
}

void _MorlixNetworkCallback(Endpoint*, uintptr_t refcon, uint16_t event) {
    if (event == kEndpointEventOrderlyRelease || event == kEndpointEventDisconnected ||
        event == kEndpointEventProviderLost) {
        SystemEnterInterrupt();
        // Only a flag is raised here, since this may run on another thread; MorlixTickle reads it
        // and takes the connection offline.
        reinterpret_cast<MorlixConnection*>(refcon)->disconnected = 1;
        SystemLeaveInterrupt();
    }
}

