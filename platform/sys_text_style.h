// The text service's styles and the tables of tagged values that styles, layouts and
// lines share.
//
// A table maps a 32-bit tag to the bytes of its value. Tags the service knows have a
// fixed value size and a default; a value of another size is refused. Tags it does not
// know are the caller's own: any size, default all zero bytes. Reading a tag that is
// not set answers kSysTextNotSet together with the default, so a caller that only
// wants the value can treat that answer as success.
//
// A style is a table of character attributes plus font variations (axis tag to Fixed
// value), shared by reference: layouts hold their run styles, and a style disposed while
// a layout still uses it lives until the layout lets go. A style or table is used by one
// thread at a time; the reference count itself is atomic.
//
// Font ids name a registry family and the faces the family's own files carry:
// 0x01000000 | intrinsic face bits (bold 1, italic 2) << 16 | family number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_text.h"
#include "tessera/display.h"

// Status codes of the text service.
enum : int32_t {
    kSysTextParamErr = -50,
    kSysTextMemoryErr = -108,
    kSysTextInvalidLayout = -8790,
    kSysTextInvalidStyle = -8791,
    kSysTextInvalidRange = -8792,
    kSysTextFontsMatched = -8793,     // a substitute font serves the changed range
    kSysTextFontsNotMatched = -8794,  // no font can draw the changed range
    kSysTextInvalidFont = -8795,
    kSysTextInvalidSize = -8798,      // a known tag with a value of the wrong size
    kSysTextNotSet = -8801,
    kSysTextBreakInWord = -8808,      // a line had to end inside a word
};

// Style attribute tags the service knows.
enum : uint32_t {
    kSysTextBold = 256,
    kSysTextItalic = 257,
    kSysTextUnderline = 258,
    kSysTextCondense = 259,
    kSysTextExtend = 260,
    kSysTextFont = 261,           // u32 font id
    kSysTextSize = 262,           // Fixed points, drawn as whole pixels
    kSysTextColor = 263,          // RGBColor
    kSysTextVerticalForm = 265,   // u16
    kSysTextHangingInhibit = 271, // Fract
    kSysTextBaselineClass = 274,  // u32
    kSysTextJustOverride = 275,   // 80 bytes
    kSysTextNoCaretAngle = 277,   // Boolean
};

// Layout and line control tags the service knows.
enum : uint32_t {
    kSysTextLineWidth = 1,       // Fixed; 0 for none
    kSysTextRotation = 2,        // Fixed degrees, counterclockwise
    kSysTextDirection = 3,       // Boolean: 0 left to right
    kSysTextJustification = 4,   // Fract: 0 none, 1.0 full
    kSysTextFlush = 5,           // Fract: 0 start, 0.5 centre, 1.0 end
    kSysTextBaselines = 6,       // 128 bytes
    kSysTextOptions = 7,         // u32 line layout options
    kSysTextLineAscent = 8,      // Fixed; kSysTextFromGlyphs for the glyphs' own
    kSysTextLineDescent = 9,     // Fixed; likewise
    kSysTextContext = 32767,     // pointer to the context drawn into
};

// The default of the line ascent and descent: take them from the glyphs.
constexpr int32_t kSysTextFromGlyphs = 0x7FFFFFFF;
// Line option: the last line of a paragraph is not justified.
constexpr uint32_t kSysTextLastLineNotJustified = 32;

constexpr int32_t kSysFixedOne = 0x10000;
constexpr int32_t kSysFractOne = 0x40000000;

