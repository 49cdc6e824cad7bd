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

/* ---------------------------------------------------------------------------
 * Network stacks
 * ------------------------------------------------------------------------- */

/** Mask bits of the stacks for NetworkStackLoad and NetworkStackGetAllStacks. */
enum { kNetworkStackMaskTCPIP = 1u << 0, kNetworkStackMaskATalk = 1u << 1 };

/** Selectors of NetworkStackControl. */
enum {
    kNetworkControlNothing = 0x20000,  /**< does nothing; 0 on any loaded stack */
    kNetworkControlZones = 0x20001     /**< AppleTalk zone lists (absent here) */
};

/**
 * Opens the network transport and loads the stacks of the mask, one after another: it
 * opens the core first (failing with its error), then registers NetworkStackUnload as a
 * quit procedure and NetworkStackTickle as an idle procedure.
 * @param mask kNetworkStackMask... bits
 * @return 0 when every stack of the mask is loaded; -7101 when a stack is unavailable,
 * when the mask is 0 or names an unknown stack (stacks loaded before stay loaded; a
 * failed stack returns at once, before the procedures are registered)
 * Game thread only, not from a callback.
 */
TS_API TSError NetworkStackLoad(uint32_t mask);

/** Unloads every loaded stack (the transport's close). Live endpoints stay. Game thread. */
TS_API void NetworkStackUnload(void);

/** The idle walk over every endpoint while TCP/IP is loaded (the transport's idle work). */
TS_API void NetworkStackTickle(void);

/**
 * Stack-specific requests.
 * @return -7002 when the stack is not loaded; 0 for kNetworkControlNothing; -7003 for
 * zones on TCP/IP (then *(void**)data is set to null) and for unknown selectors
 */
TS_API TSError NetworkStackControl(NetworkStack stack, void* data, uint32_t selector, uint32_t value);

/** @return 1 when the stack is loaded. */
TS_API uint8_t NetworkStackGetLoaded(NetworkStack stack);
/** @return 1 when the stack is loaded, or present and enabled (TCP/IP: an AF_INET socket can be made). */
TS_API uint8_t NetworkStackGetAvail(NetworkStack stack);
/** @return 1 when the stack is loaded, or available and up (TCP/IP: a non-loopback IPv4 interface is up). */
TS_API uint8_t NetworkStackGetActive(NetworkStack stack);
/** @return the kNetworkStackMask... bits of the stacks for which NetworkStackGetAvail is true. */
TS_API uint32_t NetworkStackGetAllStacks(void);

/**
 * Lists this machine's own addresses: the default interface's first, every address once,
 * 127.0.0.1 last. All n Addresses are first set empty.
 * @param list room for n Addresses (may be null when n is 0)
 * @return how many addresses exist (may exceed n; at most n are written); 0 when the
 * stack is not loaded or the list cannot be read
 */
TS_API uint32_t NetworkStackGetAddressList(NetworkStack stack, Address* list, uint32_t n);

/** The first Address of NetworkStackGetAddressList. @return 0, or -7108 when there is none. */
TS_API TSError NetworkStackGetSelfAddress(NetworkStack stack, Address* address);

/**
 * Finds the default IPv4 gateway and the local address that reaches it (port 0 each).
 * Both outputs are set empty first.
 * @param target null, or an Address whose stack must be TCP/IP
 * @param local null to skip it
 * @return 0 (with empty results when TCP/IP is not loaded); -7003 for a target of another
 * stack; -7005 when no IPv4 gateway is found
 */
TS_API TSError NetworkStackGetGateway(const Address* target, Address* gateway, Address* local);

/* ---------------------------------------------------------------------------
 * Endpoints, events and network queues
 * ------------------------------------------------------------------------- */

/** A live endpoint: a resolver, datagram or stream endpoint (opaque to the game). */
typedef struct Endpoint Endpoint;

/** Endpoint kinds, also the element kinds of NetworkQueueFill. */
enum { kEndpointResolver = 1, kEndpointDatagram = 2, kEndpointStream = 3 };

