// HarfBuzz shaping over cached FreeType faces, and ICU line breaking.
#include "platform/sys_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Faces kept open at once; the oldest is closed first.
constexpr size_t kMaxFaces = 16;
// Rendered glyphs kept per face; the cache starts over when it is full.
constexpr size_t kMaxGlyphs = 2048;
// Fallback choices kept; the table starts over when it is full.
constexpr size_t kMaxFallbacks = 4096;
// Text units around a shaped range handed to HarfBuzz as its context. HarfBuzz looks at
// no more than 5 characters on either side, which 16 units always hold.
constexpr size_t kShapeContext = kSysTextShapeContext;
// Shaped runs kept per face: ranges up to kMaxShapedUnits long, until the kept keys hold
// kMaxShapedTotal units or kMaxShapedRuns runs; the table then starts over.
constexpr size_t kMaxShapedUnits = 2048;
constexpr size_t kMaxShapedTotal = 32768;
constexpr size_t kMaxShapedRuns = 512;
// Code points below this have whether the face has a glyph for them kept per face.
constexpr uint32_t kKnownCodePoints = 0x3000;

struct Face {
    std::string path;
    int index = 0;
    int32_t size = 0;
    std::vector<SysTextVariation> variations;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;  // holds its own reference to face
    std::unordered_map<uint32_t, SysFontGlyph> glyphs;  // by glyph index
    // Shaped ranges by what HarfBuzz saw: the range's offset within the units handed to it
    // and its length, then those units (the range and its context). Clusters are from the
    // range's start.
    std::unordered_map<std::u16string, SysTextRun> shaped;
    size_t shapedUnits = 0;
    std::vector<uint8_t> known;  // by code point: 0 not looked up, 1 no glyph, 2 a glyph

    ~Face() {
        if (font) hb_font_destroy(font);
        else if (face) FT_Done_Face(face);
    }
};

struct Engine {
    std::mutex lock;
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;  // oldest first
    std::unordered_map<uint32_t, int16_t> fallback;  // family by code point, 0 for none
    uint32_t fallbackGeneration = 0;
};

// Never destroyed: faces may be in use while static destructors run at exit.
Engine& E() {
    static Engine* engine = new Engine;
    return *engine;
}

// The cached face for (path, index, size), opened on first use; null when it cannot be.
// Sets the face's axes to the variations (the rest at their defaults).
void Vary(FT_Library library, FT_Face face, const std::vector<SysTextVariation>& variations) {
    FT_MM_Var* mm = nullptr;
    if (variations.empty() || FT_Get_MM_Var(face, &mm) != 0) return;
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt i = 0; i < mm->num_axis; ++i) {
        const FT_Var_Axis& axis = mm->axis[i];
        coords[i] = axis.def;
        for (const SysTextVariation& v : variations)
            if (FT_ULong(v.axis) == axis.tag)
                coords[i] = std::clamp<FT_Fixed>(v.value, axis.minimum, axis.maximum);
    }
    FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
    FT_Done_MM_Var(library, mm);
}

Face* FaceFor(Engine& e, const std::string& path, int index, int32_t size,
              const std::vector<SysTextVariation>* variations = nullptr) {
    static const std::vector<SysTextVariation> kNone;
    const std::vector<SysTextVariation>& wanted = variations ? *variations : kNone;
    for (auto& face : e.faces)
        if (face->size == size && face->index == index && face->path == path &&
            face->variations == wanted)
            return face.get();
    if (!e.library && FT_Init_FreeType(&e.library) != 0) {
        e.library = nullptr;
        return nullptr;
    }
    auto face = std::make_unique<Face>();
    face->path = path;
    face->index = index;
    face->size = size;
    face->variations = wanted;
    if (FT_New_Face(e.library, path.c_str(), index, &face->face) != 0) {
        face->face = nullptr;
        return nullptr;
    }
    if (FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(size)) != 0) return nullptr;
    Vary(e.library, face->face, wanted);
    face->font = hb_ft_font_create_referenced(face->face);
    FT_Done_Face(face->face);  // the font's reference keeps it open
    if (!face->font) return nullptr;
    hb_ft_font_changed(face->font);  // the variations, for HarfBuzz's own metrics
    // Unhinted, as the registry draws, so widths do not depend on the hinting engine.
    hb_ft_font_set_load_flags(face->font, FT_LOAD_NO_HINTING);
    if (e.faces.size() >= kMaxFaces) e.faces.erase(e.faces.begin());
    e.faces.push_back(std::move(face));
    return e.faces.back().get();
}

