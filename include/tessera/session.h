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
#include "tessera/net.h"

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

/** A session: the handle a game holds for one session it started or joined. */
typedef struct NT_Session NT_Session;

/** Event numbers of the event procedure. */
enum {
    kNTEventStarted = 0,        /**< the session was started; this member leads it */
    kNTEventJoined = 1,         /**< the join completed */
    kNTEventLeft = 2,           /**< this member has left the session */
    kNTEventMemberArrived = 3,  /**< a member became Active */
    kNTEventMemberLeft = 4,     /**< a member left */
    kNTEventTick = 5,           /**< every 50 ms, not while a join or leave is under way */
    kNTEventPacket = 6,         /**< a packet is waiting */
    kNTEventRequest = 7,        /**< a request is waiting */
    kNTEventResponse = 8,       /**< a response is waiting */
    kNTEventRaw = 9,            /**< a raw datagram is waiting */
    kNTEventPassword = 10,      /**< the password changed */
    kNTEventBans = 11,          /**< the bans changed */
    kNTEventLock = 12,          /**< the lock changed */
    kNTEventAliases = 13        /**< the alias addresses of a member changed */
};

/** Problem kinds of the problem procedure. */
enum {
    kNTProblemTimeout = 0,   /**< age of the oldest unanswered request */
    kNTProblemLatency = 1,   /**< heartbeat latency */
    kNTProblemStall = 2,     /**< never reported */
    kNTProblemBacklog = 3,   /**< length of a queue */
    kNTProblemFailures = 4,  /**< consecutive send failures */
    kNTProblemErrors = 5     /**< losses and errors of the last 10 seconds */
};

/**
 * The game's event procedure, called inside the session bracket from the game's calls, on
 * the callback thread or at timer time; events raised while it runs are deferred or dropped
 * and delivered after it returns.
 * @param refcon the word given when the session was made.
 * @param event a kNTEvent number.
 * @param member the member the event is about (see the event numbers).
 */
typedef void (*NT_EventProc)(NT_Session* session, uintptr_t refcon, uint16_t event, uint16_t member);

/**
 * The game's problem procedure, called when a health measure of a member rises above half
 * its tolerance.
 * @param kind a kNTProblem kind.
 * @param severity percent of the tolerance (100 and above: at or past it).
 * @param dropSelf 0 on entry; set it to make this member leave the session at the next tick.
 * @param dropMember 0 on entry; set it to disconnect the member at the next tick.
 */
typedef void (*NT_ProblemProc)(NT_Session* session, uintptr_t refcon, uint16_t kind, uint16_t severity,
                               uint16_t member, uint8_t* dropSelf, uint8_t* dropMember);

/**
 * Reads the session clock: milliseconds since the session began (aligned with the leader's
 * clock by pings), never smaller than a value returned before. Any thread.
 */
TS_API uint32_t NT_GetSessionClock(NT_Session* session);

/** Copies the session's ten tolerance settings into info. Any thread. */
TS_API void NT_GetToleranceInfo(NT_Session* session, NT_ToleranceInfo* info);

/**
 * Sets the tolerance settings. Every slot given as 0 (all of them when info is null) takes
 * its default. The element reserves (slots 0 and 1) never go down and are bounded at 64
 * each; a raise is allocated at the next idle call. The shortest heartbeat interval
 * (slot 3) is kept at or below the longest (slot 5). Any thread.
 */
TS_API void NT_SetToleranceInfo(NT_Session* session, const NT_ToleranceInfo* info);

/**
 * The sessions' idle work: drops raw datagrams left untaken, refills network elements and
 * refreshes the host list of every open session that is not in a join or leave. Runs as an
 * idle procedure; does nothing when called inside itself. Main thread.
 */
TS_API void NT_Idle(void);

/**
 * Writes a text snapshot of the session's state for debugging: the session record, its
 * statistics, tolerance and queues with every waiting datagram in hex, then the part of each
 * member whose bit is set in memberMask, in index order. Lines end in CR LF; the text stops
 * at the first line that does not fit (that line cut to fit) and is NUL-terminated. Passwords
 * are never written. Main thread or any thread not holding another session's bracket.
 * @param session null gives the empty text.
 * @param text capacity bytes; may be null when capacity is 0. Fewer than 4 give the empty text.
 */
