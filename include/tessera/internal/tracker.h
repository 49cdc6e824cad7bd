/*
 * Internal layer of the tracker client: the message helpers that its
 * connections, channels and the router port mapping share. Exported for the
 * library's own tools and tests; games use tracker.h.
 */
#ifndef TESSERA_INTERNAL_TRACKER_H
#define TESSERA_INTERNAL_TRACKER_H

#include "tessera/internal/core.h"
#include "tessera/net.h"
#include "tessera/tracker.h"
#include "tessera/net.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Most bytes one received message may expand to; more is refused (-7002). */
#define kMorlixMessageLimit (256u * 1024u)

/* Makes a new buffer (*text, the caller's) holding the text of one received
 * datagram or TCP piece. With a receive state, data is a whole TCP piece: its
 * 2-byte length is skipped and the rest expanded on the state. Without one, a
 * datagram that is not compressed, or whose first 6 bytes are "MORLIX", is plain
 * text with each NUL byte made a blank; any other is inflated whole. 0; -7001
 * for null arguments; -7002 for a piece shorter than its length field or a
 * stream that does not expand (also beyond kMorlixMessageLimit); -7004. */
TS_API TSError _MorlixPacketDecode(const void* data, uint32_t length, ProgressiveState* receive,
                                   uint8_t compressed, Indirect* text);

/* Takes the next line off the front of text (up to the first CR or LF, with
 * every CR and LF after it) and parses it as a HASH_EXTENDED message into
 * *message (the caller's). Lines that parse to nothing are skipped. 0 with a
 * null message once the text is used up; -7001 for null arguments; -7004. */
TS_API TSError _MorlixPacketExtract(Indirect text, Hash** message);

/* Shifts the "$TIME" and "$TIME$..." fields of message by offset seconds (added
 * for an incoming message, subtracted for an outgoing one, in wrapping 32-bit
 * arithmetic); values of 0 or not numbers stay; "=" and bare entries are then
 * rounded to the nearest minute. Entries keep their key, operator and place.
 * 0, -7001, -7004. */
TS_API TSError _MorlixHashTimestamp(Hash* message, uint8_t incoming, uint32_t offset);

/* Puts key=number (decimal) first in message. 0 or the Hash error. */
TS_API TSError _MorlixHashInsertNumber(Hash* message, const char* key, uint32_t number);

/* The value of key read as a decimal unsigned number; 0 when absent or empty. */
TS_API uint32_t _MorlixHashLookupNumber(Hash* message, const char* key);

/* Removes every entry whose key does not begin with "$". */
TS_API void _MorlixStripCommands(Hash* message);

/* A queue of messages kept in a buffer of pointer-sized Hash* entries: removes
 * and returns the first, moving the rest down; null when none is held. */
TS_API Hash* _MorlixHashArrayPop(Indirect array);

/* Formats text (the core's formatter) into a new buffer sized to the text
 * without its terminator; the room doubles until the text fits. Null when
 * memory runs out. */
TS_API Indirect _MorlixFormatIndirect(const char* format, ...);

/* ---- Connections ---------------------------------------------------------- */

/* Connection states. */
enum {
    kMorlixOffline = 0,
    kMorlixRefused = -1,
    kMorlixConnecting = -2,
    kMorlixHelloToSend = -3,
    kMorlixHelloSent = -4,
    kMorlixConnected = -5
};

/* Transports. */
enum { kMorlixShared = 1, kMorlixUDP = 2, kMorlixTCP = 3 };

/* Element sizes and counts of a connection's own queues. */
#define kMorlixDatagramSize 2048u
#define kMorlixStreamSize 4096u

/* One connection to a tracker server. Fields marked [lock] are read by the
 * notifier-time procedures and change only under the global lock. */