namespace systext {

// Which known tags a table takes.
enum class Kind { style, control };

// A table of tagged values over the defaults of its kind.
class Table {
public:
    explicit Table(Kind kind) : kind_(kind), revision_(NextRevision()) {}
    // A copy keeps the revision: it holds the same values. (No moves: a table moved from
    // would keep its revision with other values.)
    Table(const Table&) = default;
    Table& operator=(const Table&) = default;
    // Stores a value; kSysTextInvalidSize when a known tag gets the wrong size,
    // kSysTextParamErr for a null value of a non-zero size.
    int32_t Set(uint32_t tag, uint32_t size, const void* value);
    // Copies the value (or the default) into value[0, size): the first size bytes of it,
    // the rest zero. 0, or kSysTextNotSet when the tag is not set; kSysTextInvalidSize
    // when size is below a known tag's size; kSysTextParamErr for a null value.
    int32_t Get(uint32_t tag, uint32_t size, void* value) const;
    bool Has(uint32_t tag) const { return values_.count(tag) != 0; }
    void Clear(uint32_t tag) {
        values_.erase(tag);
        revision_ = NextRevision();
    }
    void ClearAll() {
        values_.clear();
        revision_ = NextRevision();
    }
    const std::map<uint32_t, std::vector<uint8_t>>& Values() const { return values_; }
    Kind kind() const { return kind_; }
    bool operator==(const Table& other) const {
        return kind_ == other.kind_ && values_ == other.values_;
    }
    // Changes with every change of the values and is never given to other values: tables
    // of equal revisions hold equal values (unequal ones may too). Never 0.
    uint64_t revision() const { return revision_; }

    // Convenience reads of known tags (the default when not set).
    int32_t Int(uint32_t tag) const;
    bool Flag(uint32_t tag) const;

private:
    static uint64_t NextRevision();

    Kind kind_;
    std::map<uint32_t, std::vector<uint8_t>> values_;
    uint64_t revision_;
};

// The value size of a known tag of that kind; 0 for a caller's tag.
uint32_t KnownSize(Kind kind, uint32_t tag);

}  // namespace systext

struct SysTextStyle;

// A new style with nothing set. kSysTextParamErr for a null out, kSysTextMemoryErr.
int32_t SysTextStyleCreate(SysTextStyle** out);
// A new style with the attributes and variations of source.
int32_t SysTextStyleCopy(const SysTextStyle* source, SysTextStyle** out);
// Gives up the caller's reference (null does nothing).
void SysTextStyleRelease(SysTextStyle* style);
void SysTextStyleRetain(SysTextStyle* style);
// True for a live style made by SysTextStyleCreate or SysTextStyleCopy.
bool SysTextStyleValid(const SysTextStyle* style);

// Sets count attributes in one call; the first refused value ends it (the ones before
// stay set) and its status is returned. kSysTextInvalidStyle for a style that is not.
int32_t SysTextStyleSet(SysTextStyle* style, uint32_t count, const uint32_t* tags,
                        const uint32_t* sizes, const void* const* values);
// Reads one attribute as systext::Table::Get does.
int32_t SysTextStyleGet(const SysTextStyle* style, uint32_t tag, uint32_t size, void* value);
// Clears the attributes of the tags (every attribute when count is 0).
int32_t SysTextStyleClearAttributes(SysTextStyle* style, uint32_t count, const uint32_t* tags);
// Clears every attribute and every variation.
int32_t SysTextStyleClear(SysTextStyle* style);
// True when the style sets the attribute.
bool SysTextStyleHas(const SysTextStyle* style, uint32_t tag);
// The style's attribute table (for copying and comparing).
const systext::Table* SysTextStyleTable(const SysTextStyle* style);

// Variations: set replaces the values of the axes given and adds the others; clear
// removes the axes given (all of them when count is 0).
int32_t SysTextStyleSetVariations(SysTextStyle* style, uint32_t count, const uint32_t* axes,
                                  const int32_t* values);
int32_t SysTextStyleClearVariations(SysTextStyle* style, uint32_t count, const uint32_t* axes);
// The variations the style sets, in the order they were first set.
std::vector<SysTextVariation> SysTextStyleVariations(const SysTextStyle* style);

// What the style draws with: the registry style (family, whole-pixel size, face bits
// from the attributes and the font's own faces), its colour and its variations.
struct SysTextLook {
    SysFontStyle font;
    RGBColor color{};
    std::vector<SysTextVariation> variations;
};
SysTextLook SysTextStyleLook(const SysTextStyle* style);

// Font ids. The id of a family drawn in a face, with the face bits that the family's
// own files carry (bold, italic); kSysTextInvalidFont for a number that names no family.
int32_t SysTextFontOfFamily(int16_t family, int16_t face, uint32_t* font, int16_t* intrinsic);
// The family and intrinsic face bits of a font id; kSysTextInvalidFont for an id that
// is not one.
int32_t SysTextFamilyOfFont(uint32_t font, int16_t* family, int16_t* intrinsic);
