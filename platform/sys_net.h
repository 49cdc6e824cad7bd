// Host network information: IPv4 availability, the machine's addresses, the default route
// and the host name. Addresses and hosts are IPv4 in network byte order.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether an AF_INET socket can be made.
bool SysNetInetAvailable();
// Whether a non-loopback IPv4 interface is up.
bool SysNetInetActive();

// The IPv4 addresses of the interfaces that are up, skipping loopback interfaces, without
// repeats, those of the default interface (the default route's output) first. Returns how
// many exist (at most max are written), or -1 when the interfaces cannot be read.
int SysNetAddressList(uint32_t* hosts, int max);

// The default IPv4 gateway: from a routing query (the kernel's own route to a public
// destination), else from /proc/net/route. False when there is none.
bool SysNetGateway(uint32_t* gateway);
// The route to a public destination: true with its IPv4 gateway; *interfaceIndex is its
// output interface (0 when unknown), set even when the route has no gateway.
bool SysNetDefaultRoute(uint32_t* gateway, uint32_t* interfaceIndex);
// The local address a UDP socket connected to host:port (both network order) gets; sends
// nothing. False when the socket cannot be made, connected or read.
bool SysNetLocalAddressFor(uint32_t host, uint16_t port, uint32_t* local);

// The host name, NUL-terminated, at most capacity - 1 bytes. False when it cannot be read.
bool SysNetHostName(char* name, size_t capacity);

// Test hooks: replace where the address list and the gateway come from (null restores the
// host's own). A list hook returns what SysNetAddressList returns.
using SysNetAddressListHook = int (*)(uint32_t* hosts, int max);
using SysNetGatewayHook = bool (*)(uint32_t* gateway);
void SysNetSetHooks(SysNetAddressListHook list, SysNetGatewayHook gateway);

// The parsers of routing answers, apart for their tests and fuzz target.
//  - SysNetParseRouteReply reads one netlink read of an RTM_GETROUTE answer: the reply to
//    sequence seq for port id port. 1 with *gateway and *interfaceIndex (0 when absent)
//    when it holds an IPv4 gateway; -1 when it ends the search without one (an error or
//    done message, or a route without an IPv4 gateway); 0 when it holds no reply of ours.
//  - SysNetParseProcRoute reads the text of /proc/net/route: true with the gateway of the
//    first default route that is up and has one.
int SysNetParseRouteReply(const uint8_t* data, size_t size, uint32_t seq, uint32_t port, uint32_t* gateway,
                          uint32_t* interfaceIndex);
bool SysNetParseProcRoute(const char* text, size_t size, uint32_t* gateway);
