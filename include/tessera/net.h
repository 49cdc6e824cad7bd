/**
 * @file net.h
 * Tessera network transport: addresses, network stacks, endpoints and network queues.
 *
 * Every network call names a peer or a local end by an Address. Endpoints carry data
 * only through queues of elements that their owner fills beforehand; every event of an
 * endpoint reaches its owner through one callback procedure.
 *
 * Plain C interface; usable from C and C++.
 */
#ifndef TESSERA_NET_H
#define TESSERA_NET_H

#include <stdint.h>

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sockaddr_in;

/** Error codes of the network transport (the block -7100 to -7110). */
enum {
    kNetErrService = -7100,       /**< a call of the host network service was refused */
    kNetErrUnavailable = -7101,   /**< the stack or the network service is unavailable */
    kNetErrNoProvider = -7102,    /**< a provider or name service could not be opened */
    kNetErrAddressInUse = -7103,  /**< the local address is taken */
    kNetErrNameTaken = -7104,     /**< an AppleTalk name could not be registered */
    kNetErrConnect = -7105,       /**< a connect or accept failed */
    kNetErrNotFound = -7108,      /**< no such address, name or host name */
    kNetErrNotOpen = -7109,       /**< the endpoint is not open or connected, or lost its provider */
    kNetErrRefused = -7110        /**< the peer refused the connection */
};

/* ---------------------------------------------------------------------------
 * Addresses
 * ------------------------------------------------------------------------- */

/** Numbers of the network stacks: one protocol family each. */
enum {
    kNetworkStackTCPIP = 0,  /**< TCP/IP (IPv4) */
    kNetworkStackATalk = 1   /**< AppleTalk; absent on this system */
};

/** Family types of an Address, as read from its type field masked with 0x0FFF. */
enum {
    kAddressFamilyNone = 0,      /**< the empty Address */
    kAddressFamilyTCPIP = 2,     /**< IPv4 host and port */
    kAddressFamilyATalk = 0x100  /**< AppleTalk DDP network, node, socket and type */
};

/** Bytes that `AddressTranscribe` may write, terminator included. */
enum { kAddressTextSize = 22 };

/** Meaningful body lengths of the families. */
enum { kAddressLengthTCPIP = 16, kAddressLengthATalk = 8, kAddressBodySize = 256 };

/**
 * A network address: a fixed 260-byte record, stored in other records and on the wire.
 *
 * `length` (host byte order) counts the meaningful bytes of `body`: 16 for TCP/IP, 8 for
 * AppleTalk, 0 when empty. The body holds, in network byte order: the family type
 * (2 bytes); for TCP/IP the port (2), the IPv4 host (4, first octet first) and 8 zero
 * bytes; for AppleTalk the network number (2), node, socket, DDP type and a zero byte.
 * Ports, hosts and network numbers cross every Address function exactly as stored, in
 * network byte order (port 33333 is passed as htons(33333)).
 *
 * The Address functions touch no global state and take no lock: any thread may call
 * them, from any callback.
 */
typedef struct Address {
    uint32_t length;                /**< meaningful bytes of body, host order */
    uint8_t body[kAddressBodySize]; /**< the family type and its fields, network order */
} Address;

/** Network stack number (kNetworkStack...). */
typedef uint16_t NetworkStack;

/**
 * Makes a TCP/IP Address: length 16, the port and host as given (network byte order),
 * the 8 trailing bytes cleared; the rest of the body is left as it was.
 */
TS_API void AddressComposeTCPIP(Address* address, uint16_t port, uint32_t host);

/** Makes an AppleTalk Address (length 8) from its network number (network byte order),
 *  node, socket and DDP type. */
TS_API void AddressComposeATalk(Address* address, uint16_t network, uint8_t node, uint8_t socket,
                                uint8_t type);

/** Makes the empty Address: length 0 and all 256 body bytes cleared. */
TS_API void AddressComposeEmpty(Address* address);