// Shapes text[start, end) with the rest of text[0, length) as context; clusters are
// offsets from start. The caller holds the engine's lock.
bool ShapeLocked(Engine& e, const SysFontStyle& style, const uint16_t* text, size_t length,
                 size_t start, size_t end, SysTextRun* out,
                 const std::vector<SysTextVariation>* variations = nullptr) {
    out->glyphs.clear();
    out->width = 0;
    out->ascent = out->descent = 0;
    std::string path;
    int index = 0;
    int32_t size = 0;
    if (length > size_t(INT32_MAX) || start > end || end > length) return false;
    if (!SysFontGetFile(style, &path, &index, &size)) return false;
    Face* face = FaceFor(e, path, index, size, variations);
    if (!face) return false;

    // Only the context HarfBuzz reads is handed to it, so the key below is all a shaping
    // depends on.
    const size_t from = start - std::min(start, kShapeContext);
    const size_t to = end + std::min(length - end, kShapeContext);
    const bool keep = end - start <= kMaxShapedUnits;
    std::u16string key;
    bool hit = false;
    if (keep) {
        key.reserve(2 + (to - from));
        key.push_back(char16_t(start - from));
        key.push_back(char16_t(end - start));
        key.append(reinterpret_cast<const char16_t*>(text + from), to - from);
        auto found = face->shaped.find(key);
        if (found != face->shaped.end()) {
            out->glyphs = found->second.glyphs;
            out->width = found->second.width;
            hit = true;
        }
    }
    if (!hit) {
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf16(buffer, text + from, int(to - from), unsigned(start - from), int(end - start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
        out->glyphs.resize(count);
        for (unsigned i = 0; i < count; ++i) {
            SysTextGlyph& glyph = out->glyphs[i];
            glyph.glyph = info[i].codepoint;
            glyph.cluster = info[i].cluster - uint32_t(start - from);
            glyph.advance = position[i].x_advance;
            glyph.xOffset = position[i].x_offset;
            glyph.yOffset = position[i].y_offset;
            out->width += position[i].x_advance;
        }
        hb_buffer_destroy(buffer);
        if (keep) {
            if (face->shaped.size() >= kMaxShapedRuns || face->shapedUnits + key.size() > kMaxShapedTotal) {
                face->shaped.clear();
                face->shapedUnits = 0;
            }
            face->shapedUnits += key.size();
            SysTextRun& kept = face->shaped[std::move(key)];
            kept.glyphs = out->glyphs;
            kept.width = out->width;
        }
    }
    out->ascent = int32_t(face->face->size->metrics.ascender);
    out->descent = int32_t(-face->face->size->metrics.descender);
    return true;
}

// The coverage mask of a glyph index, rendered unhinted on first use; null when it
// cannot be rendered.
SysFontGlyph* GlyphOf(Face* face, uint32_t index) {
    auto found = face->glyphs.find(index);
    if (found != face->glyphs.end()) return &found->second;
    FT_Face ft = face->face;
    if (FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    const FT_Bitmap& bitmap = ft->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows && bitmap.width) return nullptr;
    if (face->glyphs.size() >= kMaxGlyphs) face->glyphs.clear();
    SysFontGlyph& glyph = face->glyphs[index];
    glyph.left = ft->glyph->bitmap_left;
    glyph.top = -ft->glyph->bitmap_top;
    glyph.width = int32_t(bitmap.width);
    glyph.height = int32_t(bitmap.rows);
    glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.height));
    for (int32_t y = 0; y < glyph.height; ++y)
        std::memcpy(glyph.coverage.data() + size_t(y) * size_t(glyph.width),
                    bitmap.buffer + ptrdiff_t(y) * bitmap.pitch, size_t(glyph.width));
    return &glyph;
}

// prefix[o] = the advance of text[start, start + o) in the shaped run, o up to the run's length.
std::vector<int64_t> Prefix(const SysTextRun& run, size_t count) {
    std::vector<int64_t> prefix(count + 1, 0);
    for (const SysTextGlyph& glyph : run.glyphs)
        if (glyph.cluster < count) prefix[glyph.cluster + 1] += glyph.advance;
    for (size_t o = 1; o <= count; ++o) prefix[o] += prefix[o - 1];
    return prefix;
}

