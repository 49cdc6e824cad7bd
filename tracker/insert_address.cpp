// The address fields the client computes for an insert: where the record's host
// is reached from outside ("$ADDRESS"), on its own network ("$PRIVATE"), its NAT
// kind ("$NETWORK") and the session's aliases ("$ALIASES").
#include <cstring>

#include "tracker/nat.h"

using namespace tessera::nat;

namespace {

// Appends item to text (256 bytes) behind separator; false when it would not fit.
bool Join(char* text, const char* separator, const char* item) {
    const size_t used = std::strlen(text), gap = used ? std::strlen(separator) : 0, n = std::strlen(item);
    if (used + gap + n > 255) return false;
    if (gap) std::memcpy(text + used, separator, gap);
    std::memcpy(text + used + gap, item, n + 1);
    return true;
}

// The mapping that describes the record's address, and the port the record's
// host uses (network order) when the record names none.
MorlixMapping* FindRecordMapping(MorlixConnection* c, const char* given, uint16_t* ownPort) {
    *ownPort = 0;
    if (given && *given) {
        Address a;
        return _MorlixNumericAddress(given, &a) ? _MorlixFindMapping(PortOf(&a), HostOf(&a)) : nullptr;
    }
    if (c->transport != kMorlixShared || !(*ownPort = OwnPort(c))) return nullptr;
    return _MorlixFindMapping(*ownPort, 0);
}

// This machine's addresses but 127.0.0.1, each with port, joined by ", ".
void LocalAddresses(uint16_t port, char* text) {
    uint32_t hosts[kMorlixLocalHosts];
    const uint32_t n = _MorlixLocalHosts(hosts);
    for (uint32_t i = 0; i < n; ++i) {
        if (hosts[i] == kLoopbackHost) continue;
        Address a;
        AddressComposeEmpty(&a);
        AddressComposeTCPIP(&a, port, hosts[i]);
        char item[kAddressTextSize];
        AddressTranscribe(&a, item);
        if (!Join(text, ", ", item)) break;
    }
}

TSError PutFirstUnless(Hash* request, Hash* record, const char* key, const char* text) {
    if (!text || !*text || HashLookup(record, key, nullptr)) return kTSNoError;
    return HashInsert(request, key, text);
}

}  // namespace

TSError _MorlixInsertAddresses(MorlixConnection* c, MorlixChannel* channel, Hash* request) {
    Hash* record = channel->record;
    const char* given = HashLookup(record, "$ADDRESS", nullptr);
    uint16_t ownPort = 0;
    MorlixMapping* m = FindRecordMapping(c, given, &ownPort);
    if (!m) return kTSNoError;
    char publicText[kAddressTextSize] = "";
    if (m->tcp || m->natKind >= kMorlixNatConsistent) {
        Address a;
        AddressComposeEmpty(&a);
        AddressComposeTCPIP(&a, m->publicPort, m->publicHost);
        AddressTranscribe(&a, publicText);
    }
    char privateText[256] = "";
    if (given && *given) StringCopySafe(privateText, given, sizeof privateText);
    else LocalAddresses(ownPort, privateText);
    TSError err = kTSNoError;
    if (given && *given && std::strcmp(given, publicText) != 0) {
        while (HashRemove(request, "$ADDRESS")) {
        }
        if (publicText[0]) err = HashInsert(request, "$ADDRESS", publicText);
    }
    if (!err) err = PutFirstUnless(request, record, "$PRIVATE", privateText);
    if (!err) err = PutFirstUnless(request, record, "$NETWORK", _MorlixNetworkWord(m->natKind));
    if (!err && channel->recordKind == kMorlixRecordHost && !HashLookup(record, "$ALIASES", nullptr)) {
        char aliases[256] = "";
        for (const Address& alias : c->aliases) {
            if (AddressIsEmpty(&alias)) continue;
            char item[kAddressTextSize];
            AddressTranscribe(&alias, item);
            if (!Join(aliases, ",", item)) break;
        }
        if (aliases[0]) err = HashInsert(request, "$ALIASES", aliases);
    }
    return err;
}
