/**
 * @file internal/session.h
 * The internal layer of session networking: the session datagram, latency statistics and
 * the session clock, and the administration messages' byte forms.
 *
 * Exported for the session engine and for tools built on it; not included by
 * tessera/session.h. All functions here are pure or touch only the records passed to
 * them, unless noted, and may be called from any thread, callback contexts included;
 * records shared between threads must be guarded by their owner (the session bracket).
 *
 * Session times are u32 milliseconds of a session clock. The value 0 means "no time":
 * clock readings are never 0, and comparisons treat a 0 on either side as equal.
 */
#ifndef TESSERA_INTERNAL_SESSION_H
#define TESSERA_INTERNAL_SESSION_H

#include <stdint.h>

#include "tessera/core.h"
#include "tessera/net.h"
#include "tessera/session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * The session datagram
 *
 * A 16-byte big-endian header followed by up to 1476 payload bytes:
 *   0  u16  bits 0-10 the datagram length (header included), bits 11-15 the leader tag
 *   2  u16  CRC-16 of the whole datagram computed with this field 0 (0 = no checksum)
 *   4  u32  requests: send stamp; responses: the request's stamp; packets: destinations
 *   8  u16  kind word
 *   10 u16  this ID, 12 u16 recv ID, 14 u16 done ID (low 16 bits of 32-bit counters)
 * ------------------------------------------------------------------------- */

/** Sizes of the session datagram, in bytes. */
enum {
    kNTHeaderSize = 16,
    kNTDatagramMax = 1492,  /**< the capacity of a session element */
    kNTPayloadMax = 1476    /**< kNTDatagramMax less the header */
};

/** Bits of the kind word. */
enum {
    kNTKindRaw = 0,
    kNTKindPacket = 1,
    kNTKindRequest = 2,
    kNTKindResponse = 3,
    kNTKindMask = 0x00FF,       /**< the datagram kind */
    kNTKindUser = 0x0100,       /**< the game's own traffic */
    kNTKindAdmin = 0x0200,      /**< an administration message in the payload */
    kNTKindSender = 0x0400,     /**< bits 11-15 hold the sender's member index */
    kNTKindSenderShift = 11
};

/**
 * The leader tag: a 5-bit value written into bits 11-15 of every datagram built.
 * Receivers ignore it. Changed only by _NT_PacketRotate.
 */
TS_API extern uint16_t gNT_LeaderMask;

/**
 * Builds a kind word.
 * @param kind kNTKindRaw, kNTKindPacket, kNTKindRequest or kNTKindResponse.
 * @param traffic kNTKindUser or kNTKindAdmin.
 * @param sender the sender's member index (0-31), used when senderPresent is nonzero.
 */
TS_API uint16_t _NT_PacketKind(uint16_t kind, uint16_t traffic, uint16_t sender,
                               uint8_t senderPresent);

/**
 * Widens a 16-bit identifier against a 32-bit reference: the value with these low 16 bits
 * that lies between reference - 16384 and reference + 49152.
 */
TS_API uint32_t _NT_SessionPacketExtrapolate(uint16_t id, uint32_t reference);

/** a - b read as a signed number: orders identifiers across wrap-around. */
TS_API int32_t _NT_SessionPacketCompare(uint32_t a, uint32_t b);

/**
 * CRC-16/KERMIT (reflected polynomial 0x8408, initial 0, no final XOR) of the bytes, with
 * a result of 0 replaced by 0xFFFF. Detects damage in transit; it is no protection against
 * anyone who changes a datagram on purpose.
 * @param bytes may be null when length is 0.
 */
TS_API uint16_t _ChecksumData(const void* bytes, uint16_t length);

/**
 * The datagram scrambler: a keyless, reversible transformation of the bytes in place.
 * Scrambling (direction 1) and unscrambling (direction 0) are exact inverses, in either
 * order, for every length. It is not encryption: anyone with this library reads the data.
 * @param bytes may be null when length is 0.
 */
TS_API void _EncryptData(void* bytes, uint16_t length, uint8_t direction);

/** The kind word of a bare datagram of at least 16 bytes (not scrambled). */
TS_API uint16_t _NT_PacketGetKindFromBuffer(const void* datagram);

/** The this-ID field of a bare datagram of at least 16 bytes, not widened. */
TS_API uint16_t _NT_PacketGetThisFromBuffer(const void* datagram);

/*
 * The element functions below work on a datagram network queue element (a DatagramElement
 * made by NetworkQueueFill with kind 2, normally of kNTDatagramMax bytes of data): its
 * length is the datagram length and its data area starts with the header. The getters
 * read a datagram that has been unscrambled; on one shorter than the header they read 0.
 */

/**
 * Builds a datagram in the element: header, payload, checksum, then scrambles it whole.
 * The payload is cut to what fits in the element (at most kNTPayloadMax bytes); it may
 * already lie at the element's data + 16. The leader tag is gNT_LeaderMask.
 * @param stamp the send stamp of a request, the echoed stamp of a response, the
 *        destination bitmap of a packet, 0 for a raw datagram.
 * @param thisID, recvID, doneID 32-bit identifiers; their low 16 bits are sent.
 * @param payload may be null when length is 0.
 */
TS_API void _NT_PacketConstruct(NetworkQueueElement* element, uint32_t stamp, uint16_t kind,
                                uint32_t thisID, uint32_t recvID, uint32_t doneID,
                                const void* payload, uint16_t length);

/**
 * Replaces the done ID of a stored (scrambled) datagram, recomputing its checksum when it
 * carries one. With the done ID already there the bytes stay as they are.
 */
TS_API void _NT_PacketAdjust(NetworkQueueElement* element, uint32_t doneID);

/**
 * Steps the leader tag (gNT_LeaderMask) to its next value and writes it into the
 * datagram, recomputing its checksum when it carries one.
 * @param scrambled nonzero when the datagram in the element is scrambled.
 */
TS_API void _NT_PacketRotate(NetworkQueueElement* element, uint8_t scrambled);

/**
 * @return 1 when the (unscrambled) datagram is a well-formed session datagram: at least 16
 * bytes, the length its header names, and a checksum that matches or is 0 (none). The leader
 * tag plays no part. The element is not changed.
 */
TS_API uint8_t _NT_PacketValidate(NetworkQueueElement* element);

/** The stamp field: a request's send stamp or a response's echoed stamp. */
TS_API uint32_t _NT_PacketGetStamp(NetworkQueueElement* element);

/** The same field read as a packet's destination bitmap (bit n = member n). */
TS_API uint32_t _NT_PacketGetBitmap(NetworkQueueElement* element);

/** The kind word. */
TS_API uint16_t _NT_PacketGetKind(NetworkQueueElement* element);

/** The this-ID field widened against reference (see _NT_SessionPacketExtrapolate). */
TS_API uint32_t _NT_PacketGetThisID(NetworkQueueElement* element, uint32_t reference);

/** The recv-ID field widened against reference. */
TS_API uint32_t _NT_PacketGetRecvID(NetworkQueueElement* element, uint32_t reference);

/** The done-ID field widened against reference. */
TS_API uint32_t _NT_PacketGetDoneID(NetworkQueueElement* element, uint32_t reference);

/**
 * Copies the payload: count = the smaller of capacity and the payload length (0 for a
 * datagram shorter than the header).
 * @param destination at least capacity bytes; may be null when capacity is 0.
 */
TS_API void _NT_PacketGetData(NetworkQueueElement* element, void* destination,
                              uint16_t capacity, uint16_t* count);

/* ---------------------------------------------------------------------------
 * Latency statistics and the session clock
 * ------------------------------------------------------------------------- */

/** Number of samples in a latency window. */
enum { kNTLatencySamples = 32, kNTLatencyHistory = 60 };

