// The text form of an Address: dotted decimal for TCP/IP, hexadecimal for AppleTalk.
#include "net/address_fields.h"
#include "tessera/net.h"

using namespace tessera::net;

namespace {

// One table serves both bases, as decimal uses just its first ten digits.
constexpr char kDigits[] = "0123456789ABCDEF";

char* PutDecimal(char* out, uint32_t value) {
    char reversed[10];
    int count = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once so that 0
    // prints as "0"; ten places hold the largest 32-bit value.
    do {
        reversed[count++] = kDigits[value % 10];
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = reversed[--count];
    return out;
}

char* PutHexByte(char* out, uint8_t value) {
    *out++ = kDigits[value >> 4];
    *out++ = kDigits[value & 15];
    return out;
}

char* PutTCPIP(char* out, const Address* address) {
    // Network order already has the first octet first, so the bytes print as they lie.
    const uint8_t* host = address->body + kHostOffset;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) *out++ = '.';
        out = PutDecimal(out, host[i]);
    }
    uint16_t port = FromNet16(Port(address));
    if (port != 0) {
        *out++ = ':';
        out = PutDecimal(out, port);
    }
    return out;
}

char* PutATalk(char* out, const Address* address) {
    const uint8_t* network = address->body + kNetworkOffset;
    // Network 0 is written as a single "0", others as four digits: bytes 12 34, node 05 and socket
    // 80 in hexadecimal give "1234.05:80".
    if (network[0] == 0 && network[1] == 0) {
        *out++ = '0';
    } else {
        out = PutHexByte(out, network[0]);
        out = PutHexByte(out, network[1]);
    }
    *out++ = '.';
    out = PutHexByte(out, address->body[kNodeOffset]);
    uint8_t socket = address->body[kSocketOffset];
    if (socket != 0) {
        *out++ = ':';
        out = PutHexByte(out, socket);
    }
    return out;
}

}  // namespace

extern "C" TS_API void AddressTranscribe(const Address* address, char* text) {
    char* end = text;
    switch (Family(address)) {
    case kAddressFamilyTCPIP: end = PutTCPIP(text, address); break;
    case kAddressFamilyATalk: end = PutATalk(text, address); break;
    default: break;
    }
    *end = '\0';
}
