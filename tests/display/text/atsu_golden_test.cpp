// Pictures of drawn Unicode text with pinned fonts (DejaVu Sans, and WenQuanYi Micro Hei
// for Chinese), compared with golden pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_fixtures.h"
#include "display/text/text_fixtures.h"

namespace {

// Each test draws one short string on a small canvas, reduces the pixels to shades and compares
// them with a named golden picture. Text drawn straight into the port starts at the pen, so those
// tests move it first; the box tests take their position from a rectangle instead.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

class Golden48 : public tstest::TextCanvas {
protected:
    Golden48() : tstest::TextCanvas(DT_GetRect(0, 0, 48, 16), 12) {}
};

TEST_F(Golden48, LatinRun) {
    const auto text = U(u"Type 1/2");
    SysPortMoveTo(port, 1, 12);
    ASSERT_EQ(atsuDrawText(text.data(), 0, uint32_t(text.size())), 0);
    tstest::ExpectGolden("latin", tstest::Shades(canvas), "\"Type 1/2\" DejaVu Sans 12 at (1, 12)");
}

TEST_F(Golden48, UnderlinedItalicRun) {
    // Italic (0x02) plus underline (0x04); the port's font number stays as it was, so these bits
    // alone select the slanted face.
    port->txFace = 0x02 | 0x04;
    const auto text = U(u"Ital");
    SysPortMoveTo(port, 2, 11);
    ASSERT_EQ(atsuDrawText(text.data(), 0, uint32_t(text.size())), 0);
    tstest::ExpectGolden("italic_underline", tstest::Shades(canvas),
                         "\"Ital\" DejaVu Sans Oblique 12, underlined, at (2, 11)");
}

class GoldenTurned : public tstest::TextCanvas {
protected:
    GoldenTurned() : tstest::TextCanvas(DT_GetRect(0, 0, 20, 40), 12) {}
};

TEST_F(GoldenTurned, TurnedTextBox) {
    const auto text = U(u"Down");
    // Rect is ordered top, left, bottom, right: 16 wide and 36 high, 2 pixels inside the 20 by 40
    // canvas on every side.
    const Rect box{2, 2, 38, 18};
    ASSERT_EQ(atsuTextBox(text.data(), uint32_t(text.size()), &box, -2, 0, 1, 0), 0);
    tstest::ExpectGolden("turned_box", tstest::Shades(canvas),
                         "\"Down\" turned by -90 degrees in the box (2, 2, 38, 18)");
}

class GoldenScripts : public tstest::TextCanvas {
protected:
    GoldenScripts() : tstest::TextCanvas(DT_GetRect(0, 0, 64, 34), 12) {}
    void SetUp() override {
        tstest::TextCanvas::SetUp();
        tstest::PinHostFontsWithFallback();
        // Looked up after the pinning so that the number belongs to the fonts now in use, then
        // stored in the port, which drawing reads.
        sans = SysFontGetFNum("DejaVu Sans");
        port->txFont = sans;
    }
};

TEST_F(GoldenScripts, TwoScriptsInABoxWithFallback) {
    const auto text = U(u"Kai \u4E2D\u6587 \u03A9\u03BC\u03B5\u03B3\u03B1");
    const Rect box{1, 1, 33, 63};
    ASSERT_EQ(atsuTextBox(text.data(), uint32_t(text.size()), &box, -2, 0, 0, 1), 0);
    tstest::ExpectGolden("two_scripts", tstest::Shades(canvas),
                         "Latin, Chinese (fallback) and Greek in the box (1, 1, 33, 63)");
}

}  // namespace