/** A traffic counter with a per-second history. All times are session-clock times. */
typedef struct NT_LatencyCounter {
    uint32_t total;    /**< saturates at 0xFFFFFFFF */
    uint32_t second;   /**< the current second: a clock time rounded down to 1000 */
    uint32_t count;    /**< amount counted in the current second */
    uint32_t updated;  /**< time of the last update; 0 = never */
    uint32_t history[kNTLatencyHistory];  /**< completed seconds, newest first */
} NT_LatencyCounter;

/** The statistics that every session and every member record carries. */
typedef struct NT_LatencyStats {
    uint32_t link[kNTLatencySamples];         /**< ping round trips, newest first; 0 = none */
    uint32_t transaction[kNTLatencySamples];  /**< request-to-response times, newest first */
    NT_LatencyCounter packetsReceived;
    NT_LatencyCounter bytesReceived;
    NT_LatencyCounter packetsSent;
    NT_LatencyCounter bytesSent;
    NT_LatencyCounter retransmissions;
    NT_LatencyCounter duplicates;
    NT_LatencyCounter losses;   /**< identifiers found missing in a gap */
    NT_LatencyCounter errors;   /**< datagrams rejected */
    uint32_t startTime;         /**< time of the first counted datagram, 0 before */
} NT_LatencyStats;

/**
 * Starts a session clock: base becomes the millisecond count at which it read 0, so that
 * it reads 1 now. Returns 0.
 */
TS_API TSError _NT_LatencyTimerStart(uint32_t* base);

/** The session clock of a base: milliseconds since the base, 1 in place of 0. */
TS_API uint32_t _NT_LatencyTimerStamp(uint32_t base);

/** time + delta (1 in place of 0); 0 when time is 0 (no time stays no time). */
TS_API uint32_t _NT_LatencyTimerOffset(uint32_t time, uint32_t delta);

/** a - b as a signed number; 0 when either is 0. */
TS_API int32_t _NT_LatencyTimerCompare(uint32_t a, uint32_t b);

/** Stops a session clock; there is nothing to release. */
TS_API void _NT_LatencyTimerStop(void);

/** Clears the whole record. */
TS_API void _NT_LatencyStatsReset(NT_LatencyStats* stats);

/** Clears one counter. */
TS_API void _NT_LatencyCountReset(NT_LatencyCounter* counter);

/** Writes an ascending copy of a window; window and out may be the same array. */
TS_API void _NT_LatencySortValues(const uint32_t window[32], uint32_t out[32]);

/** (sum of the 32 entries + 16) / 32. */
TS_API uint32_t _NT_LatencyCalculateAverage(const uint32_t window[32]);

/** s0 plus, for i from 0 to 30, (s(i+1) - s0) >> i, of an ascending window (saturating). */
TS_API uint32_t _NT_LatencyCalculateDispersion(const uint32_t sorted[32]);

/**
 * Adds one round-trip sample (now - sent) to the link or transaction window. Nothing
 * happens unless both times are set and now is later than sent. The first sample of an
 * empty window fills all 32 entries.
 */
TS_API void _NT_LatencyStatsTime(NT_LatencyStats* stats, uint8_t transaction, uint32_t sent,
                                 uint32_t now);

/**
 * Adds an amount to a counter at the given time, rolling its history forward first.
 * @return the new total.
 */
TS_API uint32_t _NT_LatencyCountData(NT_LatencyCounter* counter, uint32_t amount, uint32_t now);

/**
 * Rolls a counter forward to now and reads it. Each output may be null.
 * @param sum10 sum of the last 10 completed seconds.
 * @param sum60 sum of the last 60 completed seconds.
 * @param total the total.
 */
TS_API void _NT_LatencyCountPoll(NT_LatencyCounter* counter, uint32_t now, uint32_t* sum10,
                                 uint32_t* sum60, uint32_t* total);

/**
 * Counts one datagram, sent or received: one in the packets, the element's length (1 in
 * place of 0) in the bytes, and sets the start time at the first one.
 */
TS_API void _NT_LatencyStatsData(NT_LatencyStats* stats, NetworkQueueElement* element,
                                 uint8_t sent, uint32_t now);

/**
 * The heartbeat base of a window in milliseconds: without samples the default (100 when
 * the default is 0), else the smaller of the 16th smallest sample and twice the smallest.
 */
TS_API uint32_t _NT_LatencyHeartbeat(NT_LatencyStats* stats, uint32_t now, uint32_t fallback,
                                     uint8_t transaction);

/**
 * The retransmission threshold of a window in milliseconds, chosen by the loss class.
 * Without samples: fallback × 3 / 2 (150 when the fallback is 0).
 */
TS_API uint32_t _NT_LatencyThreshold(NT_LatencyStats* stats, uint32_t now, uint32_t fallback,
                                     uint8_t transaction);

/** Link latency class: 0 good, 1 fair (or unmeasured), 2 poor. */
TS_API uint32_t _NT_LatencyExcessLink(const NT_LatencyStats* stats);

/** Transaction latency class, judged against the link latency: 0, 1 or 2. */
TS_API uint32_t _NT_LatencyExcessTrans(const NT_LatencyStats* stats);

/** Loss class over the last 10 seconds: 0, 1 or 2. Rolls the counters forward to now. */
TS_API uint32_t _NT_LatencyExcessLoss(NT_LatencyStats* stats, uint32_t now);

/**
 * Aligns a session clock with a peer's: peerTime is the peer's clock when it answered a
 * question sent at local time sent and answered at local time now. With force, or before
 * the clock has a base or any sample, the clock is set at once; otherwise it is kept when
 * the answer was slow or the difference is within the measured spread.
 * @param base the clock's base, updated when the clock is set.
 */
TS_API void _NT_LatencyTimerSeed(uint32_t* base, const NT_LatencyStats* stats,
                                 uint8_t transaction, uint8_t force, uint32_t sent,
                                 uint32_t now, uint32_t peerTime);

/**
 * Fills the game's summary of the statistics at the current time of the clock with the
 * given base. member and self are left 0 for the caller to set; valid becomes 1.
 */
TS_API void _NT_LatencyStatsSummarize(uint32_t base, NT_LatencyStats* stats,
                                      NT_LatencyInfo* info);

/* ---------------------------------------------------------------------------
 * Administration messages
 *
 * An administration message is the payload of a session datagram whose kind word has
 * kNTKindAdmin. It begins with its code as a big-endian u16 and two zero bytes. Messages
 * embed packed Addresses: a big-endian u32 length n (0 for the empty Address, 16 for
 * TCP/IP, 8 for AppleTalk), then the first n bytes of the Address body with its leading
 * family type in little-endian order and every other field in network order.
 * ------------------------------------------------------------------------- */

/**
 * The number of bytes that count packed Addresses at the start of buffer occupy, or
 * 0xFFFFFFFF when they do not fit. room is the number of bytes available plus 4 (a walk
 * that fills the available bytes exactly passes). A packed Address whose length is above
 * 256 or is not its family's also gives 0xFFFFFFFF. Reads nothing beyond room - 4 bytes.
 */
TS_API uint32_t _NT_AdminExamineAddress(const void* buffer, uint32_t count, uint32_t room);

/**
 * Writes the packed form of an Address at buffer + offset: 20 bytes for TCP/IP, 12 for
 * AppleTalk, 4 zero bytes for null, an empty Address, or one whose length is not its
 * family's (such an Address cannot be packed whole).
 * @return the offset after the packed Address.
 */
TS_API uint32_t _NT_AdminPackAddress(void* buffer, uint32_t offset, const Address* address);

/**
 * Reads the packed Address at buffer + offset (at most 20 bytes are read).
 * @param address the Address read, its family type back in record order; may be null to
 *        skip the packed Address. A malformed one reads as the empty Address.
 * @return the offset after it, or 0xFFFFFFFF when its length is above 256 or is not its
 *         family's (check messages with _NT_AdminExamineAddress first).
 */
