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

#ifdef __cplusplus
}
#endif

#endif
