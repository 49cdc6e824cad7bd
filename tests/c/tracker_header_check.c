/* The tracker client's header compiles as C. Linked into the C header test. */
#include <stddef.h>

#include "tessera/tracker.h"

_Static_assert(offsetof(ProgressiveState, magic) == 0, "magic first");

void TrackerHeaderLinks(void);
void TrackerHeaderLinks(void) { ProgressiveDispose(NULL); }
