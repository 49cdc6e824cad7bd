// Probes of local ports: an endpoint of its own on the port asks the tracker
// server and the probe server how they see it (UDP), or the server is asked to
// connect back to a listener (TCP); the answers and the timeout set the port's
// NAT kind.
#include <cstring>

#include "tracker/nat.h"

using namespace tessera::nat;

namespace {

const uint32_t kProbeTicks = 180;  // a probe ends 3 seconds after it was sent
// These are 19 characters. MorlixProbePacket compares the start of a datagram with them before it
// spends any work on decoding.
const char kProbeAnswerText[] = "MORLIX RESULT PROBE";

// Must follow a _MorlixProbeEnd, because QueueCreate would otherwise run over queues that still
// hold elements. hasQueues is what later tells _MorlixProbeEnd that there is something to empty
// and dispose.
void MakeQueues(MorlixChannel* ch) {
    QueueCreate(&ch->probeFree);
    QueueCreate(&ch->probeReceived);
    ch->hasQueues = 1;
}

// Opens the probe endpoint on the channel's port, any local host. A UDP port in
// use gives up the probe (0, no endpoint); a TCP one goes on without a listener.
TSError OpenProbe(MorlixChannel* ch) {
    // Clears what an earlier probe left on this channel: endpoint, queues and startTicks.
    _MorlixProbeEnd(ch);
    // _MorlixProbeUpdate lets the kind rise but not fall, so a new probe has to start from unknown
    // for weaker evidence to count again.
    ch->natKind = kMorlixNatUnknown;
    MakeQueues(ch);
    Address local;
    AddressComposeEmpty(&local);
    AddressComposeTCPIP(&local, ch->localPort, 0);
    TSError err = ch->tcp ? NetworkQueueFill(&ch->probeFree, kEndpointStream, 4, 4096)
                          : NetworkQueueFill(&ch->probeFree, kEndpointDatagram, 4, 2048);
    if (err != kTSNoError) {
        _MorlixProbeEnd(ch);
        return err;
    }
    Endpoint* e = ch->tcp ? StreamCreate(kNetworkStackTCPIP, 0, nullptr, &ch->probeFree, &ch->probeFree,
                                         &ch->probeReceived, &ch->probeReceived)
                          : DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &ch->probeFree, &ch->probeFree,
                                           &ch->probeReceived, &ch->probeReceived);
    if (!e) {
        _MorlixProbeEnd(ch);
        return kTSErrMemory;
    }
    err = ch->tcp ? StreamOpenServer(e, &local) : DatagramOpen(e, &local);
    if (err == kTSNoError) {
        // Stored once the open has succeeded. Until then _MorlixProbeEnd knows nothing of e, which
        // is why the failure path below disposes of it by hand.
        ch->probeEndpoint = e;
        return kTSNoError;
    }
    if (ch->tcp) StreamDispose(e);
    else DatagramDispose(e);
    // The queues stay allocated without an endpoint here. MorlixProbeBegin still sends the TCP
    // request, and the result then comes in through MorlixProbePacket.
    if (err == kNetErrAddressInUse && ch->tcp) return kTSNoError;  // the game reports the connect-back
    _MorlixProbeEnd(ch);
    return err == kNetErrAddressInUse ? kTSNoError : err;
}

// A saved request without a terminator, with more text appended.
TSError SendText(Endpoint* e, const Address* to, Indirect text, const char* more) {
    // The addition stays in text after the send, so a caller using one text for several servers
    // must send the bare form first.
    if (more && IndirectAppendData(text, more, uint32_t(std::strlen(more))) != kTSNoError) return kTSErrMemory;
    return SimpleSend(e, to, text);
}

// Trailing zero bytes and line ends are cut so that SendText can append to the same line. The
// caller owns the result and must deallocate it; null means the hash could not be saved.
Indirect SavedText(Hash* h) {
    Indirect text = HashSave(h);
    if (!text) return nullptr;
    uint32_t size = IndirectGetSize(text);
    const char* bytes = static_cast<const char*>(*text);
    while (size && (bytes[size - 1] == '\0' || bytes[size - 1] == '\n' || bytes[size - 1] == '\r')) --size;
    IndirectSetSize(text, size);
    return text;
}

uint32_t StartTicks() {
    const uint32_t now = TimerGetTicks();
    return now ? now : 1;  // 0 means the probe is over
}

