/* The interface tool's headers compile as C. Linked into the C header test. */
#include <stddef.h>

#include "tessera/interface.h"
#include "tessera/internal/interface.h"

_Static_assert(sizeof(((IT_ActionRecord*)0)->link) == 1024, "links hold 1023 characters");
_Static_assert(sizeof(uintptr_t) == sizeof(void*), "handler parameters carry pointers");

uint8_t InterfaceHeaderLinks(void);
uint8_t InterfaceHeaderLinks(void) { return IT_ItemHandlerLookup(NULL, "NO-SUCH-TAG") == NULL; }
