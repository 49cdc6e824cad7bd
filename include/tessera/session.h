/**
 * @file session.h
 * Tessera session networking: multiplayer sessions of up to 32 members around a leader.
 *
 * Every datagram of a session carries a 16-byte header with a CRC-16 and is passed through
 * a keyless scrambler. Neither is a security measure: the scrambler only keeps casual
 * tools from reading the traffic, and the CRC catches damage in transit, not forgery.
 * Anyone who can reach a session's port can read and write its datagrams, passwords
 * included (they travel as the protocol defines, so that every peer can speak it).
 *
 * Plain C interface; usable from C and C++.
 */
#ifndef TESSERA_SESSION_H
#define TESSERA_SESSION_H

#include <stdint.h>

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Error codes of session networking (the block -8100 to -8111). */
enum {
    kNTErrNoLock = -8100,       /**< the session's endpoint has no lock record */
    kNTErrNotMember = -8102,    /**< the addressee is not a (valid or active) member */
    kNTErrNoElement = -8103,    /**< no free network element, and none can be allocated */
    kNTErrNoAnswer = -8104,     /**< the joined member gave no admitting answer in time */
    kNTErrJoinDropped = -8105,  /**< the join was dropped before completing */
    kNTErrWrongKind = -8107,    /**< the session kind differs */
    kNTErrPassword = -8108,     /**< wrong password */
    kNTErrFull = -8109,         /**< the session is full */
    kNTErrBanned = -8110,       /**< this member's address is banned */
    kNTErrLocked = -8111        /**< the session is locked */
};

/** Most members a session can have. */
enum { kNTMaxMembers = 32 };

/**
 * The ten tolerance settings of a session, in this order (a 0 selects the default):
 * packet element reserve per member (8), request element reserve per member (4),
 * backlog that counts as 100 % (32 elements), shortest heartbeat interval (100 ms),
 * latency assumed before any measurement (200 ms), longest heartbeat interval and the
 * latency that counts as 100 % (1000 ms), request age that counts as 100 % (5000 ms),
 * consecutive send failures that count as 100 % (3), losses and errors in 10 s that
 * count as 100 % (20), stall tolerance (1000, kept but not checked).
 */
typedef struct NT_ToleranceInfo {
    uint32_t slots[10]; /**< the settings, in the order above */
} NT_ToleranceInfo;

/** Round-trip statistics of one window of the last 32 samples, in milliseconds. */
typedef struct NT_LatencyWindowInfo {
    uint32_t minimum;  /**< smallest sample; 0 without samples */
    uint32_t average;  /**< rounded mean of the 32 samples */
    uint32_t p80;      /**< 80th percentile (the 28th smallest sample) */
    uint32_t maximum;  /**< largest sample */
    uint32_t reserved[3];  /**< always 0 */
} NT_LatencyWindowInfo;

/** One traffic counter as the game sees it. */
typedef struct NT_LatencyTrafficInfo {
    uint32_t last10;  /**< sum over the last 10 completed seconds */
    uint32_t last60;  /**< sum over the last 60 completed seconds */
    uint32_t total;   /**< since the statistics began, saturating at 0xFFFFFFFF */
} NT_LatencyTrafficInfo;

/**
 * Summary of a member's (or the whole session's) latency and traffic statistics.
 * The current, unfinished second is in neither sum of a counter.
 */
typedef struct NT_LatencyInfo {
    uint16_t member;  /**< member index the summary describes */
    uint8_t valid;    /**< 1 when the summary holds data */
    uint8_t self;     /**< 1 for the local member and for the session-wide summary */
    NT_LatencyWindowInfo link;         /**< round trips of unreliable pings */
    NT_LatencyWindowInfo transaction;  /**< request-to-response times */
    NT_LatencyTrafficInfo bytesSent; /**< bytes of the datagrams sent */
    NT_LatencyTrafficInfo packetsSent; /**< datagrams handed to the endpoint */
    NT_LatencyTrafficInfo bytesReceived; /**< bytes of the datagrams received */
    NT_LatencyTrafficInfo packetsReceived; /**< datagrams received from the network */
    NT_LatencyTrafficInfo retransmissions; /**< datagrams resent by the heartbeat or after a hint */
    NT_LatencyTrafficInfo duplicates; /**< datagrams dropped as already received */
    NT_LatencyTrafficInfo losses; /**< datagram ids found missing in a gap */
    NT_LatencyTrafficInfo errors; /**< datagrams rejected (out of window, unknown kind, not from a member, unusable) */
    uint32_t seconds;  /**< seconds of measurement behind the sums, 1 to 60 */
} NT_LatencyInfo;

#ifdef __cplusplus
}
#endif

#endif