// "MORLIX PROBE=UDP CXID=..." from the probe endpoint to the server, and with
// " SIMPLE" to the probe server.
TSError SendUdpProbe(MorlixConnection* c, MorlixChannel* ch) {
    Hash* h = HashCreate(HASH_EXTENDED);
    if (!h) return kTSErrMemory;
    // Keys are inserted in the reverse of their order in the text. The fresh CXID also retires the
    // previous request: _MorlixRecv_RESULT_PROBE drops an answer whose CXID differs from the
    // channel's current one.
    TSError err = _MorlixChannelNewCXID(ch, h);
    if (!err) err = HashInsert(h, "PROBE", "UDP");
    if (!err) err = HashInsert(h, "MORLIX", nullptr);
    Indirect text = err ? nullptr : SavedText(h);
    HashDispose(h);
    if (err) return err;
    if (!text) return kTSErrMemory;
    err = SendText(ch->probeEndpoint, &c->server, text, nullptr);
    // Both servers get the same CXID, so either answer matches the channel. Without a probe server
    // the probe goes on with the tracker server alone.
    if (!err && !AddressIsEmpty(&c->probeServer)) err = SendText(ch->probeEndpoint, &c->probeServer, text, " SIMPLE");
    IndirectDeallocate(text);
    // The clock starts after the sends worked; a failed send leaves startTicks as it was.
    if (!err) ch->startTicks = StartTicks();
    return err;
}

// "PROBE=TCP CXID=... $PORT=n": the server connects back to the port.
TSError SendTcpProbe(MorlixConnection* c, MorlixChannel* ch) {
    Hash* h = HashCreate(HASH_EXTENDED);
    if (!h) return kTSErrMemory;
    // localPort is in network order and the text needs the plain number, so the bytes are swapped.
    // Port 6112 is 0x17E0 and is held as 0xE017; the shifts give 0xE017E0, and the cast to 16 bits
    // leaves 0x17E0.
    TSError err = _MorlixHashInsertNumber(h, "$PORT", uint32_t(uint16_t(ch->localPort << 8 | ch->localPort >> 8)));
    if (!err) err = _MorlixChannelNewCXID(ch, h);
    if (!err) err = HashInsert(h, "PROBE", "TCP");
    if (!err && c->transport != kMorlixTCP) err = HashInsert(h, "MORLIX", nullptr);
    if (err) {
        HashDispose(h);
        return err;
    }
    // The channel owns h from here on, so a failed send below must not dispose of it.
    // ApplyProbeAnswer releases it when an answer without an error text arrives.
    HashDispose(ch->pending);
    ch->pending = h;
    err = _MorlixChannelPacket(c, ch);
    if (!err) ch->startTicks = StartTicks();
    return err;
}

// Compares the pointer without reading through it, since ch may already be freed. The id has to be
// saved before anything that can notify the game.
bool StillThere(MorlixConnection* c, MorlixChannel* ch, uint32_t id) { return _MorlixChannelFind(c, id) == ch; }

// Handles one message read on a probe endpoint or handed over by the game.
void TakeAnswer(MorlixConnection* c, MorlixChannel* ch, Hash* m, const Address* source) {
    if (!IsProbeAnswer(m)) return;
    // An answer with a CXID must match the current request. One without goes straight to
    // ApplyProbeAnswer, because _MorlixRecv_RESULT_PROBE would credit it to the connection's own
    // endpoint instead of this channel.
    if (HashLookup(m, "CXID", nullptr)) _MorlixRecv_RESULT_PROBE(c, ch, m, source);
    else ApplyProbeAnswer(c, ch, m, source);
}

// Decodes a datagram and takes its first message as a probe answer.
TSError TakeDatagram(MorlixConnection* c, MorlixChannel* ch, const void* data, uint32_t length,
                     const Address* source) {
    Indirect text = nullptr;
    TSError err = _MorlixPacketDecode(data, length, nullptr, 1, &text);
    if (err != kTSNoError) return err;
    Hash* m = nullptr;
    err = _MorlixPacketExtract(text, &m);
    IndirectDeallocate(text);
    // This can notify the game, which may close the channel, so ch is not touched afterwards.
    if (m) TakeAnswer(c, ch, m, source);
    HashDispose(m);
    return err;
}

// The probe is over: the endpoint goes; a TCP probe records what it learnt.
TSError Finish(MorlixConnection* c, MorlixChannel* ch) {
    // A UDP probe has nothing to record here, because _MorlixProbeUpdate wrote its mapping each
    // time the kind rose.
    if (ch->tcp) {
        if (ch->natKind == kMorlixNatUnknown) ch->natKind = kMorlixNatRestrictive;
        // A restrictive port has no public port to offer, so the address keeps the connection's
        // public host with port 0.
        if (ch->natKind < kMorlixNatConsistent) AddressComposeTCPIP(&ch->publicAddress, 0, HostOf(&c->publicAddress));
        // Failure returns before _MorlixProbeEnd, so startTicks stays set and a later tickle can
        // try again. If no public host is known, _MorlixAddMapping uses the local port as the
        // public one.
        if (!_MorlixAddMapping(ch->localPort, PortOf(&ch->publicAddress), HostOf(&ch->publicAddress), ch->natKind, 1))
            return kTSErrMemory;
    }
    _MorlixProbeEnd(ch);
    return kTSNoError;
}

