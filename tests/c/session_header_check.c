/* The session headers compile as C, with the records the game and peers read laid out field
 * by field. Linked into the C header test. */
#include <stddef.h>

#include "tessera/internal/session.h"
#include "tessera/session.h"

_Static_assert(offsetof(NT_LatencyInfo, link) == 4, "member, valid and self first");
_Static_assert(offsetof(NT_LatencyInfo, transaction) == 4 + 7 * 4, "two windows of seven words");
_Static_assert(offsetof(NT_LatencyInfo, bytesSent) == 60, "eight counters follow");
_Static_assert(offsetof(NT_LatencyInfo, seconds) == 60 + 8 * 12, "seconds last");
_Static_assert(sizeof(NT_ToleranceInfo) == 40, "ten settings");
_Static_assert(offsetof(NT_LatencyStats, packetsReceived) == 256, "two windows first");
_Static_assert(sizeof(NT_LatencyCounter) == 64 * 4, "four words and 60 seconds");

uint16_t SessionHeaderLinks(void);
uint16_t SessionHeaderLinks(void) { return _ChecksumData("123456789", 9); }