struct MorlixConnection {
    MorlixConnection* link;       /* [lock] next in gMorlixList */
    int32_t state;                /* kMorlix... state */
    uint32_t transport;           /* kMorlixShared, kMorlixUDP, kMorlixTCP */
    Endpoint* endpoint;           /* [lock] the datagram endpoint or stream in use */
    Address server;               /* [lock] the tracker server */
    Address probeServer;          /* from "$PROBE"; empty while offline */
    Address publicAddress;        /* from "$ADDRESS"; empty while offline */
    Address aliases[4];           /* the session's own aliases (shared transport) */
    uint8_t filter;               /* NAT evidence of the own endpoint */
    uint32_t natKind;             /* NAT kind of the own endpoint; 0 while offline */
    ProgressiveState sending;     /* TCP only */
    ProgressiveState receiving;   /* TCP only */
    uint8_t compressed;           /* always 1 */
    uint8_t inProc;               /* 1 while the status procedure runs */
    MorlixProc proc;              /* the game's status procedure, or null */
    uintptr_t refCon;             /* passed back to proc */
    char kind[256];
    char user[256];
    char password[256];           /* never logged; wiped at dispose */
    Queue* freeQueue;             /* the own free queue or the session endpoint's */
    Queue* receivedQueue;         /* always &ownReceived */
    Queue ownFree;
    Queue ownReceived;
    uint32_t lastReceived;        /* elapsed seconds of the last arrival; 0 before one */
    uint32_t lastSent;            /* elapsed seconds of the last send */
    uint32_t attemptTime;         /* elapsed seconds when the last attempt began or ended */
    uint32_t attemptTicks;        /* ticks when the current attempt or HELLO began */
    uint8_t helloResent;
    uint8_t disconnected;         /* set by the stream callback */
    uint32_t sendFailures;        /* [lock] failed sends to the server */
    char instance[256];
    char motd[256];
    char motdURL[256];
    int32_t clockOffset;          /* local seconds minus the server's "$TIME" */
    uint32_t hostNumber;          /* "$HOSTID" */
    Hash* emptyHash;
    uint32_t lastChannel;         /* 999 at creation */
    struct MorlixChannel* channels; /* the request channels, newest first */
    struct MorlixChannel* closing;  /* channels still finishing after their close */
    uint32_t routerHost;          /* [lock] the router's host (network order) once discovery knows it;
                                     a session's sniffer hands over what it sends */
};

TS_API extern MorlixConnection* gMorlixList; /* the connections, newest first */
TS_API extern uint8_t gMorlixOpen;           /* set once the client is open */
TS_API extern uint8_t gMorlixBusy;           /* set while MorlixDispose unlinks */
TS_API extern Endpoint* gMorlixAliasRef;     /* the endpoint whose aliases changed, or null */

/* Encodes text for the connection's transport and sends it to the server. On
 * failure the connection goes offline and the error is returned; text stays the
 * caller's. -7001 when the message could not travel whole (nothing is sent, the
 * connection stays up). */
TS_API TSError _MorlixSendIndirect(MorlixConnection* connection, Indirect text);
/* Sends a copy of message, its time fields shifted to the server's clock. */
TS_API TSError _MorlixSendHash(MorlixConnection* connection, Hash* message);
/* Formats at most 4095 characters and sends them. */
TS_API TSError _MorlixSendString(MorlixConnection* connection, const char* format, ...);
/* The gather procedure of a TCP connection's stream: the length of the first
 * whole piece (2 + its big-endian length, at most the element's capacity), or
 * 0xFFFFFFFF while fewer than 2 bytes are there. */
TS_API uint32_t _MorlixBufferCallback(uint32_t zero, uintptr_t refcon, StreamElement* element,
                                      uint8_t expedited);
/* Takes the connection offline: closes an own endpoint, clears what the server
 * gave, raises event 0. */
TS_API void _MorlixServerOffline(MorlixConnection* connection);
/* Opens the client once: the idle procedure, the network stack, the slots. */
TS_API TSError _MorlixOpen(void);
/* The idle procedure: tickles every connection. */
TS_API void _MorlixIdleCallback(void);
/* The TCP stream's event procedure: the end of the connection is noted. */
TS_API void _MorlixNetworkCallback(Endpoint* endpoint, uintptr_t refcon, uint16_t event);
/* The notifier-time procedures of the session slots. */
TS_API uint8_t _MorlixPacketSniffer(Endpoint* endpoint, const void* data, uint32_t length,
                                    const Address* source);
TS_API void _MorlixAliasNotify(Endpoint* endpoint);
TS_API uint8_t _MorlixSharedEndpoint(Endpoint* endpoint);
/* Raises a status event through the connection's procedure. */
TS_API void _MorlixNotify(MorlixConnection* connection, uint32_t channel, uint32_t event);
/* Sends HELLO with the connection's kind, user and password. */
TS_API TSError _MorlixSendHello(MorlixConnection* connection);
/* The seconds an offline connection waits before it tries again, by the age
 * of the last arrival. */
