/* The host system's header compiles as C. Linked into the C header test. */
#include <stddef.h>

#include "tessera/system.h"

_Static_assert(offsetof(SYS_Event, window) == sizeof(void*), "kind, then the window");

uint8_t SystemHeaderLinks(void);
uint8_t SystemHeaderLinks(void) { return SYS_GetNextEvent(NULL); }
