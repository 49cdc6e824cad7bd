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
/* Router discovery of a connection; does nothing until port mapping exists. */
TS_API void _MorlixDiscoveryStep(MorlixConnection* connection);

#ifdef __cplusplus
}
#endif

#endif
