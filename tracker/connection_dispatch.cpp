// What reaches a tracker connection: received elements and their messages, the
// HELLO and PING answers, and the notifier-time procedures of the session slots.
#include <arpa/inet.h>

#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

const char kProbeAnswer[] = "MORLIX RESULT PROBE";  // 19 bytes

const char* KeyAt(Hash* m, uint32_t index) {
    const char* key = nullptr;
    return HashIndex(m, index, &key, nullptr) ? key : nullptr;
}

bool KeyIs(Hash* m, uint32_t index, const char* name) {
    const char* key = KeyAt(m, index);
    return key && std::strcmp(key, name) == 0;
}

void CopyValue(Hash* m, const char* key, char* field) {
    const char* value = HashLookup(m, key, nullptr);
    StringCopySafe(field, value ? value : "", 256);
}

// Addresses travel in their numeric text form; a name would stall the game's
// thread on a lookup the server chose, so only that form is read.
void ResolveInto(Hash* m, const char* key, Address* address) {
    Address read;
    if (_MorlixNumericAddress(HashLookup(m, key, nullptr), &read)) AddressDuplicate(address, &read);
}

void ReturnElement(MorlixConnection* c, NetworkQueueElement* element) {
    QueueInsert(c->freeQueue, &element->header);
}

void HelloAnswer(MorlixConnection* c, Hash* m) {
    if (c->state != kMorlixHelloSent) return;
    const char* result = HashLookup(m, "RESULT", nullptr);
    if (result && *result) {
        if (c->transport == kMorlixUDP) DatagramClose(c->endpoint, 0);
        else if (c->transport == kMorlixTCP) StreamClose(c->endpoint, 0);
        c->state = kMorlixRefused;
        c->attemptTime = 0;
        SystemEnterInterrupt();
        c->sendFailures = 0;
        SystemLeaveInterrupt();
        _MorlixChannelsCloseAll(c, 0);
        _MorlixNotify(c, 0, 0);
        return;
    }
    CopyValue(m, "$INSTANCE", c->instance);
    CopyValue(m, "$MOTD", c->motd);
    CopyValue(m, "$MOTD$URL", c->motdURL);
    ResolveInto(m, "$PROBE", &c->probeServer);
    ResolveInto(m, "$ADDRESS", &c->publicAddress);
    const uint32_t time = _MorlixHashLookupNumber(m, "$TIME");
    if (time) c->clockOffset = int32_t(TimerGetLocalSeconds() - time);
    c->hostNumber = _MorlixHashLookupNumber(m, "$HOSTID");
    _MorlixProbeUpdate(c, nullptr, &c->server, HashLookup(m, "$ADDRESS", nullptr));
    c->state = kMorlixConnected;
    SystemEnterInterrupt();
    c->sendFailures = 0;
    SystemLeaveInterrupt();
    // The server forgets block lists with the connection: they are handed over again.
    if (_MorlixBlockListResend(c) == kTSNoError) _MorlixNotify(c, 0, 1);
    // A lent endpoint asks the probe server how it is seen from a second address.
    if (c->transport == kMorlixShared && c->natKind <= 2 && !AddressIsEmpty(&c->probeServer)) {
        static const char kProbe[] = "MORLIX PROBE=UDP SIMPLE";
        Indirect probe = IndirectInitialize(kProbe, sizeof kProbe - 1);
        if (!probe) return;
        for (int i = 0; i < 2; ++i) SimpleSend(c->endpoint, &c->probeServer, probe);
        IndirectDeallocate(probe);
    }
}

void PingAnswer(MorlixConnection* c, Hash* m) {
    const char* instance = HashLookup(m, "$INSTANCE", nullptr);
    if (!instance || !*instance || !c->instance[0] || std::strcmp(instance, c->instance) == 0) return;
    // The server was restarted: reconnect at the next tickle.
    _MorlixServerOffline(c);
    c->attemptTime = 1;
    c->lastReceived = 1;
}

