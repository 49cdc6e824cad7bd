// The installed fonts as the Unicode text service knows them: one font per face file
// (a variable font once, with its named instances), each with an ID, its name table,
// its variation axes and named instances, and the family number and face bits it is
// drawn with through the font registry.
//
// A font that the registry draws for its family and face bits has the text service's
// font ID of that family and face (sys_text_style.h); any other has 0x02000000 + its
// place in the list of the host's faces sorted by file and index (the text service
// cannot draw with it). IDs stay the same while the installed fonts do. Only the host back end
// has fonts here; with the fake one the catalog is empty. Tables are read from the files
// on first use and kept until the registry's fonts change. Every function may be called
// from any thread; the catalog serialises itself (its lock is taken after none of the
// registry's).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys_font_names.h"

constexpr uint32_t kSysFontIDBase = 0x02000000;
// Variation values are 16.16 fixed point; at most this many axes are handled.
constexpr size_t kSysFontMaxAxes = 32;

struct SysFontAxis {
    uint32_t tag = 0;
    int32_t minimum = 0, defaultValue = 0, maximum = 0;
    uint16_t nameCode = 0;
};

struct SysFontInstance {
    uint16_t nameCode = 0;    // the instance's style name
    std::vector<int32_t> values;  // one per axis
};

struct SysFontEntry {
    uint32_t id = 0;
    std::string file;
    int index = 0;
    int16_t family = 0;  // the registry's family number that draws this font
    uint8_t face = 0;    // its intrinsic face bits (bold, italic)
    std::vector<SysFontName> names;
    std::vector<SysFontAxis> axes;
    std::vector<SysFontInstance> instances;
};

// The installed fonts as they are now, in the order of their files: a list that stays
// as it is (and valid) while it is held, however the installed fonts change.
using SysFontCatalogList = std::shared_ptr<const std::vector<SysFontEntry>>;
SysFontCatalogList SysFontCatalogFonts();
// The font of that ID in the list, or null.
const SysFontEntry* SysFontCatalogFind(const SysFontCatalogList& fonts, uint32_t id);

// The IDs of every installed font, in the order of their files.
std::vector<uint32_t> SysFontCatalogIDs();
// A copy of a font's entry; false when the ID names no installed font (-8795).
bool SysFontCatalogGet(uint32_t id, SysFontEntry* out);
// The font a family number and face bits draw with (the registry's choice of face:
// aliases answer with the font they draw with); 0 when the family has no font here.
uint32_t SysFontCatalogFromFamily(int16_t family, uint8_t face);