/** Events an endpoint reports through its callback. */
enum {
    kEndpointEventCreated = 0,        /**< at the end of the create call */
    kEndpointEventClosed = 1,         /**< right after created, and at the end of every close */
    kEndpointEventIdle = 2,           /**< each idle walk, while open */
    kEndpointEventDisposing = 3,      /**< after the close, before the endpoint is freed */
    kEndpointEventAnswer = 8,         /**< resolver: an element is on the answer queue */
    kEndpointEventRequestDone = 9,    /**< resolver: no more answers for the request */
    kEndpointEventSent = 10,          /**< an element is on the sent queue */
    kEndpointEventSendFailed = 11,    /**< datagram: the network refused a datagram */
    kEndpointEventReceived = 12,      /**< an element is on the received queue */
    kEndpointEventExpedited = 13,     /**< an element is on the received-expedited queue */
    kEndpointEventFreeEmpty = 14,     /**< data waits and the free queue is empty (once until refilled) */
    kEndpointEventIncoming = 15,      /**< stream: a connection waits to be accepted */
    kEndpointEventConnected = 16,     /**< stream: connected */
    kEndpointEventOrderlyRelease = 17,/**< stream: the peer released the connection */
    kEndpointEventDisconnected = 18,  /**< stream: disconnected */
    kEndpointEventProviderLost = 19   /**< the endpoint lost its provider and is closed */
};

/** Endpoint status of resolvers and datagram endpoints (streams report their connection state). */
enum { kEndpointStatusClosed = 0, kEndpointStatusOpen = 4 };

/**
 * An endpoint's event procedure. Events 0, 1 and 3 come on the thread of the create, close
 * or dispose call, event 2 on the thread that runs the idle procedures, and events 8 to 19
 * on the library's callback thread (inside a callback context holding the global lock) or
 * on a caller's thread that does the work itself. It must not block or wait; it may queue,
 * dequeue and send.
 */
typedef void (*EndpointCallback)(Endpoint* endpoint, uintptr_t refcon, uint16_t event);

/** Callback value of bit mode: each event sets bit (event) of the uint32_t that the refcon points at. */
#define kEndpointCallbackBits ((EndpointCallback)(intptr_t)-1)

/** The header of every element on a network queue. */
typedef struct NetworkQueueElement {
    QueueElement header;  /**< queue link, owning queue and the owner's two words */
    uintptr_t user;       /**< the caller's; 0 when made, never touched by the transport */
} NetworkQueueElement;

/** A resolver request or answer (element kind 1). */
typedef struct ResolverElement {
    NetworkQueueElement element;  /**< the common header */
    Address address;  /**< the address asked for or found */
    char name[256];   /**< NUL-terminated name asked for or found */
} ResolverElement;

/** A datagram (element kind 2), followed by its data bytes. */
typedef struct DatagramElement {
    NetworkQueueElement element;  /**< the common header */
    Address peer;       /**< destination when sending, source when received */
    uint32_t capacity;  /**< bytes of data space */
    uint32_t length;    /**< bytes in use */
    uint8_t data[];     /**< capacity bytes */
} DatagramElement;

/** A stream chunk (element kind 3), followed by its data bytes. */
typedef struct StreamElement {
    NetworkQueueElement element;  /**< the common header */
    uint32_t capacity;  /**< bytes of data space */
    uint32_t length;    /**< bytes in use */
    uint8_t data[];     /**< capacity bytes */
} StreamElement;

/**
 * Reports one event: with kEndpointCallbackBits sets bit (event) of *(uint32_t*)refcon
 * atomically, with a null proc does nothing, else calls proc(endpoint, refcon, event).
 * Any thread.
 */
TS_API void NetworkMakeCallback(EndpointCallback proc, uintptr_t refcon, Endpoint* endpoint,
                                uint16_t event);

/**
 * Appends count new elements of a kind to the queue's tail: a ResolverElement of at least
 * size bytes (kind 1), or a DatagramElement or StreamElement with size bytes of data space
 * (kinds 2 and 3). Each is one memory block (MemoryDeallocate frees it), user word 0.
 * @return 0 (also for count 0 and for an unknown kind, which adds nothing); -7004 when
 * memory runs out (the elements made so far stay queued). Not at notifier time.
 */