TS_API uint32_t _MorlixReconnectInterval(uint32_t age);
/* Starts a new attempt: a new stream, the endpoint reopened, or HELLO again. */
TS_API TSError _MorlixReconnect(MorlixConnection* connection);
/* Router discovery of a connection and the steps of its port-mapping channels;
 * the first call makes the connection's port-mapping record. */
TS_API void _MorlixDiscoveryStep(MorlixConnection* connection);

/* ---- Router port mapping ------------------------------------------------ */

/* The kind of a port-mapping channel. */
#define kMorlixChannelPortmap 8u
/* Most bytes an HTTP answer from a router may take, and the seconds it may take. */
#define kMorlixHttpLimit (128u * 1024u)
#define kMorlixHttpSeconds 10u
/* The NAT-PMP port of a gateway. */
#define kMorlixNatPort 5351u

/* A port-mapping channel is a request channel of kind 8: its own fields are
 * those of MorlixChannel marked "mapping". */
typedef struct MorlixChannel MorlixPortmapChannel;

/* Status procedure for event 12 (port mapping changed) of a channel. */
typedef void (*MorlixPortmapNotifyProc)(MorlixConnection* connection, uint32_t channel, uint32_t event);

/* The port-mapping fields of one connection. A connection record holds one and
 * makes it known with _MorlixPortmapAttach. */
typedef struct MorlixPortmap {
    MorlixConnection* connection;
    uint32_t transport;      /* 3 for TCP: discovery gets a datagram endpoint of its own */
    Endpoint* connectionEndpoint; /* the connection's datagram endpoint, or null */
    MorlixPortmapNotifyProc notify; /* or null */
    uint32_t result;         /* kMorlixPortmap* */
    uint32_t phase;          /* 0 to 8 */
    uint32_t lastStep;       /* ticks; 0 = never */
    uint32_t attempts;
    Endpoint* endpoint;      /* the discovery's own endpoint */
    Queue received;
    Queue free;
    uint8_t hasQueues;
    char gatewayName[256];
    char serviceType[256];
    char descriptionHost[256];
    char descriptionPath[256];
    Indirect description;
    char controlHost[256];
    char controlPath[256];
    Indirect soapAnswer;
    uint32_t httpTicks;      /* when the HTTP exchange under way began */
    uint32_t lease;          /* seconds; 360 at first, 0 once leases were refused */
    Address gateway;         /* the NAT-PMP target: gateway host, port 5351 */
    Address discovery;       /* the SSDP target, then the description and control host */
    Address local;
    Address external;
    uint32_t routerHost;     /* the gateway's host (network order): SSDP answers come from it */
} MorlixPortmap;

/* Makes portmap the port-mapping record of connection and sets it up (lease
 * 360, everything else cleared except the caller's transport, endpoint and
 * notify fields). -7001 for null arguments; -7004. */
TS_API TSError _MorlixPortmapAttach(MorlixConnection* connection, MorlixPortmap* portmap);
/* Disposes the endpoints, queues and buffers of the connection's record, ends
 * its port-mapping channels without deleting the mappings and frees them, and
 * forgets the record. */
TS_API void _MorlixPortmapDetach(MorlixConnection* connection);
/* The record of connection, or null. */
TS_API MorlixPortmap* _MorlixPortmapOf(MorlixConnection* connection);
/* What the connection's tickle runs: a discovery step at most once a second
 * until discovery ends, then a step of every open and closing channel; frees
 * finished ones. */
TS_API TSError _MorlixPortmapRun(MorlixConnection* connection);

/* Closes the port-mapping channel with the id as MorlixChannelClose does: ends
 * its mapping (graceful deletes it at the router) and frees it, or leaves it on
 * the closing list while a UPnP router deletes it. -7005 for an unknown id. */
TS_API TSError _MorlixPortmapCloseChannel(MorlixConnection* connection, uint32_t id, uint8_t graceful);
/* One discovery step; forced (nonzero) replaces the phase. */
TS_API TSError _MorlixPortmapPreflight(MorlixConnection* connection, uint32_t forced);
/* Reads a datagram from the gateway host: from port 5351 (fromGateway 1) a
 * NAT-PMP answer, from another port an SSDP answer. */
TS_API TSError _MorlixPortmapPacket(MorlixConnection* connection, NetworkQueueElement* element,
                                    uint8_t fromGateway);
/* One step of a port-mapping channel. */
TS_API TSError _MorlixPortmapTickle(MorlixConnection* connection, MorlixPortmapChannel* channel);
/* Ends a channel's mapping: graceful deletes it at the router. */
TS_API TSError _MorlixPortmapEnd(MorlixConnection* connection, MorlixPortmapChannel* channel, uint8_t graceful);

