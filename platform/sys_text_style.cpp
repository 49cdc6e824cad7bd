// Tagged-value tables with defaults, reference-counted styles and font ids.
#include "platform/sys_text_style.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Keeps styles as tables of tagged bytes laid over defaults, and turns a style into the font,
// size, faces and colour to draw with. Calls that read or change a style's contents check its
// magic first, then leave attributes to systext::Table, which checks sizes against the known tags
// and takes a fresh revision when values change. SysTextStyleLook reads that table and decodes the
// font id through SysTextFamilyOfFont. A style starts with one reference, and the release that
// gives up the last one deletes it.
constexpr uint32_t kStyleMagic = 0x53747931;  // "Sty1"
constexpr uint32_t kFontIdMark = 0x01000000;

// The size is exact for Table::Set but only a minimum for Table::Get.
struct Known {
    uint32_t tag;
    uint32_t size;
    int64_t value;  // the default, for values of up to 4 bytes (little-endian)
};

// Style attributes and their defaults; the font's default is filled in when read.
constexpr Known kStyleTags[] = {
    {kSysTextBold, 1, 0},           {kSysTextItalic, 1, 0},
    {kSysTextUnderline, 1, 0},      {kSysTextCondense, 1, 0},
    {kSysTextExtend, 1, 0},         {kSysTextFont, 4, 0},
    {kSysTextSize, 4, int64_t(kSysFontDefaultSize) << 16},
    {kSysTextColor, 6, 0},          {kSysTextVerticalForm, 2, 0},
    {kSysTextHangingInhibit, 4, 0}, {kSysTextBaselineClass, 4, 0},
    {kSysTextJustOverride, 80, 0},  {kSysTextNoCaretAngle, 1, 0},
};

constexpr Known kControlTags[] = {
    {kSysTextLineWidth, 4, 0},    {kSysTextRotation, 4, 0},
    {kSysTextDirection, 1, 0},    {kSysTextJustification, 4, 0},
    {kSysTextFlush, 4, 0},        {kSysTextBaselines, 128, 0},
    {kSysTextOptions, 4, 0},      {kSysTextLineAscent, 4, kSysTextFromGlyphs},
    {kSysTextLineDescent, 4, kSysTextFromGlyphs},
    {kSysTextContext, sizeof(void*), 0},
};

// The kind picks the list because the two number their tags separately. Null means the tag is the
// caller's own, which has no fixed size.
const Known* Find(systext::Kind kind, uint32_t tag) {
    if (kind == systext::Kind::style) {
        for (const Known& k : kStyleTags)
            if (k.tag == tag) return &k;
    } else {
        for (const Known& k : kControlTags)
            if (k.tag == tag) return &k;
    }
    return nullptr;
}

// The default font: the application font, plain.
uint32_t DefaultFont() { return kFontIdMark | uint16_t(kSysFontApplication); }

// Writes a known tag's default into out[0, size).
void Default(systext::Kind kind, const Known* known, uint32_t size, uint8_t* out) {
    // Zeroing the whole buffer first covers callers' tags, wide values such as the 128-byte
    // baselines, and the tail of a buffer larger than the value.
    std::memset(out, 0, size);
    if (!known) return;
    int64_t value = known->value;
    if (kind == systext::Kind::style && known->tag == kSysTextFont) value = DefaultFont();
    const uint32_t n = std::min<uint32_t>(size, std::min<uint32_t>(known->size, 8));
    // The low byte goes first, matching how Table::Int reads it back: 0x00010000 is written as 00
    // 00 01 00.
    for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(uint64_t(value) >> (8 * i));
}

}  // namespace