TS_API TSError NetworkQueueFill(Queue* queue, uint16_t kind, uint32_t count, uint32_t size);

/** Removes and frees every element of the queue. */
TS_API void NetworkQueueEmpty(Queue* queue);

/** @return the head element, removed, or null. Any thread. */
TS_API NetworkQueueElement* NetworkQueuePoll(Queue* queue);

/**
 * Waits up to seconds for an element, running the idle procedures meanwhile.
 * @return the head element, removed, or null on time-out. Called with the global lock held
 * (inside a Critical or a timer procedure) it only polls: waiting there would keep out the
 * very notifier that fills the queue.
 */
TS_API NetworkQueueElement* NetworkQueueWait(Queue* queue, uint32_t seconds);

/**
 * Waits up to seconds until received data waits on the endpoint or it can no longer get
 * any (a closed endpoint returns at once), running the idle procedures meanwhile.
 * @return 1 then, 0 on time-out. With the global lock held it only tests once.
 */
TS_API uint8_t NetworkEndpointWait(Endpoint* endpoint, uint32_t seconds);

/** @return the endpoint's kind (kEndpoint...). */
TS_API uint16_t EndpointGetElem(Endpoint* endpoint);
/** @return the endpoint's stack. */
TS_API NetworkStack EndpointGetStack(Endpoint* endpoint);
/** @return the status: 0 closed, 4 open; a stream's connection state. */
TS_API uint16_t EndpointGetStatus(Endpoint* endpoint);
/**
 * @return the endpoint's Critical record: entering it keeps the endpoint's notifier out
 * (it is the global lock, valid from create to dispose). Never wait while inside it.
 */
TS_API Critical* EndpointGetCritical(Endpoint* endpoint);
/** Reads the callback and refcon together; either output may be null. */
TS_API void EndpointGetCallback(Endpoint* endpoint, EndpointCallback* proc, uintptr_t* refcon);
/** Swaps in a new callback and refcon together; the old-value outputs may be null. */
TS_API void EndpointSetCallback(Endpoint* endpoint, EndpointCallback proc, EndpointCallback* oldProc,
                                uintptr_t refcon, uintptr_t* oldRefcon);
/** Reads a resolver's answer and free queues; each output may be null. */
TS_API void ResolverGetQueues(Endpoint* endpoint, Queue** answer, Queue** free);
/** Reads a datagram endpoint's queues; each output may be null. */
TS_API void DatagramGetQueues(Endpoint* endpoint, Queue** sent, Queue** free, Queue** received,
                              Queue** expedited);
/** Reads a stream's queues; each output may be null. */
TS_API void StreamGetQueues(Endpoint* endpoint, Queue** sent, Queue** free, Queue** received,
                            Queue** expedited);

/* ---------------------------------------------------------------------------
 * Resolver, datagram and stream endpoints
 *
 * Create calls return the new endpoint (closed, events 0 and 1 reported) or null. The
 * queues stay the caller's; one queue may serve several roles. Game thread unless said.
 * ------------------------------------------------------------------------- */

/** Makes a resolver for name and address lookups (closed; answer limit 1). Answers come on
 *  the answer queue with event 8, each request ends with event 9; extra answers of a
 *  request take elements from the free queue. */
TS_API Endpoint* ResolverCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc,
                                Queue* answer, Queue* free);
/** Opens the resolver on the host's name service. @return 0; -7102 on a stack other than
 *  TCP/IP or while the transport is not loaded; -7100 when the callback thread cannot take
 *  its answers */
TS_API TSError ResolverOpen(Endpoint* endpoint);
/**
 * Asks for the Addresses of the element's name: a host name or dotted IPv4 text, optionally
 * followed by ":", "," or a blank and a decimal port. The element's Address is set empty now;
 * the first answer comes back in the element itself (empty when nothing was found or the
 * port passes 65535), further ones (up to the answer limit, at most 10) in free elements
 * whose name is the host part. Numeric text is answered before the call returns.
 * The element stays the resolver's until it comes back on the answer queue.
 * @return 0; -7109 when closed
 */