TS_API uint32_t _NT_AdminUnpackAddress(const void* buffer, uint32_t offset, Address* address);

/** One ban of a session; a table keeps its used entries first. */
typedef struct NT_BanEntry {
    uint16_t member;   /**< member whose address was banned; kNTBanNobody once it has left */
    uint8_t subnet;    /**< nonzero: the address is a subnet */
    Address address;   /**< the host (or subnet) banned; empty for a free entry */
    char reason[256];  /**< NUL-terminated, at most 255 characters are sent */
} NT_BanEntry;

/** Ban lists as administration messages carry them: entries of a flags byte, a packed
 * Address and the reason with its NUL, closed by an end byte. */
enum {
    kNTBanNobody = 0xFFFF,     /**< member of a ban set by nobody still present */
    kNTBanChunk = 1455,        /**< most entry bytes in one Ban message */
    kNTBanFlagMember = 0x1F,   /**< the member index that set the ban */
    kNTBanFlagSubnet = 0x20,
    kNTBanFlagInsert = 0x40,   /**< set: insert the ban; clear: remove it */
    kNTBanEnd = 0x80           /**< the byte after the last entry */
};

/**
 * Appends ban entries from table[*index] up to (not including) table[end], or up to the
 * first entry whose Address is empty, as long as the entries stay within kNTBanChunk
 * bytes; *index advances past the entries written. Reasons are cut at 255 characters.
 * @param buffer at least kNTBanChunk + 1 bytes.
 * @param length out: the bytes written.
 * @param insert sets the insert flag of every entry written.
 * @param defaultMember written in place of a member kNTBanNobody.
 * @return 1 when entries are left for a further message (no end byte was written), else 0
 *         (the end byte closes the list).
 */
TS_API uint8_t _NT_AdminPackBans(void* buffer, uint32_t* length, const NT_BanEntry* table,
                                 uint32_t* index, uint32_t end, uint8_t insert,
                                 uint16_t defaultMember);

/**
 * Converts ten tolerance settings to or from the big-endian block of a join answer by
 * reversing the byte order of each. out may be in.
 */
TS_API void _NT_AdminGetTolerance(uint32_t out[10], const uint32_t in[10]);

/* ---------------------------------------------------------------------------
 * Session records
 *
 * A session is one NT_Session record, an array of NT_Member records (one per member slot),
 * a supply of preallocated network elements, one datagram endpoint and a 50 ms timer.
 * Every element carries an NT_PacketInfo after its data; its user word points at it.
 * ------------------------------------------------------------------------- */

/** Sizes and limits of the session records. */
enum {
    kNTAliasEntries = 64,      /**< entries of a session's alias table */
    kNTBanEntries = 32,        /**< entries of a session's ban table */
    kNTMemberAliases = 4,      /**< addresses a member was last seen at */
    kNTScratchQueues = 5,      /**< work queues: relay, hint, heartbeat, clean-up, snapshot */
    kNTSelfHosts = 10,         /**< host addresses of this machine kept */
    kNTTextSize = 32,          /**< kind and password texts, NUL included */
    kNTElementLimit = 2048,    /**< most elements a session allocates */
    kNTReserveLimit = 64,      /**< most elements per member in each tolerance reserve */
    kNTNoMember = 32           /**< "no member": the member of an empty queue */
};

/** Bits of NT_Session.flags (bit numbers). */
enum {
    NT_FLAG_STOPPED = 0,        /**< the network part is stopped: recycled or torn down */
    NT_FLAG_BUSY = 1,           /**< a join, leave or disconnect is under way */
    NT_FLAG_INEVENT = 2,        /**< the event procedure is running */
    NT_FLAG_REJOIN = 3,         /**< a rejoin through a tracker introduction is under way */
    NT_FLAG_UP = 4,             /**< started or joined: user traffic is delivered */
    NT_FLAG_REFILL = 5,         /**< the free queue ran empty at callback time */
    NT_FLAG_PACKETEVENT = 6,    /**< event 6 announced, no packet taken since */
    NT_FLAG_REQUESTEVENT = 7,   /**< the same for event 7 */
    NT_FLAG_REQUESTTAKEN = 8,   /**< a request was handed to the game and awaits its answer */
    NT_FLAG_RESPONSEEVENT = 9,  /**< the same for event 8 */
    NT_FLAG_RAWEVENT = 10,      /**< the same for event 9 */
    NT_FLAG_EVENT10 = 11,       /**< event 10 deferred */
    NT_FLAG_EVENT11 = 12,       /**< event 11 deferred */
    NT_FLAG_EVENT12 = 13        /**< event 12 deferred */
};

/** Member states. */
enum {
    kNTStateInactive = 0,
    kNTStateJoining = 1,
    kNTStateReady = 2,
    kNTStateActive = 3,
    kNTStateLeaving = 4
};

/** Bits of NT_PacketInfo.infoFlags (bit numbers). */
enum {
    kNTInfoMemberValid = 0,  /**< member names the addressee or sender */
    kNTInfoRelayed = 1,      /**< handed to the relay: the leader carries it */
    kNTInfoFromRelay = 2     /**< delivered out of a Relay message */
};

/** Tolerance slots. */
enum {
    kNTTolPacketReserve = 0,
    kNTTolRequestReserve = 1,
    kNTTolBacklog = 2,
    kNTTolLatencyLow = 3,
    kNTTolLatencyDefault = 4,
    kNTTolLatencyHigh = 5,
    kNTTolTimeout = 6,
    kNTTolFailures = 7,
    kNTTolErrors = 8,
    kNTTolStall = 9
};

/** The unpacked header values and sending state of one session element. */
typedef struct NT_PacketInfo {
    uint32_t stamp;      /**< the header's stamp or bitmap; packets sent: the first bitmap */
    uint32_t sendTime;   /**< time of the last transmission; received: time of receipt */
    uint32_t id;         /**< this ID, widened */
    uint16_t kind;       /**< the kind word */
    uint32_t pending;    /**< packets: members still to send to */
    uint16_t member;     /**< member addressed, or sender */
    uint16_t retries;    /**< retransmissions so far */
    uint32_t infoFlags;  /**< kNTInfo bits, changed atomically */
} NT_PacketInfo;

/** An address seen for a member. */
typedef struct NT_AliasEntry {
    uint16_t member;  /**< the member it belongs to */
    uint32_t time;    /**< elapsed seconds of the last sighting; 0 = free entry */
    uint32_t token;   /**< random word that answers to a probe of this entry must carry */
    Address address;  /**< the address */
} NT_AliasEntry;

/** One membership change under way at the leader (one per member slot). */
typedef struct NT_ChangeRecord {
    uint32_t start;         /**< session-clock start time; 0 = no change under way */
    uint8_t readyResponse;  /**< a Ready request waits for the change's end */
    uint8_t resend;         /**< the last Change request could not be sent */
    uint32_t pending;       /**< members that still have to acknowledge */
    Address address;        /**< empty for a removal, the member's address for an insertion */
} NT_ChangeRecord;

