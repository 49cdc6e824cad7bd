/* The network header compiles as C, with the Address record laid out as peers store it.
 * Linked into the C header test. */
#include <stddef.h>

#include "tessera/internal/net.h"
#include "tessera/net.h"

_Static_assert(sizeof(Address) == 260, "length word and 256-byte body");
_Static_assert(offsetof(Address, body) == 4, "body after the length");

uint8_t NetHeaderLinks(void);
uint8_t NetHeaderLinks(void) {
    Address a;
    AddressComposeEmpty(&a);
    return AddressIsEmpty(&a);
}

_Static_assert(offsetof(DatagramElement, peer) == sizeof(NetworkQueueElement), "peer after the header");
_Static_assert(offsetof(Endpoint, link) == 0, "registry link first");
