// The font catalog over the registry's face files, read with FreeType.
#include "platform/sys_font_catalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <mutex>

#include "platform/sys_font.h"
#include "platform/sys_text_style.h"

namespace {

struct Catalog {
    std::mutex lock;
    bool listed = false;
    uint32_t generation = 0;  // of the registry when the list was made
    SysFontCatalogList fonts = std::make_shared<const std::vector<SysFontEntry>>();
    FT_Library library = nullptr;
};

Catalog& C() {
    static Catalog* catalog = new Catalog;
    return *catalog;
}

void ReadNames(FT_Face face, SysFontEntry* entry) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_name, 0, nullptr, &length) != 0 || length == 0) return;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_name, 0, table.data(), &length) != 0) return;
    SysFontReadNames(table.data(), table.size(), &entry->names);
}

// The number of named instances the font's 'fvar' table lists: FreeType adds one for the
// defaults when none sits there, which is not the font's own.
FT_UInt NamedInstanceCount(FT_Face face) {
    uint8_t header[16];
    FT_ULong length = sizeof header;
    if (FT_Load_Sfnt_Table(face, TTAG_fvar, 0, header, &length) != 0 || length < sizeof header)
        return 0;
    return FT_UInt(header[12] << 8 | header[13]);
}

void ReadVariations(FT_Library library, FT_Face face, SysFontEntry* entry) {
    if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
    FT_MM_Var* mm = nullptr;
    if (FT_Get_MM_Var(face, &mm) != 0 || !mm) return;
    const FT_UInt named = std::min(mm->num_namedstyles, NamedInstanceCount(face));
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        const FT_Var_Axis& axis = mm->axis[a];
        entry->axes.push_back({uint32_t(axis.tag), int32_t(axis.minimum), int32_t(axis.def),
                               int32_t(axis.maximum), uint16_t(axis.strid)});
    }
    for (FT_UInt i = 0; i < named; ++i) {
        SysFontInstance instance;
        instance.nameCode = uint16_t(mm->namedstyle[i].strid);
        for (FT_UInt a = 0; a < mm->num_axis; ++a)
            instance.values.push_back(int32_t(mm->namedstyle[i].coords[a]));
        entry->instances.push_back(std::move(instance));
    }
    FT_Done_MM_Var(library, mm);
}

// The family number that draws the face: one of its families whose registry face for
// these bits is this very file, else the first family the registry knows. True when the
// registry draws this file for the family and bits.
bool FindFamily(const SysFontFaceFile& file, SysFontEntry* entry) {
    entry->face = uint8_t((file.bold ? kSysFaceBold : 0) | (file.italic ? kSysFaceItalic : 0));
    for (const std::string& name : file.families) {
        const int16_t number = SysFontGetFNum(name.c_str());
        if (number == 0) continue;
        if (!entry->family) entry->family = number;
        std::string path;
        int index = 0;
        int32_t size = 0;
        if (SysFontGetFile({number, 0, entry->face}, &path, &index, &size) &&
            path == file.file && (index & 0xFFFF) == file.index) {
            entry->family = number;
            return true;
        }
    }
    return false;
}

void Refresh(Catalog& c) {
    if (c.listed && SysFontGeneration() == c.generation) return;
    std::vector<SysFontFaceFile> files;
    uint32_t generation = 0;
    SysFontListFaceFiles(&files, &generation);
    c.listed = true;
    c.generation = generation;
    auto fonts = std::make_shared<std::vector<SysFontEntry>>();
    if (!c.library && FT_Init_FreeType(&c.library) != 0) c.library = nullptr;
    for (const SysFontFaceFile& file : files) {
        SysFontEntry entry;
        entry.id = kSysFontIDBase + uint32_t(fonts->size());
        entry.file = file.file;
        entry.index = file.index;
        uint32_t drawn = 0;
        int16_t intrinsic = 0;
        if (FindFamily(file, &entry) &&
            SysTextFontOfFamily(entry.family, entry.face, &drawn, &intrinsic) == 0 && drawn)
            entry.id = drawn, entry.face = uint8_t(intrinsic);
        FT_Face face = nullptr;
        if (c.library && FT_New_Face(c.library, file.file.c_str(), file.index, &face) == 0) {
            ReadNames(face, &entry);
            ReadVariations(c.library, face, &entry);
            FT_Done_Face(face);
        }
        fonts->push_back(std::move(entry));
    }
    c.fonts = std::move(fonts);
}

}  // namespace

SysFontCatalogList SysFontCatalogFonts() {
    Catalog& c = C();
    std::lock_guard<std::mutex> hold(c.lock);
    Refresh(c);
    return c.fonts;
}

const SysFontEntry* SysFontCatalogFind(const SysFontCatalogList& fonts, uint32_t id) {
    for (const SysFontEntry& font : *fonts)
        if (font.id == id) return &font;
    return nullptr;
}

std::vector<uint32_t> SysFontCatalogIDs() {
    std::vector<uint32_t> ids;
    for (const SysFontEntry& font : *SysFontCatalogFonts()) ids.push_back(font.id);
    return ids;
}

bool SysFontCatalogGet(uint32_t id, SysFontEntry* out) {
    const SysFontCatalogList fonts = SysFontCatalogFonts();
    const SysFontEntry* found = SysFontCatalogFind(fonts, id);
    if (found) *out = *found;
    return found != nullptr;
}

uint32_t SysFontCatalogFromFamily(int16_t family, uint8_t face) {
    // The registry's own choice, so that aliases (the application font, the classic
    // names) answer with the font they draw with.
    std::string path;
    int index = 0;
    int32_t size = 0;
    if (!SysFontGetFile({family, 0, uint8_t(face & (kSysFaceBold | kSysFaceItalic))}, &path, &index,
                        &size))
        return 0;
    for (const SysFontEntry& font : *SysFontCatalogFonts())
        if (font.file == path && font.index == (index & 0xFFFF)) return font.id;
    return 0;
}
