/*
 * Tessera network transport, internal layer: the endpoint header that every endpoint kind
 * starts with, the registries, the transport's state and the host-service twins of the
 * generic entry points. Exported so that the library's tools (sessions, the tracker
 * client) can reach them; a game calls the functions of tessera/net.h instead.
 */
#ifndef TESSERA_INTERNAL_NET_H
#define TESSERA_INTERNAL_NET_H

#include "tessera/core.h"
#include "tessera/net.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Positions of the caller's queues in Endpoint.queues. */
enum {
    kResolverFreeQueue = 0,   /* resolvers: free elements */
    kResolverAnswerQueue = 1, /* resolvers: answers */
    kEndpointSentQueue = 0,   /* datagrams and streams: sent elements */
    kEndpointFreeQueue = 1,
    kEndpointReceivedQueue = 2,
    kEndpointExpeditedQueue = 3
};

/* The header every endpoint starts with; the kind's own fields follow it in the same block.
 * The Critical record is bound to the provider (the global lock) from create to dispose. */
struct Endpoint {
    struct Endpoint* link;      /* next endpoint of the same kind in its registry */
    uint16_t kind;              /* kEndpointResolver, kEndpointDatagram, kEndpointStream */
    uint16_t stack;             /* NetworkStack */
    uint16_t status;            /* 0 closed, 4 open; streams: connection state 0-8 */
    uint16_t reserved;
    Critical critical;
    EndpointCallback callback;  /* the event procedure, null, or kEndpointCallbackBits */
    uintptr_t refcon;
    uint32_t flags;             /* single-bit flags, changed with AtomicMaskApply/Clear */
    uint32_t walk;              /* number of the last idle walk that tickled it */
    Queue* queues[4];           /* see kEndpoint...Queue; resolvers use the first two */
    ProviderRef provider;       /* the socket while open, else null */
};

/* Registries of the live endpoints, one per kind, edited under the global lock. */
TS_API extern Endpoint* gResolverList;
TS_API extern Endpoint* gDatagramList;
TS_API extern Endpoint* gStreamList;

/* Transport state: availability found at the last load, the service flag, the count of
 * live datagram and stream endpoints (create raises it, dispose lowers it). */
TS_API extern uint8_t gUseOpenTransportTCPIP;
TS_API extern uint8_t gUseOpenTransportATalk;
TS_API extern uint8_t gXTILoaded;
TS_API extern uint32_t gXTICount;

/* What the host socket layer calls when a provider's socket is ready: the kind's notifier,
 * run on the callback thread in a callback context holding the global lock.
 * ready holds the platform's readiness bits (readable 1, writable 2, error 4). */
typedef void (*NetworkNotifyProc)(ProviderRef provider, void* context, uint32_t ready);
TS_API extern NetworkNotifyProc gResolverNotifyUPP;
TS_API extern NetworkNotifyProc gDatagramNotifyUPP;
TS_API extern NetworkNotifyProc gStreamNotifyUPP;

/* Registries: push at the head, or unlink (an endpoint not listed is left alone). */
TS_API void _EndpointRegister(Endpoint* endpoint, uint16_t kind);
TS_API void _EndpointUnregister(Endpoint* endpoint, uint16_t kind);
/* The idle walk: every endpoint's tickle once, resolvers, then datagrams, then streams;
 * endpoints disposed by a tickle (its own or another) never break it. */
TS_API void _EndpointTickleAll(void);
/* Closes (without draining) and disposes every live endpoint. */
TS_API void _EndpointDisposeAll(void);

/* Helpers the endpoint kinds share. _EndpointInitialize fills a cleared block's header
 * (status closed, flags 0, the Critical record bound to the global lock); create then
 * registers it and reports events 0 and 1 with _EndpointReport. _EndpointRelease
 * unregisters it and frees the block (after the kind reported event 3). */
TS_API void _EndpointInitialize(Endpoint* endpoint, uint16_t kind, NetworkStack stack, uintptr_t refcon,
                                EndpointCallback proc, Queue* q0, Queue* q1, Queue* q2, Queue* q3);
TS_API void _EndpointReport(Endpoint* endpoint, uint16_t event);
TS_API void _EndpointRelease(Endpoint* endpoint);

/* Host-service twins of the generic entry points (same arguments and results). */
TS_API Endpoint* _ResolverCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* answer,
                                   Queue* free);
