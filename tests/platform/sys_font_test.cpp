// The font registry: fixed family numbers, caseless names, metrics and glyphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "support/fonts.h"
#include "tessera/core.h"

namespace {

// Checks how font names become numbers and back, and how text is measured and walked glyph by
// glyph. The tests run on three kinds of back end: the pinned host fonts, a fake list of families
// with simple metrics, and a recorder that notes each code point it is asked for. The back end is
// shared by the whole process, so the fixture pins the host fonts before each test and resets it
// afterwards.
class SysFont : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), 0);
        tstest::PinHostFonts();
    }
    void TearDown() override { SysFontUseBackend(nullptr); }
    static std::string Name(int16_t number) {
        // The buffer starts out filled, so an unknown number passes as "" only if SysFontGetName
        // really writes an empty string.
        char out[256] = "junk";
        SysFontGetName(number, out);
        return out;
    }
    static int32_t Width(int16_t font, const std::string& text, uint8_t face = 0,
                         int16_t size = 12) {
        return SysFontTextWidth(SysFontStyle{font, size, face}, text.data(), text.size());
    }
};

TEST_F(SysFont, FixedNumbersAnswerCaselesslyWithTheirOwnNames) {
    struct Case {
        const char* asked;
        int16_t number;
        const char* name;
    } cases[] = {
        {"chicago", 0, "Chicago"},          {"New York", 2, "New York"},
        {"GENEVA", 3, "Geneva"},            {"monaco", 4, "Monaco"},
        {"Times", 20, "Times"},             {"helvetica", 21, "Helvetica"},
        {"Courier", 22, "Courier"},         {"Charcoal", 1024, "Charcoal"},
        {"lucida grande", 1025, "Lucida Grande"}, {"Arial", 1026, "Arial"},
        {"Verdana", 1027, "Verdana"},       {"Palatino", 1028, "Palatino"},
        {"times new roman", 1029, "Times New Roman"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SysFontGetFNum(c.asked), c.number) << c.asked;
        EXPECT_EQ(Name(c.number), c.name);
    }
    EXPECT_EQ(Name(kSysFontApplication), "DejaVu Sans");
    EXPECT_EQ(Name(5), "");
    EXPECT_EQ(Name(-1), "");
}

// The result 0 is also Chicago's number, so a caller cannot tell a missing font by the number
// alone. Part of a name, a style added to it or a trailing space does not count as a match.
TEST_F(SysFont, NeverAClosestMatch) {
    for (const char* name : {"", "Comic Sans", "DejaVu", "DejaVu Sans Bold", "Geneva "})
        EXPECT_EQ(SysFontGetFNum(name), 0) << name;
    EXPECT_EQ(SysFontGetFNum(nullptr), 0);
}

TEST_F(SysFont, InstalledFamiliesNumberedInCaselessNameOrder) {
    const int16_t mono = SysFontGetFNum("dejavu sans mono");
    const int16_t sans = SysFontGetFNum("DejaVu Sans");
    const int16_t serif = SysFontGetFNum("DEJAVU SERIF");
    EXPECT_GE(sans, kSysFontFirstInstalled);
    EXPECT_LT(sans, mono);
    EXPECT_LT(mono, serif);
    EXPECT_EQ(Name(mono), "DejaVu Sans Mono");

    // The same families listed in another order, in other cases and twice.
    SysFontUseFake({"Zeta", "beta", "Alpha", "BETA"});
    // "beta" and "BETA" count as one family, so the sorted list is Alpha, Beta, Zeta and gets
    // 2048, 2049 and 2050. Counted twice, Zeta would move to 2051.
    EXPECT_EQ(SysFontGetFNum("alpha"), 2048);
    EXPECT_EQ(SysFontGetFNum("Beta"), 2049);
    EXPECT_EQ(SysFontGetFNum("zeta"), 2050);
    SysFontUseFake({"Alpha", "Zeta", "beta"});
    EXPECT_EQ(SysFontGetFNum("zeta"), 2050);
    EXPECT_EQ(Name(2049), "beta");
}

// Arial keeps 1026 and uses up no installed number, so Beta is the first at 2048 and 2049 stays
// empty.
TEST_F(SysFont, AnInstalledAliasNameKeepsItsFixedNumber) {
    SysFontUseFake({"Arial", "Beta"});
    EXPECT_EQ(SysFontGetFNum("arial"), 1026);
    EXPECT_EQ(SysFontGetFNum("Beta"), 2048);
    EXPECT_EQ(Name(2049), "");
}