// A break iterator of the kind over text, kept per thread and kind (opening one loads
// its rules); null when ICU fails.
UBreakIterator* Iterator(UBreakIteratorType kind, const uint16_t* text, size_t length) {
    struct Kept {
        UBreakIterator* line = nullptr;
        UBreakIterator* character = nullptr;
        ~Kept() {
            if (line) ubrk_close(line);
            if (character) ubrk_close(character);
        }
    };
    thread_local Kept kept;
    UBreakIterator*& it = kind == UBRK_LINE ? kept.line : kept.character;
    UErrorCode status = U_ZERO_ERROR;
    if (!it) {
        it = ubrk_open(kind, "", nullptr, 0, &status);
        if (U_FAILURE(status)) return it = nullptr;
    }
    ubrk_setText(it, reinterpret_cast<const UChar*>(text), int32_t(length), &status);
    return U_FAILURE(status) ? nullptr : it;
}

bool IsTrailingSpace(uint16_t unit) {
    return unit == ' ' || unit == '\t' || unit == '\n' || unit == '\r' || unit == 0x2028 ||
           unit == 0x2029 || unit == 0x3000 || unit == 0x00A0 || unit == 0x0085;
}

// The last grapheme boundary after start at which the width still fits, at least the
// first one after start.
size_t GraphemeFit(const uint16_t* text, size_t length, size_t start,
                   const std::vector<int64_t>& prefix, int64_t width) {
    UBreakIterator* it = Iterator(UBRK_CHARACTER, text, length);
    if (!it) return start + 1;
    size_t best = 0;
    for (int32_t b = ubrk_following(it, int32_t(start)); b != UBRK_DONE; b = ubrk_next(it)) {
        const size_t end = size_t(b);
        if (best && prefix[end - start] > width) break;
        best = end;
    }
    return best ? best : length;
}

// The cached face a style draws with; null when it has none.
Face* FaceOfStyle(Engine& e, const SysFontStyle& style,
                  const std::vector<SysTextVariation>* variations = nullptr) {
    std::string path;
    int index = 0;
    int32_t size = 0;
    if (!SysFontGetFile(style, &path, &index, &size)) return nullptr;
    return FaceFor(e, path, index, size, variations);
}

// Whether the face has a glyph for the code point. The caller holds the lock.
bool HasGlyphLocked(Face* face, uint32_t codePoint) {
    if (codePoint >= kKnownCodePoints) return FT_Get_Char_Index(face->face, codePoint) != 0;
    if (face->known.empty()) face->known.assign(kKnownCodePoints, 0);
    uint8_t& known = face->known[codePoint];
    if (!known) known = FT_Get_Char_Index(face->face, codePoint) != 0 ? 2 : 1;
    return known == 2;
}

// Hands each glyph's mask to emit with its pen position. The caller holds the lock.
bool WalkLocked(Engine& e, const SysFontStyle& style, const SysTextGlyph* glyphs, size_t count,
                SysTextEmit emit, void* refcon,
                const std::vector<SysTextVariation>* variations = nullptr) {
    if (!emit) return true;
    Face* face = FaceOfStyle(e, style, variations);
    if (!face) return false;
    int64_t pen = 0;
    for (size_t i = 0; i < count; ++i) {
        const SysTextGlyph& shaped = glyphs[i];
        SysFontGlyph* glyph = GlyphOf(face, shaped.glyph);
        if (glyph) {
            // The cached mask itself, with this glyph's advance: emit may not keep it.
            glyph->advance = (shaped.advance + 32) >> 6;
            emit(refcon, *glyph, pen + shaped.xOffset, -int64_t(shaped.yOffset));
        }
        pen += shaped.advance;
    }
    return true;
}

}  // namespace

bool SysTextShape(const SysFontStyle& style, const uint16_t* text, size_t length,
                  SysTextRun* out) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    return ShapeLocked(e, style, text, length, 0, length, out);
}

bool SysTextWalkRun(const SysFontStyle& style, const uint16_t* text, size_t length,
                    SysTextEmit emit, void* refcon) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    SysTextRun run;
    if (!ShapeLocked(e, style, text, length, 0, length, &run)) return false;
    return WalkLocked(e, style, run.glyphs.data(), run.glyphs.size(), emit, refcon);
}

