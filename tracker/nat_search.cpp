// Reaching the hosts of search records: the address to join, and the way to open
// a path to a peer from the two NAT kinds.
#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "tracker/nat.h"

using namespace tessera::nat;

namespace {

bool HasTwoEntries(Hash* record) {
    const char* key = nullptr;
    HashIndex(record, 1, &key, nullptr);
    return key != nullptr;
}

// The first address of the comma-separated list that shares the network of one
// of hosts under mask (host order).
bool FindNeighbour(const char* list, const uint32_t* hosts, uint32_t count, uint32_t mask, Address* out) {
    char item[256];
    for (const char* p = list; *p;) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* end = std::strchr(p, ',');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        StringCopySafe(item, p, uint32_t(n + 1 < sizeof item ? n + 1 : sizeof item));
        Address a;
        if (_MorlixNumericAddress(item, &a))
            for (uint32_t i = 0; i < count; ++i)
                if (((ntohl(HostOf(&a)) ^ ntohl(hosts[i])) & mask) == 0) {
                    AddressDuplicate(out, &a);
                    return true;
                }
        p = end ? end + 1 : p + n;
    }
    return false;
}

// Looks through the connection's search records for text: 1 with the record whose
// "$ADDRESS" it is, -1 when a "$PRIVATE" is the text (the peer is on the local
// network), 0 when nothing matched.
int FindPeer(MorlixConnection* c, const char* text, Hash** found) {
    for (MorlixChannel* ch = c->channels; ch; ch = ch->link) {
        if (ch->kind != kMorlixChannelSearch || ch->countOnly || !ch->slots) continue;
        for (uint32_t i = 0; i < ch->total; ++i) {
            Hash* record = ch->slots[i].record;
            const char* address = HashLookup(record, "$ADDRESS", nullptr);
            if (address && std::strcmp(address, text) == 0) {
                *found = record;
                return 1;
            }
            const char* priv = HashLookup(record, "$PRIVATE", nullptr);
            if (priv && std::strcmp(priv, text) == 0) return -1;
        }
    }
    return 0;
}

}  // namespace

uint8_t MorlixSearchAddress(MorlixConnection* connection, uint32_t, MorlixSearchRecord* record, Address* address,
                            uint32_t* natKind) {
    if (address) AddressComposeEmpty(address);
    if (natKind) *natKind = kMorlixNatUnknown;
    if (!record || !HasTwoEntries(record)) return 0;
    uint8_t result = 0;
    const char* network = HashLookup(record, "$NETWORK", nullptr);
    if (network && natKind) {
        *natKind = _MorlixNetworkFromString(connection, network);
        result = 1;
    }
    Address host;
    if (!address || !_MorlixNumericAddress(HashLookup(record, "$ADDRESS", nullptr), &host)) return result;
    AddressDuplicate(address, &host);
    // Behind the same router: one of its private addresses on a network of ours.
    const char* privateList = HashLookup(record, "$PRIVATE", nullptr);
    if (connection && IsTCPIP(&connection->publicAddress) && HostOf(&host) == HostOf(&connection->publicAddress) &&
        privateList && *privateList) {
        uint32_t hosts[kMorlixLocalHosts];
        const uint32_t count = _MorlixLocalHosts(hosts);
        for (uint32_t mask : {0xFFFFFF00u, 0xFFFF0000u})
            if (FindNeighbour(privateList, hosts, count, mask, address)) {
                if (natKind) *natKind = kMorlixNatDirect;
                return 1;
            }
    }
    return 1;
}

uint32_t MorlixProbePrejoin(MorlixConnection* connection, uint8_t tcp, const Address* own, const Address* peer) {
    if (!connection || !own || !peer) return kMorlixMethodNone;
    const uint32_t ownKind = MorlixProbeCheck(connection, tcp, own, nullptr);
    if (connection->state != kMorlixConnected) return kMorlixMethodNone;
    char text[kAddressTextSize];
    AddressTranscribe(peer, text);
    Hash* record = nullptr;
    int found = FindPeer(connection, text, &record);
    if (found == 0) {
        text[std::strcspn(text, ":, ")] = '\0';  // the host part alone
        found = FindPeer(connection, text, &record);
    }
    if (found <= 0) return kMorlixMethodNone;
    const uint32_t peerKind = _MorlixNetworkFromString(connection, HashLookup(record, "$NETWORK", nullptr));
    return MorlixProbePrejoinParam(int32_t(ownKind), peerKind);
}