/** One member slot of a session. */
typedef struct NT_Member {
    uint16_t index;               /**< own slot index */
    uint16_t state;               /**< kNTState... */
    uint32_t failures;            /**< consecutive send failures */
    uint32_t pingFlags;           /**< bit 0 pinged at least once, bit 1 last ping a request */
    Address address;              /**< where datagrams to the member go */
    uint32_t lastRecvPacketID;    /**< last packet ID accepted from the member */
    uint32_t lastSentRequestID;   /**< last request ID sent to the member */
    uint32_t lastRecvRequestID;   /**< last request ID delivered in order */
    uint32_t ackedRequestID;      /**< highest own request ID the member acknowledged */
    uint32_t lastRecvResponseID;  /**< last response ID delivered in order */
    uint32_t ackedResponseID;     /**< highest own response ID the member acknowledged */
    uint32_t requestGapBase;      /**< highest request ID seen */
    uint32_t requestGapMask;      /**< missing request IDs below it (bit k: base - 1 - k) */
    uint32_t responseGapBase;     /**< the same for responses */
    uint32_t responseGapMask;
    uint32_t pingsOutstanding;    /**< pings sent and not answered */
    uint32_t pingDeadline;        /**< when outstanding pings are forgotten */
    uint32_t lastSendTime;        /**< last datagram handed to the endpoint for the member */
    uint32_t lastRecvTime;        /**< last datagram accepted from the member */
    uint32_t responseAckTime;     /**< when ackedResponseID last advanced */
    uint32_t responseRetryTime;   /**< last retransmission round for responses */
    uint32_t heartbeatTime;       /**< the member's next heartbeat */
    uint32_t pingCounter;         /**< ping round counter, starts at index mod 8 */
    Queue heldRequests;           /**< requests received ahead of order */
    Queue heldResponses;          /**< responses received ahead of order */
    Queue outgoingRequests;       /**< requests sent and not answered */
    Queue outgoingResponses;      /**< responses sent and not acknowledged */
    NT_LatencyStats latency;      /**< the member's statistics */
    uint16_t relayIDs[kNTMaxMembers];  /**< per origin, the last packet ID relayed for it */
    uint16_t severity[6];         /**< last problem severity recorded per kind */
    Address aliases[kNTMemberAliases];  /**< other addresses it was seen at, newest first */
    uint32_t aliasSlot;           /**< its newest entry in the alias table */
    uint32_t aliasTime;           /**< when its address was last switched to an alias */
    uint32_t aliasProbe;          /**< time of the last alias probe, 0 = none */
    uint32_t aliasRounds;         /**< probe rounds answered by the alias alone */
} NT_Member;

/** A source of Hellos and how many it sent in the current second. */
typedef struct NT_HelloSource {
    Address address;  /**< host and port */
    uint32_t second;  /**< elapsed seconds of the count */
    uint32_t count;   /**< Hellos in that second */
} NT_HelloSource;

/** The session record; the game holds it as its session handle. */
struct NT_Session {
    NT_Session* next;          /**< link of gNT_SessionList */
    uint32_t flags;            /**< NT_FLAG bits, changed atomically */
    NT_EventProc eventProc;    /**< the game's event procedure, or null */
    NT_ProblemProc problemProc;  /**< the game's problem procedure, or null */
    uintptr_t refcon;          /**< passed back to both procedures */
    /* cleared by a recycle from here ... */
    uint16_t currentEvent;     /**< event being delivered, 0 otherwise */
    uint16_t currentMember;    /**< its member argument */
    int32_t joinResult;        /**< refusal left by the leader's answer, 0 otherwise */
    Address rejoinSubnet;      /**< subnet of the peer awaited during a rejoin */
    Address rejoinAddress;     /**< first raw sender seen inside rejoinSubnet */
    uint32_t joinsPending;     /**< members whose arrival event is deferred */
    uint32_t leavesPending;    /**< members whose departure event is deferred */
    uint8_t locked;            /**< nonzero while the session is locked */
    char kind[kNTTextSize];    /**< session kind text */
    char password[kNTTextSize];  /**< session password; empty = none */
    uint8_t uniqueID[16];      /**< session identifier */
    uint32_t passChangeTime;   /**< password change under way: start */
    uint32_t passChangeMask;   /**< members still to acknowledge it */
    uint16_t passChangeMember; /**< member that changed it */
    uint32_t lockChangeTime;   /**< lock change under way, the same */
    uint32_t lockChangeMask;
    uint16_t lockChangeMember;
    uint16_t banEventMember;   /**< member argument of a deferred event 11 */
    uint16_t maxMembers;       /**< member slots in use (1 to 32) */
    uint16_t memberCount;      /**< valid members */
    uint16_t self;             /**< index of the local member */
    uint16_t host;             /**< member that admitted this member */
    uint16_t leader;           /**< lowest index in activeMask */
    uint16_t allocatedMembers; /**< NT_Member records allocated */
    uint16_t* selfState;       /**< the self member's state field */
    uint32_t changeTime;       /**< when pending removals started to age, 0 = none */
    uint32_t validMask;        /**< members joined or joining */
    uint32_t activeMask;       /**< members in state Active */
    uint32_t recentMask;       /**< members that left recently */
    uint32_t joiningMask;      /**< members admitted and not yet Ready */
    uint32_t pingPacketMask;   /**< members to ping by packet at the next tick */
    uint32_t pingRequestMask;  /**< members to ping by request at the next tick */
    NT_Member* members;        /**< the member records */
    uint32_t dropMask;         /**< members to disconnect at the next tick */
    NT_AliasEntry aliasTable[kNTAliasEntries];  /**< addresses seen for members */
    NT_BanEntry bans[kNTBanEntries];            /**< bans, used entries first */
    NT_ChangeRecord changes[kNTMaxMembers];     /**< one change per member slot */
    uint32_t rawIdleCount;     /**< idle calls since raw datagrams were last taken or queued */
    uint32_t lastPacketID;     /**< last packet ID sent */
    uint16_t requestMember;    /**< member of the request handed to the game */
    NetworkQueueElement* currentRequest;  /**< that request */
    /* ... to here; kept by a recycle: */
    Endpoint* endpoint;        /**< the datagram endpoint */
    Critical* critical;        /**< its lock record */
    Queue freeQueue;           /**< free elements */
    Queue sentQueue;           /**< elements whose send completed */
    Queue receivedQueue;       /**< received elements */
    /* cleared by a recycle from here to the end: */
    Queue packetQueue;         /**< user packets waiting for the game */
    Queue requestQueue;        /**< requests waiting */
    Queue responseQueue;       /**< responses waiting */
    Queue rawQueue;            /**< raw datagrams waiting */
    Queue scratchQueue[kNTScratchQueues];  /**< work queues for re-sorting */
    Timer timer;               /**< the 50 ms session timer */
    uint32_t lastClock;        /**< last value of NT_GetSessionClock */
    NT_LatencyStats latency;   /**< session-wide statistics */
    uint32_t clockBase;        /**< millisecond count at which the session clock read 0 */
    NT_ToleranceInfo tolerance;  /**< the ten settings */
    uint32_t refillPending;    /**< elements to allocate at the next idle call */
    uint32_t refillMembers;    /**< memberCount at the last refill */
    uint32_t elementCount;     /**< elements allocated and kept */
    uint32_t lastSendTime;     /**< last datagram handed to the endpoint */
    uint32_t lastRecvTime;     /**< last datagram accepted from a member */
    uint32_t nextPingTime;     /**< time of the next ping step */
    uint16_t pingCursor;       /**< member considered at the last ping step */
    uint32_t selfHosts[kNTSelfHosts];  /**< IPv4 hosts of this machine, 0 after the last */
    uint32_t selfHostsTime;    /**< elapsed seconds when selfHosts was read; 0 = read again */
    uint32_t joinStamp;        /**< the stamp of the last Hello sent (checked in the answer) */
    NT_HelloSource helloSources[8];  /**< recent sources of Hellos, for their rate limit */
};

/** The open sessions, newest first; edited under the global lock. */
TS_API extern NT_Session* gNT_SessionList;

/** The info of a session element. */
static inline NT_PacketInfo* _NT_ElementInfo(NetworkQueueElement* element) {
    return (NT_PacketInfo*)element->user;
}

/** The member record of a slot, or null for an index at or past allocatedMembers. */
TS_API NT_Member* _NT_SessionMemberAt(NT_Session* session, uint32_t index);

/* Records, elements and the endpoint. Errors: -7004 out of memory; -8100 no lock record. */

