// Address records: composing, reading, comparing, stepping and classifying.
// Every field is kept in network byte order exactly as the caller gives it.
#include <cstring>

#include "net/address_fields.h"
#include "tessera/net.h"

using namespace tessera::net;

extern "C" {

// Fills the family at body bytes 0-1, port at 2-3, host at 4-7 and zeroes bytes 8-15, so no
// remains of an earlier address stay in the padding. Port and host are copied without swapping.
TS_API void AddressComposeTCPIP(Address* address, uint16_t port, uint32_t host) {
    address->length = kAddressLengthTCPIP;
    StoreFamily(address, kAddressFamilyTCPIP);
    std::memcpy(address->body + kPortOffset, &port, sizeof port);
    std::memcpy(address->body + kHostOffset, &host, sizeof host);
    std::memset(address->body + kTCPIPPadOffset, 0, kTCPIPPadSize);
}

TS_API void AddressComposeATalk(Address* address, uint16_t network, uint8_t node, uint8_t socket,
                                uint8_t type) {
    address->length = kAddressLengthATalk;
    StoreFamily(address, kAddressFamilyATalk);
    std::memcpy(address->body + kNetworkOffset, &network, sizeof network);
    address->body[kNodeOffset] = node;
    address->body[kSocketOffset] = socket;
    address->body[kTypeOffset] = type;
    // The byte after the type is cleared too, so all eight bytes from the family on are defined.
    address->body[kTypeOffset + 1] = 0;
}

TS_API void AddressComposeEmpty(Address* address) {
    address->length = 0;
    std::memset(address->body, 0, sizeof address->body);
}

TS_API void AddressFromNetworkStack(Address* address, NetworkStack stack) {
    // An unknown stack leaves the record all zero.
    std::memset(address, 0, sizeof *address);
    if (stack == kNetworkStackTCPIP) AddressComposeTCPIP(address, 0, 0);
    else if (stack == kNetworkStackATalk) AddressComposeATalk(address, 0, 0, 0, 0);
}

// Reads fixed offsets without checking the family; null outputs are skipped.
TS_API void AddressDecomposeTCPIP(const Address* address, uint16_t* port, uint32_t* host) {
    if (port) *port = Port(address);
    if (host) *host = Host(address);
}

TS_API void AddressDecomposeATalk(const Address* address, uint16_t* network, uint8_t* node,
                                  uint8_t* socket, uint8_t* type) {
    if (network) *network = Network(address);
    if (node) *node = address->body[kNodeOffset];
    if (socket) *socket = address->body[kSocketOffset];
    if (type) *type = address->body[kTypeOffset];
}

TS_API void AddressDuplicate(Address* destination, const Address* source) {
    // A length taken from outside (a packed record off the wire) may claim more than
    // the body holds; never copy past it.
    uint32_t length = source->length;
    // Only the number of bytes copied is limited; the length is passed on as the source states it.
    uint32_t count = length > uint32_t{kAddressBodySize} ? uint32_t{kAddressBodySize} : length;
    if (destination == source) return;
    destination->length = length;
    // Bytes of the destination past the count keep their old contents.
    std::memmove(destination->body, source->body, count);
}

TS_API NetworkStack AddressToNetworkStack(const Address* address) {
    // Everything that is not AppleTalk, an empty address included, counts as TCP/IP.
    return Family(address) == kAddressFamilyATalk ? kNetworkStackATalk : kNetworkStackTCPIP;
}

TS_API uint8_t AddressIsEmpty(const Address* address) {
    // A length below 2 cannot hold the two-byte family, so the body is not consulted.
    return address->length < 2 || Family(address) == kAddressFamilyNone;
}

// Lengths are not compared, nor is the AppleTalk type. Two addresses of an unknown family are
// unequal, even when identical.
TS_API uint8_t AddressCompare(const Address* a, const Address* b) {
    uint16_t family = Family(a);
    if (family != Family(b)) return 0;
    switch (family) {
    case kAddressFamilyNone:
        return 1;
    case kAddressFamilyTCPIP:
        return Host(a) == Host(b) && Port(a) == Port(b);
    case kAddressFamilyATalk:
        return Network(a) == Network(b) && a->body[kNodeOffset] == b->body[kNodeOffset] &&
               a->body[kSocketOffset] == b->body[kSocketOffset];
    default:
        return 0;
    }
}

TS_API void AddressIncrement(Address* address) {
    switch (Family(address)) {
    case kAddressFamilyTCPIP: {
        // The port is swapped before adding, since adding to the stored form would change its high
        // byte. FromNet16 swaps unconditionally, which presumes a little-endian machine.
        uint16_t port = static_cast<uint16_t>(FromNet16(Port(address)) + 1u);
        // Steps stay within 1024..65535: 80 becomes 1024, 5000 becomes 5001, and 65535 wraps to 0
        // and so becomes 1024.
        if (port <= 1024) port = 1024;
        uint16_t stored = ToNet16(port);
        std::memcpy(address->body + kPortOffset, &stored, sizeof stored);
        break;
    }
    case kAddressFamilyATalk: {
        uint8_t socket = static_cast<uint8_t>(address->body[kSocketOffset] + 1u);
        // Socket 255 wraps to 0, which is replaced by 1.
        address->body[kSocketOffset] = socket == 0 ? 1 : socket;
        break;
    }
    default:
        break;
    }
}

}  // extern "C"
