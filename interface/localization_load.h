// The index loader as the entry loaders use it: with the folder its references start from.
#ifndef TESSERA_INTERFACE_LOCALIZATION_LOAD_H
#define TESSERA_INTERFACE_LOCALIZATION_LOAD_H

#include "tessera/internal/parsetree.h"

namespace pt {

// The name of the index file a folder holds.
inline constexpr char kPT_IndexName[] = "index.iml";

// PT_LocalizationLoad; with folder not null it also receives a registered path of the folder
// that the index's references are relative to (the caller disposes it).
TSError LoadLocalization(FT_PathID path, const char* name, PT_Localization* out,
                         PT_ParseTree** plain, FT_Path* folder);

}  // namespace pt

#endif
