// Binding the socket of a datagram or stream endpoint to its local address.
#include <errno.h>
#include <netinet/in.h>

#include "net/endpoint_use.h"
#include "platform/sys_socket.h"

namespace tessera::net {

namespace {

TSError BindError(int r) {
    return r == -EADDRINUSE || r == -EADDRNOTAVAIL || r == -EACCES ? TSError(kNetErrAddressInUse)
                                                                    : TSError(kNetErrService);
}

}  // namespace

TSError EndpointBind(ProviderRef provider, const Address* local, Address* bound) {
    sockaddr_in at{};
    at.sin_family = AF_INET;  // the any-address and a port the system picks, unless given
    if (local) {
        uint16_t port = 0;
        uint32_t host = 0;
        AddressDecomposeTCPIP(local, &port, &host);
        if (port != 0 || host != 0) {
            if (AddressToNetworkStack(local) != kNetworkStackTCPIP) return kNetErrAddressInUse;
            AddressDecompose_sockaddr_in(local, &at);
        }
    }
    const int r = SysSocketBind(provider, &at);
    if (r != 0) return BindError(r);
    sockaddr_in got{};
    if (SysSocketLocalAddress(provider, &got) != 0) return kNetErrService;
    AddressCompose_sockaddr_in(bound, &got);
    return kTSNoError;
}

}  // namespace tessera::net