/* Hands a datagram that came to a UDP connection's own endpoint from the
 * router's host to the port-mapping reader: 1 when it was the router's. */
TS_API uint8_t _MorlixPortmapTakeDatagram(MorlixConnection* connection, NetworkQueueElement* element);
/* Ends the connection's port mapping: graceful closes its channels, deleting
 * the mappings (UPnP routers get up to 2.5 s), then frees the record. */
TS_API void _MorlixPortmapDispose(MorlixConnection* connection, uint8_t graceful);

/* Where M-SEARCH datagrams go: null restores 239.255.255.250:1900. Tests only. */
TS_API void _MorlixPortmapSetSearchTarget(const Address* target);
TS_API void _MorlixPortmapGetSearchTarget(Address* target);

/* The request texts, each a new buffer without a NUL (null out of memory). */
TS_API Indirect _MorlixPortmapSearchRequest(const char* serviceType);
TS_API Indirect _MorlixPortmapDescriptionRequest(const char* host, const char* path);
/* The SOAP head for a body, with the body appended. */
TS_API Indirect _MorlixPortmapSoapRequest(const char* host, const char* path, const char* serviceType,
                                          const char* action, Indirect body);
TS_API Indirect _MorlixPortmapExternalBody(const char* serviceType);
/* description is written with &, <, >, " and ' as entities; ports host order. */
TS_API Indirect _MorlixPortmapAddBody(const char* serviceType, uint16_t external, uint8_t tcp, uint16_t internal,
                                      const char* client, const char* description, uint32_t lease);
TS_API Indirect _MorlixPortmapDeleteBody(const char* serviceType, uint16_t external, uint8_t tcp);
/* The 12-byte NAT-PMP mapping request; ports host order. */
TS_API void _MorlixPortmapNatRequest(uint8_t out[12], uint8_t tcp, uint16_t internal, uint16_t requested,
                                     uint32_t lifetime);

/* A NAT-PMP answer read: kind 1 the public address answer (12 bytes, opcode
 * 128), 2 a mapping answer (16 bytes, opcode 129 or 130), else 0. */
typedef struct MorlixNatAnswer {
    uint32_t kind;
    uint8_t tcp;
    uint16_t result;       /* host order */
    uint32_t publicHost;   /* network order */
    uint16_t internalPort; /* host order */
    uint16_t externalPort;
    uint32_t lifetime;
} MorlixNatAnswer;
TS_API uint32_t _MorlixPortmapReadNat(const uint8_t* data, uint32_t length, MorlixNatAnswer* answer);

/* Reads an SSDP answer of length bytes sent by host (network order): 1 with the
 * service type and the description URL split into "host:port" and path, when
 * its ST names a gateway service and its Location names that host by number. */
TS_API uint8_t _MorlixPortmapReadSearch(const char* data, uint32_t length, uint32_t host, char service[256],
                                        char descriptionHost[256], char descriptionPath[256]);
/* The Address of "a.b.c.d:port" when a.b.c.d is host (network order); else empty. */
TS_API void _MorlixPortmapNumericHost(const char* hostPort, uint32_t host, Address* address);

/* Judges the HTTP answer received so far (raw bytes, no NUL): 1 while more is
 * due; 0 when whole, the buffer then rewritten as the head, an empty line and
 * the body (chunks joined), with a NUL after it; -7000 for an answer cut by
 * closed, malformed chunks or one over kMorlixHttpLimit; -7004. */
TS_API int32_t _MorlixPortmapHttpAnswer(Indirect answer, uint8_t closed);
/* ---- Channels ------------------------------------------------------------- */

/* Channel kinds. */
enum {
    kMorlixChannelInsert = 1,
    kMorlixChannelSearch = 2,
    kMorlixChannelMessage = 3,
    kMorlixChannelVersion = 4,
    kMorlixChannelProbe = 5,
    kMorlixChannelMatch = 6,
    kMorlixChannelInvite = 7,
    kMorlixChannelMapping = 8
};

/* Send time of a request held until the connection is connected again. */
#define kMorlixSendOnceConnected 0xFFFFFFFFu

/* One request channel of a connection. The common fields come first; record
 * and kind text belong to inserts and searches. */
