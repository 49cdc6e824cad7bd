// The one-call setters and getters of styles, layout and line controls, the style bits,
// font ids of family numbers and styles made from a port.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/context_fixtures.h"
#include "display/display_fixtures.h"
#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_text_style.h"
#include "support/fonts.h"
#include "tessera/display.h"

namespace {

// The variable exists to make the registration run during static initialisation, before
// RUN_ALL_TESTS. gtest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// There is no terminating zero, so the length 11 has to be passed along. Static storage keeps the
// characters alive longer than the layouts made over them.
const UniChar kText[] = {'H', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};

// Gives each test a fresh style and a layout whose single run covers all eleven characters in that
// style, so attributes set by one test do not reach the next.
class Atsu : public ::testing::Test {
protected:
    void SetUp() override {
        // Fonts are pinned before the style and layout exist, and TearDown resets the back end
        // after both are gone, so neither outlives the font set it was made under.
        tstest::PinHostFonts();
        ASSERT_EQ(ATSUCreateStyle(&style), 0);
        ASSERT_EQ(ATSUCreateTextLayoutWithTextPtr(kText, 0, 11, 11, 1, &kWhole, &style, &layout), 0);
    }
    void TearDown() override {
        // The layout goes first because its run refers to the style.
        ATSUDisposeTextLayout(layout);
        ATSUDisposeStyle(style);
        SysFontUseBackend(nullptr);
    }
    // Passed by address as the run length, so it needs storage of its own; a static constexpr
    // member has that without a separate definition from C++17 on.
    static constexpr uint32_t kWhole = 11;
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
};

TEST_F(Atsu, UnsetAttributesReadAsSuccessWithTheirDefaults) {
    struct Case {
        uint32_t tag;
        uint32_t size;
        std::vector<uint8_t> expected;
    };
    ATSUFontID appFont = 0;
    // The default font depends on the pinned fonts, so its id is looked up rather than written
    // down. The intrinsic face is not wanted here, and null says so.
    ASSERT_EQ(atsuFONDtoFontID(1, 0, &appFont, nullptr), 0);
    const std::vector<Case> cases = {
        {kATSUQDBoldfaceTag, 1, {0}},
        {kATSUSizeTag, 4, {0, 0, 12, 0}},  // 12.0 as Fixed, little-endian
        {kATSUColorTag, 6, {0, 0, 0, 0, 0, 0}},
        {kATSUFontTag, 4, {uint8_t(appFont), uint8_t(appFont >> 8), uint8_t(appFont >> 16),
                           uint8_t(appFont >> 24)}},
        {70000, 3, {0, 0, 0}},  // the caller's own tag
    };
    for (const Case& c : cases) {
        // The 0xAA filling differs from the expected bytes of zero, so a getter that returned
        // success without writing would be caught.
        std::vector<uint8_t> value(c.size, 0xAA);
        EXPECT_EQ(atsuGetOneAttribute(style, c.tag, c.size, value.data()), 0) << c.tag;
        EXPECT_EQ(value, c.expected) << c.tag;
    }
    // Starting from 0 shows that the getter wrote both values: an unset span reads as the largest
    // positive Fixed, not as zero.
    Fixed ascent = 0, descent = 0;
    EXPECT_EQ(atsuGetLayoutLineSpan(layout, &ascent, &descent), 0);
    EXPECT_EQ(ascent, 0x7FFFFFFF);
    EXPECT_EQ(descent, 0x7FFFFFFF);
    // Starts at 5 so that the expected 0 must have been written by the call.
    Fixed rotation = 5;
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSULineRotationTag, 4, &rotation), 0);
    EXPECT_EQ(rotation, 0);
}

