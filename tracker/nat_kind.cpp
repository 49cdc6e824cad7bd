// NAT kinds: their "$NETWORK" words, the way to open a path between two kinds, and
// the numeric addresses and local hosts the NAT rules read.
#include <arpa/inet.h>

#include <cstring>

#include "tracker/nat.h"

namespace {

// Kinds 2 to 6 as the server reads them and as records carry them.
const char* const kParsed[] = {"RESTRICTIVE", "CONSISTENT", "PROTECTIVE", "PERMISSIVE", "DIRECT"};
const char* const kWritten[] = {"Restrictive", "Consistent", "Protective", "Permissive", "Direct"};

}  // namespace

uint32_t _MorlixNetworkFromString(MorlixConnection*, const char* text) {
    if (!text) return kMorlixNatUnknown;
    char upper[256];
    String2UpperCopySafe(upper, text, sizeof upper);
    for (uint32_t i = 0; i < 5; ++i)
        if (std::strcmp(upper, kParsed[i]) == 0) return kMorlixNatRestrictive + i;
    return kMorlixNatUnknown;
}

const char* _MorlixNetworkWord(uint32_t kind) {
    return kind >= kMorlixNatRestrictive && kind <= kMorlixNatDirect ? kWritten[kind - kMorlixNatRestrictive]
                                                                       : nullptr;
}

uint32_t MorlixProbePrejoinParam(int32_t own, uint32_t peer) {
    // Rows: own kind 2, 3, then 4 to 6; columns: peer kind 2, 3, 4. Every other pair
    // needs nothing: one side can be reached as it is, or nothing is known.
    static const uint8_t kTable[3][3] = {{kMorlixMethodImpossible, kMorlixMethodImpossible, kMorlixMethodMatch},
                                         {kMorlixMethodImpossible, kMorlixMethodMatch, kMorlixMethodMatch},
                                         {kMorlixMethodInvite, kMorlixMethodInvite, kMorlixMethodMatch}};
    if (own < 2 || own > 6 || peer < 2 || peer > 4) return kMorlixMethodNone;
    const int row = own >= 4 ? 2 : own - 2;
    return kTable[row][peer - 2];
}

uint8_t _MorlixNumericAddress(const char* text, Address* address) {
    AddressComposeEmpty(address);
    if (!text) return 0;
    const char* colon = std::strchr(text, ':');
    const size_t hostLength = colon ? size_t(colon - text) : std::strlen(text);
    char host[16];
    if (hostLength == 0 || hostLength >= sizeof host) return 0;
    std::memcpy(host, text, hostLength);
    host[hostLength] = '\0';
    in_addr in{};
    if (inet_pton(AF_INET, host, &in) != 1) return 0;
    uint32_t port = 0;
    if (colon) {
        const char* p = colon + 1;
        if (!*p) return 0;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9') return 0;
            port = port * 10u + uint32_t(*p - '0');
            if (port > 65535) return 0;
        }
    }
    AddressComposeTCPIP(address, htons(uint16_t(port)), in.s_addr);
    return 1;
}

uint32_t _MorlixLocalHosts(uint32_t hosts[kMorlixLocalHosts]) {
    Address list[kMorlixLocalHosts];
    uint32_t n = NetworkStackGetAddressList(kNetworkStackTCPIP, list, kMorlixLocalHosts);
    if (n > kMorlixLocalHosts) n = kMorlixLocalHosts;
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (tessera::nat::IsTCPIP(&list[i])) hosts[count++] = tessera::nat::HostOf(&list[i]);
    }
    return count;
}

bool tessera::nat::IsLocalHost(uint32_t host) {
    uint32_t hosts[kMorlixLocalHosts];
    const uint32_t n = _MorlixLocalHosts(hosts);
    for (uint32_t i = 0; i < n; ++i)
        if (hosts[i] == host) return true;
    return false;
}