// Handles one message; an error ends the dispatch.
TSError Dispatch(MorlixConnection* c, Hash* m, const Address* source) {
    if (KeyIs(m, 0, "MORLIX")) HashRemove(m, "MORLIX");
    const char* first = KeyAt(m, 0);
    if (!first) return _MorlixAnswerRequest(c, m, "Unexpected or invalid request");
    if (std::strcmp(first, "PING") == 0) return _MorlixAnswerRequest(c, m, nullptr);
    if (!std::strcmp(first, "NOTIFY")) return _MorlixRecv_NOTIFY(c, _MorlixChannelOf(c, m), m);
    if (!std::strcmp(first, "MESSAGE")) {
        _MorlixRecv_MESSAGE(c, m);
        return kTSNoError;
    }
    if (!std::strcmp(first, "MATCH")) return _MorlixRecv_MATCH(c, m);
    if (!std::strcmp(first, "INVITE")) return _MorlixRecv_INVITE(c, m);
    if (std::strcmp(first, "RESULT") != 0) return _MorlixAnswerRequest(c, m, "Unexpected or invalid request");
    // HELLO's own answer first: a refusal is final on every transport.
    if (KeyIs(m, 1, "HELLO")) {
        HelloAnswer(c, m);
        return kTSNoError;
    }
    const char* result = HashLookup(m, "RESULT", nullptr);
    if (result && *result && c->transport != kMorlixTCP) {
        _MorlixServerOffline(c);  // the server no longer knows this client
        return kTSNoError;
    }
    if (KeyIs(m, 1, "PING")) PingAnswer(c, m);
    else if (KeyIs(m, 1, "PROBE")) _MorlixRecv_RESULT_PROBE(c, _MorlixChannelOf(c, m), m, source);
    else _MorlixChannelAnswer(c, m);
    return kTSNoError;
}

bool IsProbeAnswer(const void* data, uint32_t length) {
    return length >= 19 && std::memcmp(data, kProbeAnswer, 19) == 0;
}

// What the router sends a shared endpoint: NAT-PMP answers from its port 5351 and
// SSDP answers (HTTP text) from any other. Session packets of a player on the same
// host are neither, so they stay the session's.
bool FromRouter(MorlixConnection* c, const void* data, uint32_t length, const Address* source) {
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(source, &port, &host);
    if (!c->routerHost || host != c->routerHost) return false;
    return ntohs(port) == kMorlixNatPort || (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0);
}

// Where an element's bytes are, and for a datagram its source.
void ElementBytes(MorlixConnection* c, NetworkQueueElement* element, const uint8_t** data, uint32_t* length,
                  uint32_t* capacity, const Address** source) {
    if (c->transport == kMorlixTCP) {
        auto* s = reinterpret_cast<StreamElement*>(element);
        *data = s->data, *length = s->length, *capacity = s->capacity, *source = &c->server;
    } else {
        auto* d = reinterpret_cast<DatagramElement*>(element);
        *data = d->data, *length = d->length, *capacity = d->capacity, *source = &d->peer;
    }
}

}  // namespace

TSError _MorlixAnswerRequest(MorlixConnection* c, Hash* request, const char* result) {
    Hash* answer = HashClone(request);
    if (!answer) return kTSErrMemory;
    TSError err = HashInsert(answer, "RESULT", result);
    if (!err && c->transport != kMorlixTCP) err = HashInsert(answer, "MORLIX", nullptr);
    if (!err) {
        c->lastSent = TimerGetElapsedSeconds();
        err = _MorlixSendHash(c, answer);
        if (err != kTSNoError && err != kTSErrMemory) err = kTSNoError;  // the send took us offline
    }
    HashDispose(answer);
    return err;
}