typedef struct MorlixChannel {
    struct MorlixChannel* link;   /* next channel of the list */
    uint32_t kind;                /* kMorlixChannel... */
    uint32_t id;                  /* unique among the connection's channels */
    uint32_t sequence;            /* last sequence number of the CXID */
    uint32_t recordKind;          /* 0 host, 1 score, 2 data */
    char cxid[256];               /* "id/sequence" of the current request */
    uint8_t finished;             /* a port-mapping channel that may be freed */
    Hash* pending;                /* the request waiting for its answer, or null */
    uint32_t sendTime;            /* elapsed seconds of the last send; 0 none; kMorlixSendOnceConnected */
    uint32_t cancelTime;          /* elapsed seconds of a CANCEL; 0 otherwise */
    uint32_t retries;             /* resends of the pending request */
    Hash* record;                 /* insert: the caller's record, kept for re-inserting; search: the query */
    char kindText[256];           /* insert and search: "$KIND" in upper case */
    struct MorlixSearchSlot* slots; /* search: one slot per record expected */
    uint32_t count;               /* search: the server's "COUNT" (capped unless count-only) */
    uint32_t total;               /* search: number of slots */
    uint32_t received;            /* search: slots whose record arrived */
    uint32_t changes;             /* search: raised by every answer and notification */
    uint32_t changesSeen;         /* search: changes when MorlixSearchStatus last ran */
    uint32_t lookupTicks;         /* search: ticks of the last LOOKUP */
    uint32_t arrivals;            /* search: records received since the last LOOKUP */
    uint8_t notified;             /* search: the server said the results changed */
    uint8_t countOnly;            /* search: only the count was asked for */
    Indirect outgoing;            /* message: requests (Hash*) waiting behind the one outstanding */
    Indirect incoming;            /* message: received messages (Hash*) not yet taken */
    Hash* handedOut;              /* message: what MorlixMessageCheck returned last */
    Hash* blockList;              /* message: sender address text (or "*") to "BLOCK" or empty */
    char lastCXID[256];           /* message: "CXID" of the last message received */
    uint32_t natKind;             /* probe: the NAT kind learnt for the port */
    uint32_t startTicks;          /* probe: ticks when the probe was sent; 0 once it is over */
    Endpoint* probeEndpoint;      /* probe: datagram endpoint, or listening stream for TCP, or null */
    Address publicAddress;        /* probe: the port as the outside sees it; empty until known */
    uint8_t otherPort;            /* probe: an answer from another port of the server got through */
    uint8_t tcp;                  /* probe, match, invite: a TCP port */
    uint16_t localPort;           /* probe: the probed port (network order) */
    Queue probeFree;              /* probe: free elements of the probe endpoint */
    Queue probeReceived;          /* probe: what the probe endpoint received */
    uint8_t hasQueues;            /* probe: the two queues were made */
    uint8_t completed;            /* match, invite: 1 made by the server, 0 our own request */
    Address own;                  /* match, invite: this client's address */
    Address peer;                 /* match, invite: the other client's address */
    char product[256];            /* version: the product's name as given */
    Hash* answer;                 /* version: "$PRODUCT" alone while waiting, the "$" fields once answered,
                                     empty after a failure text */
    uint32_t state;               /* mapping: 0 to 9 */
    uint16_t internalPort;        /* mapping: the local port (host order); tcp says which protocol */
    uint16_t externalPort;        /* mapping: the public port mapped; 0 until known */
    uint16_t requestedPort;       /* mapping: the public port asked for; 0 for no preference */
    char description[256];        /* mapping: shown by UPnP routers */
    Endpoint* stream;             /* mapping: the UPnP exchange's stream, or null */
    Queue streamReceived;         /* mapping: what the stream received */
    uint8_t hasStreamReceived;    /* mapping: streamReceived was made */
    Indirect soapAnswer;          /* mapping: the SOAP answer being received */
    uint32_t answerTicks;         /* mapping: when the exchange began */
    uint32_t time;                /* mapping: elapsed seconds of the last step counted */
    uint32_t tries;               /* mapping: NAT-PMP requests sent for the first mapping */
} MorlixChannel;

/* Most received messages held until the game takes them. */
#define kMorlixMessageCap 256u

/* One record slot of a search: the record (a placeholder holding only "$KIND"
 * until it arrives) and its stamp, 1 while not yet received. */
typedef struct MorlixSearchSlot {
    Hash* record;
    uint32_t stamp;
} MorlixSearchSlot;