bool SysTextShapeRange(const SysFontStyle& style, const uint16_t* text, size_t length,
                       size_t start, size_t end, SysTextRun* out,
                       const std::vector<SysTextVariation>* variations) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    if (!ShapeLocked(e, style, text, length, start, end, out, variations)) return false;
    for (SysTextGlyph& glyph : out->glyphs) glyph.cluster += uint32_t(start);
    return true;
}

bool SysTextWalkGlyphs(const SysFontStyle& style, const SysTextGlyph* glyphs, size_t count,
                       SysTextEmit emit, void* refcon,
                       const std::vector<SysTextVariation>* variations) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    return WalkLocked(e, style, glyphs, count, emit, refcon, variations);
}

bool SysTextHasGlyphs(const SysFontStyle& style, const uint32_t* codePoints, size_t count,
                      uint8_t* has) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    Face* face = FaceOfStyle(e, style);
    for (size_t i = 0; i < count; ++i) has[i] = face && HasGlyphLocked(face, codePoints[i]);
    return face != nullptr;
}

bool SysTextHasGlyph(const SysFontStyle& style, uint32_t codePoint) {
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    Face* face = FaceOfStyle(e, style);
    return face && HasGlyphLocked(face, codePoint);
}

int16_t SysTextFallbackFamily(uint32_t codePoint) {
    Engine& e = E();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        if (e.fallbackGeneration != SysFontGeneration()) {
            e.fallback.clear();
            e.fallbackGeneration = SysFontGeneration();
        }
        auto found = e.fallback.find(codePoint);
        if (found != e.fallback.end()) return found->second;
    }
    int16_t chosen = 0;
    char name[kSysFontNameMax + 1];
    for (int32_t number = kSysFontFirstInstalled; number <= INT16_MAX; ++number) {
        SysFontGetName(int16_t(number), name);
        if (!name[0]) break;
        if (SysTextHasGlyph(SysFontStyle{int16_t(number), kSysFontDefaultSize, 0}, codePoint)) {
            chosen = int16_t(number);
            break;
        }
    }
    std::lock_guard<std::mutex> hold(e.lock);
    if (e.fallback.size() >= kMaxFallbacks) e.fallback.clear();
    e.fallback[codePoint] = chosen;
    return chosen;
}

int64_t SysTextMeasure(const SysFontStyle& style, const uint16_t* text, size_t length,
                       size_t start, size_t end) {
    if (start > end || end > length) return -1;
    Engine& e = E();
    std::lock_guard<std::mutex> hold(e.lock);
    SysTextRun run;
    if (!ShapeLocked(e, style, text, length, 0, length, &run)) return -1;
    const std::vector<int64_t> prefix = Prefix(run, length);
    return prefix[end] - prefix[start];
}

size_t SysTextBreakLine(const SysFontStyle& style, const uint16_t* text, size_t length,
                        size_t start, int64_t width, bool* mandatory) {
    if (mandatory) *mandatory = false;
    if (start >= length || length > size_t(INT32_MAX)) return start;
    std::vector<int64_t> prefix;
    {
        Engine& e = E();
        std::lock_guard<std::mutex> hold(e.lock);
        SysTextRun run;
        if (!ShapeLocked(e, style, text, length, start, length, &run)) return start;
        prefix = Prefix(run, length - start);
    }
    return SysTextBreakAt(text, length, start, prefix, width, mandatory, nullptr);
}

size_t SysTextBreakAt(const uint16_t* text, size_t length, size_t start,
                      const std::vector<int64_t>& prefix, int64_t width, bool* mandatory,
                      bool* inWord) {
    if (mandatory) *mandatory = false;
    if (inWord) *inWord = false;
    if (start >= length || length > size_t(INT32_MAX) || prefix.size() != length - start + 1)
        return start;
    UBreakIterator* it = Iterator(UBRK_LINE, text, length);
    if (!it) return start;
    size_t fit = 0;
    for (int32_t b = ubrk_following(it, int32_t(start)); b != UBRK_DONE; b = ubrk_next(it)) {
        const size_t end = size_t(b);
        size_t inked = end;  // white space at the end of a line hangs past its width
        while (inked > start && IsTrailingSpace(text[inked - 1])) --inked;
        if (prefix[inked - start] > width) break;
        fit = end;
        const int32_t rule = ubrk_getRuleStatus(it);
        if (end < length && rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT) {
            if (mandatory) *mandatory = true;
            break;
        }
    }
    if (fit) return fit;
    if (inWord) *inWord = true;
    return GraphemeFit(text, length, start, prefix, width);
}