/**
 * Makes the any-address of a stack after clearing the whole record: port 0 and host
 * 0.0.0.0 for TCP/IP, all fields 0 for AppleTalk, the empty Address for any other stack.
 */
TS_API void AddressFromNetworkStack(Address* address, NetworkStack stack);

/**
 * Makes a TCP/IP Address from a socket address after clearing the whole record; the result
 * stays empty unless the socket address's family is AF_INET.
 */
TS_API void AddressCompose_sockaddr_in(Address* address, const struct sockaddr_in* in);

/**
 * Writes a socket address: family AF_INET, the Address's port and host as stored, zero
 * padding. The Address's family is not checked.
 */
TS_API void AddressDecompose_sockaddr_in(const Address* address, struct sockaddr_in* out);

/**
 * Reads the port and host (network byte order) whatever the family.
 * @param port null to skip it
 * @param host null to skip it
 */
TS_API void AddressDecomposeTCPIP(const Address* address, uint16_t* port, uint32_t* host);

/** Reads the AppleTalk fields whatever the family; every output may be null. */
TS_API void AddressDecomposeATalk(const Address* address, uint16_t* network, uint8_t* node,
                                  uint8_t* socket, uint8_t* type);

/**
 * Copies the length word and that many body bytes (at most the 256 of the body, however
 * long the source claims to be); destination bytes past them are left as they were.
 */
TS_API void AddressDuplicate(Address* destination, const Address* source);

/** @return kNetworkStackATalk for an AppleTalk Address, kNetworkStackTCPIP for all others. */
TS_API NetworkStack AddressToNetworkStack(const Address* address);

/** @return 1 when the length is below 2 or the family is none, else 0. */
TS_API uint8_t AddressIsEmpty(const Address* address);

/**
 * @return 1 when both have the same family and the same host and port (TCP/IP), the same
 * network, node and socket (AppleTalk, the DDP type ignored), or both are of family none;
 * 0 otherwise, and always for an unknown family.
 */
TS_API uint8_t AddressCompare(const Address* a, const Address* b);

/**
 * Steps to the next port or socket, to retry a bind: a TCP/IP port becomes port + 1
 * (65535 wrapping to 0), and a result of 1024 or less becomes 1024. An AppleTalk socket
 * becomes socket + 1 modulo 256, 0 becoming 1. Other families are left unchanged.
 */
TS_API void AddressIncrement(Address* address);

/**
 * Writes the text form: "a.b.c.d" or "a.b.c.d:port" (port when nonzero) for TCP/IP;
 * "NNNN.NN" or "NNNN.NN:SS" in upper-case hexadecimal for AppleTalk (network 0 as "0");
 * the empty text for any other family.
 * @param text at least kAddressTextSize bytes
 */
TS_API void AddressTranscribe(const Address* address, char* text);

/**
 * Makes the subnet form: for TCP/IP the host with its last octet set to 255 when the
 * first octet is 192 or more, else the last two, port 0; for AppleTalk the network with
 * node 255 and socket and type 0; the empty Address for any other family.
 * The output may be the input.
 */
TS_API void AddressToSubnet(Address* subnet, const Address* address);

/**
 * @return 1 when the address lies in a subnet made by AddressToSubnet: same family and
 * the same subnet host (TCP/IP, ports ignored) or network number (AppleTalk); 1 for two
 * Addresses of family none; 0 otherwise.
 */
TS_API uint8_t AddressInSubnet(const Address* subnet, const Address* address);

/**
 * Makes the broadcast form of an address under a mask (itself an Address). TCP/IP with a
 * nonzero mask host: the address's port and host (host AND mask) OR (NOT mask).
 * AppleTalk with a nonzero mask node: the address with node 255. With a zero mask field
 * the address is copied unchanged; other families give the empty Address.
 * The output may be the input.
 * @return 1 when a broadcast form was made, else 0
 */
TS_API uint8_t AddressBroadcast(Address* broadcast, const Address* address, const Address* mask);

#ifdef __cplusplus
}
#endif

#endif
