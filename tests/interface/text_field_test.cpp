// Editable TEXTBOX fields: single-line mode, the character filter with typing and
// pasting, focus by Tab and by click, the movement and deletion keys, the 32767-character
// cap, and the focus IDs.
#include <string>

#include "interface/sound_channel.h"
#include "platform/sys_scrap.h"
#include "platform/sys_textedit.h"
#include "text_fixture.h"

namespace {

// Pages with editable TEXTBOX elements are opened through the shared fixture, and the tests drive
// them much as a user would. Typed keys go to the view, which passes them to the focused field,
// while edit commands and data messages go straight to an item. Results are read from the item's
// state, from its text edit record and as Mac Roman text from Data. Because typing depends on the
// focus, tests check or set it before they press keys. Refused input is noticed by the beep count
// and by text that stays as it was.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

class Fields : public tbtest::TextBoxes {
protected:
    SysTextEdit* Te(IT_Item item) { return State(item)->te; }
    // Types a key into the view (the focused field gets it); whether it was handled.
    bool Type(uint8_t character, VirtKey key = 0) {
        KeyEvent e{};
        e.character = character;
        e.virtKey = key;
        // The record tells whether the field used the key, which is separate from the error
        // result: a refused key still returns 0.
        IT_ActionRecord record{};
        EXPECT_EQ(_IT_ViewHandleKey(view_, &e, &record), 0);
        return record.handled != 0;
    }
    // Goes to the item directly, whatever has the focus. The tests send command 37 to paste the
    // text they have put on the scrap.
    bool Edit(IT_Item item, uint32_t command) {
        IT_ActionRecord record{};
        EXPECT_EQ(Send(item, command, 0, &record), 0);
        return record.handled != 0;
    }
    void Select(IT_Item item, int32_t start, int32_t end) { SysTESetSelect(Te(item), start, end); }
    void SetData(IT_Item item, const std::string& text) {
        Indirect h = IndirectInitialize(text.data(), uint32_t(text.size()));
        EXPECT_EQ(Send(item, IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(h)), 0);
        // Freed right after the message, so the field must have copied the text.
        IndirectDeallocate(h);
    }
};

}  // namespace

TEST_F(Fields, OneLineWhenTheHeightIsAtMostTwiceTheSize) {
    // With SIZE 12 the limit is 24: a height of 20 gives one line and 30 gives several. Without a
    // SIZE attribute the first run's font size decides, and an explicit SINGLE overrides the
    // heights either way.
    struct Case {
        const char* attributes;
        const char* content;
        uint8_t single;
    } const cases[] = {
        {"RECT='0,0,100,20' SIZE=12", "text", 1},
        {"RECT='0,0,100,30' SIZE=12", "text", 0},
        {"RECT='0,0,100,20'", "<FONT SIZE=12>text</FONT>", 1},  // the first run's size
        {"RECT='0,0,100,20'", "text", 0},                       // no SIZE: several lines
        {"RECT='0,0,100,90' SINGLE=TRUE", "text", 1},
        {"RECT='0,0,100,20' SIZE=12 SINGLE=FALSE", "text", 0},
    };
    for (const Case& c : cases) {
        auto items = Open(std::string("<TEXTBOX EDITABLE ") + c.attributes + ">" + c.content + "</TEXTBOX>");
        ASSERT_EQ(items.size(), 1u) << c.attributes;
        EXPECT_EQ(State(items[0])->single, c.single) << c.attributes << " " << c.content;
        // A single line never wraps.
        EXPECT_EQ(Te(items[0])->destRect.right == 32000, c.single == 1) << c.attributes;
    }
}

TEST_F(Fields, AFieldHoldsItsTextAsMacRomanAllSelected) {
    for (bool wide : {false, true}) {
        auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60'>caf&eacute;   <B>au</B> lait</TEXTBOX>", wide);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(Data(items[0]), "caf\x8E au lait");
        EXPECT_EQ(Te(items[0])->selStart, 0);
        // Four characters of "caf\x8E", three of " au" and five of " lait" make 12, after the
        // three blanks have folded into one.
        EXPECT_EQ(Te(items[0])->selEnd, 12);
        EXPECT_EQ(State(items[0])->links, nullptr);
    }
}

