// The character-by-character copy loop that the Safe copies and the case
// copies share.
#pragma once
#include "tessera/core.h"

namespace ustring {

// Copies whole characters of source, each passed through map when it is not
// null, while they fit in size (cut to even, less the terminator) and fewer
// than the smaller of the source's character count and limit are written;
// then terminates. A size below 2 writes nothing. Returns destination.
UString* CopyMapped(UString* destination, const UString* source, uint32_t size, uint32_t limit,
                    uint32_t (*map)(uint32_t));

}  // namespace ustring
