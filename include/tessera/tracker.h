/**
 * @file
 * Tessera tracker client: messages to and from a matchmaking tracker server.
 *
 * Also the small HTTP and XML parsers that router port mapping uses.
 *
 * A tracker message is one Hash (made with HASH_EXTENDED) written on one line
 * in the Hash text form. Over UDP each message travels as one zlib-compressed
 * datagram; over TCP messages are pieces of one continuous zlib stream, each
 * ended with a sync flush and sent behind a 2-byte big-endian length.
 */
#ifndef TESSERA_TRACKER_H
#define TESSERA_TRACKER_H

#include "tessera/core.h"
#include "tessera/net.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The magic words of a ProgressiveState: not started, compressing,
 * decompressing, and failed (only ProgressiveDispose helps then). @{ */
#define kProgressiveIdle 0u
#define kProgressiveCompressing 0x87654321u
#define kProgressiveDecompressing 0x23456789u
#define kProgressiveFailed 0x1BE50BADu
/** @} */

/**
 * One direction of a continuous zlib stream. The caller owns the record and
 * clears it to zeros before its first use; the first ProgressiveCompress or
 * ProgressiveDecompress on it fixes its direction. ProgressiveDispose frees the
 * stream and clears the record again. A record belongs to one thread at a time.
 */
typedef struct ProgressiveState {
    uint32_t magic;      /**< kProgressive* */
    void* stream;        /**< the zlib stream the state owns, or null */
    uint32_t reserved[2]; /**< always 0 */
} ProgressiveState;

/** Most bytes one piece may expand to in ProgressiveDecompress (256 KiB). */
#define kProgressivePieceLimit (256u * 1024u)

/**
 * Replaces the contents of text by its next compressed piece of the stream:
 * the bytes deflate gives with a sync flush, so the receiver can expand them at
 * once. The first piece of a stream starts with the 2-byte zlib header.
 * @param text  the piece's plain bytes (may be empty); unchanged on failure
 * @param state the sending state (required)
 * @return 0; -7001 for a null argument, a state of the other direction or a failed
 *   one; -7002 for a zlib error or a locked text; -7004 out of memory. After a
 *   failure once started, the state is failed until ProgressiveDispose.
 * Any thread, one state at a time; not from a callback context (it allocates).
 */
TS_API TSError ProgressiveCompress(Indirect text, ProgressiveState* state);

/**
 * Replaces the contents of data by what its bytes expand to, as the next piece
 * of the stream that the peer's ProgressiveCompress makes. An empty piece
 * expands to nothing.
 * @param data  the compressed piece, without its length; unchanged on failure
 * @param state the receiving state (required)
 * @return 0; -7001 for a null argument, a state of the other direction or a failed
 *   one; -7002 for a damaged stream, a locked buffer or a piece that would expand
 *   beyond kProgressivePieceLimit; -7004 out of memory. After a failure once
 *   started, the state is failed until ProgressiveDispose.
 * Any thread, one state at a time; not from a callback context (it allocates).
 */
TS_API TSError ProgressiveDecompress(Indirect data, ProgressiveState* state);

/**
 * Ends the stream of either direction, frees it and clears the state to zeros.
 * A cleared or failed state is only cleared; null is ignored.
 */
TS_API void ProgressiveDispose(ProgressiveState* state);

/* ---- Small parsers for the HTTP and XML that routers speak ---------------- */

/**
 * Splits url into host, port and path, resolving it against base when it has
 * no "scheme://host" of its own. A relative path is joined to the base's path
 * after its last "/"; no path gives "/", no port "80".
 * @param url  the URL (NUL-terminated; ends at its first CR or LF too)
 * @param base the base URL, or null or empty
 * @param host, port, path  256-byte outputs; longer parts are cut to 255 characters
 * @return 1, or 0 when neither url nor base has "://", or a relative path meets a
 *   base without a path (the outputs may then be partly written). Any thread.
 */
TS_API int32_t parse_url(const char* url, const char* base, char* host, char* port, char* path);

/**
 * Finds the header field name (compared without ASCII case) of an HTTP message
 * whose lines end in CR LF, and copies its value (after the ":" and blanks; a
 * value quoted whole loses its quotes) into value, 256 bytes, cut at 255.
 * @return 1 when found; 0 when not (value is then empty). Any thread.
 */
TS_API int32_t parse_header(const char* message, const char* name, char* value);

/**
 * The status code of an HTTP answer ("HTTP/1.1 200 OK" gives 200), or -1 when
 * there is none. Codes too large for 32 bits read as 0x7FFFFFFF. Any thread.
 */
TS_API int32_t parse_response(const char* message);

/** Compares two strings ignoring the case of ASCII letters: 0 when equal, else
 * the difference of the first differing characters upper-cased, as unsigned bytes. */
TS_API int32_t mystricmp(const char* a, const char* b);
/** mystricmp over at most n characters. */
TS_API int32_t mystrnicmp(const char* a, const char* b, int32_t n);

/**
 * One node of a parsed XML tree. The root is an unnamed node holding the text
 * before the first tag; its children are the processing instructions, text runs
 * and elements of the top level; elements still open at the end of the document
 * follow the root as its next siblings. Every text is a memory block of the node.
 */
typedef struct XapNode {
    struct XapNode* next;  /**< next sibling, or null */
    struct XapNode* child; /**< first child, or null */
    char* name;            /**< element name with its prefix; null for text nodes, the root and instructions */
    char* attributes;      /**< the tag's text after the name, blanks collapsed; or null */
    char* text;            /**< a text node's characters, entities decoded; an instruction whole; or null */
} XapNode;

/**
 * The state of one XML parse. The caller provides the record; xap_parse clears
 * it, xap_parse_done frees its working memory and clears it again.
 */
typedef struct XapParser {
    XapNode* root;         /**< the first node committed */
    XapNode* top;          /**< the chain of open elements, starting at the root */
    XapNode* pending;      /**< the node of the tag being read */
    int32_t state;         /**< 0 to 12, -1 after a syntax error */
    uint32_t spacePending; /**< a blank was written for the current run of white space */
    uint32_t quote;        /**< the quote of the attribute value being read */
    uint32_t closing;      /**< the tag being read is a closing tag */
    char* buffer;          /**< growing text buffer */
    uint32_t bufferSize;   /**< its capacity in characters */
    uint32_t bufferLength; /**< characters in it */
    char entity[256];      /**< the entity being read, "&" included, upper-cased */
} XapParser;

/** Deepest nesting of elements xap_parse accepts; deeper is a syntax error. */
#define kXapMaximumDepth 64

/**
 * Parses the NUL-terminated XML text (the small dialect routers use: entities
 * LT, GT, AMP, QUOT and COPY, others read as "*"; no comments, CDATA or
 * declarations; closing tags matched without case) into parser.
 * @return 0, also after a syntax error (xap_parse_done then gives null); -7001
 *   for null arguments; -7004 out of memory, the parser already cleaned up.
 * Any thread, one parser at a time.
 */
TS_API TSError xap_parse(XapParser* parser, const char* text);

/**
 * Ends a parse: the tree's root, which the caller frees with xap_free, or null
 * after a syntax error (everything built is then freed). Clears the parser.
 */
TS_API XapNode* xap_parse_done(XapParser* parser);

/** Frees node, its following siblings and all their descendants; null is ignored. */
TS_API void xap_free(XapNode* node);

/** Does nothing: trees are not printed. */
TS_API void xap_print(XapNode* node);

/**
 * Finds the element at path ("a/b/c", names without their prefixes, ASCII case
 * ignored) below start; with after, the next match behind that node.
 * @return the node, or null.
 */
TS_API XapNode* xap_path_search(XapNode* start, XapNode* after, const char* path);

/**
 * Finds the first element named name (without its prefix, ASCII case ignored)
 * among the descendants of start, depth first; with after, the next one behind it.
 * @return the node, or null.
 */
TS_API XapNode* xap_node_search(XapNode* start, XapNode* after, const char* name);

/* ---- Connections to a tracker server -------------------------------------- */

/** A connection to a tracker server (opaque to the game). */
typedef struct MorlixConnection MorlixConnection;

/**
 * The status procedure of a connection, called at idle time on the game's thread as
 * proc(connection, refCon, channel, event). Events: 0 offline or HELLO refused, 1
 * connected; the request channels add more. Tracker calls made from it are allowed
 * (the connection's own tickle then returns at once).
 */
typedef void (*MorlixProc)(MorlixConnection* connection, uintptr_t refCon, uint32_t channel,
                           uint32_t event);

/** Port of the default tracker server. */
#define kMorlixDefaultPort 42024

/**
 * Sets the host name (or dotted address) of the default tracker server, used when a
 * create call gets no server Address. None is set unless the game sets one here or in
 * the environment variable TESSERA_TRACKER_SERVER; the port is 42024 unless the name
 * gives one ("host:port").
 * @param host the name, copied (at most 255 characters); null or empty sets none
 * Game thread.
 */
TS_API void MorlixSetDefaultServer(const char* host);

/**
 * Makes a connection over its own UDP endpoint or a TCP stream and starts saying
 * HELLO at the next tickle.
 * @param connection receives the connection, or null on failure (required)
 * @param refCon     passed back to proc
 * @param proc       the status procedure, or null
 * @param server     the server, or null or empty for the default server
 * @param useStream  nonzero for TCP
 * @param kind, user, password  "$KIND", "$USER" and "$PASS" of HELLO (null for none; at
 *                   most 255 characters each are kept)
 * @return 0; -7001 for a null connection; -7005 when no server is given and no default
 *   server is set; the resolver's error; -7004 when memory runs out; the endpoint's
 *   error. On failure nothing is left behind. Game thread.
 */
TS_API TSError MorlixCreate(MorlixConnection** connection, uintptr_t refCon, MorlixProc proc,
                            const Address* server, uint8_t useStream, const char* kind,
                            const char* user, const char* password);

/**
 * Makes a connection on a session's open datagram endpoint (the game lends it; the
 * session hands the tracker's datagrams over through the tracker's slots). Sends use
 * the endpoint's free elements; HELLO also asks for a UDP probe.
 * @param endpoint the session's datagram endpoint (required); it stays the session's
 * Other parameters and results as for MorlixCreate; -7001 for a null endpoint.
 * Game thread.
 */
TS_API TSError MorlixCreateShared(MorlixConnection** connection, uintptr_t refCon, MorlixProc proc,
                                  Endpoint* endpoint, const Address* server, const char* kind,
                                  const char* user, const char* password);

/**
 * Ends a connection: sends GOODBYE first when graceful is set and the endpoint is open
 * or connected, closes and frees its own endpoint (orderly when graceful), hands
 * received elements back and frees the record. Null is ignored. Game thread.
 */
TS_API void MorlixDispose(MorlixConnection* connection, uint8_t graceful);

/**
 * The connection's periodic work: handles what arrived, says HELLO, keeps itself known
 * with PING, notices silence and reconnects on a schedule. The idle procedure of the
 * client calls it for every connection; calling it oneself is allowed.
 * @return 0; -7110 once the server refused HELLO; the first error met (a queue that
 *   cannot be refilled, a failed reconnect). Game thread.
 */
TS_API TSError MorlixTickle(MorlixConnection* connection);

/**
 * The connection's status: 0 offline, 1 refused, 2 connecting, 3 connected.
 * @param motd, motdURL null, or 256-byte buffers for the server's message of the day
 *   and its URL
 */
TS_API int32_t MorlixGetStatus(MorlixConnection* connection, char* motd, char* motdURL);

/**
 * Dispatches one received element (a datagram, or a whole piece of the TCP stream); the
 * element goes back to the connection's free queue, or, in a callback context, waits in
 * its received queue for the next tickle.
 * @return 0; -7110 when refused; -7002 or -7004 when the bytes do not decode (a TCP
 *   piece that does not decode also takes the connection offline)
 */
TS_API TSError MorlixPacket(MorlixConnection* connection, NetworkQueueElement* element);

/**
 * Copies raw datagram bytes (at most one element's capacity) and their source into an
 * element of the connection's free queue and dispatches it with MorlixPacket.
 * @return MorlixPacket's result; -7001 for null arguments; -7004 when no free element waits
 */
TS_API TSError MorlixRawPacket(MorlixConnection* connection, const void* data, uint32_t length,
                               const Address* source);

/**
 * Notes a failed send to address for every connection whose server it is; the first
 * argument is ignored. @return 1 when a connection matched. Any thread (takes the
 * global lock).
 */
TS_API uint8_t MorlixSendFailed(Endpoint* ignored, const Address* address);

/* ---- Router port mapping ------------------------------------------------ */

/** What router discovery found (MorlixPortmapStatus). @{ */
#define kMorlixPortmapNothingYet 0u
#define kMorlixPortmapFailed 1u
#define kMorlixPortmapUPnP 2u
#define kMorlixPortmapNATPMP 3u
/** @} */

/**
 * Asks the connection's router to forward a public port to internal, through
 * the gateway that discovery found (NAT-PMP or UPnP). The mapping lives in
 * channel id: it is renewed while the channel lives and deleted when it closes.
 * Beginning an id again with other settings ends the old mapping first.
 * @param tcp         1 for a TCP port, 0 for UDP
 * @param internal    the local port (host order)
 * @param requested   the public port wanted (host order), or 0 for no preference
 * @param description text up to 255 characters shown by UPnP routers, or null
 *   or empty for the default
 * @return 0, or the error of the first step; -7002 while no gateway is known
 *   or when id names a channel of another kind; -7004 out of memory.
 * Game thread.
 */
TS_API TSError MorlixPortmapBegin(MorlixConnection* connection, uint32_t id, uint8_t tcp, uint16_t internal,
                                  uint16_t requested, const char* description);

/**
 * Whether the mapping of channel id is settled. Runs the idle procedures first.
 * @param internal, external  set to the mapped ports (host order; 0 when the
 *   mapping failed or no answer came); may be null
 * @return 1 when settled (mapped or failed), 0 while still working or for an
 *   unknown id. Game thread.
 */
TS_API uint8_t MorlixPortmapCheck(MorlixConnection* connection, uint32_t id, uint16_t* internal,
                                  uint16_t* external);

/**
 * What discovery found. Runs the idle procedures first.
 * @param name     256 bytes for the gateway's name, or null
 * @param gateway  the gateway's Address (its UPnP control host or its NAT-PMP
 *   port), empty before one is found; may be null
 * @param external the public IPv4 address learnt (port 0); may be null
 * @return kMorlixPortmap*. Game thread.
 */
TS_API uint32_t MorlixPortmapStatus(MorlixConnection* connection, char* name, Address* gateway, Address* external);
/* ---- Request channels ----------------------------------------------------- */

/**
 * A fresh channel id for a later MorlixInsertBegin or MorlixSearchBegin: one past the
 * last id given, skipping ids in use. Ids start at 1000. No channel is made.
 * @param id receives the id (required)
 * @return 0; -7001 for a null argument. Game thread.
 */
TS_API TSError MorlixChannelOpen(MorlixConnection* connection, uint32_t* id);

/**
 * Closes the channel with the id. While connected an insert or a search tells the
 * server with CANCEL; offline nothing is sent. A port mapping deletes its mapping at
 * the router, online or not (a UPnP router's deletion finishes at idle time).
 * @return 0; -7005 when no channel has the id; -7001 for a null connection; the
 *   CANCEL's send error (the channel then stays, empty); a port mapping's error
 *   (the channel then stays and retries later). Game thread.
 */
TS_API TSError MorlixChannelClose(MorlixConnection* connection, uint32_t id);

/** Record kinds of inserts and searches: a host, a score, a data record. @{ */
#define kMorlixRecordHost 0u
#define kMorlixRecordScore 1u
#define kMorlixRecordData 2u
/** @} */

/**
 * Publishes record (or replaces the record published before) under the channel id.
 * The record's "$KIND" names its kind (the connection's kind when absent); the
 * client adds its own addresses. The request is sent at once when connected, else
 * after the next HELLO; event 2 follows the server's acknowledgement.
 * @param id         a channel id from MorlixChannelOpen
 * @param recordKind kMorlixRecordHost, kMorlixRecordScore or kMorlixRecordData
 * @param record     the record (required; copied, stays the caller's)
 * @return 0; -7001 for null arguments or another record kind; -7002 when the id
 *   belongs to a channel of another kind (that channel is closed); -7004 when memory
 *   runs out; a send error. On failure the channel is closed. Game thread.
 */
TS_API TSError MorlixInsertBegin(MorlixConnection* connection, uint32_t id, uint32_t recordKind, Hash* record);

/**
 * Whether an insert channel with the id exists and has no request outstanding (its
 * record was acknowledged, or refused and dropped). Game thread.
 */
TS_API uint8_t MorlixInsertCheck(MorlixConnection* connection, uint32_t id);

/**
 * Sends a copy of message through the server to the player at target (the server
 * reads the message's own fields when target is null). Requests go out one at a
 * time, in order; the next leaves when the server answered the last.
 * @return 0; -7001 for null arguments; -7004; a send error. Game thread.
 */
TS_API TSError MorlixMessageSend(MorlixConnection* connection, const Address* target, Hash* message);

/**
 * Blocks (block set) or allows messages from sender, or from every sender when it is
 * null. The choice is kept and handed to the server again after every reconnection.
 * @return 0; -7001 for a null connection; -7004; a send error. Game thread.
 */
TS_API TSError MorlixMessageBlock(MorlixConnection* connection, const Address* sender, uint8_t block);

/**
 * The next message received (its fields, "$SENDER" among them, times on the local
 * clock), or the connection's empty hash when none waits (null for a null
 * connection). Event 7 announces each. The Hash stays the tracker's, valid until the
 * next call. At most 256 messages wait; later ones are dropped. Game thread.
 */
TS_API Hash* MorlixMessageCheck(MorlixConnection* connection);

/** MorlixSearchBegin flags: be told of changes; ask for the count only. @{ */
#define kMorlixSearchNotify 1u
#define kMorlixSearchCount 2u
/** @} */

/** A record found by a search: its "$" fields, times on the local clock. */
typedef Hash MorlixSearchRecord;

/**
 * Starts (or restarts, dropping what the last search on the id found) a search for
 * records matching query. The server's count raises event 3; each record that
 * arrives event 4; all arrived event 5; a notification of changes event 6. A
 * search keeps at most its "LIMIT" records (100 unless the query gives one, never
 * more than 10,000).
 * @param id         a channel id from MorlixChannelOpen
 * @param recordKind kMorlixRecordHost, kMorlixRecordScore or kMorlixRecordData
 * @param flags      kMorlixSearchNotify, kMorlixSearchCount
 * @param query      the query (required; copied, stays the caller's)
 * @return as for MorlixInsertBegin. Game thread.
 */
TS_API TSError MorlixSearchBegin(MorlixConnection* connection, uint32_t id, uint32_t recordKind, uint32_t flags,
                                 Hash* query);

/**
 * The state of a search, after running SystemIdle.
 * @param received null, or receives the records received when records are expected,
 *   else -1 while the search awaits its answer and 0 after it
 * @param total    null, or receives the count of a count-only search, else the
 *   number of records expected (0 before the answer)
 * @param notified null, or receives whether the server notified a change
 * @return the search's change counter, which is then recorded as seen; 0 (and zeros)
 *   when no search has the id. Game thread.
 */
TS_API uint32_t MorlixSearchStatus(MorlixConnection* connection, uint32_t id, int32_t* received,
                                   uint32_t* total, uint8_t* notified);

/**
 * The record at the 0-based index of a search: a placeholder holding only "$KIND"
 * while it has not arrived; the connection's empty hash for an index not below the
 * total or a count-only search; null when no search has the id. The record stays
 * the search's (valid until the next begin or close on the id). Game thread.
 */
TS_API MorlixSearchRecord* MorlixSearchIndex(MorlixConnection* connection, uint32_t id, uint32_t index);

/* ---- NAT kinds and introductions ------------------------------------------ */

/** NAT kinds of a local port, from least to most reachable. Evidence only
 * raises a kind; a connection going offline clears its own. @{ */
#define kMorlixNatOffline 0u     /**< nothing known (offline) */
#define kMorlixNatUnknown 1u     /**< no answer yet */
#define kMorlixNatRestrictive 2u /**< only the tracker server's answers get through */
#define kMorlixNatConsistent 3u  /**< one public address for every destination */
#define kMorlixNatProtective 4u  /**< as consistent; answers from another port of the server pass */
#define kMorlixNatPermissive 5u  /**< answers from a third address get through */
#define kMorlixNatDirect 6u      /**< no translation: the port is reachable as it is */
/** @} */

/** Ways to open a path to a peer, as MorlixProbePrejoin chooses them. @{ */
#define kMorlixMethodNone 0u       /**< join directly */
#define kMorlixMethodMatch 1u      /**< ask the server to MATCH the two clients */
#define kMorlixMethodInvite 2u     /**< send toward the peer, then ask the server to INVITE it */
#define kMorlixMethodImpossible 4u /**< neither side can be reached */
/** @} */

/**
 * The probe server that the tracker server named when it accepted HELLO.
 * @param probeServer receives it (required; emptied first; empty when none was named)
 * @return 0; -7001 for a null argument; -7002 unless connected. Game thread.
 */
TS_API TSError MorlixGetProbeServer(MorlixConnection* connection, Address* probeServer);

/**
 * Starts or repeats a probe of a local port: how the NAT in front of it
 * behaves. The probe lasts about 3 seconds; event 9 tells of its progress.
 * @param tcp   1 for a TCP port (the server connects back to a listener), 0 for UDP
 * @param local the local port (TCP/IP; the host part is not used)
 * @return 0 (also when the port is the shared endpoint's own, which HELLO probes,
 *   and for a UDP port already in use, which is then not probed); -7001 for an
 *   address that is not TCP/IP; -7002 for port 0; -7004; an endpoint or send error.
 *   Game thread.
 */
TS_API TSError MorlixProbeBegin(MorlixConnection* connection, uint8_t tcp, const Address* local);

/**
 * Hands the client a probe answer (UDP) or a connect-back (TCP) that the game
 * itself received on a probed port.
 * @param source where it came from (required)
 * @param data   the datagram's bytes (UDP; may be null for TCP), length bytes
 * @return 0 (also for data that is no probe answer); -7001 for a null argument;
 *   -7002 for port 0 or a UDP answer on the shared endpoint's own port; -7005 when
 *   the port has no probe; a decoding error. Game thread.
 */
TS_API TSError MorlixProbePacket(MorlixConnection* connection, uint8_t tcp, const Address* local,
                                 const Address* source, const void* data, uint32_t length);

/**
 * The NAT kind known for a local port, after tickling the connection.
 * @param publicAddress null, or receives the port as the outside sees it (the
 *   local address itself when that is not known)
 * @return a kMorlixNat... kind: 0 offline, 1 for an address that is not TCP/IP or
 *   has port 0 (publicAddress untouched) or a port never probed. Game thread.
 */
TS_API uint32_t MorlixProbeCheck(MorlixConnection* connection, uint8_t tcp, const Address* local,
                                 Address* publicAddress);

/**
 * How to reach the host of a search record: its "$ADDRESS", or one of its
 * "$PRIVATE" addresses when it sits behind the same router as this client on a
 * network of this machine. Addresses are read only in their numeric form.
 * @param ignored  unused (0)
 * @param record   a record from MorlixSearchIndex (required)
 * @param address  null, or receives the address to join (emptied first)
 * @param natKind  null, or receives the host's NAT kind (1 when unknown; 6 on the
 *   local network)
 * @return 1 when an address was found, or when a kind was read; else 0. Game thread.
 */
TS_API uint8_t MorlixSearchAddress(MorlixConnection* connection, uint32_t ignored, MorlixSearchRecord* record,
                                   Address* address, uint32_t* natKind);

/**
 * The way to open a path between two NAT kinds.
 * @param own  this client's kind
 * @param peer the peer's kind
 * @return a kMorlixMethod... value. Any thread.
 */
TS_API uint32_t MorlixProbePrejoinParam(int32_t own, uint32_t peer);

/**
 * The way to open a path to a peer found in this connection's search records.
 * @param tcp  1 for a TCP port
 * @param own  this client's local address (required)
 * @param peer the peer's address (required)
 * @return a kMorlixMethod... value; 0 offline, for a peer on the local network or
 *   one found in no record. Game thread.
 */
TS_API uint32_t MorlixProbePrejoin(MorlixConnection* connection, uint8_t tcp, const Address* own,
                                   const Address* peer);

/**
 * Asks the server to MATCH this client with peer: both then send toward each other.
 * @param own  this client's address, or null (or empty) on a shared endpoint for
 *   its public address; required on other transports
 * @param peer the other client (required)
 * @return 0; -7001 for a missing address; -7004; a send error. Game thread.
 */
TS_API TSError MorlixMatchBegin(MorlixConnection* connection, const Address* own, const Address* peer);

/**
 * Asks the server to INVITE peer to send toward this client.
 * @param tcp  1 for a TCP port (kept with the channel; the request is the same)
 * @param own  as for MorlixMatchBegin
 * @param peer the other client (required)
 * @return as for MorlixMatchBegin. Game thread.
 */
TS_API TSError MorlixInviteBegin(MorlixConnection* connection, uint8_t tcp, const Address* own,
                                 const Address* peer);

/**
 * Takes the newest MATCH the server made (event 10) and drops every other
 * introduction waiting.
 * @param own  receives this client's address as the server gave it (required; emptied first)
 * @param peer receives the other client's address (required; emptied first)
 * @return 1 when one was there, else 0. Game thread.
 */
TS_API uint8_t MorlixMatchCheck(MorlixConnection* connection, Address* own, Address* peer);

/**
 * Takes the newest INVITE the server relayed (event 11) and drops every other
 * introduction waiting.
 * @param tcp  null, or receives 1 for an invitation to a TCP port
 * @param own  as for MorlixMatchCheck
 * @param peer as for MorlixMatchCheck
 * @return 1 when one was there, else 0. Game thread.
 */
TS_API uint8_t MorlixInviteCheck(MorlixConnection* connection, uint8_t* tcp, Address* own, Address* peer);
/* ---- Version queries ------------------------------------------------------ */

/**
 * Asks for the current version of a product. Through a connection the query rides on
 * a version channel of the product (names equal when upper-cased with every byte but
 * letters and digits read as "_"); event 8 follows the answer. Without one it goes as
 * one datagram to the default server from a private endpoint, which closes itself 10 s
 * after the last query.
 * @param connection the connection, or null for the private endpoint
 * @param product    the product's name (required; at most 255 characters are used)
 * @return 0; -7001 for a null product; -7004; -7005 without a connection when no
 *   default server is set; a resolver or send error. Game thread.
 */
TS_API TSError MorlixVersionBegin(MorlixConnection* connection, const char* product);

/**
 * The answer so far to a version query, after tickling the connection (or the private
 * endpoint): "$PRODUCT" alone while waiting; the answer's fields, "$VERSION" among
 * them, once answered; empty when the server had no version for the product. The
 * Hash stays the tracker's, valid until the next answer or the channel's close.
 * @param connection the connection, or null for queries made without one
 * @param product    the product's name (required)
 * @return the answer; with a connection its empty hash when no query for the product
 *   exists; without one null when none exists. Game thread.
 */
TS_API Hash* MorlixVersionCheck(MorlixConnection* connection, const char* product);

/**
 * Asks for a product's version and waits for the answer, running the idle procedures.
 * @param connection the connection, or null for the private endpoint
 * @param product    the product's name (required)
 * @param limit      milliseconds to wait: 1 to 6000, any other value means 6000
 * @param version    256 bytes for the version text (at most 255 characters; emptied
 *   first) (required)
 * @return 0; -7001 for null arguments; -7002 at once when called with the global lock
 *   held (inside a Critical or a timer procedure); -7008 when no answer came in time;
 *   -7005 when the server had no version for the product; MorlixVersionBegin's errors.
 *   Game thread.
 */
TS_API TSError SimpleVersionCheck(MorlixConnection* connection, const char* product, uint32_t limit,
                                  char* version);

#ifdef __cplusplus
}
#endif

#endif