TEST_F(Atsu, SettersStoreTheValueAtItsOwnSize) {
    // The value comes before the tag in these setters. Both are integers, so swapping them would
    // compile.
    EXPECT_EQ(atsuSetBooleanAttribute(style, 1, kATSUQDItalicTag), 0);
    // 0x180000 is 24.0 in 16.16 fixed point, which differs from the default of 12.0 and so cannot
    // be mistaken for an unset size.
    EXPECT_EQ(atsuSetFixedAttribute(style, 0x180000, kATSUSizeTag), 0);
    // A raw 1 is the smallest step a Fract has, 1 / 2^30, so any rounding on the way would lose
    // it.
    EXPECT_EQ(atsuSetFractAttribute(style, 1, kATSUHangingInhibitFactorTag), 0);
    EXPECT_EQ(atsuSetShortAttribute(style, 1, kATSUVerticalCharacterTag), 0);
    // 70001 is a tag of the caller's own, stored as four bytes; the negative value shows that the
    // sign survives the round trip.
    EXPECT_EQ(atsuSetIntAttribute(style, -5, 70001), 0);
    EXPECT_EQ(atsuSetColor(style, RGBColor{0xFFFF, 0x1234, 0}), 0);
    EXPECT_EQ(atsuSetBaselineClass(style, 3), 0);
    DT_JustPriorityOverride just{};
    // Marks a field inside the third entry, so reading it back shows that the record is kept
    // beyond its first bytes.
    just.priorities[2].afterGrowLimit = 0x7777;
    EXPECT_EQ(atsuSetPriorityJustOverride(style, just), 0);

    uint8_t italic = 0;
    Fixed size = 0;
    Fract hanging = 0;
    int16_t vertical = 0;
    int32_t own = 0;
    RGBColor color{};
    uint32_t baseline = 0;
    DT_JustPriorityOverride justOut{};
    // Each read names the byte size that its setter stored: 1 for a Boolean, 2 for a short, 4 for
    // Fixed, Fract and int, 6 for a colour and 80 for the justification record.
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUQDItalicTag, 1, &italic), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUSizeTag, 4, &size), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUHangingInhibitFactorTag, 4, &hanging), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUVerticalCharacterTag, 2, &vertical), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, 70001, 4, &own), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUColorTag, 6, &color), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUBaselineClassTag, 4, &baseline), 0);
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUPriorityJustOverrideTag, 80, &justOut), 0);
    EXPECT_EQ(italic, 1);
    EXPECT_EQ(size, 0x180000);
    EXPECT_EQ(hanging, 1);
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(own, -5);
    EXPECT_EQ(color.green, 0x1234);
    EXPECT_EQ(baseline, 3u);
    EXPECT_EQ(justOut.priorities[2].afterGrowLimit, 0x7777);
    // A known tag refuses a value of another size, and a read into too little room.
    EXPECT_EQ(atsuSetShortAttribute(style, 1, kATSUSizeTag), kATSUInvalidAttributeSizeErr);
    // The two-byte variable merely serves as a buffer here; its own value was checked above. The
    // size attribute needs four bytes.
    EXPECT_EQ(atsuGetOneAttribute(style, kATSUSizeTag, 2, &vertical), kATSUInvalidAttributeSizeErr);
    EXPECT_EQ(atsuSetBooleanAttribute(nullptr, 1, kATSUQDItalicTag), kATSUInvalidStyleErr);
}

TEST_F(Atsu, PointerSettersKeepTheWholePointer) {
    // An address above 4 GiB must come back whole on a 64-bit host.
    void* far = reinterpret_cast<void*>(uintptr_t(0x123456789ABCDEF0ull & UINTPTR_MAX));
    // The address is stored and compared, not followed, so it need not point at anything. The mask
    // lets the constant fit a 32-bit host, where it becomes 0x9ABCDEF0.
    EXPECT_EQ(atsuSetPtrAttribute(style, far, 70002), 0);
    EXPECT_EQ(atsuSetPtrLayoutControl(layout, far, kATSUCGContextTag), 0);
    void* back = nullptr;
    EXPECT_EQ(atsuGetOneAttribute(style, 70002, sizeof back, &back), 0);
    EXPECT_EQ(back, far);
    // Cleared so that the second read cannot pass on the value left by the first.
    back = nullptr;
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSUCGContextTag, sizeof back, &back), 0);
    EXPECT_EQ(back, far);
    // The context control is a pointer: four bytes of it are refused.
    const uint32_t low = 5;
    EXPECT_EQ(atsuSetFixedLayoutControl(layout, Fixed(low), kATSUCGContextTag),
              kATSUInvalidAttributeSizeErr);
}

