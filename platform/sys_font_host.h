// Between the font registry and its fontconfig/FreeType back end.
#pragma once
#include <string>
#include <vector>

// The folders the host back end lists (none: the system's configuration). The
// registry calls it with its lock held, after closing every strike.
void SysFontHostSetFolders(const std::vector<std::string>& folders);

struct SysFontFaceFile;
// Every scalable face the host lists (sys_font.h); called with the registry's lock held.
std::vector<SysFontFaceFile> SysFontHostListFaces();