/* Most records one search keeps, whatever the server counts. */
#define kMorlixSearchLimit 10000u

/* The first channel with the id, or null. */
TS_API MorlixChannel* _MorlixChannelFind(MorlixConnection* connection, uint32_t id);
/* The next free channel id, as MorlixChannelOpen gives it. */
TS_API uint32_t _MorlixChannelNextId(MorlixConnection* connection);
/* Makes a cleared channel of kind with id at the head of the list; null when
 * memory runs out. */
TS_API MorlixChannel* _MorlixChannelMake(MorlixConnection* connection, uint32_t kind, uint32_t id);
/* Raises the channel's sequence and writes its CXID; puts "CXID" first in request
 * when one is given. 0 or the Hash error. */
TS_API TSError _MorlixChannelNewCXID(MorlixChannel* channel, Hash* request);
/* Ends a channel's request as every request to the server ends: the host id over UDP, a new
 * CXID, then "verb word" and, over UDP, "MORLIX" inserted in front. Gives the request to *out,
 * or disposes of it and returns the Hash error. */
TS_API TSError _MorlixChannelSeal(MorlixConnection* c, MorlixChannel* channel, Hash* request, const char* verb,
                                  const char* word, Hash** out);
/* Closes a channel by its kind's end (graceful tells the server), frees its
 * request and the record. The kind's error leaves the channel in place. */
TS_API TSError _MorlixChannelClose(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful);
/* Sends the pending request at once when connected, else marks it to be sent
 * once connected. The send error. */
TS_API TSError _MorlixChannelPacket(MorlixConnection* connection, MorlixChannel* channel);
/* Sends CANCEL with a new CXID. The send error. */
TS_API TSError _MorlixChannelCancel(MorlixConnection* connection, MorlixChannel* channel);
/* The channel's periodic work while connected: the retry schedule. */
TS_API TSError _MorlixChannelTickle(MorlixConnection* connection, MorlixChannel* channel);
/* Tickles every channel while connected, then the closing ones; the last error. */
TS_API TSError _MorlixChannelsTickle(MorlixConnection* connection);
/* Marks every pending request but those of port mappings to be sent once
 * connected (the connection went offline). */
TS_API void _MorlixChannelsOffline(MorlixConnection* connection);
/* Closes every channel without telling the server; port mappings too when
 * mappings is set. */
TS_API void _MorlixChannelsCloseAll(MorlixConnection* connection, uint8_t mappings);
/* Routes an answer (first key "RESULT", an empty result or TCP) to its channel. */
TS_API void _MorlixChannelAnswer(MorlixConnection* connection, Hash* message);
/* Whether the answer is for the channel's outstanding request: a pending request
 * and the whole current CXID. */
TS_API uint8_t _MorlixChannelCurrent(MorlixChannel* channel, Hash* message);

/* Ends an insert: graceful sends CANCEL, else the record and request are freed. */
TS_API TSError _MorlixInsertEnd(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful);
/* The INSERT answer for the channel. */
TS_API void _MorlixInsertAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message);
/* Publishes every host record of the connection again; the first error. */
TS_API TSError _MorlixReinsert(MorlixConnection* connection);

/* Answers a server request with the request itself behind "RESULT" (with the
 * text result, or empty for null) and "MORLIX" except on TCP; notes the send.
 * A send that took the connection offline counts as done; -7004. */
TS_API TSError _MorlixAnswerRequest(MorlixConnection* connection, Hash* request, const char* result);

/* Ends a search: graceful sends CANCEL and drops the records; otherwise the
 * records, the query and the request are freed and the flags cleared. */
TS_API TSError _MorlixSearchEnd(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful);
/* Writes the record list of the next LOOKUP into list (256 bytes): "first-last"
 * or "n", 1-based; empty when nothing is to be asked for. */