TEST_F(SysFont, AliasesDrawWithTheirGenericFamily) {
    // Monaco and Courier are monospaced, Geneva and Times proportional and unlike.
    EXPECT_EQ(Width(4, "iiii"), Width(4, "WWWW"));
    EXPECT_EQ(Width(22, "iiii"), Width(22, "WWWW"));
    EXPECT_LT(Width(3, "iiii"), Width(3, "WWWW"));
    // Geneva has no font file of its own here: it keeps its number and name but draws with DejaVu
    // Sans.
    EXPECT_EQ(Width(3, "Hamburgefonts"), Width(SysFontGetFNum("DejaVu Sans"), "Hamburgefonts"));
    EXPECT_NE(Width(3, "Hamburgefonts"), Width(20, "Hamburgefonts"));
    // Unknown numbers draw as the application font.
    EXPECT_EQ(Width(777, "Hamburgefonts"), Width(1, "Hamburgefonts"));
    EXPECT_GT(Width(3, "WWW", kSysFaceBold), Width(3, "WWW"));
    // Size 0 stands for the default size.
    EXPECT_EQ(Width(3, "WWW", 0, 0), Width(3, "WWW", 0, kSysFontDefaultSize));

    const SysFontInfo info = SysFontGetInfo(SysFontStyle{3, 12, 0});
    EXPECT_GT(info.ascent, info.descent);
    EXPECT_GT(info.descent, 0);
    EXPECT_GE(info.widMax, SysFontCharWidth(SysFontStyle{3, 12, 0}, 'W'));
}

TEST_F(SysFont, FakeMetricsAndFaceSpacing) {
    SysFontUseFake({"DejaVu Sans"});
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{0, 12, 0});
    EXPECT_EQ(info.ascent, 9);
    EXPECT_EQ(info.descent, 3);
    EXPECT_EQ(info.leading, 1);
    EXPECT_EQ(info.widMax, 12);
    // Four characters come to 24 at size 12, an average of 6 each. Condense takes one pixel from
    // each character, giving 20. Extend with bold adds one to each, giving 28.
    EXPECT_EQ(Width(0, "ab c"), 24);
    EXPECT_EQ(Width(0, "ab c", kSysFaceCondense), 20);
    EXPECT_EQ(Width(0, "ab c", kSysFaceExtend | kSysFaceBold), 28);
    // A negative size gives the same width as size 12.
    EXPECT_EQ(Width(0, "ab c", 0, -3), 24);
    // Nothing installed: nothing to measure or draw.
    SysFontUseFake({});
    // With no family installed, measuring gives zeros instead of failing.
    EXPECT_EQ(Width(0, "ab c"), 0);
    EXPECT_EQ(SysFontGetInfo(SysFontStyle{}).ascent, 0);
}

// A back end that records what it is asked to draw.
std::vector<uint32_t> gAsked;
// The strike handle is the address of gAsked, which is not null and so counts as opened. Closing
// does nothing because the vector is global. The glyph callback gives each character an advance of
// 1, so pen positions simply count characters.
const SysFontBackend kRecording = {
    [] { return std::vector<std::string>{"DejaVu Sans"}; },
    nullptr,
    [](const std::string&, int32_t, bool, bool) -> void* { return &gAsked; },
    [](void*) {},
    [](void*) { return SysFontInfo{}; },
    [](void*, uint32_t codePoint, SysFontGlyph* out) {
        gAsked.push_back(codePoint);
        out->advance = 1;
        return true;
    },
};

TEST_F(SysFont, ByteTextIsMacRomanMappedToUnicode) {
    SysFontUseBackend(&kRecording);
    gAsked.clear();
    const std::string text = "A\x8E\xA5\xD2\xF0";  // A, e acute, bullet, left quote, Apple logo
    std::vector<int32_t> pens;
    const int32_t width = SysFontWalkText(
        SysFontStyle{}, text.data(), text.size(),
        [](void* refcon, const SysFontGlyph&, int32_t pen) {
            static_cast<std::vector<int32_t>*>(refcon)->push_back(pen);
        },
        &pens);
    // The bytes are looked up in Mac Roman, not taken as Latin-1 or UTF-8: 0x8E becomes U+00E9 and
    // 0xA5 becomes U+2022. The logo at 0xF0 maps to U+F8FF in the private use area.
    EXPECT_EQ(gAsked, (std::vector<uint32_t>{0x41, 0xE9, 0x2022, 0x201C, 0xF8FF}));
    // The callback gets the pen position before the glyph's advance is added, so the pens run from
    // 0 to 4, while the returned width includes the last glyph and is 5.
    EXPECT_EQ(pens, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(width, 5);
    // Glyphs are asked for once per byte and strike.
    SysFontWalkText(SysFontStyle{}, text.data(), text.size(), nullptr, nullptr);
    // The second walk asks the back end for nothing new, so the count stays at 5. It also passes
    // no callback, which is allowed when only the width matters.
    EXPECT_EQ(gAsked.size(), 5u);
}

}  // namespace
