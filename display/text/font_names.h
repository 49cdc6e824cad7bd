// Font names for the font menu and the styled-text conversion: lookups over the font
// catalog's name records, as the text service of the old system offered them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_font_catalog.h"
#include "tessera/display.h"

constexpr uint32_t kNameAny = 0xFFFFFFFFu;
constexpr uint32_t kNameCodeFamily = 1;
constexpr uint32_t kNameCodeStyle = 2;
constexpr uint32_t kNameCodeUnique = 3;

// The index of the first name of the font with that code whose platform, script and
// language are the given ones (kNameAny: any), or -1.
int32_t FindFontNameIndex(const SysFontEntry& font, uint32_t code, uint32_t platform,
                          uint32_t script, uint32_t language);
// The first name of that code (any platform, script and language), at most maxLength
// bytes; empty when there is none.
std::string FontUniqueName(const SysFontEntry& font, size_t maxLength);
// The first font of the list with a name of that code whose bytes are name, or null.
const SysFontEntry* FindFontFromName(const SysFontCatalogList& fonts, const std::string& name,
                                     uint32_t code);
// The best name of that code for the wanted platform, script and language (each in and
// out, kNameAny for any), as atsuFindBestFontName ranks them: 0 with its index, -50 for a
// wanted script without a platform, kATSUNotSetErr when the font has no name of the code.
int32_t FindBestFontName(const SysFontEntry& font, uint32_t code, uint32_t* platform,
                         uint32_t* script, uint32_t* language, int32_t* index);

// The first named instance of the font with exactly these variation values (at most
// kSysFontMaxAxes compared), or -1.
int32_t InstanceMatchingVariations(const SysFontEntry& font, const std::vector<int32_t>& values);