TS_API void NT_DebugSnapshot(NT_Session* session, uint32_t memberMask, char* text, uint32_t capacity);

/* ---------------------------------------------------------------------------
 * The tool, and what the game reads of a session
 * ------------------------------------------------------------------------- */

/** A session as the game sees it. */
typedef struct NT_SessionInfo {
    uint16_t memberCount;  /**< members joined or joining */
    uint16_t maxMembers;   /**< member slots */
    char kind[256];        /**< the session kind text */
    char password[256];    /**< the session password; empty when none */
    char uniqueID[256];    /**< the 16-byte identifier as four groups of eight hex digits */
    uint8_t locked;        /**< nonzero while the session is locked */
} NT_SessionInfo;

/** A member as the game sees it. */
typedef struct NT_MemberInfo {
    uint16_t member;          /**< member index */
    uint8_t valid;            /**< 1 when the member is Active; the fields below are 0 otherwise */
    uint8_t self;             /**< 1 for this machine's member */
    Address address;          /**< where its datagrams go */
    char addressText[256];    /**< the address as text */
    Address aliases[4];       /**< other addresses it was seen at, newest first; empty when none */
} NT_MemberInfo;

/** A ban as the game sees it. */
typedef struct NT_BanInfo {
    uint16_t member;   /**< member that set the ban; 0xFFFF when unknown or no longer Active */
    uint8_t subnet;    /**< 1 when the whole subnet of the address is banned */
    Address address;   /**< the host (or subnet) banned */
    char reason[256];  /**< the reason given, possibly empty */
} NT_BanInfo;

/** Nonzero while the tool is open (between NT_Open and NT_Close). */
TS_API extern uint8_t gNT_Opened;

/** @return gNT_Opened. Any thread. */
TS_API uint8_t NT_IsOpen(void);
/** @return 1 when TCP/IP is available. Any thread. */
TS_API uint8_t NT_HasTCPIP(void);
/** @return 1 when AppleTalk is available (never on this system). Any thread. */
TS_API uint8_t NT_HasATalk(void);
/** @return the session's datagram endpoint (to share with the tracker), null for a null session. */
TS_API Endpoint* NT_GetSessionEndpoint(NT_Session* session);
/** @return the session's lock record, null for a null session. */
TS_API Critical* NT_GetCritical(NT_Session* session);
/** Describes the session. Game thread. @param info out. */
TS_API void NT_GetSessionInfo(NT_Session* session, NT_SessionInfo* info);
/**
 * Describes a member: index, and for an Active member its address, text and aliases.
 * @param info out; cleared but for the index when the member is not Active.
 * @return 1 when the member is Active.
 */
TS_API uint8_t NT_GetMemberInfo(NT_Session* session, uint16_t member, NT_MemberInfo* info);
/** NT_GetMemberInfo for this machine's member. */
TS_API uint8_t NT_GetSelfMemberInfo(NT_Session* session, NT_MemberInfo* info);
/**
 * Describes the n-th Active member, counting from 0 in index order.
 * @return 0, with the index maxMembers, when there are n or fewer Active members.
 */
TS_API uint8_t NT_GetIndMemberInfo(NT_Session* session, uint16_t n, NT_MemberInfo* info);
/**
 * The statistics of a member: for another Active member its own, for self the session-wide
 * ones (as NT_GetTotalLatencyInfo).
 * @param info out; cleared with valid 0 when the member is not Active.
 * @return info->valid.
 */
TS_API uint8_t NT_GetLatencyInfo(NT_Session* session, uint16_t member, NT_LatencyInfo* info);
/** The session-wide statistics; member is self, valid and self are 1. */
TS_API void NT_GetTotalLatencyInfo(NT_Session* session, NT_LatencyInfo* info);
/**
 * The member's last recorded severity of each problem kind (percent of its tolerance).
 * Inside the event procedure a member that has just left can still be read.
 * @param out six values by kNTProblem kind; zeros when the member cannot be read.
 * @return 1 when the values are the member's.
 */