TS_API void _MorlixLookupRequest(MorlixConnection* connection, MorlixChannel* channel, char* list);
/* Frees every slot and the slot array; count, total, lookup ticks, arrivals 0. */
TS_API void _MorlixLookupDispose(MorlixChannel* channel);
/* The SEARCH answer for the channel. */
TS_API void _MorlixSearchAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message);
/* The LOOKUP answer for the channel. */
TS_API void _MorlixRecv_RESULT_LOOKUP(MorlixConnection* connection, MorlixChannel* channel, Hash* message);
/* The server's NOTIFY; channel is the one its CXID names, or null. */
TS_API TSError _MorlixRecv_NOTIFY(MorlixConnection* connection, MorlixChannel* channel, Hash* message);
/* The search part of a channel's tickle: LOOKUPs for records still missing. */
TS_API TSError _MorlixSearchTickle(MorlixConnection* connection, MorlixChannel* channel);
/* The connection's message channel, made on first use; null when memory runs out. */
TS_API MorlixChannel* _MorlixMessageChannel(MorlixConnection* connection);
/* Frees the message channel's queues, the handed-out message and the block list. */
TS_API void _MorlixMessageEnd(MorlixChannel* channel);
/* Queues one BLOCK or ALLOW request per block list entry (after HELLO). */
TS_API TSError _MorlixBlockListResend(MorlixConnection* connection);
/* The server's MESSAGE request: stored when new, answered in any case. */
TS_API TSError _MorlixRecv_MESSAGE(MorlixConnection* connection, Hash* message);
/* The answer to a MESSAGE, BLOCK or ALLOW request: the next queued one goes out. */
TS_API void _MorlixRecv_RESULT_BLOCK(MorlixConnection* connection, MorlixChannel* channel, Hash* message);

/* The channel an incoming message names by its "CXID", or null. */
TS_API MorlixChannel* _MorlixChannelOf(MorlixConnection* connection, Hash* message);

/* ---- NAT kinds, probes and introductions ---------------------------------- */

/* One port whose NAT behaviour was learnt. Ports and host are in network order,
 * as AddressDecomposeTCPIP gives them. */
typedef struct MorlixMapping {
    struct MorlixMapping* link;
    uint16_t localPort;
    uint16_t publicPort;
    uint32_t publicHost;
    uint32_t natKind;
    uint32_t time;                /* elapsed seconds when last recorded */
    uint8_t tcp;                  /* learnt by a TCP probe */
} MorlixMapping;

/* Every mapping learnt, newest first; entries are never removed. Game thread. */
TS_API extern MorlixMapping* gMappingList;

/* Most local addresses the NAT rules look at. */
#define kMorlixLocalHosts 10u

/* The NAT kind of a "$NETWORK" word: 1 for null or an unknown word. */
TS_API uint32_t _MorlixNetworkFromString(MorlixConnection* ignored, const char* text);
/* The "$NETWORK" word of kinds 2 to 6, else null. */
TS_API const char* _MorlixNetworkWord(uint32_t kind);
/* Reads an address written in its numeric form ("a.b.c.d" or "a.b.c.d:port"),
 * never looking a name up: 1 with *address set, else 0 and *address empty. */
TS_API uint8_t _MorlixNumericAddress(const char* text, Address* address);
/* Writes up to kMorlixLocalHosts IPv4 addresses of this machine (network order)
 * into hosts; returns how many. */
TS_API uint32_t _MorlixLocalHosts(uint32_t hosts[kMorlixLocalHosts]);
/* The mapping of a port: by local port when host is 0 or one of this machine's,
 * else by public port and host. Null when none. */
TS_API MorlixMapping* _MorlixFindMapping(uint16_t port, uint32_t host);
/* Records what was learnt of a local port; a kind never goes down. Null when
 * memory runs out. */
TS_API MorlixMapping* _MorlixAddMapping(uint16_t localPort, uint16_t publicPort, uint32_t publicHost,
                                        uint32_t kind, uint8_t tcp);

/* Applies the evidence of one answer to a probe channel (or, for null, the
 * connection's own endpoint): source is where it came from, reported the
 * address text the answering side saw (or null). Raises event 9 when the kind
 * rose. */
TS_API void _MorlixProbeUpdate(MorlixConnection* connection, MorlixChannel* channel, const Address* source,
                               const char* reported);
/* A probe answer ("RESULT" with second key "PROBE"); channel is the one its
 * "CXID" names, or null. */
TS_API void _MorlixRecv_RESULT_PROBE(MorlixConnection* connection, MorlixChannel* channel, Hash* message,
                                     const Address* source);
/* Closes and disposes of a probe channel's endpoint and queues; the channel
 * keeps its kind. */
TS_API void _MorlixProbeEnd(MorlixChannel* channel);
/* The probe part of a channel's tickle: answers read, connect-backs, the timeout. */
TS_API TSError _MorlixProbeTickle(MorlixConnection* connection, MorlixChannel* channel);

/* Asks the server to introduce this client (own, or the public address) to
 * peer: kind 6 MATCH, 7 INVITE. 0, -7001, -7004 or the send error. */
