// NAT evidence: what one answer to a probe says about the NAT in front of a
// port, and the probe answers that carry it.
#include <cstring>

#include "tracker/nat.h"

using namespace tessera::nat;

namespace {

// The evidence an answer from source gives, for a target with the public address
// and other-port flag given; the other-port flag may be set on the way.
uint32_t Evidence(MorlixConnection* c, MorlixChannel* channel, const Address* source, const Address* reported,
                  bool known, const Address* publicAddress, uint8_t* otherPort) {
    if (channel && channel->tcp) return kMorlixNatDirect;  // the server reached a listener
    if (!AddressIsEmpty(&c->probeServer) && AddressCompare(source, &c->probeServer)) {
        if (!known || !AddressCompare(reported, publicAddress)) return kMorlixNatRestrictive;
        return *otherPort ? kMorlixNatProtective : kMorlixNatConsistent;
    }
    if (IsTCPIP(source) && HostOf(source) == HostOf(&c->server)) {
        if (PortOf(source) != PortOf(&c->server)) *otherPort = 1;
        return kMorlixNatRestrictive;
    }
    // A third address answered: the port takes anyone's datagrams.
    return known && IsLocalHost(HostOf(reported)) ? kMorlixNatDirect : kMorlixNatPermissive;
}

void ClearPending(MorlixChannel* channel) {
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
}

}  // namespace

uint16_t tessera::nat::OwnPort(MorlixConnection* c) {
    Address local;
    AddressComposeEmpty(&local);
    if (!c->endpoint) return 0;
    const TSError err = c->transport == kMorlixTCP ? StreamGetAddress(c->endpoint, &local, nullptr)
                                                   : DatagramGetAddress(c->endpoint, &local);
    return err == kTSNoError ? PortOf(&local) : 0;
}

MorlixChannel* tessera::nat::FindProbe(MorlixConnection* c, uint8_t tcp, uint16_t port) {
    for (MorlixChannel* ch = c->channels; ch; ch = ch->link)
        if (ch->kind == kMorlixChannelProbe && !ch->tcp == !tcp && ch->localPort == port) return ch;
    return nullptr;
}

void _MorlixProbeUpdate(MorlixConnection* c, MorlixChannel* channel, const Address* source, const char* reported) {
    if (!c || !source) return;
    Address seen;
    const bool known = _MorlixNumericAddress(reported, &seen) != 0;
    uint32_t* kind = channel ? &channel->natKind : &c->natKind;
    uint8_t* otherPort = channel ? &channel->otherPort : &c->filter;
    Address* publicAddress = channel ? &channel->publicAddress : &c->publicAddress;
    const uint32_t evidence = Evidence(c, channel, source, &seen, known, publicAddress, otherPort);
    const bool rose = evidence > *kind;
    if (rose) *kind = evidence;
    if (known && AddressIsEmpty(publicAddress)) AddressDuplicate(publicAddress, &seen);
    if (!rose) return;
    const uint16_t local = channel ? channel->localPort : OwnPort(c);
    _MorlixAddMapping(local, known ? PortOf(&seen) : 0, known ? HostOf(&seen) : 0, evidence, 0);
    // Records carry the kind: they are published again before the game hears of it.
    _MorlixReinsert(c);
    _MorlixNotify(c, channel ? channel->id : 0, 9);
}

void _MorlixRecv_RESULT_PROBE(MorlixConnection* c, MorlixChannel* channel, Hash* message, const Address* source) {
    if (!c || !message || c->state != kMorlixConnected) return;
    const char* cxid = HashLookup(message, "CXID", nullptr);
    if (cxid) {
        // Only the current request of a probe channel is answered.
        if (!channel || channel->kind != kMorlixChannelProbe || std::strcmp(cxid, channel->cxid) != 0) return;
    } else {
        channel = nullptr;  // an answer about the connection's own endpoint
    }
    ApplyProbeAnswer(c, channel, message, source);
}

void tessera::nat::ApplyProbeAnswer(MorlixConnection* c, MorlixChannel* channel, Hash* message,
                                    const Address* source) {
    const char* result = HashLookup(message, "RESULT", nullptr);
    if (result && *result) {
        if (channel) _MorlixProbeEnd(channel);
        return;
    }
    if (channel) ClearPending(channel);
    if (channel && channel->tcp) return;  // only the connect-back tells
    _MorlixProbeUpdate(c, channel, source, HashLookup(message, "$ADDRESS", nullptr));
}
