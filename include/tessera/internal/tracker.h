/*
 * Internal layer of the tracker client: the message helpers that its
 * connections, channels and the router port mapping share. Exported for the
 * library's own tools and tests; games use tracker.h.
 */
#ifndef TESSERA_INTERNAL_TRACKER_H
#define TESSERA_INTERNAL_TRACKER_H

#include "tessera/internal/core.h"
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

#ifdef __cplusplus
}
#endif

#endif