TEST_F(Fields, AllowedDigitsAreTypedAndPastedOnlyWhole) {
    auto items = Open("<TEXTBOX EDITABLE ALLOW='0123456789' RECT='10,10,150,60'></TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(State(items[0])->focused, 1);  // the page's first focus
    EXPECT_FALSE(Type('a'));
    EXPECT_TRUE(Type('4'));
    EXPECT_TRUE(Type('2'));
    // Editing keys pass although their codes are not in ALLOW. The caret moves between 4 and 2,
    // and delete then takes the 4, leaving it at the start.
    EXPECT_TRUE(Type(0x1C, 0x9C));  // left arrow
    EXPECT_TRUE(Type(0x08, 0x93));  // delete
    EXPECT_EQ(Data(items[0]), "2");
    const int32_t beeps = SysBeepCount();
    // One character outside ALLOW refuses the whole paste; the digits before it are not taken.
    ASSERT_TRUE(SysScrapPutText("123a", 4));
    EXPECT_TRUE(Edit(items[0], 37));  // refused, still handled
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(Data(items[0]), "2");
    ASSERT_TRUE(SysScrapPutText("13", 2));
    EXPECT_TRUE(Edit(items[0], 37));
    // The caret was still before the 2, so the pasted 13 lands in front of it.
    EXPECT_EQ(Data(items[0]), "132");
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    // ALLOW takes printable ASCII only.
    auto accents = Open("<TEXTBOX EDITABLE ALLOW='ab\x8E\t' RECT='10,10,150,60'></TEXTBOX>");
    EXPECT_EQ(State(accents[0])->allow['a'], 1);
    EXPECT_EQ(State(accents[0])->allow[0x8E], 0);
    EXPECT_EQ(State(accents[0])->allow['\t'], 0);
    EXPECT_EQ(State(accents[0])->allow['c'], 0);
}

TEST_F(Fields, AOneLineFieldRefusesReturnAndPastedLineBreaks) {
    auto items = Open("<TEXTBOX EDITABLE SINGLE=TRUE RECT='10,10,150,30'>ab</TEXTBOX>"
                      "<TEXTBOX EDITABLE RECT='10,40,150,120'>cd</TEXTBOX>");
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(State(items[0])->focused, 1);
    // Return is left unhandled here, so it does not reach the text.
    EXPECT_FALSE(Type(0x0D, 0x91));
    const int32_t beeps = SysBeepCount();
    ASSERT_TRUE(SysScrapPutText("x\ry", 3));
    EXPECT_TRUE(Edit(items[0], 37));
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    EXPECT_EQ(Data(items[0]), "ab");
    // A field of several lines takes both.
    Type(0x09, 0x92);  // Tab moves the focus, and types nothing
    ASSERT_EQ(State(items[1])->focused, 1);
    // Tab had selected all of "cd", so the Return replaces it. The scrap still holds "x\ry", which
    // is then pasted after that Return.
    EXPECT_TRUE(Type(0x0D, 0x91));
    EXPECT_TRUE(Edit(items[1], 37));
    EXPECT_EQ(Data(items[1]), "\rx\ry");
}

TEST_F(Fields, TabSelectsAllWhileAClickPlacesTheCaret) {
    auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60'>first field</TEXTBOX>"
                      "<TEXTBOX EDITABLE RECT='10,80,150,130'>second field</TEXTBOX>");
    ASSERT_EQ(items.size(), 2u);
    // Puts a bare caret there first, so that the full selection seen later must come from the Tab
    // and not from opening the page.
    Select(items[1], 3, 3);
    Type(0x09, 0x92);
    ASSERT_EQ(State(items[1])->focused, 1);
    EXPECT_EQ(State(items[0])->focused, 0);
    EXPECT_EQ(Te(items[1])->selStart, 0);
    EXPECT_EQ(Te(items[1])->selEnd, 12);
    // A click into the first field focuses it with the caret where it was clicked.
    const Point at = SysTEPointOf(Te(items[0]), 5);
    const IT_ActionRecord record = Press(items[0], {{at.h + 1, at.v + 4}, {at.h + 1, at.v + 4}}, false);
    // Placing the caret is no action of the page, so the press reports nothing handled.
    EXPECT_EQ(record.handled, 0);
    EXPECT_EQ(State(items[0])->focused, 1);
    EXPECT_EQ(State(items[1])->focused, 0);
    EXPECT_EQ(Te(items[0])->selStart, 5);
    EXPECT_EQ(Te(items[0])->selEnd, 5);
}

