// Single-style text fields and the clipboard, with the fake font (size 12: 6 pixels a
// character, lines 13 pixels high).
#include <gtest/gtest.h>

#include <string>

#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_scrap.h"
#include "platform/sys_textedit.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"

namespace {

class TextEdit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        w = SysNewWindow(Rect{100, 100, 300, 400}, "w", true, kSysDocumentProc, false, 0);
        ASSERT_TRUE(w);
        te = SysTENew(&w->port, Rect{10, 10, 40, 70}, Rect{10, 10, 40, 70});
        ASSERT_TRUE(te);
    }
    void TearDown() override {
        SysTEDispose(te);
        SysVideoClose();
        SysFlushMacEvents();
        SysScrapClear();
        SysFontUseBackend(nullptr);
    }
    void Type(const std::string& keys) {
        for (char c : keys) SysTEKey(te, uint8_t(c));
    }
    SysWindow* w = nullptr;
    SysTextEdit* te = nullptr;
};

TEST_F(TextEdit, KeysEditTheSelection) {
    SysTESetText(te, "hello", 5);
    SysTESetSelect(te, 0, 5);
    Type("ab");
    EXPECT_EQ(te->text, "ab");
    Type("\x08");
    EXPECT_EQ(te->text, "a");
    Type("\x01xy\x04z");  // home, then end
    EXPECT_EQ(te->text, "xyaz");
    Type("\x1C\x1C\x08");  // two left, backspace
    EXPECT_EQ(te->text, "xaz");
    Type("\x7F");  // forward delete
    EXPECT_EQ(te->text, "xz");
    // Page up and down move the caret (to the start above the first line); help, escape
    // and other control codes insert nothing.
    Type("\x0B");
    EXPECT_EQ(te->selStart, 0);
    Type("\x0C\x05\x1B\x02\x10");
    EXPECT_EQ(te->text, "xz");
    SysTESetSelect(te, 1, 1);
    Type("\r");
    EXPECT_EQ(te->text, "x\rz");
    EXPECT_EQ(te->lineStarts.size(), 2u);
    SysTESetSelect(te, 9, -3);  // pinned and ordered
    EXPECT_EQ(te->selStart, 0);
    EXPECT_EQ(te->selEnd, 3);
}

TEST_F(TextEdit, LengthIsBounded) {
    const std::string big(kSysTEMaxLength, 'a');
    SysTESetText(te, big.data(), big.size() + 0);
    EXPECT_EQ(te->text.size(), size_t(kSysTEMaxLength));
    EXPECT_FALSE(SysTEInsert(te, "b", 1));
    SysTESetSelect(te, 0, 1);
    EXPECT_TRUE(SysTEInsert(te, "b", 1));  // a replacement that keeps the length
    EXPECT_EQ(te->text[0], 'b');
}

TEST_F(TextEdit, LinesWrapAtBlanksAndSingleLinesScroll) {
    SysTESetText(te, "one two three", 13);  // 60 pixels hold 10 characters
    ASSERT_EQ(te->lineStarts.size(), 2u);
    EXPECT_EQ(te->lineStarts[1], 8);  // "one two " | "three"
    SysTESetText(te, "abcdefghijklmnop", 16);  // no blank: cut at the width
    ASSERT_EQ(te->lineStarts.size(), 2u);
    EXPECT_EQ(te->lineStarts[1], 10);

    te->destRect.right = 32000;  // a single-line field
    SysTECalText(te);
    EXPECT_EQ(te->lineStarts.size(), 1u);
    SysTESetSelect(te, 16, 16);
    SysTEAutoView(te);
    EXPECT_GT(te->scrollH, 0);
    const Point caret = SysTEPointOf(te, 16);
    EXPECT_LT(caret.h, te->viewRect.right);
}

TEST_F(TextEdit, ClickPlacesTheCaretAndDragSelects) {
    SysTESetText(te, "hello world", 11);  // "hello " | "world"
    ASSERT_EQ(te->lineStarts.size(), 2u);
    EXPECT_EQ(SysTEOffsetOf(te, Point{12, 10 + 6 * 3 + 2}), 3);  // left half of "l"
    EXPECT_EQ(SysTEOffsetOf(te, Point{12, 10 + 6 * 3 + 4}), 4);  // right half
    EXPECT_EQ(SysTEOffsetOf(te, Point{30, 15}), 7);               // second line, after "w"
    EXPECT_EQ(SysTEOffsetOf(te, Point{99, 99}), 11);              // below the text: its end
    // Press in "hello" and let go on the second line.
    auto click = [&](Point at, Point release, bool extend) {
        SysVideoEvent down;
        down.kind = kSysEventMouseDown;
        down.window = w;
        down.x = at.h;
        down.y = at.v;
        SysVideoPostEvent(down);
        while (SysVideoNextEvent(nullptr)) {}
        SysVideoEvent up = down;
        up.kind = kSysEventMouseUp;
        up.x = release.h;
        up.y = release.v;
        SysVirtualScript(up);
        SysTEClick(te, at, extend);
    };
    click(Point{12, 17}, Point{25, 23}, false);
    EXPECT_EQ(te->selStart, 1);
    EXPECT_EQ(te->selEnd, 8);
    // Shift-click extends from the far end.
    SysTESetSelect(te, 4, 6);
    click(Point{12, 10}, Point{12, 10}, true);
    EXPECT_EQ(te->selStart, 0);
    EXPECT_EQ(te->selEnd, 6);
}

TEST_F(TextEdit, CutCopyPasteThroughTheClipboard) {
    SysTESetText(te, "abc\rdef", 7);
    SysTESetSelect(te, 2, 5);
    SysTECopy(te);
    ASSERT_TRUE(SysTEToScrap());
    std::string clip;
    ASSERT_TRUE(SysScrapGetText(&clip));
    EXPECT_EQ(clip, "c\rd");
    SysTECut(te);
    EXPECT_EQ(te->text, "abef");
    SysScrapPutText("XY", 2);
    ASSERT_TRUE(SysTEFromScrap());
    SysTEPaste(te);
    EXPECT_EQ(te->text, "abXYef");
    SysScrapClear();
    EXPECT_FALSE(SysScrapGetText(&clip));
    EXPECT_FALSE(SysTEFromScrap());
}

TEST_F(TextEdit, UpdateDrawsOnlyInsideTheView) {
    SysPort* port = &w->port;
    port->back = RGBColor{0, 0, 0xFFFF};
    SysPortEraseRect(port, Rect{0, 0, 100, 100});
    SysTESetText(te, "hi", 2);
    port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    SysTEActivate(te);
    SysTESetSelect(te, 0, 2);
    SysTEUpdate(te, Rect{0, 0, 100, 100});
    EXPECT_EQ(SysPortGetPixel(port, 5, 5).red, 0);      // outside: untouched blue
    EXPECT_EQ(SysPortGetPixel(port, 60, 30).red, 0xFFFF);  // view: erased white
    // The selection is inverted: a glyph's box turns white-on-black, the gap after it black.
    EXPECT_EQ(SysPortGetPixel(port, 15, 12).red, 0);
    SysTEDeactivate(te);
    SysTEUpdate(te, te->viewRect);
    EXPECT_EQ(SysPortGetPixel(port, 15, 12).red, 0xFFFF);
}

}  // namespace