TEST_F(Atsu, LayoutAndLineControls) {
    EXPECT_EQ(atsuSetBooleanLayoutControl(layout, 1, kATSULineDirectionTag), 0);
    // A Fract has thirty fraction bits, so 0x40000000 is 1.0 and 0x20000000 is 0.5.
    EXPECT_EQ(atsuSetFractLayoutControl(layout, 0x20000000, kATSULineFlushFactorTag), 0);
    EXPECT_EQ(atsuSetShortLayoutControl(layout, 7, 70003), 0);
    EXPECT_EQ(atsuSetLayoutOptions(layout, 32), 0);
    DT_BaselineValues baselines{};
    // Index 31 is the last of the deltas, at the end of the 128 bytes read back below, so a copy
    // cut short would miss it.
    baselines.deltas[31] = 99;
    EXPECT_EQ(atsuSetLayoutBaselineValues(layout, baselines), 0);
    // The shifts turn whole numbers into 16.16 values: an ascent of 10.0 and a descent of 3.0.
    EXPECT_EQ(atsuSetLayoutLineSpan(layout, 10 << 16, 3 << 16), 0);
    uint8_t direction = 0;
    Fract flush = 0;
    int16_t own = 0;
    uint32_t options = 0;
    DT_BaselineValues baselinesOut{};
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSULineDirectionTag, 1, &direction), 0);
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSULineFlushFactorTag, 4, &flush), 0);
    EXPECT_EQ(atsuGetOneLayoutControl(layout, 70003, 2, &own), 0);
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSULineLayoutOptionsTag, 4, &options), 0);
    EXPECT_EQ(atsuGetOneLayoutControl(layout, kATSULineBaselineValuesTag, 128, &baselinesOut), 0);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(flush, 0x20000000);
    EXPECT_EQ(own, 7);
    EXPECT_EQ(options, 32u);
    EXPECT_EQ(baselinesOut.deltas[31], 99);

    // A line without its own control reads the layout's.
    Fixed ascent = 0, descent = 0;
    EXPECT_EQ(atsuGetLineSpan(layout, 6, &ascent, &descent), 0);
    EXPECT_EQ(ascent, 10 << 16);
    EXPECT_EQ(descent, 3 << 16);
    // A line is named by the offset of its first character, here the 'w' at 6. No soft break has
    // been set there, yet the offset can carry controls of its own, and from now on these hide the
    // layout's.
    EXPECT_EQ(atsuSetLineSpan(layout, 6, 20 << 16, 5 << 16), 0);
    EXPECT_EQ(atsuSetFixedLineControl(layout, 6, 50 << 16, kATSULineWidthTag), 0);
    EXPECT_EQ(atsuSetFractLineControl(layout, 6, 0x40000000, kATSULineJustificationFactorTag), 0);
    EXPECT_EQ(atsuSetLineOptions(layout, 6, 1), 0);
    EXPECT_EQ(atsuSetLineBaselineValues(layout, 6, baselines), 0);
    EXPECT_EQ(atsuGetLineSpan(layout, 6, &ascent, &descent), 0);
    EXPECT_EQ(ascent, 20 << 16);
    EXPECT_EQ(descent, 5 << 16);
    Fixed width = 0;
    EXPECT_EQ(atsuGetOneLineControl(layout, 6, kATSULineWidthTag, 4, &width), 0);
    EXPECT_EQ(width, 50 << 16);
    EXPECT_EQ(atsuGetOneLineControl(layout, 0, kATSULineWidthTag, 4, &width), 0);
    EXPECT_EQ(width, 0);  // line 0 sets nothing and neither does the layout
    options = 0;
    EXPECT_EQ(atsuGetOneLineControl(layout, 0, kATSULineLayoutOptionsTag, 4, &options), 0);
    EXPECT_EQ(options, 32u);
    // Lines start inside the text.
    EXPECT_EQ(atsuSetLineOptions(layout, 12, 1), kATSUInvalidTextRangeErr);
    // The text has eleven characters, so 12 is past its end, and the getter refuses it just as the
    // setter does.
    EXPECT_EQ(atsuGetOneLineControl(layout, 12, kATSULineWidthTag, 4, &width),
              kATSUInvalidTextRangeErr);
    EXPECT_EQ(atsuSetLayoutOptions(nullptr, 1), kATSUInvalidTextLayoutErr);
}