TS_API TSError _MorlixMatchBegin(MorlixConnection* connection, uint32_t kind, uint8_t tcp, const Address* own,
                                 const Address* peer);
/* Makes a channel of kind (6 or 7) holding an introduction; null when memory
 * runs out. */
TS_API MorlixChannel* _MorlixMatchChannel(MorlixConnection* connection, uint32_t kind, uint8_t completed,
                                          uint8_t tcp, const Address* own, const Address* peer);
/* Takes the newest introduction of kind made by the server and closes every
 * other; 0 when there was none. The outs may be null. */
TS_API uint8_t _MorlixMatchCheck(MorlixConnection* connection, uint32_t kind, uint8_t* tcp, Address* own,
                                 Address* peer);
/* The answer to this client's own MATCH or INVITE request. */
TS_API void _MorlixMatchAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message);
/* The server's MATCH and INVITE requests: an introduction to another client. */
TS_API TSError _MorlixRecv_MATCH(MorlixConnection* connection, Hash* message);
TS_API TSError _MorlixRecv_INVITE(MorlixConnection* connection, Hash* message);
/* What the session code asks before it rejoins peer from endpoint: 1 when an
 * invitation was started through the tracker. */
TS_API uint8_t _MorlixProbePrejoin(Endpoint* endpoint, const Address* own, const Address* peer);
/* Fills the computed address fields of an insert request: "$ADDRESS",
 * "$PRIVATE", "$NETWORK" and, for host records, "$ALIASES". 0 or -7004. */
TS_API TSError _MorlixInsertAddresses(MorlixConnection* connection, MorlixChannel* channel, Hash* request);
/* ---- Version queries ------------------------------------------------------ */

/* Resolves the default server (MorlixSetDefaultServer or TESSERA_TRACKER_SERVER,
 * port 42024 unless given). 0; -7005 when none is set; the resolver's error. */
TS_API TSError _MorlixDefaultServerAddress(Address* server);

/* Writes the folded form of product into folded (256 bytes): at most 255
 * characters, a-z upper-cased, A-Z and 0-9 kept, every other byte "_". */
TS_API void _MorlixFixProductName(const char* product, char* folded);
/* The first version channel whose folded product equals product's, or null. */
TS_API MorlixChannel* _MorlixVersionChannel(MorlixConnection* connection, const char* product);
/* Frees a version channel's answer and forgets its product. */
TS_API void _MorlixVersionEnd(MorlixChannel* channel);
/* The VERSION answer for the channel. */
TS_API void _MorlixVersionAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message);

/* One answer of a query made without a connection, newest first in gVersionList. */
typedef struct MorlixVersionEntry {
    struct MorlixVersionEntry* link;
    char product[256];   /* the name as given (compared exactly) */
    Hash* answer;        /* "$PRODUCT" alone while waiting, then the answer's "$" fields */
} MorlixVersionEntry;

TS_API extern MorlixVersionEntry* gVersionList;  /* the private queries and answers, newest first */
TS_API extern Endpoint* gMorlixPrivateRef;       /* the private datagram endpoint, or null */
TS_API extern Address gMorlixPrivateAddress;     /* the default server it asks */
TS_API extern Queue gMorlixPrivateFreeQ;         /* its free (and sent) elements */
TS_API extern Queue gMorlixPrivateRecvQ;         /* its received elements */
TS_API extern uint32_t gMorlixPrivateStamp;      /* elapsed seconds of the last query; 0 when closed */

/* Puts an entry for product holding answer (taken) at the head of gVersionList.
 * The entry, or null when memory runs out (answer is then freed). */
TS_API MorlixVersionEntry* _MorlixVersionInsert(const char* product, Hash* answer);
/* Removes and frees every entry whose product equals product exactly: 1 when
 * one was there. */
TS_API uint8_t _MorlixVersionRemove(const char* product);
/* Sends a version query for product on the private endpoint, opened first when
 * it is not. 0; -7005 with no default server; -7004; a network error. */
TS_API TSError _MorlixPrivateQuery(const char* product);
/* Takes the private endpoint's answers into gVersionList, and closes it when
 * nothing waits and the last query is 10 seconds or more old. Game thread. */
TS_API void _MorlixPrivateTickle(void);
/* Disposes the private endpoint and empties its queues; the stamp becomes 0. */
TS_API void _MorlixPrivateDispose(void);

#ifdef __cplusplus
}
#endif

#endif