namespace systext {

uint32_t KnownSize(Kind kind, uint32_t tag) {
    const Known* known = Find(kind, tag);
    return known ? known->size : 0;
}

// One counter serves every table, so two separately changed tables don't end up with the same
// number. Only uniqueness matters, so relaxed ordering is enough.
uint64_t Table::NextRevision() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

int32_t Table::Set(uint32_t tag, uint32_t size, const void* value) {
    const Known* known = Find(kind_, tag);
    if (known && size != known->size) return kSysTextInvalidSize;
    if (size && !value) return kSysTextParamErr;
    const auto* bytes = static_cast<const uint8_t*>(value);
    auto found = values_.find(tag);
    // The same value again changes nothing, the revision included.
    if (found != values_.end() && found->second.size() == size &&
        (size == 0 || std::memcmp(found->second.data(), bytes, size) == 0))
        return 0;
    // Taken before the store, so a store that runs out of memory has already moved the revision
    // and results kept for the old one aren't reused.
    revision_ = NextRevision();
    try {
        values_[tag].assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

int32_t Table::Get(uint32_t tag, uint32_t size, void* value) const {
    if (size && !value) return kSysTextParamErr;
    const Known* known = Find(kind_, tag);
    // A larger buffer is accepted, and its tail is zeroed below. A caller's own tag has no minimum
    // and is cut to the buffer's size.
    if (known && size < known->size) return kSysTextInvalidSize;
    auto* out = static_cast<uint8_t*>(value);
    auto found = values_.find(tag);
    if (found == values_.end()) {
        Default(kind_, known, size, out);
        return kSysTextNotSet;
    }
    const std::vector<uint8_t>& bytes = found->second;
    const size_t n = std::min<size_t>(size, bytes.size());
    if (n) std::memcpy(out, bytes.data(), n);
    if (size > n) std::memset(out + n, 0, size - n);
    return 0;
}

// The status is ignored because an unset tag still delivers its default. One-byte values are
// zero-extended, and a known tag wider than 4 bytes, such as the 6-byte colour, is refused by Get
// and reads as 0.
int32_t Table::Int(uint32_t tag) const {
    uint8_t bytes[4] = {};
    Get(tag, 4, bytes);
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}

// Any non-zero byte counts as true. A known tag wider than one byte is refused by Get before
// anything is written, so it reads as false.
bool Table::Flag(uint32_t tag) const {
    uint8_t byte = 0;
    Get(tag, 1, &byte);
    return byte != 0;
}

}  // namespace systext

// The atomic count makes the struct uncopyable, which is why SysTextStyleCopy assigns the table
// and the variations one by one and the copy begins with its own count of 1.
struct SysTextStyle {
    uint32_t magic = kStyleMagic;
    std::atomic<int32_t> references{1};
    systext::Table attributes{systext::Kind::style};
    std::vector<SysTextVariation> variations;
};

int32_t SysTextStyleCreate(SysTextStyle** out) {
    if (!out) return kSysTextParamErr;
    *out = new (std::nothrow) SysTextStyle;
    return *out ? 0 : kSysTextMemoryErr;
}

int32_t SysTextStyleCopy(const SysTextStyle* source, SysTextStyle** out) {
    if (!out) return kSysTextParamErr;
    *out = nullptr;
    if (!SysTextStyleValid(source)) return kSysTextInvalidStyle;
    try {
        auto* style = new SysTextStyle;
        // The revision comes along with the values, so both tables show equal revisions until one
        // of them changes.
        style->attributes = source->attributes;
        style->variations = source->variations;
        *out = style;
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

// The caller must already hold a reference, so nothing has to be ordered against the deletion and
// a relaxed add is enough.
void SysTextStyleRetain(SysTextStyle* style) {
    if (style) style->references.fetch_add(1, std::memory_order_relaxed);
}

void SysTextStyleRelease(SysTextStyle* style) {
    if (!style) return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire-release order makes other threads' earlier work on the style visible before it is
    // deleted.
    if (style->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        style->magic = 0;
        delete style;
    }
}

bool SysTextStyleValid(const SysTextStyle* style) {
    return style && style->magic == kStyleMagic;
}

int32_t SysTextStyleSet(SysTextStyle* style, uint32_t count, const uint32_t* tags,
                        const uint32_t* sizes, const void* const* values) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    if (count && (!tags || !sizes || !values)) return kSysTextParamErr;
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t status = style->attributes.Set(tags[i], sizes[i], values[i])) return status;
    return 0;
}

int32_t SysTextStyleGet(const SysTextStyle* style, uint32_t tag, uint32_t size, void* value) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    return style->attributes.Get(tag, size, value);
}

int32_t SysTextStyleClearAttributes(SysTextStyle* style, uint32_t count, const uint32_t* tags) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    // A count of 0 is handled before the tags are looked at, so they may be null then.
    if (count == 0) {
        style->attributes.ClearAll();
        return 0;
    }
    if (!tags) return kSysTextParamErr;
    // Clearing takes a new revision even for a tag that wasn't set.
    for (uint32_t i = 0; i < count; ++i) style->attributes.Clear(tags[i]);
    return 0;
}

int32_t SysTextStyleClear(SysTextStyle* style) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    style->attributes.ClearAll();
    style->variations.clear();
    return 0;
}

bool SysTextStyleHas(const SysTextStyle* style, uint32_t tag) {
    return SysTextStyleValid(style) && style->attributes.Has(tag);
}

// The pointer leads into the style itself, so it holds only while the caller keeps a reference,
// and it shows later changes.
const systext::Table* SysTextStyleTable(const SysTextStyle* style) {
    return SysTextStyleValid(style) ? &style->attributes : nullptr;
}

int32_t SysTextStyleSetVariations(SysTextStyle* style, uint32_t count, const uint32_t* axes,
                                  const int32_t* values) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    if (count && (!axes || !values)) return kSysTextParamErr;
    try {
        for (uint32_t i = 0; i < count; ++i) {
            // An axis is looked up before it is added, so each appears once and keeps its place:
            // setting A=1, B=2 and then A=3 leaves A=3, B=2.
            auto found = std::find_if(style->variations.begin(), style->variations.end(),
                                      [&](const SysTextVariation& v) { return v.axis == axes[i]; });
            if (found != style->variations.end()) found->value = values[i];
            else style->variations.push_back(SysTextVariation{axes[i], values[i]});
        }
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

int32_t SysTextStyleClearVariations(SysTextStyle* style, uint32_t count, const uint32_t* axes) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    if (count == 0) {
        style->variations.clear();
        return 0;
    }
    if (!axes) return kSysTextParamErr;
    auto& list = style->variations;
    for (uint32_t i = 0; i < count; ++i)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const SysTextVariation& v) { return v.axis == axes[i]; }),
                   list.end());
    return 0;
}