TS_API TSError ResolveName(Endpoint* endpoint, ResolverElement* element);
/** Asks for the name of the element's Address: the element's name is cleared now and
 *  comes back as the host's name (one trailing "." dropped) with ":port" for a nonzero port,
 *  at most 255 bytes; empty when the host has none. @return 0; -7109 when closed */
TS_API TSError LookupName(Endpoint* endpoint, ResolverElement* element);
/** Resolver-specific requests: selector 0x4000 sets the answer limit to value.
 *  @return 0; -7003 for any other selector */
TS_API TSError ResolverControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
/** Closes the resolver: requests not answered yet come back on the answer queue as they are
 *  (without event 8); an answer that arrives later is dropped. Event 1. */
TS_API TSError ResolverClose(Endpoint* endpoint);
/** Closes and frees the resolver (event 3 first); its queues' elements stay the caller's. */
TS_API TSError ResolverDispose(Endpoint* endpoint);
/** The resolver's idle work. */
TS_API void ResolverTickle(Endpoint* endpoint);
/** @return 1 when requests are pending; *count (zeroed first) their number. */
TS_API uint8_t ResolverGetBacklog(Endpoint* endpoint, uint32_t* count);

/** Makes a datagram endpoint (UDP). */
TS_API Endpoint* DatagramCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                Queue* free, Queue* received, Queue* expedited);
/** Opens it, bound to local (null for any; updated to the bound address). */
TS_API TSError DatagramOpen(Endpoint* endpoint, Address* local);
/** Queues one datagram element for sending. @return -7109 when closed */
TS_API TSError DatagramSend(Endpoint* endpoint, DatagramElement* element);
/** Datagram-specific requests. */
TS_API TSError DatagramControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
/** Closes it, after sending what is queued when drain is true. */
TS_API TSError DatagramClose(Endpoint* endpoint, uint8_t drain);
/** Closes and frees it (event 3 first). */
TS_API TSError DatagramDispose(Endpoint* endpoint);
/** Its idle work. */
TS_API void DatagramTickle(Endpoint* endpoint);
/** The bound local Address. @return -7109 (and the empty Address) when closed */
TS_API TSError DatagramGetAddress(Endpoint* endpoint, Address* local);
/** @return 1 once per refused datagram, with its peer in *peer. */
TS_API uint8_t DatagramGetFailedAddress(Endpoint* endpoint, Address* peer);
/** @return 1 when datagrams wait to be sent; outputs (zeroed first) their count and bytes. */
TS_API uint8_t DatagramGetBacklog(Endpoint* endpoint, uint32_t* count, uint32_t* bytes);

/** Makes a stream endpoint (TCP). */
TS_API Endpoint* StreamCreate(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                              Queue* free, Queue* received, Queue* expedited);
/** Listens on local (null for any; updated to the bound address): state 1. A caller
 *  brings event 15 and state 2; one caller is held at a time. @return 0; -7103 when the
 *  address is taken; -7002 when the stream is not idle; -7102 when it has no socket */
TS_API TSError StreamOpenServer(Endpoint* endpoint, Address* local);
/** Accepts the waiting caller onto second (an idle stream, or this listener itself, which
 *  then carries the connection), or refuses it with a reset when second is null; the
 *  listener listens again. The acceptor gets event 16 once the connection is set up.
 *  @return 0; -7109 when no caller waits (state 2); -7105 when it cannot be accepted */
TS_API TSError StreamAcceptServer(Endpoint* endpoint, Endpoint* second);
/**
 * Connects to remote from local (may be null: any), state 3; the outcome comes as event 16
 * (state 4) or 18 (state 8). With a nonzero wait (milliseconds) it waits for the outcome,
 * and must then not be called holding the global lock or inside a callback.
 * @return 0 (with a wait: the outcome is in the state); -7110 when the peer refused; -7008
 * when the wait ran out (the connection is reset, the stream idle again); -7105 when the
 * connect fails otherwise; -7103 when local is taken; -7002 when the stream is not idle
 */