/** Allocates and clears a record, links it first in gNT_SessionList. *out is null on -7004. */
TS_API TSError _NT_SessionCreate(NT_Session** out, uintptr_t refcon, NT_EventProc eventProc,
                                 NT_ProblemProc problemProc);
/** Prepares a record for reuse: keeps its link, procedures, endpoint and the elements of its
 *  free, sent and received queues; clears the rest; flags = NT_FLAG_STOPPED alone. */
TS_API TSError _NT_SessionRecycle(NT_Session* session);
/** Unlinks the record from gNT_SessionList (when there) and frees it. */
TS_API TSError _NT_SessionDispose(NT_Session* session);
/** Allocates count (1 to 32) cleared member records and prepares each; lastPacketID = 1. */
TS_API TSError _NT_SessionCreateMembers(NT_Session* session, uint16_t count);
/** Frees the elements of every member's four queues, then the array. */
TS_API TSError _NT_SessionDisposeMembers(NT_Session* session);
/**
 * Creates the timer, clock, queues, tolerance, elements and the endpoint, opened on local
 * (updated to the address opened; a busy port is stepped at most five times, then -7103).
 * A recycled record (NT_FLAG_STOPPED) keeps its endpoint and elements. -7101 on AppleTalk.
 */
TS_API TSError _NT_SessionCreateNetwork(NT_Session* session, const char* kind, Address* local);
/** Tears the network part down; with keepEndpoint the endpoint and free elements stay. */
TS_API TSError _NT_SessionDisposeNetwork(NT_Session* session, uint8_t keepEndpoint);
/**
 * Allocates count elements into the free queue (at least until it is not empty), never past
 * kNTElementLimit in all. In a callback context nothing is allocated: the count is left to
 * the next idle call and -8103 returned. Main thread otherwise.
 */
TS_API TSError _NT_SessionRefillNetwork(NT_Session* session, uint32_t count);
/** Clears the element's info and puts it into the free queue. */
TS_API void _NT_SessionFreeElement(NT_Session* session, NetworkQueueElement* element);
/** Moves every element of the queue to the free queue, clearing each info. */
TS_API void _NT_SessionFreeQueue(NT_Session* session, Queue* queue);
/** With all, _NT_SessionFreeQueue; otherwise frees the elements whose info names the member
 *  and keeps the others in their order (scratch is an empty work queue). */
TS_API void _NT_SessionReclaimQueue(NT_Session* session, Queue* queue, Queue* scratch, uint8_t all,
                                    uint16_t member);
/** Idle upkeep: untaken raw datagrams, element refill, the host list. Main thread. */
TS_API void _NT_SessionIdle(NT_Session* session);
/** Refreshes selfHosts, at most every 11 seconds. */
TS_API TSError _NT_SessionAddressList(NT_Session* session);
/** Completes an address before use: a remote TCP/IP host 0 becomes this machine's, port 0
 *  becomes 33333. -7101 when its stack is not available (AppleTalk always). */
TS_API TSError _NT_SessionAddressPreflight(Address* address, uint8_t local);
/** The port an address without one is given (host order; 0 restores 33333). Tests running side
 *  by side give each process its own, so their sessions do not meet on the same ports. */
TS_API void _NT_SessionSetDefaultPort(uint16_t port);
/** Writes uniqueID from the self member's address and the clocks. */
TS_API void _NT_SessionUniqueID(NT_Session* session);
/** The session clock; 1 while NT_FLAG_STOPPED is set. */
TS_API uint32_t _NT_SessionTimerStamp(NT_Session* session);
/** The bracket around every callback-time entry: the endpoint's lock record (the global lock
 *  when there is none yet), then a callback context. Leaving undoes both. */
TS_API void _NT_SessionEnterCallback(NT_Session* session);
/** Leaves the bracket. */
TS_API void _NT_SessionLeaveCallback(NT_Session* session);
/** *index = the lowest set bit of mask (0 when none); returns whether any bit was set. */
TS_API uint8_t _NT_SessionGetFirstMember(uint32_t mask, uint16_t* index);
/** The member of the info of the queue's first element; kNTNoMember when empty. */
TS_API uint16_t _NT_SessionQueuePeek(Queue* queue);
/** Prepares a member record: with create its queues and first times; otherwise the times
 *  from now and the address given. Both: IDs, gaps, pings and statistics cleared. */
TS_API TSError _NT_SessionPreflightMember(NT_Session* session, uint16_t member, const Address* address,
                                          uint8_t create);
/** The endpoint's event procedure of a session. */
TS_API void _NT_NetworkCallback(Endpoint* endpoint, uintptr_t refcon, uint16_t event);

/* Sending, receiving and the timer. */

/** Places or forwards an element after a send or its completion. */
TS_API void _NT_SessionSendChain(NT_Session* session, NetworkQueueElement* element, uint32_t now);
/** The receive chain of one datagram; viaRelay when it was taken out of a Relay message. */
TS_API void _NT_SessionRecvChain(NT_Session* session, NetworkQueueElement* element, uint32_t now,
                                 uint8_t viaRelay);
/** The 50 ms session timer procedure; refcon is the session. */
TS_API void _NT_TimerCallback(Timer* timer, uintptr_t refcon);

/* Membership. */

/** The member an address belongs to (valid selects validMask, else activeMask), or null. */
TS_API NT_Member* _NT_SessionIdentifyMember(NT_Session* session, const Address* address, uint8_t valid);
/** Counts a send failure (failed) or clears the count; returns the count (0 when clearing). */
TS_API uint32_t _NT_MemberStateFailed(NT_Session* session, uint16_t member, uint8_t failed);

/* Events and problem reports. */

/** ((value × 20) ÷ tolerance) × 5 computed in 64 bits, saturating at 0xFFFF; 0 for tolerance 0. */
TS_API uint16_t _NT_SessionSeverity(uint64_t value, uint32_t tolerance);
/** Delivers or defers an event; 1 when called from inside the event procedure. */
TS_API uint8_t _NT_SessionEventCallback(NT_Session* session, uint16_t member, uint16_t event);
/** Records a severity and may ask the game; 1 when a drop was decided. */
TS_API uint8_t _NT_SessionProblemCallback(NT_Session* session, uint16_t member, uint16_t kind,
                                          uint16_t severity);
/** Reports the backlog severity of a queue (a session queue for member null). */
TS_API uint8_t _NT_SessionBacklogQueue(NT_Session* session, NT_Member* member, Queue* queue);
/** Reports the error severity of a member (null: of the session, for the self member). */
TS_API uint8_t _NT_SessionHandleLost(NT_Session* session, NT_Member* member, uint32_t now);

/* The tracker client's slots, set by the tracker; null when it is not running. */

/** Offered every received datagram first; true when the tracker took a copy. */
TS_API extern uint8_t (*gMorlixPacketProc)(Endpoint* endpoint, const void* data, uint32_t length,
                                           const Address* from);
/** Told of a refused datagram to an address that is no member's; true when it was the tracker's. */
TS_API extern uint8_t (*gMorlixSendFailedProc)(Endpoint* endpoint, const Address* peer);
/** Told that other members saw this machine at a new address. */
TS_API extern void (*gMorlixAliasProc)(Endpoint* endpoint);

/* Work of the session timer. */

/** One heartbeat of a valid member other than self: latency report, resends, keep-alive. */
TS_API uint8_t _NT_MemberHeartbeat(NT_Session* session, uint16_t member, uint32_t now, Queue* scratch);
/** Ages recent and joining members and sends the pings marked for sending. */
TS_API void _NT_SessionStateIdle(NT_Session* session);
/** One ping step: every 2 seconds one Active member is marked for a ping. */
TS_API void _NT_SessionPingIdle(NT_Session* session, uint32_t now);
/** Time-outs and resends of the membership changes under way. */
TS_API void _NT_SessionChangeIdle(NT_Session* session);
/** Disconnects a member, or leaves the session when it is self or the leader. */
TS_API void _NT_SessionDisconnectMember(NT_Session* session, uint16_t member);

