/* The file tool's header compiles as C, with the description record laid out field by field
 * as the tool's callers read it. Linked into the C header test. */
#include <stddef.h>

#include "tessera/file.h"
#include "tessera/internal/file.h"

_Static_assert(offsetof(FT_FileInfo, exists) == 256, "name first, 256 bytes");
_Static_assert(offsetof(FT_FileInfo, writable) == 257, "flags follow in order");
_Static_assert(offsetof(FT_FileInfo, chunkFile) == 260, "five flag bytes");
_Static_assert(offsetof(FT_FileInfo, size) == 264, "size after the flags");
_Static_assert(offsetof(FT_FileInfo, created) == 268 && offsetof(FT_FileInfo, modified) == 272,
               "times");
_Static_assert(offsetof(FT_FileInfo, type) == 276 && offsetof(FT_FileInfo, creator) == 280,
               "codes last");
_Static_assert(sizeof(FT_PathID) == sizeof(void*), "path ids carry addresses");
_Static_assert(offsetof(FT_HookTable, setMark) == 5 * sizeof(void*), "six hooks in order");

uint8_t FileHeaderLinks(void);
uint8_t FileHeaderLinks(void) { return FT_IsOpen(); }