TEST_F(Fields, MovementAndDeletionKeysNeverInsertTheirCodes) {
    auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60' SIZE=12>abc<BR>def<BR>ghi</TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    const std::string text = Data(items[0]);
    ASSERT_EQ(text, "abc\rdef\rghi");
    // Positions count characters with the returns: d is 4, e is 5, g is 8 and the end is 11. From
    // caret 5, forward delete removes e and keeps the caret, while delete removes d and steps back
    // to 4. A caretAfter of -1 means that the exact place is not fixed and only has to lie beyond
    // 4.
    struct Case {
        VirtKey key;
        uint8_t character;  // what the host may deliver with it
        int32_t caret;      // placed here first
        bool handled;
        const char* after;
        int32_t caretAfter;
    } const cases[] = {
        {0x98, 0x01, 5, true, "abc\rdef\rghi", 0},    // home
        {0x99, 0x04, 5, true, "abc\rdef\rghi", 11},   // end
        {0x97, 0x7F, 5, true, "abc\rdf\rghi", 5},     // forward delete
        {0x93, 0x08, 5, true, "abc\ref\rghi", 4},     // delete
        {0x96, 0x05, 5, false, "abc\rdef\rghi", 5},   // help: nothing
        {0x9A, 0x0B, 9, true, "abc\rdef\rghi", 0},    // page up, past the top
        {0x9B, 0x0C, 1, true, "abc\rdef\rghi", -1},   // page down: a later line
        {0x98, 0x00, 5, true, "abc\rdef\rghi", 0},    // home without a character
    };
    for (const Case& c : cases) {
        // Restores the full text, since the deleting cases change it.
        SetData(items[0], text);
        Select(items[0], c.caret, c.caret);
        EXPECT_EQ(Type(c.character, c.key), c.handled) << int(c.key);
        EXPECT_EQ(Data(items[0]), c.after) << int(c.key);
        if (c.caretAfter >= 0) EXPECT_EQ(Te(items[0])->selStart, c.caretAfter) << int(c.key);
        else EXPECT_GT(Te(items[0])->selStart, 4) << int(c.key);
        // These keys must leave a plain caret, with nothing selected.
        EXPECT_EQ(Te(items[0])->selStart, Te(items[0])->selEnd) << int(c.key);
    }
}

TEST_F(Fields, AFieldHoldsAtMost32767Characters) {
    auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60'></TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    // Setting longer data is not an error; the text is cut at 32767 and the rest dropped.
    SetData(items[0], std::string(40000, 'x'));
    EXPECT_EQ(Data(items[0]).size(), 32767u);
    // A bare caret at the end, so that one more character would make the text longer.
    Select(items[0], 32767, 32767);
    const int32_t beeps = SysBeepCount();
    EXPECT_FALSE(Type('y'));  // the view beeps for the refused key
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    ASSERT_TRUE(SysScrapPutText("z", 1));
    // As with the filter, a paste that does not fit counts as handled and beeps.
    EXPECT_TRUE(Edit(items[0], 37));
    EXPECT_EQ(SysBeepCount(), beeps + 2);
    EXPECT_EQ(Data(items[0]).size(), 32767u);
    // In place of a selected character it fits.
    Select(items[0], 0, 1);
    EXPECT_TRUE(Type('y'));
    EXPECT_EQ(Data(items[0]).substr(0, 2), "yx");
    // One character out and one in, so the full field keeps its length.
    EXPECT_EQ(Data(items[0]).size(), 32767u);
}