/* Simulation mode (tests): a manual clock for the whole library and a virtual datagram
 * network between the sessions of this process, pumped by SystemIdle (5 ms per call).
 * Never call these holding the global lock. */

/** Faults of the virtual network; rates in per mille, delays in milliseconds. */
typedef struct NT_SimFaults {
    uint32_t drop;       /**< datagrams lost */
    uint32_t duplicate;  /**< datagrams delivered twice */
    uint32_t reorder;    /**< datagrams held back up to 50 ms more */
    uint32_t delayMin;   /**< shortest delay (at least 1) */
    uint32_t delayMax;   /**< longest delay before reordering */
} NT_SimFaults;

/** Switches every clock to a manual clock standing at the current time and every session's
 *  sends to the virtual network; seed makes the faults repeatable. */
TS_API void _NT_SimStart(uint32_t seed);
/** Sets the faults (null: none). */
TS_API void _NT_SimSetFaults(const NT_SimFaults* faults);
/** Runs SystemIdle once per 5 ms of the manual clock. */
TS_API void _NT_SimAdvance(uint32_t milliseconds);
/** A NAT change: the session's datagrams come from this port (network order) from now on,
 *  and only datagrams to it reach the session. */
TS_API void _NT_SimRebind(NT_Session* session, uint16_t port);
/** Cuts the session off the network, or connects it again. */
TS_API void _NT_SimIsolate(NT_Session* session, uint8_t isolated);
/** The address at which the session is seen on the virtual network. */
TS_API void _NT_SimAddress(NT_Session* session, Address* address);
/** Puts a datagram on the virtual network as if sent from an address. */
TS_API void _NT_SimInject(const Address* from, const Address* to, const void* bytes, uint32_t length);
/** Forgets a session whose network part goes away; its sends in flight return to its free queue. */
TS_API void _NT_SimForget(NT_Session* session);
/** Ends the simulation; the real clock goes on from where the manual one stood. */
TS_API void _NT_SimStop(void);

/* Bans. An address is banned by its host part: the host without the port, or its subnet. */

/** Adds a ban, or widens a plain one to its subnet; an address already covered changes
 *  nothing. -7004 when all 32 entries are used; -7001 for an empty address. */
TS_API TSError _NT_SessionBanInsert(NT_Session* session, const Address* address, uint8_t subnet,
                                    const char* reason, uint16_t member);
/** The first ban that covers the address, or null. */
TS_API NT_BanEntry* _NT_SessionBanLookup(NT_Session* session, const Address* address);
/** Removes the ban that covers the address, keeping the others in order; -7005 when none. */
TS_API TSError _NT_SessionBanRemove(NT_Session* session, const Address* address);
/**
 * Applies a received ban list (the tail of a Ban message): each entry inserts or removes a
 * ban; the first malformed entry ends the list, the ones before it stay applied. A member
 * index equal to self becomes kNTBanNobody. Returns 0.
 */
TS_API uint8_t _NT_AdminUnpackBans(NT_Session* session, const void* bytes, uint32_t length);

/* The membership's state. */

/** Builds the membership from a description: the valid members (all Active), the number of
 *  slots, self, host and self's state; with addresses (one per slot) every slot but host and
 *  self takes its address. A description that the records cannot hold is ignored. */
TS_API void _NT_SessionStatePreflight(NT_Session* session, uint32_t valid, uint32_t ignored, uint16_t max,
                                      uint16_t self, uint16_t host, uint16_t selfState,
                                      const Address* addresses);
/** Clears all masks and member states; the self member takes the state given. */
TS_API void _NT_SessionStatePostflight(NT_Session* session, uint16_t state);
/** leader = the lowest index in activeMask (maxMembers when none). */
TS_API void _NT_SessionStateUpdate(NT_Session* session);
/** Self Ready -> Active; -7002 in any other state. */
TS_API TSError _NT_SessionStateActive(NT_Session* session);
/** Self Joining, Ready or Active -> Leaving; -7002 otherwise. */
TS_API TSError _NT_SessionStateLeave(NT_Session* session);
/** A valid, not Active member in state Joining becomes Active (its state only); -7002 otherwise. */
TS_API TSError _NT_MemberStateActive(NT_Session* session, uint16_t member);

/* Sending. "user" selects the game's traffic (addressable: Active members) or administration
 * traffic (addressable: valid members). An element given and not sent goes back to the free
 * queue. Errors: -8102 not addressable, -8103 no free element, -7001 a user payload over
 * 1448 bytes (which the relay could not carry whole), or the transport's error. */

/** Sends a packet to the members of the bitmap (self and members not addressable left out). */
TS_API TSError _NT_SessionSendPacket(NT_Session* session, uint32_t bitmap, NetworkQueueElement* element,
                                     const void* payload, uint16_t length, uint8_t user);
/** Sends a request to a member; it is kept until answered. */
TS_API TSError _NT_SessionSendRequest(NT_Session* session, uint16_t member, NetworkQueueElement* element,
                                      const void* payload, uint16_t length, uint8_t user);
/** Sends the same request to each member of the bitmap, in index order; the first error ends it. */
TS_API TSError _NT_SessionSendRequests(NT_Session* session, uint32_t bitmap, NetworkQueueElement* element,
                                       const void* payload, uint16_t length, uint8_t user);
/** Answers a request in its own element; a user payload over 1448 bytes is sent empty. */
TS_API TSError _NT_SessionSendResponse(NT_Session* session, uint16_t member, NetworkQueueElement* request,
                                       const void* payload, uint16_t length, uint8_t user);
/** Sends a raw datagram; user traffic to an address that is no member's is the payload alone. */
TS_API TSError _NT_SessionSendRaw(NT_Session* session, const Address* address, NetworkQueueElement* element,
                                  const void* payload, uint16_t length, uint8_t user, uint8_t relay);
/** Stamps the send times and hands the element to the endpoint. */
TS_API TSError _NT_SessionSendStub(NT_Session* session, NetworkQueueElement* element, NT_Member* member);
/** Hands traffic for a non-leader member to the leader in a Relay message; 1 when it took it. */
TS_API uint8_t _NT_SessionRelayChain(NT_Session* session, NetworkQueueElement* element, NT_PacketInfo* info);
/** Relays the element of the outgoing queue with that ID again, or sends it directly; 0 when
 *  none has the ID. */
TS_API uint8_t _NT_SessionRelayAgain(NT_Session* session, uint16_t member, Queue* queue, uint32_t id);
/** Resends what a Hint reports missing in the stream of own requests (requests) or responses. */
TS_API void _NT_SessionHandleHint(NT_Session* session, uint16_t member, uint8_t requests, uint32_t base,
                                  uint32_t mask);
/** Wraps the element's (unscrambled) datagram in a Relay message and sends it: to the leader,
 *  or at the leader to the addressees. 0 for a raw datagram, which is never relayed. */
TS_API TSError _NT_AdminDoRelay(NT_Session* session, NetworkQueueElement* element, uint16_t origin, uint32_t bitmap);
/** One alias probe step for a member. */
TS_API void _NT_SessionAliasIdle(NT_Session* session, uint16_t member, uint32_t now);
/** Simulation mode: when set, every send goes to it instead of the endpoint. */
TS_API extern TSError (*gNT_SimSend)(NT_Session* session, NetworkQueueElement* element);

/* Receiving. */

/** Bit of NT_PacketInfo.infoFlags: the sender was recognised only by an alias address that no
 *  probe has confirmed yet; administration messages then count as from nobody. */
enum { kNTInfoViaAlias = 3 };

/** The member an address belongs to directly (its recorded address, or the same port on
 *  another interface of this machine); the alias table is not consulted. */
