// The pickers' shared pieces: the four pickers that move a working path, and how a
// chosen on-disk item becomes the (folder, escaped name) pair they give back.
#pragma once
#include <cstdint>

#include "platform/sys_file.h"
#include "tessera/file.h"

// Each moves path to the chosen place and writes the name (room for 256 bytes).
TSError _FT_PathOpenConsole(FT_Path path, const char* prompt, uint8_t folder, OSType type,
                            char* name);
TSError _FT_PathSaveConsole(FT_Path path, const char* prompt, const char* defaultName,
                            uint8_t* replacing, char* name);
TSError _FT_PathOpenPicker(FT_Path path, const char* prompt, uint8_t folder, OSType type,
                           char* name);
TSError _FT_PathSavePicker(FT_Path path, const char* prompt, const char* defaultName,
                           uint8_t* replacing, char* name);

namespace ftfile {

// path becomes the folder that holds the item named by an absolute on-disk path (the
// folder part is resolved through links, the item's own name is kept as it is; the
// item need not exist), and name receives the item's escaped name.
TSError PickerPlaceItem(FT_Path path, const char* absolute, char* name);
// path becomes the folder an absolute on-disk path names, resolved through links.
TSError PickerPlaceFolder(FT_Path path, const char* absolute);
// The item itself, already a host record: path becomes its folder, name its escaped name.
TSError PickerPlaceSpec(FT_Path path, const SysFileSpec& item, char* name);
// The absolute on-disk path of the folder a path designates: -7200 when it is no folder of
// a real volume (a chunk, an in-memory volume, a file).
TSError PickerStartFolder(FT_Path path, char* out, size_t capacity);

}  // namespace ftfile