TEST_F(Fields, FocusIDsComeFromTheAllocatorAndHidingGivesTheFocusUp) {
    auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60'>a</TEXTBOX>"
                      "<TEXTBOX EDITABLE RECT='10,80,150,130'>b</TEXTBOX><TEXTBOX RECT='0,150,100,170'>s</TEXTBOX>");
    ASSERT_EQ(items.size(), 3u);
    const uint32_t a = State(items[0])->focusID, b = State(items[1])->focusID;
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // Static text keeps ID 0, which is why the editable fields must have others.
    EXPECT_EQ(State(items[2])->focusID, 0u);
    uint8_t owns = 0;
    EXPECT_EQ(Send(items[1], IT_MSG_OWNS, b, &owns), 0);
    EXPECT_EQ(owns, 1);
    // owns still holds 1 from the message before, so the item has to write the 0 itself.
    EXPECT_EQ(Send(items[1], IT_MSG_OWNS, a, &owns), 0);
    EXPECT_EQ(owns, 0);
    Indirect ids = IndirectAllocate(0);
    EXPECT_EQ(Send(items[2], IT_MSG_LISTFOCUS, 0, ids), 0);
    EXPECT_EQ(IndirectGetSize(ids), 0u);  // static text takes no focus
    EXPECT_EQ(Send(items[0], IT_MSG_LISTFOCUS, 0, ids), 0);
    // A single 32-bit ID.
    ASSERT_EQ(IndirectGetSize(ids), 4u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(*ids), a);
    IndirectDeallocate(ids);
    ASSERT_EQ(State(items[0])->focused, 1);
    // Hides the first item, which has the focus. The field must let go of it, and the view may no
    // longer name item 0 as focused.
    EXPECT_EQ(IT_ViewSetItemVisible(view_, 0, 0), 0);
    EXPECT_EQ(State(items[0])->focused, 0);
    EXPECT_NE(IT_ViewGetFocusItem(view_), 0);
    // Cursors: the I-beam while enabled.
    EXPECT_EQ(Cursor(items[1], 20, 90), 1);
    EXPECT_EQ(Send(items[1], IT_MSG_SETENABLED, 0), 0);
    // A disabled field neither shows the I-beam nor keeps the focus.
    EXPECT_EQ(Cursor(items[1], 20, 90), 0);
    EXPECT_EQ(State(items[1])->focused, 0);
}

TEST_F(Fields, TheFieldDrawsFramedWithItsText) {
    auto items = Open("<TEXTBOX EDITABLE RECT='20,20,120,40' SIZE=12>Hello</TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(_IT_ViewHandleDraw(view_, nullptr, 0), 0);
    // A view with a surface of its own draws there and not in the window, so the pixels are read
    // from whichever port was used.
    CGrafPtr port = view_->surfacePort ? view_->surfacePort : &window_->port;
    // The frame two pixels out on the left, top and right and one below.
    const RGBColor frame = SysPortGetPixel(port, 60, 18);
    // The rectangle starts at y 20, so row 18 is two pixels above it. Row 40 is the first one past
    // its bottom edge.
    EXPECT_EQ(frame.red, 0);
    const RGBColor below = SysPortGetPixel(port, 60, 40);
    EXPECT_EQ(below.red, 0);
    // Counts over the left part of the inside, a rough test that something dark was drawn without
    // depending on exact glyph shapes.
    int dark = 0;
    for (int x = 20; x < 60; ++x)
        for (int y = 20; y < 38; ++y) dark += SysPortGetPixel(port, int16_t(x), int16_t(y)).red < 0x8000;
    EXPECT_GT(dark, 20);  // the text, or its selection
}

TEST_F(Fields, UnicodeDataBecomesMacRomanAndKeepsTheStyle) {
    auto items = Open("<TEXTBOX EDITABLE RECT='10,10,150,60'><FONT SIZE=18><TT>old</TT></FONT></TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Te(items[0])->style.size, 18);
    EXPECT_EQ(Te(items[0])->style.font, 4);  // TT: the monospace family
    // Utf16Buffer takes Mac Roman bytes, turns them into UTF-16 and puts the Unicode tag first.
    // The tag must not show up in the field's text.
    Indirect h = pttest::Utf16Buffer("caf\x8E cr\x8Eme");
    ASSERT_EQ(Send(items[0], IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(h)), 0);
    IndirectDeallocate(h);
    EXPECT_EQ(Data(items[0]), "caf\x8E cr\x8Eme");
    EXPECT_EQ(Te(items[0])->selStart, 0);
    // Ten characters, counted without the tag and all selected, as after opening the page.
    EXPECT_EQ(Te(items[0])->selEnd, 10);
    // Only the text is replaced: the size and font taken from the first run of the markup stay.
    EXPECT_EQ(Te(items[0])->style.size, 18);
    EXPECT_EQ(Te(items[0])->style.font, 4);
}