TS_API NT_Member* _NT_SessionIdentifyDirect(NT_Session* session, const Address* address, uint8_t valid);
/** Delivers a request in order, then the held ones that follow it. */
TS_API void _NT_SessionRecvRequest(NT_Session* session, NetworkQueueElement* element, NT_Member* member, uint32_t now);
/** Delivers a response in order, then the held ones that follow it; frees the answered requests. */
TS_API void _NT_SessionRecvResponse(NT_Session* session, NetworkQueueElement* element, NT_Member* member, uint32_t now);
/** Takes a member's acknowledgement of own responses up to done (widened). */
TS_API void _NT_SessionDoneResponse(NT_Session* session, uint32_t done, NT_Member* member);
/** Takes a member's acknowledgement of own requests up to recv (widened). */
TS_API void _NT_SessionDoneRequest(NT_Session* session, uint32_t recv, NT_Member* member);
/** Gap tracking of one stream; 1 when a Hint should be sent. */
TS_API uint8_t _NT_SessionShouldWeHint(NT_Session* session, NT_Member* member, uint32_t now, uint32_t id,
                                       uint32_t* base, uint32_t* mask);
/** Recognises a member arriving from a new port of its host: records the alias and starts
 *  probing it. */
TS_API NT_Member* _NT_SessionIdentifySender(NT_Session* session, const Address* from, uint16_t kind);
/** Admits one late relayed packet (the one just below the last); its id is raised by one. */
TS_API uint8_t _NT_SessionWasRelayedLocal(NT_Member* member, NT_PacketInfo* info);
/** The dispatchers of administration packets (and raw datagrams), requests and responses. */
TS_API void _NT_AdminHandlePacket(NT_Session* session, NetworkQueueElement* element);
/** See _NT_AdminHandlePacket. */
TS_API void _NT_AdminHandleRequest(NT_Session* session, NetworkQueueElement* element);
/** See _NT_AdminHandlePacket. */
TS_API void _NT_AdminHandleResponse(NT_Session* session, NetworkQueueElement* element);
/** Sends a Hint about a gap in a member's requests (requestStream) or responses. */
TS_API TSError _NT_AdminDoHint(NT_Session* session, NetworkQueueElement* element, uint16_t member,
                               uint8_t requestStream, uint32_t gapBase, uint32_t gapMask);

/* Writers of the administration messages. Each builds its message and sends it, reusing the
 * element given (null: a free one); the result is the send function's. Stamps are session-clock
 * times. */

/** Hello with the session's kind and password and a fresh stamp, raw to member slot 0. */
TS_API TSError _NT_AdminDoHello(NT_Session* session, NetworkQueueElement* element);
/** HelloResp in the form of its result (0 the session state, 1 the leader's address, -8110
 *  the reason, else the bare result), raw to the address given. */
TS_API TSError _NT_AdminDoHelloResp(NT_Session* session, NetworkQueueElement* element, const Address* to,
                                    int32_t result, uint16_t joiner, uint32_t joinStamp, const char* reason);
/** Ready, a packet to the host member. */
TS_API TSError _NT_AdminDoReady(NT_Session* session, NetworkQueueElement* element);
/** ReadyResp with the result, a packet to the member. */
TS_API TSError _NT_AdminDoReadyResp(NT_Session* session, NetworkQueueElement* element, int32_t result, uint16_t member);
/** Leave naming the member, a packet to the bitmap (0xFFFFFFFF: all). */
TS_API TSError _NT_AdminDoLeave(NT_Session* session, uint32_t bitmap, uint16_t member);
/** LeaveResp naming the member, raw to member `to`'s address. */
TS_API TSError _NT_AdminDoLeaveResp(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member);
/** Change about a member (address: an arrival; null or empty: a departure), a request to `to`. */
TS_API TSError _NT_AdminDoChange(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member,
                                 uint32_t stamp, const Address* address);
/** ChangeResp, the response to `to`'s Change in its element. */
TS_API TSError _NT_AdminDoChangeResp(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member,
                                     uint32_t stamp);
/** Records a ping and sends Ping with the clock, as a request or a packet. */
TS_API TSError _NT_AdminDoPing(NT_Session* session, uint16_t member, uint8_t asRequest);
/** PingResp with the echo and the clock, as a response or a packet. */
TS_API TSError _NT_AdminDoPingResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t echo,
                                   uint8_t asResponse);
/** Pass with the password (at most 31 characters) to each member of the bitmap. */
TS_API TSError _NT_AdminDoPass(NT_Session* session, uint32_t bitmap, const char* password, uint32_t stamp);
/** PassResp, a response. */
TS_API TSError _NT_AdminDoPassResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp);
/** Ban lists: one chunk to every member of the bitmap, or the whole table chunk by chunk to
 *  the lowest member of the bitmap (toOneMember). */
TS_API TSError _NT_AdminDoBan(NT_Session* session, uint32_t bitmap, const NT_BanEntry* table, uint32_t count,
                              uint8_t toOneMember, uint8_t insert);
/** BanResp, a response. */
TS_API TSError _NT_AdminDoBanResp(NT_Session* session, NetworkQueueElement* element, uint16_t member);
/** Lock (1) or unlock (0) to each member of the bitmap. */
TS_API TSError _NT_AdminDoLock(NT_Session* session, uint32_t bitmap, uint8_t lock, uint32_t stamp);
/** LockResp, a response. */
TS_API TSError _NT_AdminDoLockResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp);
/** RelayResp, a response. */
TS_API TSError _NT_AdminDoRelayResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t bitmap,
                                    uint16_t kind, uint16_t id, uint16_t lastRelayed);
/** Alias carrying the address, raw to that address (member is not used). */
TS_API TSError _NT_AdminDoAlias(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp,
                                uint8_t toAlias, const Address* address);
/** AliasResp echoing the stamp and address, a packet to the member. */
TS_API TSError _NT_AdminDoAliasResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp,
                                    const Address* address);
/** Marks a ping as sent: flags, one more outstanding, a deadline 5000 ms ahead; returns it. */
TS_API uint32_t _NT_SessionPingPreflight(NT_Session* session, uint16_t member, uint8_t request);

/* Members arriving and leaving. */

/** Admits a joiner at the leader (the same slot again for a repeated Hello); -8109 full. */
TS_API TSError _NT_MemberStateJoin(NT_Session* session, uint16_t* index, const Address* address);
/** Joining -> Ready at the leader; -7002 otherwise. */
TS_API TSError _NT_MemberStateReady(NT_Session* session, uint16_t member);
/** Makes a member Active (announcing it with event 3). */
TS_API void _NT_MemberStateInsert(NT_Session* session, uint16_t member, const Address* address);
/** Removes a member that never became Active (no event). */
TS_API void _NT_MemberStateRemove(NT_Session* session, uint16_t member);
/** Removes a valid member (event 4 when it was Active). */
TS_API void _NT_MemberStateLeave(NT_Session* session, uint16_t member);
/** Cleans up after a member: its requests still open are answered with empty responses. */
TS_API void _NT_SessionPostflightMember(NT_Session* session, uint16_t member);
/** Starts a change for a slot (address: an arrival) and asks the first member. */
TS_API TSError _NT_SessionChangePreflight(NT_Session* session, NetworkQueueElement* request, uint16_t member,
                                          const Address* address, uint8_t readyResponse);
/** Asks the next member pending, or ends the change with success. */
TS_API void _NT_SessionChangeRequest(NT_Session* session, NetworkQueueElement* request, NT_ChangeRecord* change);
/** Takes a member's acknowledgement carrying the change's start time. */
TS_API void _NT_SessionChangeResponse(NT_Session* session, NetworkQueueElement* request, uint16_t slot,
                                      uint32_t changeTime, uint16_t responder);
/** Ends a change with success or failure. */
TS_API void _NT_SessionChangePostflight(NT_Session* session, NetworkQueueElement* request, uint16_t slot,
                                        uint8_t success);
