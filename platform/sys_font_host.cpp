// The installed fonts through fontconfig, their glyphs through FreeType. Every
// entry point runs under the registry's lock, so the state here needs none.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_font_host.h"
#include "platform/sys_name.h"

namespace {

// Lists font faces with fontconfig and opens, measures and renders them with FreeType, behind the
// function table kHost. Families fills a map from family name to faces, and Open and File search
// that map, so they find nothing until it has run. An opened strike is a FreeType face that stays
// with the caller until Close. SysFontHostListFaces makes a separate list straight from the
// configuration, and SysFontHostSetFolders drops the configuration and map so that both are built
// anew.
struct FaceFile {
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
};

// State shared by the whole back end. The configuration and the FreeType library are made on first
// need; the library is kept when the folders change, because open strikes depend on it.
struct HostState {
    std::vector<std::string> folders;
    FcConfig* config = nullptr;  // ours (private folders) or the system's
    // A face with several family names is stored once under each of them.
    std::map<std::string, std::vector<FaceFile>> faces;  // by Mac Roman family name
    FT_Library library = nullptr;
};

// Allocated once and never freed, so it stays usable while other static objects are destroyed at
// exit.
HostState& H() {
    static HostState* state = new HostState;
    return *state;
}

// A fontconfig (UTF-8) family name in Mac Roman; false when it has no such form.
bool MacName(const char* utf8, std::string* out) {
    uint8_t mac[256];
    size_t length = 0;
    if (SysNameFromDisk(utf8, std::strlen(utf8), mac, &length) != 0) return false;
    out->assign(reinterpret_cast<char*>(mac), length);
    return true;
}

// Returns the cached configuration or makes one. A failure leaves the field null, so callers must
// check, and the next call tries again.
FcConfig* Config(HostState& h) {
    if (h.config) return h.config;
    if (h.folders.empty()) {
        h.config = FcInitLoadConfigAndFonts();
    } else {
        // No configuration files: no rules, no caches, nothing but these folders.
        h.config = FcConfigCreate();
        if (h.config)
            for (const std::string& folder : h.folders)
                FcConfigAppFontAddDir(h.config, reinterpret_cast<const FcChar8*>(folder.c_str()));
    }
    return h.config;
}

// Rebuilds the map from nothing, which invalidates FaceFile pointers obtained earlier from FaceOf.
void ListFaces(HostState& h) {
    h.faces.clear();
    FcConfig* config = Config(h);
    if (!config) return;
    FcPattern* all = FcPatternCreate();
    // The listed patterns carry only the properties named here, so a property read in the loop
    // below has to be in this set.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                            FC_WIDTH, FC_SCALABLE, FC_VARIABLE, nullptr);
    FcFontSet* set = (all && objects) ? FcFontList(config, all, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool scalable = FcFalse, variable = FcFalse;
        FcChar8* file = nullptr;
        FaceFile face;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
            continue;
        // A variable font's own entry spans ranges; its named instances are listed apart.
        if (FcPatternGetBool(font, FC_VARIABLE, 0, &variable) == FcResultMatch && variable)
            continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        // A face without a single weight is dropped, as ChooseFace ranks by it; a missing index,
        // slant or width just keeps its FaceFile default.
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &face.weight) != FcResultMatch) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
        FcPatternGetInteger(font, FC_SLANT, 0, &face.slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &face.width);
        face.file = reinterpret_cast<const char*>(file);
        FcChar8* family = nullptr;
        // Goes through every family name of the face, localized ones included, and skips those
        // with no Mac Roman form.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            std::string name;
            if (MacName(reinterpret_cast<const char*>(family), &name))
                h.faces[name].push_back(face);
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    // Listing order is the host's; ties below are broken by file, never by it.
    for (auto& [name, list] : h.faces)
        std::sort(list.begin(), list.end(), [](const FaceFile& a, const FaceFile& b) {
            return std::tie(a.file, a.index) < std::tie(b.file, b.index);
        });
}

std::vector<std::string> Families() {
    HostState& h = H();
    ListFaces(h);
    std::vector<std::string> names;
    for (const auto& entry : h.faces) names.push_back(entry.first);
    return names;
}

std::string Preferred(const char* generic) {
    HostState& h = H();
    FcConfig* config = Config(h);
    std::string name;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
    if (!config || !pattern) {
        if (pattern) FcPatternDestroy(pattern);
        return name;
    }
    // FcFontMatch expects both substitutions first: the configuration's rules, which map a generic
    // name to real families, then the defaults for whatever is still unset.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        MacName(reinterpret_cast<const char*>(family), &name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return name;
}

// The family's face nearest to the asked weight and slant, at the width nearest normal.
const FaceFile* ChooseFace(const std::vector<FaceFile>& list, bool bold, bool italic) {
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const FaceFile* best = nullptr;
    long bestScore = 0;
    for (const FaceFile& face : list) {
        const bool slanted = face.slant != FC_SLANT_ROMAN;
        // The lowest score wins, and a wrong slant outweighs ordinary differences in weight. Asked
        // for bold italic (weight 200), an upright bold scores 1000 and a regular italic (weight
        // 80) scores 120, so the italic is taken. A condensed face, width 75, adds 4 x 25 = 100.
        const long score = 1000L * (slanted != italic) + 4L * std::labs(face.width - 100) +
                           std::labs(face.weight - weight);
        // The strict comparison keeps the first of equal faces, which is the earliest by file and
        // index because ListFaces sorted them.
        if (!best || score < bestScore) best = &face, bestScore = score;
    }
    return best;
}

