// Subnets and broadcast forms of Addresses.
#include "net/address_fields.h"
#include "tessera/net.h"

using namespace tessera::net;

namespace {

// A /24 from 192.0.0.0 up, else a /16, with the host bits set (network byte order).
uint32_t SubnetHost(uint32_t host) {
    // Swapped to host order so that the first octet is the most significant for the comparison and
    // the masks.
    uint32_t value = FromNet32(host);
    value = value >= 0xC0000000u ? (value | 0x000000FFu) : (value | 0x0000FFFFu);
    return ToNet32(value);
}

}  // namespace

extern "C" {

TS_API void AddressToSubnet(Address* subnet, const Address* address) {
    switch (Family(address)) {
    case kAddressFamilyTCPIP:
        // The source fields are read before the call writes, so both arguments may be the same
        // record. The port is dropped to 0.
        AddressComposeTCPIP(subnet, 0, SubnetHost(Host(address)));
        break;
    case kAddressFamilyATalk:
        AddressComposeATalk(subnet, Network(address), 255, 0, 0);
        break;
    default:
        AddressComposeEmpty(subnet);
        break;
    }
}

// The subnet must come from AddressToSubnet, because its host is compared as it stands, with the
// host bits already set. Ports, nodes and sockets play no part.
TS_API uint8_t AddressInSubnet(const Address* subnet, const Address* address) {
    uint16_t family = Family(address);
    if (family != Family(subnet)) return 0;
    switch (family) {
    case kAddressFamilyNone: return 1;
    case kAddressFamilyTCPIP: return SubnetHost(Host(address)) == Host(subnet);
    case kAddressFamilyATalk: return Network(address) == Network(subnet);
    default: return 0;
    }
}

TS_API uint8_t AddressBroadcast(Address* broadcast, const Address* address, const Address* mask) {
    switch (Family(address)) {
    case kAddressFamilyTCPIP: {
        uint32_t bits = Host(mask);
        // A zero mask gives no broadcast form: the address is copied unchanged and the result is
        // 0.
        if (bits == 0) break;
        uint16_t port = Port(address);
        AddressComposeTCPIP(broadcast, port, (Host(address) & bits) | ~bits);
        return 1;
    }
    case kAddressFamilyATalk: {
        // For AppleTalk only the mask's node byte counts, and only whether it is zero.
        if (mask->body[kNodeOffset] == 0) break;
        uint16_t network = Network(address);
        uint8_t socket = address->body[kSocketOffset];
        uint8_t type = address->body[kTypeOffset];
        AddressComposeATalk(broadcast, network, 255, socket, type);
        return 1;
    }
    default:
        AddressComposeEmpty(broadcast);
        return 0;
    }
    AddressDuplicate(broadcast, address);
    return 0;
}

}  // extern "C"
