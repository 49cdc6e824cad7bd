// Conversions between Addresses and the BSD socket address of IPv4.
#include <netinet/in.h>

#include <cstring>

#include "net/address_fields.h"
#include "tessera/net.h"

using namespace tessera::net;

extern "C" {

TS_API void AddressCompose_sockaddr_in(Address* address, const struct sockaddr_in* in) {
    std::memset(address, 0, sizeof *address);
    // Both sides keep port and host in network order, so nothing is swapped. Another family leaves
    // the record all zero.
    if (in->sin_family == AF_INET) AddressComposeTCPIP(address, in->sin_port, in->sin_addr.s_addr);
}

// The address's family is not checked; the caller must pass a TCP/IP address.
TS_API void AddressDecompose_sockaddr_in(const Address* address, struct sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = Port(address);
    out->sin_addr.s_addr = Host(address);
}

}  // extern "C"