TEST_F(Atsu, QuickDrawStyleBits) {
    struct Case {
        int16_t bits;
        uint8_t expected;
    };
    // Bits 0x08 and 0x10 and the whole high byte drop out: 0x7F comes back as 0x67, and so does
    // 0xFF67. The cast is needed because 0xFF67 does not fit an int16_t and braces forbid
    // narrowing.
    const Case cases[] = {
        {0x00, 0x00}, {0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x20, 0x20},
        {0x40, 0x40}, {0x18, 0x00}, {0x7F, 0x67}, {int16_t(0xFF67), 0x67},
    };
    for (const Case& c : cases) {
        // One style serves all the cases, so a call must also switch off what the last one set:
        // 0x02 after 0x01 has to read 2, not 3.
        ASSERT_EQ(atsuSetQDStyleBits(style, c.bits), 0);
        uint8_t bits = 0xFF;
        EXPECT_EQ(atsuGetQDStyleBits(style, &bits), 0);
        EXPECT_EQ(bits, c.expected) << c.bits;
    }
    // Outline and shadow alone set all five attributes, to false.
    ASSERT_EQ(atsuSetQDStyleBits(style, 0x18), 0);
    uint8_t value = 1;
    const uint32_t tags[] = {256, 257, 258, 259, 260};
    for (uint32_t tag : tags) {
        // An unset attribute also reads as 0 with success, so the value alone cannot tell set to
        // false from unset. This query can.
        EXPECT_EQ(SysTextStyleHas(style, tag), true) << tag;
        EXPECT_EQ(atsuGetOneAttribute(style, tag, 1, &value), 0);
        EXPECT_EQ(value, 0);
    }
    // Bold false and italic true give 2; a fresh style gives 0.
    ATSUStyle other = nullptr;
    // A second style is needed because the fixture's one now has all five attributes set.
    ASSERT_EQ(ATSUCreateStyle(&other), 0);
    uint8_t bits = 0xFF;
    EXPECT_EQ(atsuGetQDStyleBits(other, &bits), 0);
    EXPECT_EQ(bits, 0);
    atsuSetBooleanAttribute(other, 0, kATSUQDBoldfaceTag);
    atsuSetBooleanAttribute(other, 1, kATSUQDItalicTag);
    EXPECT_EQ(atsuGetQDStyleBits(other, &bits), 0);
    EXPECT_EQ(bits, 2);
    ATSUDisposeStyle(other);
    EXPECT_EQ(atsuGetQDStyleBits(nullptr, &bits), kATSUInvalidStyleErr);
}

TEST_F(Atsu, FontIdsCarryTheFacesTheFamilyHasFilesFor) {
    // DejaVu Sans has bold and oblique files of its own.
    const int16_t sans = SysFontGetFNum("DejaVu Sans");
    // Family number 0 means the name was not found; the checks below would then run on the wrong
    // family.
    ASSERT_NE(sans, 0);
    ATSUFontID plain = 0, bold = 0, boldItalic = 0;
    // Starts at -1, which no expected face equals, so the 0 below must have been written.
    int16_t intrinsic = -1;
    ASSERT_EQ(atsuFONDtoFontID(sans, 0, &plain, &intrinsic), 0);
    EXPECT_EQ(intrinsic, 0);
    // Underline is asked for together with bold but has no file of its own, so the intrinsic face
    // reports bold alone. What it leaves out is left for the style bits.
    ASSERT_EQ(atsuFONDtoFontID(sans, 0x01 | 0x04, &bold, &intrinsic), 0);
    EXPECT_EQ(intrinsic, 0x01);
    ASSERT_EQ(atsuFONDtoFontID(sans, 0x03, &boldItalic, &intrinsic), 0);
    EXPECT_EQ(intrinsic, 0x03);
    EXPECT_NE(plain, 0u);
    EXPECT_NE(plain, bold);
    EXPECT_NE(bold, boldItalic);
    int16_t family = 0;
    // The way back from an id: it yields the family and the face that the id was made from.
    ASSERT_EQ(SysTextFamilyOfFont(boldItalic, &family, &intrinsic), 0);
    EXPECT_EQ(family, sans);
    EXPECT_EQ(intrinsic, 0x03);
    // Condensing is drawn, never carried by a file.
    ASSERT_EQ(atsuFONDtoFontID(sans, 0x20, nullptr, &intrinsic), 0);
    // The font id is not needed here, so its place is null while the intrinsic face is still
    // written.
    EXPECT_EQ(intrinsic, 0);
    // A family number that names nothing and a font id of 0 both give the same font error.
    EXPECT_EQ(atsuFONDtoFontID(12345, 0, &plain, &intrinsic), kATSUInvalidFontErr);
    EXPECT_EQ(SysTextFamilyOfFont(0, &family, &intrinsic), kATSUInvalidFontErr);
}