TS_API uint8_t NT_GetProblemInfo(NT_Session* session, uint16_t member, uint32_t out[6]);
/**
 * Copies the session's bans, in table order, into out.
 * @param out 32 records; those past the count are cleared with member 0xFFFF.
 * @return the number of bans.
 */
TS_API int32_t NT_GetSessionBanInfo(NT_Session* session, NT_BanInfo out[32]);
/** Copies the reason of the last join refused with kNTErrBanned. @param text 256 bytes. @return 0. */
TS_API TSError NT_GetBanMessage(char text[256]);
/** Packet histories are not kept: writes the empty text. @param text 1 byte or more, may be null.
 *  @return text. */
TS_API char* NT_PacketHistory(NT_Session* session, char* text);

/** Pass both as the procedures of a Start or Join call to reuse the record already in
 *  *session, with its procedures and refcon. */
#define NT_REUSE_EVENT_PROC ((NT_EventProc)(intptr_t)-1)
/** See NT_REUSE_EVENT_PROC. */
#define NT_REUSE_PROBLEM_PROC ((NT_ProblemProc)(intptr_t)-1)

/**
 * Opens the tool: the core, every available network stack, NT_Idle as an idle procedure and
 * NT_Close as a quit procedure. Nothing (0) when already open.
 * @return 0, -7101 with no network stack, or the core's or the stack's error. Main thread.
 */
TS_API TSError NT_Open(void);
/**
 * Leaves every open session, frees the caches and unloads the network stacks; nothing when
 * not open. On the way out of a fatal signal or SIGINT each session sends its Leave once
 * without waiting for answers.
 * @return 0; -7002 from a callback context. Main thread.
 */
TS_API TSError NT_Close(void);

/**
 * Starts a session with this machine as its first member and leader (event 0).
 * @param session out: the handle, null on failure (with NT_REUSE_* procedures: in, the record
 *        to start again; it is disposed on failure).
 * @param refcon passed back to both procedures.
 * @param local in/out or null: the address to listen on (empty or null: TCP/IP port 33333);
 *        receives the address used (a busy port moves to the next ones).
 * @param maxMembers member slots, 1 to 32 (else -7001).
 * @param kind session kind text (31 characters kept); password or null for none.
 * @return 0, -7101 no network stack, -7103 address in use, -7004 out of memory. Main thread.
 */
TS_API TSError NT_SessionStartParam(NT_Session** session, NT_EventProc eventProc, NT_ProblemProc problemProc,
                                    uintptr_t refcon, Address* local, uint16_t maxMembers, const char* kind,
                                    const char* password);
/** NT_SessionStartParam on TCP/IP port 33333 without procedures; -7101 without TCP/IP. */
TS_API TSError NT_SessionStartTCPIP(NT_Session** session, uint16_t maxMembers, const char* kind,
                                    const char* password);
/** The same on AppleTalk: always -7101 here (no AppleTalk), the handle null. */
TS_API TSError NT_SessionStartATalk(NT_Session** session, uint16_t maxMembers, const char* kind,
                                    const char* password);
/**
 * Joins the session at host (events 3 for the members present, then 1).
 * @param host in/out or null: the host's address; empty or null asks the address picker
 *        (-7003 when no one can see its dialog, -7007 when the user cancels).
 * @param local in/out or null: the address to use (empty or null: any, on the host's stack).
 * @return 0, or the leader's refusal (-8107 to -8111), -8104 no answer, -8105 dropped, -7002
 *         from a callback context; the handle null on failure. Main thread; waits up to ~10 s.
 */
TS_API TSError NT_SessionJoinParam(NT_Session** session, NT_EventProc eventProc, NT_ProblemProc problemProc,
                                   uintptr_t refcon, Address* local, Address* host, const char* kind,
                                   const char* password);