// The name must match a map key exactly, case included. The result points into the map and lasts
// until the map is next rebuilt or cleared.
const FaceFile* FaceOf(const std::string& family, bool bold, bool italic) {
    HostState& h = H();
    auto found = h.faces.find(family);
    if (found == h.faces.end()) return nullptr;
    return ChooseFace(found->second, bold, italic);
}

bool File(const std::string& family, bool bold, bool italic, std::string* path, int* index) {
    const FaceFile* chosen = FaceOf(family, bold, italic);
    if (!chosen) return false;
    *path = chosen->file;
    *index = chosen->index;
    return true;
}

void* Open(const std::string& family, int32_t size, bool bold, bool italic) {
    HostState& h = H();
    const FaceFile* chosen = FaceOf(family, bold, italic);
    if (!chosen) return nullptr;
    if (!h.library && FT_Init_FreeType(&h.library) != 0) {
        h.library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    // The index may hold a named instance of a variable font in its upper 16 bits, which FreeType
    // selects while opening.
    if (FT_New_Face(h.library, chosen->file.c_str(), chosen->index, &face) != 0) return nullptr;
    // A width of 0 means the same as the height. If the size is refused, the face is released
    // here, since the caller gets no strike to close.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

void Close(void* strike) { FT_Done_Face(static_cast<FT_Face>(strike)); }

// FreeType measures in 64ths of a pixel. Rounding up, 64 gives 1 and 65 gives 2; Round26_6 gives 1
// for 95 and 2 for 96.
int32_t Ceil26_6(FT_Pos v) { return int32_t((v + 63) >> 6); }
int32_t Round26_6(FT_Pos v) { return int32_t((v + 32) >> 6); }

SysFontInfo Info(void* strike) {
    const FT_Size_Metrics& m = static_cast<FT_Face>(strike)->size->metrics;
    SysFontInfo info;
    info.ascent = Ceil26_6(m.ascender);
    // FreeType's descender is negative below the baseline, so it is negated to give a positive
    // descent.
    info.descent = Ceil26_6(-m.descender);
    // Ascent and descent are both rounded up and can together exceed the rounded line height; the
    // clamp keeps leading from going negative then.
    info.leading = std::max(0, Round26_6(m.height) - info.ascent - info.descent);
    info.widMax = Round26_6(m.max_advance);
    return info;
}

bool Glyph(void* strike, uint32_t codePoint, SysFontGlyph* out) {
    FT_Face face = static_cast<FT_Face>(strike);
    // Gives 0 for a code point the font lacks, and glyph 0 is the font's missing-glyph shape, so
    // such characters still draw.
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->advance = Round26_6(slot->advance.x);
    out->left = slot->bitmap_left;
    // FreeType counts bitmap_top upward from the baseline, whereas top in SysFontGlyph grows
    // downward.
    out->top = -slot->bitmap_top;
    out->coverage.clear();
    out->width = out->height = 0;
    // A glyph with no pixels, such as a space, still succeeds: its advance is set and its mask
    // stays empty.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || !bitmap.buffer) return true;
    out->width = int32_t(bitmap.width);
    out->height = int32_t(bitmap.rows);
    out->coverage.resize(size_t(out->width) * size_t(out->height));
    // Rows are copied one by one because the bitmap's pitch can include padding, while coverage is
    // packed at exactly width bytes a row.
    for (int32_t y = 0; y < out->height; ++y)
        std::memcpy(out->coverage.data() + size_t(y) * size_t(out->width),
                    bitmap.buffer + ptrdiff_t(y) * bitmap.pitch, size_t(out->width));
    return true;
}

constexpr SysFontBackend kHost = {Families, Preferred, Open, Close, Info, Glyph, File};

}  // namespace

const SysFontBackend* SysFontHostBackend() { return &kHost; }

// Unlike ListFaces, this keeps a variable font's own entry and leaves out its named instances, and
// it does not touch the family map.
std::vector<SysFontFaceFile> SysFontHostListFaces() {
    std::vector<SysFontFaceFile> faces;
    FcConfig* config = Config(H());
    if (!config) return faces;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                            FC_SCALABLE, nullptr);
    FcFontSet* set = (all && objects) ? FcFontList(config, all, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcBool scalable = FcFalse;
        FcChar8* file = nullptr;
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable)
            continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        if (index >> 16) continue;  // a named instance: its font is listed once, as index 0
        // A variable font's weight can be a range, which does not read as an integer; it then
        // keeps the regular default and counts as not bold.
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        SysFontFaceFile face;
        face.file = reinterpret_cast<const char*>(file);
        face.index = index;
        // Only weights from 200 up count, so a semibold at 180 is listed as not bold.
        face.bold = weight >= FC_WEIGHT_BOLD;
        face.italic = slant != FC_SLANT_ROMAN;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            std::string name;
            if (MacName(reinterpret_cast<const char*>(family), &name)) face.families.push_back(name);
        }
        // A face none of whose names convert to Mac Roman is still listed, with an empty family
        // list.
        faces.push_back(std::move(face));
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    std::sort(faces.begin(), faces.end(), [](const SysFontFaceFile& a, const SysFontFaceFile& b) {
        return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    // std::unique removes only neighbouring duplicates, so it relies on the sort just above.
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const SysFontFaceFile& a, const SysFontFaceFile& b) {
                                return a.file == b.file && a.index == b.index;
                            }),
                faces.end());
    return faces;
}

// Nothing is loaded here: the next Config call builds from the new folders, and the family map
// stays empty until Families runs again.
void SysFontHostSetFolders(const std::vector<std::string>& folders) {
    HostState& h = H();
    if (h.config) FcConfigDestroy(h.config);
    h.config = nullptr;
    h.faces.clear();
    h.folders = folders;
}