// The game is told last, when the endpoint is gone and the kind is settled, since its callback may
// close the channel.
TSError FinishAndTell(MorlixConnection* c, MorlixChannel* ch) {
    const TSError err = Finish(c, ch);
    if (err == kTSNoError) _MorlixNotify(c, ch->id, 9);
    return err;
}

}  // namespace

// The leading "MORLIX" is optional. Keys MORLIX, RESULT, PROBE are read at positions 1 and 2; keys
// RESULT, PROBE at 0 and 1. A message with too few keys leaves k1 or k2 null and is no answer.
bool tessera::nat::IsProbeAnswer(Hash* m) {
    uint32_t first = 0;
    const char* key = nullptr;
    if (HashIndex(m, 0, &key, nullptr) && key && std::strcmp(key, "MORLIX") == 0) first = 1;
    const char* k1 = nullptr;
    const char* k2 = nullptr;
    HashIndex(m, first, &k1, nullptr);
    HashIndex(m, first + 1, &k2, nullptr);
    return k1 && k2 && std::strcmp(k1, "RESULT") == 0 && std::strcmp(k2, "PROBE") == 0;
}

// Can be called repeatedly and on a channel that was never opened. The kind and public address
// survive, so MorlixProbeCheck can still report them.
void _MorlixProbeEnd(MorlixChannel* channel) {
    if (!channel) return;
    if (Endpoint* e = channel->probeEndpoint) {
        channel->probeEndpoint = nullptr;
        if (channel->tcp) {
            StreamClose(e, 0);
            StreamDispose(e);
        } else {
            DatagramClose(e, 0);
            DatagramDispose(e);
        }
    }
    // The queues go after the endpoint, which was created on them and could still use them until
    // it is disposed.
    if (channel->hasQueues) {
        NetworkQueueEmpty(&channel->probeReceived);
        NetworkQueueEmpty(&channel->probeFree);
        QueueDispose(&channel->probeReceived);
        QueueDispose(&channel->probeFree);
        channel->hasQueues = 0;
    }
    channel->startTicks = 0;
}

TSError _MorlixProbeTickle(MorlixConnection* c, MorlixChannel* ch) {
    const uint32_t id = ch->id;
    if (!ch->tcp && ch->probeEndpoint) {
        bool any = false;
        // The endpoint is tested on each round because an answer with an error text ends the probe
        // and disposes of the queue being read.
        while (ch->probeEndpoint) {
            QueueElement* e = QueueRemove(&ch->probeReceived);
            if (!e) break;
            any = true;
            auto* d = reinterpret_cast<DatagramElement*>(e);
            Address from;
            AddressDuplicate(&from, &d->peer);
            Indirect bytes = IndirectInitialize(d->data, d->length);
            // Sender and bytes are copied first, because the endpoint may refill the element once
            // it is back on the free queue. Returning it before the null check keeps it from being
            // lost when memory runs out.
            QueueInsert(&ch->probeFree, e);
            if (!bytes) return kTSErrMemory;
            const TSError err = TakeDatagram(c, ch, *bytes, IndirectGetSize(bytes), &from);
            IndirectDeallocate(bytes);
            if (err != kTSNoError) return err;
            if (!StillThere(c, ch, id)) return kTSNoError;  // closed while the game heard of it
        }
        // An endpoint that ran out of free elements reads again once it is tickled.
        if (any && ch->probeEndpoint) DatagramTickle(ch->probeEndpoint);
        // A pass that read something leaves the timeout check to a later tickle, unless the port
        // already proved direct.
        if (any && ch->natKind < kMorlixNatDirect) return kTSNoError;
    }
    if (ch->tcp && ch->probeEndpoint && EndpointGetStatus(ch->probeEndpoint) == 2) {
        StreamAcceptServer(ch->probeEndpoint, nullptr);  // turned away: its arrival is the answer
        // Set here rather than through _MorlixProbeUpdate, so Finish writes the mapping, with its
        // TCP flag set.
        ch->natKind = kMorlixNatDirect;
        return FinishAndTell(c, ch);
    }
    // Unsigned subtraction carries over a wrap of the tick counter: started at 0xFFFFFFF0 and now
    // at 0xA4, the difference is 16 + 164 = 180, and the probe ends.
    if (ch->startTicks && TimerGetTicks() - ch->startTicks >= kProbeTicks) {
        // Silence counts as restrictive, while stronger evidence gathered before the timeout is
        // kept.
        if (ch->natKind < kMorlixNatRestrictive) ch->natKind = kMorlixNatRestrictive;
        return FinishAndTell(c, ch);
    }
    return kTSNoError;
}