// The list is returned by value, so later changes to the style don't reach it.
std::vector<SysTextVariation> SysTextStyleVariations(const SysTextStyle* style) {
    return SysTextStyleValid(style) ? style->variations : std::vector<SysTextVariation>{};
}

SysTextLook SysTextStyleLook(const SysTextStyle* style) {
    SysTextLook look;
    // An invalid or null style is read through this empty table, so the code below gets plain
    // defaults without a second path.
    static const systext::Table empty(systext::Kind::style);
    const systext::Table& t = SysTextStyleValid(style) ? style->attributes : empty;
    int16_t family = kSysFontApplication, intrinsic = 0;
    // A stored id may be any 32-bit number. One that names no family falls back to the application
    // font, with the faces reset along with it.
    if (SysTextFamilyOfFont(uint32_t(t.Int(kSysTextFont)), &family, &intrinsic) != 0)
        family = kSysFontApplication, intrinsic = 0;
    // Whole pixels: the registry draws only those.
    const int64_t fixed = t.Int(kSysTextSize);
    // Rounds to the nearest pixel: 12.5 is 0xC8000, plus 0x8000 gives 0xD0000, so 13, while 12.25
    // gives 12. The 64-bit type keeps the addition from overflowing for the largest Fixed sizes.
    int64_t pixels = (fixed + 0x8000) >> 16;
    // Zero, negative sizes and those below half a pixel take the default size and not the smallest
    // one.
    if (pixels < 1) pixels = kSysFontDefaultSize;
    if (pixels > 1024) pixels = 1024;
    // Starts from the faces in the font id, and the flags below only add to them: a font id that
    // carries bold stays bold with the bold attribute off.
    uint8_t face = uint8_t(intrinsic);
    if (t.Flag(kSysTextBold)) face |= kSysFaceBold;
    if (t.Flag(kSysTextItalic)) face |= kSysFaceItalic;
    if (t.Flag(kSysTextUnderline)) face |= kSysFaceUnderline;
    if (t.Flag(kSysTextCondense)) face |= kSysFaceCondense;
    if (t.Flag(kSysTextExtend)) face |= kSysFaceExtend;
    look.font = SysFontStyle{family, int16_t(pixels), face};
    if (SysTextStyleValid(style)) look.variations = style->variations;
    uint8_t color[6] = {};
    t.Get(kSysTextColor, sizeof color, color);
    std::memcpy(&look.color, color, sizeof color);
    return look;
}

namespace {

// True when the family's file for face differs from its file without bit: the family
// carries that face itself.
bool OwnFace(int16_t family, uint8_t face, uint8_t bit) {
    std::string with, without;
    int withIndex = 0, withoutIndex = 0;
    int32_t size = 0;
    if (!SysFontGetFile(SysFontStyle{family, 0, uint8_t(face | bit)}, &with, &withIndex, &size))
        return false;
    if (!SysFontGetFile(SysFontStyle{family, 0, uint8_t(face & ~bit)}, &without, &withoutIndex,
                        &size))
        return false;
    return with != without || withIndex != withoutIndex;
}

}  // namespace

int32_t SysTextFontOfFamily(int16_t family, int16_t face, uint32_t* font, int16_t* intrinsic) {
    char name[kSysFontNameMax + 1];
    SysFontGetName(family, name);
    // An empty name is how a number without a family is recognised, here and in
    // SysTextFamilyOfFont.
    if (!name[0]) return kSysTextInvalidFont;
    // Only bold and italic can be part of a font id; other face bits are dropped.
    const uint8_t asked = uint8_t(face) & (kSysFaceBold | kSysFaceItalic);
    uint8_t own = 0;
    if ((asked & kSysFaceBold) && OwnFace(family, asked, kSysFaceBold)) own |= kSysFaceBold;
    if ((asked & kSysFaceItalic) && OwnFace(family, asked, kSysFaceItalic)) own |= kSysFaceItalic;
    // The cast to 16 bits keeps a negative family's sign bits out of the faces and the mark.
    // Family 4 with its own bold gives 0x01010004.
    if (font) *font = kFontIdMark | uint32_t(own) << 16 | uint16_t(family);
    if (intrinsic) *intrinsic = own;
    return 0;
}

int32_t SysTextFamilyOfFont(uint32_t font, int16_t* family, int16_t* intrinsic) {
    // The top byte must be the mark, and the next may hold only the two low face bits: 0x01030004
    // passes as family 4 with faces 3, while 0x01040004 is refused.
    if ((font & 0xFF000000u) != kFontIdMark || (font >> 16 & 0xFC)) return kSysTextInvalidFont;
    const int16_t number = int16_t(font & 0xFFFF);
    char name[kSysFontNameMax + 1];
    SysFontGetName(number, name);
    if (!name[0]) return kSysTextInvalidFont;
    if (family) *family = number;
    if (intrinsic) *intrinsic = int16_t(font >> 16 & 0x03);
    return 0;
}