/** NT_SessionJoinParam without procedures, local or host address (so through the picker). */
TS_API TSError NT_SessionJoin(NT_Session** session, const char* kind, const char* password);
/**
 * Leaves the session and joins the one of peer on the same record; when that fails, starts a
 * session like the one left again and stores the join's error in joinResult (also -8104
 * when a tracker introduction brought nobody).
 * @param joinResult out or null. @return the last step's error. -7002 from a callback context
 *        or the event procedure. Main thread.
 */
TS_API TSError NT_SessionRejoin(NT_Session* session, const Address* peer, const char* kind, const char* password,
                                int32_t* joinResult);
/** Leaves and starts again on the same record with its refcon and address; on failure the
 *  record is disposed. -7002 from a callback context or the event procedure. Main thread. */
TS_API TSError NT_SessionRestart(NT_Session* session, uint16_t maxMembers, const char* kind, const char* password);
/** Leaves the session (event 2) and frees it; waits up to ~8 s for the others' answers.
 *  @return 0 or the error of the Leave sent; -7002 from a callback context or the event
 *  procedure. Main thread. */
TS_API TSError NT_SessionLeave(NT_Session* session);

/** Sends one packet to each Active member of bitmap but self. @return 0, -8102, -8103, -7001
 *  over 1448 bytes. Main thread or the event procedure. */
TS_API TSError NT_SendPacket(NT_Session* session, uint32_t bitmap, const void* data, uint16_t length);
/** Sends a request to an Active member; answered through NT_RecvResponse. Errors as above. */
TS_API TSError NT_SendRequest(NT_Session* session, uint16_t member, const void* data, uint16_t length);
/** Answers the request last taken with NT_RecvRequest (failures are not reported). */
TS_API void NT_SendResponse(NT_Session* session, const void* data, uint16_t length);
/** Sends a raw datagram to an address (the payload alone when it is no member's). */
TS_API TSError NT_SendRawPacket(NT_Session* session, const Address* address, const void* data, uint16_t length);
/**
 * Takes the first waiting packet. @param member, length out or null (0 when none);
 * @param buffer capacity bytes, may be null. @return 1 when one was taken.
 */
TS_API uint8_t NT_RecvPacket(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                             uint16_t* length);
/** Takes the first waiting request; only one at a time until NT_SendResponse. As NT_RecvPacket. */
TS_API uint8_t NT_RecvRequest(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                              uint16_t* length);
/** Takes the first waiting response. As NT_RecvPacket. */
TS_API uint8_t NT_RecvResponse(NT_Session* session, uint16_t* member, void* buffer, uint16_t capacity,
                               uint16_t* length);
/** Takes the first raw datagram, whole when it came from no member. @param from out or null. */
TS_API uint8_t NT_RecvRawPacket(NT_Session* session, Address* from, void* buffer, uint16_t capacity,
                                uint16_t* length);

/**
 * Sets the session password (31 characters kept; null or empty: none) and tells every member.
 * Setting the password it already has sends nothing.
 * @return 0; -7008 when a member did not acknowledge within 1000 ms (the change is made and
 *         sent); the send's error; -7002 from a callback context. Main thread.
 */
TS_API TSError NT_SetSessionPassword(NT_Session* session, const char* password);
/** Locks (nonzero) or unlocks the session: a locked one admits nobody. As NT_SetSessionPassword. */
TS_API TSError NT_SetSessionLock(NT_Session* session, uint8_t lock);
/**
 * Bans an address (its host, or its whole subnet) and tells every member (event 11).
 * @param reason shown to the banned joiner (255 characters kept), or null.
 * @return 0, -7004 when 32 bans are set, -7001 an empty address, or the send's error (the ban
 *         is then taken back).
 */
TS_API TSError NT_SessionBan(NT_Session* session, const Address* address, uint8_t subnet, const char* reason);
/** Lifts the ban covering an address and tells every member. @return 0, -7005 when none. */
TS_API TSError NT_SessionUnban(NT_Session* session, const Address* address);

#ifdef __cplusplus
}
#endif

#endif
