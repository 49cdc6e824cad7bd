/* The input tool's header compiles as C. Linked into the C header test. */
#include <stddef.h>

#include "tessera/input.h"

_Static_assert(offsetof(KeyEvent, sCharacter) == 4, "bytes, then the sign-extended character");
_Static_assert(offsetof(KeyState, modifiers) == 16, "sixteen key codes first");

uint8_t InputHeaderLinks(void);
uint8_t InputHeaderLinks(void) { return gIT_VirtKey2SysKey[0]; }