TS_API TSError StreamOpenClient(Endpoint* endpoint, Address* local, const Address* remote, uint32_t wait);
/** Queues one chunk (its first length bytes) for sending; it comes back on the sent queue
 *  with event 10. The chunk is the stream's until then; a close returns chunks not sent to
 *  the free queue. @return 0; -7109 when closed or disconnected; -7002 when its length
 *  passes its capacity */
TS_API TSError StreamSend(Endpoint* endpoint, StreamElement* element);
/** Waits until queued chunks are sent, then sends the orderly release (state 5; the peer's
 *  release brings event 18). @return 0; -7109 when closed, released by the peer or
 *  disconnected; -7008 when nothing left for 10 seconds (the connection is then reset,
 *  state 8, the chunks back on the free queue); -7002 when it would wait holding the
 *  global lock */
TS_API TSError StreamFlush(Endpoint* endpoint);
/** Stream-specific requests. @return -7003 (TCP streams have none) */
TS_API TSError StreamControl(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
/** Closes it, gracefully (connected or released by the peer: sends what is queued, at most
 *  10 seconds, then the orderly release) or abortively (a reset). Chunks not sent come back on
 *  the free queue. Event 1. @return 0; -7008 when a graceful close gave up waiting (and
 *  reset the connection); -7002 when a graceful close would wait holding the global lock */
TS_API TSError StreamClose(Endpoint* endpoint, uint8_t graceful);
/** Closes and frees it (event 3 first). */
TS_API TSError StreamDispose(Endpoint* endpoint);
/** Its idle work. */
TS_API void StreamTickle(Endpoint* endpoint);
/** The local and remote Addresses; either output may be null. */
TS_API TSError StreamGetAddress(Endpoint* endpoint, Address* local, Address* remote);
/** @return 1 when chunks wait to be sent; outputs (zeroed first) count, bytes and waiting connections. */
TS_API uint8_t StreamGetBacklog(Endpoint* endpoint, uint32_t* count, uint32_t* bytes, uint32_t* incoming);


/* ---------------------------------------------------------------------------
 * One-shot calls and buffered streams
 * ------------------------------------------------------------------------- */

/**
 * Resolves a name (as ResolveName takes it, port included) and gives its first Address.
 * Blocks the caller's thread for up to 10 seconds, running the idle procedures; holding the
 * global lock it only sees answers that come at once (numeric text).
 * @param address set empty first
 * @return 0; -7108 when no answer came; -7004 when the resolver cannot be made; the errors
 * of ResolverOpen and ResolveName. Game thread.
 */
TS_API TSError SimpleResolve(NetworkStack stack, const char* name, Address* address);

/**
 * Looks up the name of an Address (as LookupName gives it), blocking as SimpleResolve does.
 * @param name 256 bytes, set empty first
 * @return 0; -7108 when no name came; -7004; the errors of ResolverOpen and LookupName
 */
TS_API TSError SimpleLookup(const Address* address, char* name);

/**
 * Sends a buffer on a datagram or stream endpoint, in elements taken from its free queue
 * (event 14 and one more try when it is empty). A datagram carries the first bytes that fit
 * in one element (the rest is cut off); a stream takes as many elements as the buffer needs,
 * all or none.
 * @param peer the destination of a datagram; unused for streams
 * @return 0; -7001 for another endpoint kind; -7004 when too few free elements wait; the
 * errors of DatagramSend and StreamSend (elements refused go back to the free queue)
 */
TS_API TSError SimpleSend(Endpoint* endpoint, const Address* peer, Indirect data);

/**
 * Takes one received element (expedited first; a buffered stream's records) and returns a
 * new Indirect buffer with its bytes; the element goes back to the free queue.
 * @param source null, or set to the datagram's source (empty for streams)
 * @return the buffer (the caller's to free), or null when nothing waits, for another
 * endpoint kind, or when memory runs out (the element then stays first in its queue)
 */
TS_API Indirect SimpleReceive(Endpoint* endpoint, Address* source);

/** Record modes of a buffered stream (any other value is a BufferedGatherProc). */
enum {
    kBufferedModeLine = -1,    /**< a record ends at LF, CR LF, or a CR not followed by LF (or last so far) */
    kBufferedModeCRLF = -2,    /**< a record ends at CR LF, or a CR that is the last byte so far */
    kBufferedModeNul = -3,     /**< a record ends at a NUL byte */
    kBufferedModeElement = -4, /**< every record fills one element */
    kBufferedModePrefixed = -5,/**< the first 4 bytes (host order) count the record, themselves included; below 4 count as 4 */
    kBufferedModeFull = 0      /**< as kBufferedModeElement */
};

/**
 * Cuts records for a buffered stream whose mode is this procedure: called with 0, the
 * stream's refcon, the element being gathered and whether it is expedited.
 * @return the length of the first complete record at the start of the element's data; a
 * value larger than its length (or 0) while the record is incomplete
 */
typedef uint32_t (*BufferedGatherProc)(uint32_t zero, uintptr_t refcon, StreamElement* element,
                                       uint8_t expedited);

/**
 * Makes a stream endpoint whose received data reaches the caller as records: each record is
 * one element on the received (or expedited) queue with event 12 (13). A record longer than
 * an element's capacity comes in pieces of the capacity; at the peer's release or a
 * disconnect a partial record is delivered as it is, then event 17 or 18. When the free
 * queue runs dry gathering stops (event 14 once, status 4) until an idle tick finds it
 * refilled; a release or disconnect meanwhile is reported after the data.
 * @param mode kBufferedMode... or a BufferedGatherProc cast to intptr_t
 * @return the stream, or null on failure (also for kBufferedModePrefixed when the free
 * queue holds an element of fewer than 4 bytes)
 */
TS_API Endpoint* StreamCreateBuffered(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, intptr_t mode,
                                      Queue* sent, Queue* free, Queue* received, Queue* expedited);

/**
 * The event procedure of every buffered stream (its refcon is the stream's record); it
 * gathers records and passes events on to the caller's procedure. Called by the transport.
 */
TS_API void BufferedStreamCallback(Endpoint* endpoint, uintptr_t refcon, uint16_t event);

/** @return 4 for a buffered stream whose gathering is stopped for want of free elements,
 *  otherwise status as given. */
TS_API uint16_t BufferedStreamStatus(Endpoint* endpoint, uint16_t status);

/** @return 1 with the caller's record queues (either output may be null) for a buffered
 *  stream; 0, outputs untouched, for any other endpoint. */
TS_API uint8_t BufferedStreamGetQueues(Endpoint* endpoint, Queue** received, Queue** expedited);

/**
 * Lets the user choose a network peer in a modal dialog: the panel of the first usable family
 * of stacks (bit 0 TCP/IP, bit 1 AppleTalk), its text checked as typed, OK enabled exactly
 * while it can be resolved. Runs on the caller's thread (game thread) and tickles the
 * transport before every dialog event. A dialog needs someone to see it: when the virtual
 * display was taken for want of a display and no input script is installed, it returns at once.
 * @param message text shown in the dialog (at most 255 bytes used), or null or empty
 * @param type the AppleTalk entity type to browse
 * @param stacks NetworkStack mask
 * @param address receives the Address chosen; made empty first
 * @param name receives the name chosen as a NUL-terminated string: 256 bytes
 * @return 0; -7007 when the user cancelled (name holds the last name tried); -7002 when no
 *  requested stack is loaded; -7003 when no one can see the dialog or a picker is already
 *  running; -7004 when the dialog cannot be made
 */
TS_API TSError AddressPicker(const char* message, const char* type, uint32_t stacks, Address* address, char* name);
/** AddressPicker writing at most capacity bytes (and never more than 256) of the name,
 *  NUL included. @return as AddressPicker; -7001 for a null address or name or capacity 0 */
TS_API TSError AddressPickerCapacity(const char* message, const char* type, uint32_t stacks, Address* address,
                                     char* name, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
