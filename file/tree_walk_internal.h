// Pieces the tree walk and the copy callback share.
#pragma once
#include "tessera/file.h"

namespace ftfile {

// True when destination lies in the tree of root, or is root: a copy there would meet its
// own output.
bool TreeHolds(FT_Path root, FT_PathID destination);
// Locks the copied folders whose source is locked (when apply; a failed walk leaves them
// writable, so that the partial copy can be removed) and forgets them.
TSError CopyLockFolders(bool apply);
// Frees the copy callback's transfer block.
void CopyBufferFree();

}  // namespace ftfile