TS_API TSError _ResolverOpenOT(Endpoint* endpoint);
TS_API TSError _ResolveNameOT(Endpoint* endpoint, ResolverElement* element);
TS_API TSError _LookupNameOT(Endpoint* endpoint, ResolverElement* element);
TS_API TSError _ResolverControlOT(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
TS_API TSError _ResolverCloseOT(Endpoint* endpoint);
TS_API TSError _ResolverDisposeOT(Endpoint* endpoint);
TS_API void _ResolverTickleOT(Endpoint* endpoint);
TS_API uint8_t _ResolverGetBacklogOT(Endpoint* endpoint, uint32_t* count);
TS_API void _ResolverNotifyOT(ProviderRef provider, void* context, uint32_t ready);

TS_API Endpoint* _DatagramCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                   Queue* free, Queue* received, Queue* expedited);
TS_API TSError _DatagramOpenOT(Endpoint* endpoint, Address* local);
TS_API TSError _DatagramSendOT(Endpoint* endpoint, DatagramElement* element);
TS_API TSError _DatagramControlOT(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
TS_API TSError _DatagramCloseOT(Endpoint* endpoint, uint8_t drain);
TS_API TSError _DatagramDisposeOT(Endpoint* endpoint);
TS_API void _DatagramTickleOT(Endpoint* endpoint);
TS_API TSError _DatagramGetAddressOT(Endpoint* endpoint, Address* local);
TS_API uint8_t _DatagramGetFailedAddressOT(Endpoint* endpoint, Address* peer);
TS_API uint8_t _DatagramGetBacklogOT(Endpoint* endpoint, uint32_t* count, uint32_t* bytes);
TS_API void _DatagramNotifyOT(ProviderRef provider, void* context, uint32_t ready);

TS_API Endpoint* _StreamCreateOT(NetworkStack stack, uintptr_t refcon, EndpointCallback proc, Queue* sent,
                                 Queue* free, Queue* received, Queue* expedited);
TS_API TSError _StreamOpenServerOT(Endpoint* endpoint, Address* local);
TS_API TSError _StreamAcceptServerOT(Endpoint* endpoint, Endpoint* second);
TS_API TSError _StreamOpenClientOT(Endpoint* endpoint, Address* local, const Address* remote, uint32_t wait);
TS_API TSError _StreamSendOT(Endpoint* endpoint, StreamElement* element);
TS_API TSError _StreamFlushOT(Endpoint* endpoint);
TS_API TSError _StreamControlOT(Endpoint* endpoint, void* data, uint32_t selector, uint32_t value);
TS_API TSError _StreamCloseOT(Endpoint* endpoint, uint8_t graceful);
TS_API TSError _StreamDisposeOT(Endpoint* endpoint);
TS_API void _StreamTickleOT(Endpoint* endpoint);
TS_API TSError _StreamGetAddressOT(Endpoint* endpoint, Address* local, Address* remote);
TS_API uint8_t _StreamGetBacklogOT(Endpoint* endpoint, uint32_t* count, uint32_t* bytes, uint32_t* incoming);
TS_API void _StreamNotifyOT(ProviderRef provider, void* context, uint32_t ready);

/* Stack twins: each after the public function's own checks of the loaded mask. */
TS_API TSError _NetworkStackLoadOT(uint32_t stackBit);
TS_API void _NetworkStackUnloadOT(uint32_t stackBit);
TS_API void _NetworkStackTickleOT(void);
TS_API TSError _NetworkStackControlOT(NetworkStack stack, void* data, uint32_t selector, uint32_t value);
TS_API uint8_t _NetworkStackGetAvailOT(NetworkStack stack);
TS_API uint8_t _NetworkStackGetActiveOT(NetworkStack stack);
TS_API uint32_t _NetworkStackGetAllStacksOT(void);
TS_API uint32_t _NetworkStackGetAddressListOT(NetworkStack stack, Address* list, uint32_t n);
TS_API TSError _NetworkStackGetSelfAddressOT(NetworkStack stack, Address* address);
TS_API TSError _NetworkStackGetGatewayOT(const Address* target, Address* gateway, Address* local);
TS_API uint8_t _IsOpenTransportTCPIPAvail(void);
TS_API uint8_t _IsOpenTransportTCPIPEnabled(void);
TS_API uint8_t _IsOpenTransportTCPIPActive(void);
TS_API uint8_t _IsOpenTransportATalkAvail(void);
TS_API uint8_t _IsOpenTransportATalkActive(void);

/* The host name (at most 255 bytes and a NUL into name). 0, or -7108 when unreadable. */
TS_API TSError _GetOpenTransportFlagshipName(char name[256]);
/* The AppleTalk entity name for registration try 0 to 3: try 0 is the name itself; later
 * tries insert "-" and four hexadecimal digits before the name's ":" part. out: 256 bytes. */
TS_API void _GetOpenTransportATalkUniqueName(const char* name, uint32_t attempt, char out[256]);

/* The address picker's host check: text is a length-prefixed host text (a host name or dotted
 * address, then optionally a port after blanks, tabs, ':' or ','), rewritten in place in the
 * normal form "host" or "host:port" (never longer than it was). Returns 1 when the text can be
 * resolved: not empty, a port of at most 65535 and nothing but blanks and tabs after it. An
 * invalid text is rewritten too, except the empty one. Any thread; text is not shared. */
TS_API uint8_t _TCPIPValidateString(unsigned char* text);

/* The address picker's entry point: lets the user choose a peer (its Address and name).
 * A provider answers 0, -7007 when the user cancelled, or another error; the default one
 * answers -7003 (no picker on this system yet). Main thread. */
typedef TSError (*NetAddressPickProvider)(const char* message, const char* kind, uint32_t stacks, Address* address,
                                          char* name, uint32_t capacity);
/** Installs the provider (null: the default). */
TS_API void _NetAddressPickSetProvider(NetAddressPickProvider provider);
/** Asks the provider. @param stacks kNetworkStackMask bits offered; @param name capacity bytes. */
TS_API TSError _NetAddressPick(const char* message, const char* kind, uint32_t stacks, Address* address, char* name,
                               uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_NET_H */