TSError MorlixPacket(MorlixConnection* connection, NetworkQueueElement* element) {
    if (!connection || !element) return kTSErrParam;
    MorlixConnection* c = connection;
    // At notifier time only the queue is touched: the state is the game thread's.
    if (SystemCheckCallback()) {
        QueueInsert(c->receivedQueue, &element->header);
        return kTSNoError;
    }
    if (c->state == kMorlixRefused) {
        ReturnElement(c, element);
        return kNetErrRefused;
    }
    const uint8_t* data = nullptr;
    uint32_t length = 0, capacity = 0;
    const Address* source = nullptr;
    ElementBytes(c, element, &data, &length, &capacity, &source);
    const bool foreign = c->transport != kMorlixTCP && !AddressCompare(source, &c->server);
    if (foreign && !IsProbeAnswer(data, length)) {
        _MorlixPortmapTakeDatagram(c, element);  // the router's answers to discovery
        ReturnElement(c, element);
        return kTSNoError;
    }
    Indirect text = nullptr;
    TSError err = kTSErrState;
    if (c->transport == kMorlixTCP) {
        // A piece longer than the element lost its end: the stream cannot go on.
        if (length >= 2 && 2u + (uint32_t(data[0]) << 8 | data[1]) <= length)
            err = _MorlixPacketDecode(data, length, &c->receiving, c->compressed, &text);
    } else {
        err = _MorlixPacketDecode(data, length, nullptr, c->compressed, &text);
    }
    Address from;
    AddressDuplicate(&from, source);
    ReturnElement(c, element);
    if (err != kTSNoError) {
        if (c->transport == kMorlixTCP) _MorlixServerOffline(c);
        return err;
    }
    if (!foreign) {  // only the server's arrivals show that it is there
        c->lastReceived = TimerGetElapsedSeconds();
        SystemEnterInterrupt();
        c->sendFailures = 0;
        SystemLeaveInterrupt();
    }
    for (;;) {
        Hash* m = nullptr;
        err = _MorlixPacketExtract(text, &m);
        if (err != kTSNoError || !m) break;
        if (foreign) {
            // From anyone but the server only one probe answer is heard.
            if (KeyIs(m, 0, "MORLIX")) HashRemove(m, "MORLIX");
            if (KeyIs(m, 0, "RESULT") && KeyIs(m, 1, "PROBE"))
                _MorlixRecv_RESULT_PROBE(c, _MorlixChannelOf(c, m), m, &from);
            HashDispose(m);
            break;
        }
        err = Dispatch(c, m, &from);
        HashDispose(m);
        if (err != kTSNoError || c->state == kMorlixRefused) break;
    }
    IndirectDeallocate(text);
    return err;
}

TSError MorlixRawPacket(MorlixConnection* connection, const void* data, uint32_t length, const Address* source) {
    if (!connection || (!data && length) || !source) return kTSErrParam;
    QueueElement* e = QueueRemove(connection->freeQueue);
    if (!e) return kTSErrMemory;
    if (connection->transport == kMorlixTCP) {  // stream elements carry no source
        auto* s = reinterpret_cast<StreamElement*>(e);
        s->length = length < s->capacity ? length : s->capacity;
        if (s->length) std::memcpy(s->data, data, s->length);
    } else {
        auto* d = reinterpret_cast<DatagramElement*>(e);
        d->length = length < d->capacity ? length : d->capacity;
        if (d->length) std::memcpy(d->data, data, d->length);
        AddressDuplicate(&d->peer, source);
    }
    return MorlixPacket(connection, reinterpret_cast<NetworkQueueElement*>(e));
}

uint8_t _MorlixPacketSniffer(Endpoint* endpoint, const void* data, uint32_t length, const Address* source) {
    SystemEnterInterrupt();
    MorlixConnection* c = nullptr;
    if (!gMorlixBusy)
        for (MorlixConnection* p = gMorlixList; p; p = p->link)
            if (p->endpoint == endpoint) {
                c = p;
                break;
            }
    uint8_t taken = 0;
    if (c && (AddressCompare(source, &c->server) || IsProbeAnswer(data, length) ||
              (c->transport == kMorlixShared && FromRouter(c, data, length, source)))) {
        MorlixRawPacket(c, data, length, source);  // lost when no element is free
        taken = 1;
    }
    SystemLeaveInterrupt();
    return taken;
}

uint8_t MorlixSendFailed(Endpoint*, const Address* address) {
    if (!address) return 0;
    SystemEnterInterrupt();
    uint8_t matched = 0;
    if (gMorlixOpen && !gMorlixBusy)
        for (MorlixConnection* c = gMorlixList; c; c = c->link)
            if (AddressCompare(&c->server, address)) {
                ++c->sendFailures;
                matched = 1;
            }
    SystemLeaveInterrupt();
    return matched;
}

void _MorlixAliasNotify(Endpoint* endpoint) {
    SystemEnterInterrupt();
    gMorlixAliasRef = endpoint;
    SystemLeaveInterrupt();
}

uint8_t _MorlixSharedEndpoint(Endpoint* endpoint) {
    SystemEnterInterrupt();
    uint8_t found = 0;
    for (MorlixConnection* c = gMorlixList; c && !found; c = c->link) found = c->endpoint == endpoint;
    SystemLeaveInterrupt();
    return found;
}
