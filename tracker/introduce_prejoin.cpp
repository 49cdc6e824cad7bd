// What the session code asks before it rejoins a peer: the tracker picks the way
// to open a path and, for an invitation, starts it.
#include "tracker/nat.h"

namespace {

const uint32_t kTimeToLive = 0x16000;  // datagram control: the time-to-live of what is sent
const uint32_t kShortLived = 2;        // hops: enough to open our own router, not to reach the peer's

// Sends "MORLIX RESULT PING" toward peer with a short time-to-live, so that our
// router expects the peer's answers while the datagram itself dies on the way.
void OpenOurSide(Endpoint* endpoint, const Address* peer) {
    uint32_t old = 0;
    DatagramControl(endpoint, &old, kTimeToLive, kShortLived);
    static const char kPing[] = "MORLIX RESULT PING";
    if (Indirect ping = IndirectInitialize(kPing, sizeof kPing - 1)) {
        SimpleSend(endpoint, peer, ping);
        IndirectDeallocate(ping);
    }
    DatagramControl(endpoint, nullptr, kTimeToLive, old ? old : 60);
}

}  // namespace

uint8_t _MorlixProbePrejoin(Endpoint* endpoint, const Address* own, const Address* peer) {
    if (!endpoint || !own || !peer) return 0;
    MorlixConnection* c = gMorlixList;
    while (c && c->endpoint != endpoint) c = c->link;
    if (!c) return 0;
    const uint32_t method = MorlixProbePrejoin(c, 0, own, peer);
    if (method != kMorlixMethodInvite && method != kMorlixMethodMatch) return 0;
    if (method == kMorlixMethodInvite) OpenOurSide(endpoint, peer);
    Address seen;
    MorlixProbeCheck(c, 0, own, &seen);
    if (method == kMorlixMethodInvite) {
        _MorlixMatchBegin(c, kMorlixChannelInvite, 0, &seen, peer);
        return 1;
    }
    _MorlixMatchBegin(c, kMorlixChannelMatch, 0, &seen, peer);
    SystemWait(1000);  // the server tells the peer; then the session joins
    return 0;
}