TSError MorlixGetProbeServer(MorlixConnection* connection, Address* probeServer) {
    if (!probeServer) return kTSErrParam;
    // Cleared before the other checks, so a caller that ignores the error reads an empty address
    // rather than old data.
    AddressComposeEmpty(probeServer);
    if (!connection) return kTSErrParam;
    if (connection->state != kMorlixConnected) return kTSErrState;
    AddressDuplicate(probeServer, &connection->probeServer);
    return kTSNoError;
}

TSError MorlixProbeBegin(MorlixConnection* connection, uint8_t tcp, const Address* local) {
    if (!connection || !IsTCPIP(local)) return kTSErrParam;
    MorlixConnection* c = connection;
    const uint16_t port = PortOf(local);
    if (!port) return kTSErrState;
    if (!tcp && c->transport == kMorlixShared && port == OwnPort(c)) return kTSNoError;  // HELLO probes it
    // There is one probe channel for each protocol and port. Beginning again while its endpoint is
    // open sends a new request and restarts the clock without reopening the port.
    MorlixChannel* ch = FindProbe(c, tcp, port);
    if (!ch) {
        ch = _MorlixChannelMake(c, kMorlixChannelProbe, _MorlixChannelNextId(c));
        if (!ch) return kTSErrMemory;
        ch->tcp = tcp ? 1 : 0;
        ch->localPort = port;
    }
    if (!ch->probeEndpoint) {
        const TSError err = OpenProbe(ch);
        if (err != kTSNoError) return err;
        if (!tcp && !ch->probeEndpoint) return kTSNoError;  // the port is in use
    }
    return tcp ? SendTcpProbe(c, ch) : SendUdpProbe(c, ch);
}

// For a game that holds the port itself: it passes in the datagrams it read there, or reports that
// a TCP connection arrived.
TSError MorlixProbePacket(MorlixConnection* connection, uint8_t tcp, const Address* local, const Address* source,
                          const void* data, uint32_t length) {
    if (!connection || !local || !source || (!tcp && !data && length)) return kTSErrParam;
    MorlixConnection* c = connection;
    const uint16_t port = PortOf(local);
    if (!port || (!tcp && c->transport == kMorlixShared && port == OwnPort(c))) return kTSErrState;
    MorlixChannel* ch = FindProbe(c, tcp, port);
    if (!ch) return kTSErrNotFound;
    if (tcp) {
        char text[kAddressTextSize];
        AddressTranscribe(local, text);
        // On a TCP channel the arrival alone gives kMorlixNatDirect. The local address stands as
        // the reported one, and becomes the public address if none was known.
        _MorlixProbeUpdate(c, ch, source, text);
        return kTSNoError;
    }
    // Longer datagrams with another beginning are passed over without an error, so the game may
    // hand over its own traffic. Up to 18 bytes there is too little to compare, and the decoding
    // decides.
    if (length > 18 && std::memcmp(data, kProbeAnswerText, 19) != 0) return kTSNoError;  // not an answer
    return TakeDatagram(c, ch, data, length, source);
}

uint32_t MorlixProbeCheck(MorlixConnection* connection, uint8_t tcp, const Address* local, Address* publicAddress) {
    if (!connection || !IsTCPIP(local) || !PortOf(local)) return kMorlixNatUnknown;
    MorlixConnection* c = connection;
    const uint16_t port = PortOf(local);
    if (publicAddress) AddressComposeEmpty(publicAddress);
    // Runs before the lookups, so answers already waiting are counted and no channel pointer is
    // held across callbacks to the game.
    MorlixTickle(c);
    const Address* seen = nullptr;
    Address mapped;
    uint32_t kind = kMorlixNatUnknown;
    if (c->state != kMorlixConnected) {
        kind = kMorlixNatOffline;
    } else if (!tcp && c->transport == kMorlixShared && port == OwnPort(c)) {
        kind = c->natKind;
        seen = &c->publicAddress;
    } else if (MorlixChannel* ch = FindProbe(c, tcp, port)) {
        kind = ch->natKind;
        seen = &ch->publicAddress;
    } else if (MorlixMapping* m = _MorlixFindMapping(port, 0)) {
        kind = m->natKind;
        AddressComposeEmpty(&mapped);
        if (m->publicHost) AddressComposeTCPIP(&mapped, m->publicPort, m->publicHost);
        seen = &mapped;
    }
    // When no public address is known, the caller gets its own local address back, for instance
    // while offline.
    if (publicAddress) AddressDuplicate(publicAddress, seen && !AddressIsEmpty(seen) ? seen : local);
    return kind;
}