// Covers both sources of a port, the one passed in and the current one, and both values of the
// last argument, which decides whether the style is cleared first.
TEST_F(Atsu, StyleFromThePortTakesFontSizeFaceAndColour) {
    tstest::Canvas canvas(DT_GetRect(0, 0, 8, 8));
    ASSERT_TRUE(canvas.ok());
    // The test writes the text fields straight into the canvas's port, so what the style picks up
    // is known exactly.
    SysPort* port = DT_PeekAtSysContext(canvas.context);
    const int16_t sans = SysFontGetFNum("DejaVu Sans");
    port->txFont = sans;
    port->txSize = 0;
    port->txFace = 0x01 | 0x04 | 0x08;  // bold (the font's own), underline, outline
    port->fore = RGBColor{0x1111, 0x2222, 0x3333};
    // With no current port, the null argument in the next call has nothing to fall back on.
    SetPort(nullptr);

    // Without a port of its own and no current port there is nothing to read.
    EXPECT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), -50);
    // A marker the port knows nothing of: it survives the call that does not clear and reads as 0
    // after the one that does.
    atsuSetIntAttribute(style, 9, 70004);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, port, 0), 0);
    // Starts as the canvas's port so that the null expected below must come from GetPort.
    CGrafPtr current = port;
    GetPort(&current);
    EXPECT_EQ(current, nullptr);  // the current port is put back

    ATSUFontID font = 0, expected = 0;
    // The face 0x0D splits three ways: bold selects the font, underline stays as the style bit
    // 0x04 and outline is dropped. The expected id is therefore asked for with bold alone.
    ASSERT_EQ(atsuFONDtoFontID(sans, 0x01, &expected, nullptr), 0);
    Fixed size = 0;
    uint8_t bits = 0;
    RGBColor color{};
    int32_t own = 0;
    atsuGetOneAttribute(style, kATSUFontTag, 4, &font);
    atsuGetOneAttribute(style, kATSUSizeTag, 4, &size);
    atsuGetQDStyleBits(style, &bits);
    atsuGetOneAttribute(style, kATSUColorTag, 6, &color);
    atsuGetOneAttribute(style, 70004, 4, &own);
    EXPECT_EQ(font, expected);
    EXPECT_EQ(size, 12 << 16);      // size 0 is the script's preferred size
    EXPECT_EQ(bits, 0x04);          // bold is the font's own; outline is not an attribute
    EXPECT_EQ(color.blue, 0x3333);
    EXPECT_EQ(own, 9);              // not cleared

    // From the current port, clearing first.
    port->txSize = 20;
    port->txFace = 0;
    // The next call passes null, so the port has to be made current first; the same call without
    // one failed above.
    SetPort(port);
    ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 1), 0);
    atsuGetOneAttribute(style, kATSUSizeTag, 4, &size);
    atsuGetOneAttribute(style, 70004, 4, &own);
    EXPECT_EQ(size, 20 << 16);
    EXPECT_EQ(own, 0);
    // A font number that names no family fails and leaves the port current.
    port->txFont = 12345;
    EXPECT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), kATSUInvalidFontErr);
    // current still holds null from the earlier check, so a match here is a fresh answer.
    GetPort(&current);
    EXPECT_EQ(current, port);
    // The canvas ends with this scope, so its port must not stay current after it.
    SetPort(nullptr);
}

}  // namespace
