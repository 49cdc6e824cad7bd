// The font registry: family numbers and names, font metrics and glyphs.
//
// Fonts are known by a 16-bit family number, fixed in one table so that numbers
// never depend on the order in which the host lists its fonts:
//   0      the system font, named "Chicago" (drawn with the sans-serif family)
//   1      the application font (drawn with, and named as, the sans-serif family)
//   2-22   the classic names: New York 2, Geneva 3, Monaco 4, Times 20, Helvetica 21,
//          Courier 22
//   1024-  other well-known names: Charcoal, Lucida Grande, Arial, Verdana, Palatino,
//          Times New Roman, in that order
//   2048-  every installed family, numbered in order of its caseless name
// The classic and well-known names are aliases: each draws with the installed family
// of the same name when there is one, else with the installed sans-serif (DejaVu
// Sans), serif (DejaVu Serif) or monospaced (DejaVu Sans Mono) family; an alias
// answers with its own number and its own name.
//
// Names are Mac Roman byte strings and match caselessly and exactly (never a
// closest match). Byte-string text is Mac Roman, mapped to Unicode before a glyph
// is looked up. Sizes are in pixels; size 0 (or less) means the default, 12, and
// sizes above 1024 draw at 1024 (a glyph's mask grows with the square of the size).
//
// The glyphs come from a back end: fontconfig and FreeType by default, or a fake
// with fixed metrics that tests install. Every function may be called from any
// thread; the registry serialises itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t kSysFontSystem = 0;
constexpr int16_t kSysFontApplication = 1;
constexpr int16_t kSysFontFirstInstalled = 2048;
constexpr int16_t kSysFontDefaultSize = 12;
// Longest family name in bytes, terminator excluded.
constexpr size_t kSysFontNameMax = 255;

// Face bits (the text face of a port).
constexpr uint8_t kSysFaceBold = 0x01;
constexpr uint8_t kSysFaceItalic = 0x02;
constexpr uint8_t kSysFaceUnderline = 0x04;
constexpr uint8_t kSysFaceOutline = 0x08;  // drawn plain
constexpr uint8_t kSysFaceShadow = 0x10;   // drawn plain
constexpr uint8_t kSysFaceCondense = 0x20; // one pixel less between characters
constexpr uint8_t kSysFaceExtend = 0x40;   // one pixel more between characters

// What a port's text settings select.
struct SysFontStyle {
    int16_t font = kSysFontApplication;
    int16_t size = 0;
    uint8_t face = 0;
};

// Font information in whole pixels: ascent above the baseline, descent below it,
// leading between lines, and the widest advance.
struct SysFontInfo {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t widMax = 0;
};

// One glyph as a coverage mask. left/top place the mask's top-left corner relative
// to the pen on the baseline (top is negative above it); advance moves the pen.
struct SysFontGlyph {
    int32_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> coverage;  // width x height bytes, rows from the top, 0-255
};

// A source of installed fonts and their glyphs. A strike is one family at one pixel
// size and weight/slant, opened by the back end and owned by the registry.
struct SysFontBackend {
    // The installed families' names (Mac Roman, each once, any order).
    std::vector<std::string> (*families)();
    // The family the host itself would choose for "sans-serif", "serif" or
    // "monospace"; empty when it has no opinion. May be null.
    std::string (*preferred)(const char* generic);
    // Opens a strike, or null when the family cannot be drawn at that size.
    void* (*open)(const std::string& family, int32_t size, bool bold, bool italic);
    void (*close)(void* strike);
    SysFontInfo (*info)(void* strike);
    // Fills the glyph of a code point (the back end's missing-glyph when it has none);
    // false when nothing can be drawn.
    bool (*glyph)(void* strike, uint32_t codePoint, SysFontGlyph* out);
    // The font file (path and face index in it) the strike of that family, weight and
    // slant is opened from; false when there is none. Null for a back end whose glyphs
    // come from no file (the fake): the shaping text engine cannot draw with it.
    bool (*file)(const std::string& family, bool bold, bool italic, std::string* path,
                 int* index);
};

// Family number of a name, caselessly; 0 when no family has that name (0 is also
// the number of "Chicago", the system font: callers compare names to tell them apart).
int16_t SysFontGetFNum(const char* name);
// The name of a family number into out (kSysFontNameMax + 1 bytes); "" when the
// number names no family.
void SysFontGetName(int16_t number, char* out);
// True when the two Mac Roman names are equal caselessly.
bool SysFontNamesEqual(const char* a, const char* b);

SysFontInfo SysFontGetInfo(const SysFontStyle& style);
// Advance of one Mac Roman byte, and the sum over a byte string (face spacing
// included), in pixels.
int32_t SysFontCharWidth(const SysFontStyle& style, uint8_t byte);
int32_t SysFontTextWidth(const SysFontStyle& style, const char* text, size_t length);
// Walks a byte string glyph by glyph: emit (may be null) gets each glyph with the
// pen's x offset from the start of the text, under the registry's lock (emit must
// not keep the glyph). Returns the width of the text, the
// same as SysFontTextWidth.
using SysFontEmit = void (*)(void* refcon, const SysFontGlyph& glyph, int32_t penX);
int32_t SysFontWalkText(const SysFontStyle& style, const char* text, size_t length,
                        SysFontEmit emit, void* refcon);

// The font file a style draws with, for engines that open the file themselves (the
// shaping text engine): its path, face index and the pixel size after the default and
// the limit are applied. False when the back end has no files or the family none.
bool SysFontGetFile(const SysFontStyle& style, std::string* path, int* index, int32_t* size);

// Changes whenever the tables are forgotten (a back end or folder list installed), so
// that caches built on family numbers know to start over.
uint32_t SysFontGeneration();

// The default back end: fontconfig and FreeType (scalable fonts only, drawn unhinted
// so that widths do not depend on the hinting engine).
const SysFontBackend* SysFontHostBackend();
// Installs a back end (null: the host's) and forgets every table and strike.
void SysFontUseBackend(const SysFontBackend* backend);
// Installs the fake back end for tests: every family in names is installed; a glyph
// advances size / 2 pixels (at least 1) and is a solid box one pixel narrower than
// that and size - size / 4 tall standing on the baseline (a blank for the space); the
// ascent is size - size / 4, the descent size / 4, the leading 1 and the widest
// advance the size.
void SysFontUseFake(const std::vector<std::string>& names);
// The host back end lists only the fonts in these folders (none: the system's
// configuration again); tables and strikes are forgotten.
void SysFontUseDirectories(const std::vector<std::string>& folders);

// One font file of the host back end: a face (index in its file) with the families it
// belongs to (Mac Roman) and whether it is bold or italic. A variable font is one face,
// its named instances not listed apart.
struct SysFontFaceFile {
    std::string file;
    int index = 0;
    std::vector<std::string> families;
    bool bold = false;
    bool italic = false;
};
// The installed faces, sorted by file and index, and the registry's generation (it
// changes whenever the back end or its folders change). False, out emptied, when the
// installed back end has no files (the fake).
bool SysFontListFaceFiles(std::vector<SysFontFaceFile>* out, uint32_t* generation);