/** The joiner's procedure after the endpoint is open and the timer runs: 0, the leader's
 *  refusal, -8104 no answer, -8105 dropped; -7002 in a callback context. Main thread. */
TS_API TSError _NT_SessionJoin(NT_Session* session);

/* Pings and aliases. */

/** Takes a ping answer: one fewer outstanding; an answer from the leader aligns the clock. */
TS_API void _NT_SessionPingPostflight(NT_Session* session, uint16_t member, uint8_t request, uint32_t sent,
                                      uint32_t peerTime, uint32_t now);
/** Records an address at which other members saw this machine; tells the tracker; event 13. */
TS_API void _NT_SessionAliasSelf(NT_Session* session, uint16_t member, uint8_t toAlias, uint8_t stamp,
                                 const Address* address);
/** Takes the answer to an alias probe (token: the probe's stamp; address: the one it went to).
 *  An answer at the current address ends the probing; the address moves to the alias only
 *  after two answers there and none at the current address. */
TS_API void _NT_SessionAliasPostflight(NT_Session* session, uint16_t member, uint32_t token, const Address* address);

/* Administration handlers, called by the dispatchers with the sender's record (null only for
 * Hello and HelloResp, which go by the source address), the payload and its length (checked
 * against the message's layout), and the element, which each reuses for its answer or frees. */

/** Reason text of the last join refused with -8110. */
TS_API extern char gNT_BanReason[256];
/** Handles a Hello message. */
TS_API void _NT_AdminOnHello(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a HelloResp message. */
TS_API void _NT_AdminOnHelloResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Ready message. */
TS_API void _NT_AdminOnReady(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a ReadyResp message. */
TS_API void _NT_AdminOnReadyResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Leave message. */
TS_API void _NT_AdminOnLeave(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a LeaveResp message. */
TS_API void _NT_AdminOnLeaveResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Change message. */
TS_API void _NT_AdminOnChange(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a ChangeResp message. */
TS_API void _NT_AdminOnChangeResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Pass message. */
TS_API void _NT_AdminOnPass(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a PassResp message. */
TS_API void _NT_AdminOnPassResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Lock message. */
TS_API void _NT_AdminOnLock(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a LockResp message. */
TS_API void _NT_AdminOnLockResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Ban message. */
TS_API void _NT_AdminOnBan(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a BanResp message. */
TS_API void _NT_AdminOnBanResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Hint message. */
TS_API void _NT_AdminOnHint(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Alias message. */
TS_API void _NT_AdminOnAlias(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a AliasResp message. */
TS_API void _NT_AdminOnAliasResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element);
/** Handles a Ping message; asRequest: how it came. */
TS_API void _NT_AdminOnPing(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element, uint8_t asRequest);
/** Handles a PingResp message; asResponse: how it came. */
TS_API void _NT_AdminOnPingResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element, uint8_t asResponse);
/** Handles a Relay message; asRequest: how it came. */
TS_API void _NT_AdminOnRelay(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element, uint8_t asRequest);
/** Handles a RelayResp message; asResponse: how it came. */
TS_API void _NT_AdminOnRelayResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element, uint8_t asResponse);

/* Debug snapshots. Each writer appends its lines to the text at *cursor with *room bytes
 * left (terminator included), advancing both, and returns 1 once the text is full; the text
 * is always NUL-terminated. Password fields of administration messages are blanked in every
 * dump. Call inside the session bracket. */

/** The member state names, by kNTState value. */
TS_API extern const char* const gStateNames[5];
/** The name of a state; "Unknown" outside the table. */
TS_API const char* _NT_SessionStateName(uint32_t state);
/** Appends text (with CR LF when lineEnd): nothing and 1 with fewer than 4 bytes of room;
 *  a text that does not fit is cut at room - 3 characters. An empty text writes nothing. */
TS_API uint8_t _NT_SessionDebugText(const char* text, char** cursor, uint32_t* room, uint8_t lineEnd);
/** Writes "0x" and eight upper-case hex digits of value into buffer (11 bytes); returns it. */
TS_API char* _NT_SessionHexString(uint32_t value, char* buffer);
/** The session part: the record, statistics, tolerance and the session's queues. */
TS_API uint8_t _NT_SessionDebugSnapshot(NT_Session* session, char** cursor, uint32_t* room);
/** One member part; nothing for an index at or past maxMembers. */
TS_API uint8_t _NT_MemberDebugSnapshot(NT_Session* session, uint16_t member, char** cursor, uint32_t* room);
/** The three statistics lines, read at the clock of base. */
TS_API uint8_t _NT_LatencyDebugSnapshot(uint32_t base, NT_LatencyStats* stats, char** cursor, uint32_t* room);
/** The two tolerance lines. */
TS_API uint8_t _NT_ToleranceDebugSnapshot(const NT_ToleranceInfo* tolerance, char** cursor, uint32_t* room);
/** The severity line: a member's six recorded severities, the stall one from self's. */
TS_API uint8_t _NT_SeverityDebugSnapshot(const uint16_t* member, const uint16_t* self, char** cursor,
                                         uint32_t* room);
/** A queue section; the queue keeps its elements and their order. */
TS_API uint8_t _NT_QueueDebugSnapshot(NT_Session* session, Queue* queue, const char* name, uint8_t sentForm,
                                      uint8_t receivedForm, char** cursor, uint32_t* room);
/** One datagram section (sent: shown unscrambled; neither: the queued form); the element's
 *  bytes are not changed. */
TS_API uint8_t _NT_PacketDebugSnapshot(NetworkQueueElement* element, uint8_t sentForm, uint8_t receivedForm,
                                       char** cursor, uint32_t* room);
/** Renders one datagram section into a private buffer and keeps nothing (a hook for tracing);
 *  the two words are not used. */
TS_API uint8_t _NT_SessionPacketTrace(uint32_t unused1, NetworkQueueElement* element, uint32_t unused2,
                                      uint8_t sentForm);

/* The public functions' internals and the tracker's slots. */

/** Leaves the session; with keepRecord the record, its endpoint and free elements stay. */
TS_API TSError _NT_SessionLeave(NT_Session* session, uint8_t keepRecord);
/** Buffers NT_Close frees when set; nothing in the library fills them. */
TS_API extern Indirect gNT_ResolveCache;
/** See gNT_ResolveCache. */
TS_API extern Indirect gNT_LookupCache;
/** Filled by NT_Open with _NT_SessionMatched; called by the tracker at idle time. */
TS_API extern TSError (*gNT_MatchedProc)(Endpoint* endpoint, const Address* peer);
/** Filled by NT_Open with _NT_SessionInvited. */
TS_API extern TSError (*gNT_InvitedProc)(Endpoint* endpoint, const Address* peer);
/** Filled by NT_Open with _NT_SessionAliases. */
TS_API extern TSError (*gNT_AliasesProc)(Endpoint* endpoint, Address* out, uint32_t count);
/** Set by the tracker: asked when a rejoin starts; true when it started an introduction. */
TS_API extern uint8_t (*gMorlixPrejoinProc)(Endpoint* endpoint, const Address* self, const Address* peer);
/** Set by the tracker: told when a session record with this endpoint goes away. */
TS_API extern TSError (*gMorlixSharedProc)(Endpoint* endpoint);
/** Opens a path to a peer the server matched: a raw ping sent with a hop limit of 2. */
TS_API TSError _NT_SessionMatched(Endpoint* endpoint, const Address* peer);
/** Answers an invitation with two raw pings; 0 at once while another answer is under way. */
TS_API TSError _NT_SessionInvited(Endpoint* endpoint, const Address* peer);
/** Clears count Addresses of out and copies up to 4 of this member's aliases. Returns 0. */
TS_API TSError _NT_SessionAliases(Endpoint* endpoint, Address* out, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
