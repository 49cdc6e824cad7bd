// Pieces the tree walk and the copy callback share.
#pragma once
#include "tessera/file.h"

namespace ftfile {

// True when destination lies in the tree of root, or is root: a copy there would meet its
// own output.
bool TreeHolds(FT_Path root, FT_PathID destination);
// Frees the copy callback's transfer block.
void CopyBufferFree();

}  // namespace ftfile
