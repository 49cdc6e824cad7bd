// Static TEXTBOX text: the text built from markup under the whitespace rules, its links
// (one per A element, on every line they span), tracking a press, the cursor, replacing
// the text and the run styles.
#include <cstring>

#include "text_fixture.h"
#include "platform/sys_font.h"
#include "platform/sys_port.h"

namespace {

// Registered during static initialization, ahead of the test run; GoogleTest takes ownership of
// the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

using tbtest::TextBoxes;

// The content goes in unescaped, so its tags are parsed as markup. The third number of rect is the
// right edge at which lines wrap, 200 unless a test narrows it.
std::string Box(const std::string& content, const char* rect = "0,0,200,100") {
    return std::string("<TEXTBOX RECT='") + rect + "'>" + content + "</TEXTBOX>";
}

// A point inside the character at offset, on the line that holds it.
DT_Point Inside(IT_TextState* s, const std::vector<atsuLineInfo>& lines, uint32_t offset) {
    // Takes the leading caret of the character and the trailing caret of the same character
    // (offset + 1, not leading), so both lie on one line even where the text wraps. Positions are
    // 16.16 fixed point: carets at 10 and 17 pixels average to 13.5, and the shift gives 13. Three
    // pixels above the baseline puts the point within the line.
    ATSUCaret a{}, b{};
    EXPECT_EQ(ATSUOffsetToPosition(s->layout, offset, 1, &a, nullptr, nullptr), 0);
    EXPECT_EQ(ATSUOffsetToPosition(s->layout, offset + 1, 0, &b, nullptr, nullptr), 0);
    // Line ranges are half open: an offset equal to a line's end belongs to the next line. An
    // offset that no line holds records a failure and yields (-1, -1).
    for (const atsuLineInfo& l : lines)
        if (offset >= l.start && offset < l.end)
            return DT_Point{s->rect.left + ((a.fX + b.fX) / 2 >> 16), s->rect.top + (l.baseline >> 16) - 3};
    ADD_FAILURE() << "no line holds " << offset;
    return DT_Point{-1, -1};
}

}  // namespace

TEST_F(TextBoxes, WhitespaceCollapsesAcrossRunsAndLineElementsBreak) {
    struct Case {
        const char* markup;
        std::u16string text;
    } const cases[] = {
        {"one   <B>bold</B>  two", u"one bold two"},   // blanks collapse, across runs too
        {"   lead", u"lead"},                          // leading blanks of the text go
        {"<B>a</B> <I>b</I>", u"a b"},                 // a blank between elements stays
        {"x\n\t y", u"x y"},                           // tabs and line ends are blanks
        {"one<BR>two", u"one\rtwo"},
        {"one<P>two", u"one\r\rtwo"},
        {"a <BR> b", u"a \rb"},                        // the tag piece is never collapsed
        {"<DT>t<DD>d", u"\rt\rd"},
        {"<UL><LI>x<LI>y</UL>", u"\r\u2022 x\r\u2022 y"},
        {"<PRE>a\tb\r\nc\nd  e</PRE>", u"a    b\rc\rd  e"},  // PRE keeps blanks, CR LF is one CR
        {"<!-- note -->x<SCRIPT>y</SCRIPT>", u"x"},
    };
    // Each markup is opened twice, as 8-bit and as UTF-16, and must give the same units. Every
    // Open replaces the view of the pass before.
    for (bool wide : {false, true})
        for (const Case& c : cases) {
            auto items = Open(Box(c.markup), wide);
            ASSERT_EQ(items.size(), 1u) << c.markup;
            EXPECT_EQ(Units(items[0]), c.text) << c.markup << (wide ? " (UTF-16)" : "");
        }
}

// Both links have the same href on purpose: joining neighbours by target would give a single link
// of 14 units instead of two.
TEST_F(TextBoxes, EachAElementIsOneLinkAndAdjacentOnesStayApart) {
    for (bool wide : {false, true}) {
        auto items = Open(Box("go <A HREF='#one'>plain <B>bold</B></A><A HREF='#one'>next</A> end"), wide);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(Units(items[0]), u"go plain boldnext end");
        char text[256] = "";
        EXPECT_EQ(IT_ViewGetItemText(view_, 0, text), 0);  // read as UTF-16, given as 8-bit
        EXPECT_STREQ(text, "go plain boldnext end");
        const auto links = Links(items[0]);
        ASSERT_EQ(links.size(), 2u) << (wide ? "UTF-16" : "8-bit");
        // Offsets count UTF-16 units without the leading tag. "go " takes 0 to 2, "plain " and
        // "bold" take 3 to 12, so the first link has 6 + 4 = 10 units and "next" starts at 13.
        EXPECT_EQ(links[0].start, 3u);
        EXPECT_EQ(links[0].length, 10u);  // over the plain and the bold run
        EXPECT_STREQ(links[0].href, "#one");
        EXPECT_EQ(links[1].start, 13u);
        EXPECT_EQ(links[1].length, 4u);
    }
}

TEST_F(TextBoxes, PressingALinkReportsItsTrackAndFollowsItOnRelease) {
    auto items = Open(Box("go <A HREF='#there'>over here</A> now"));
    ASSERT_EQ(items.size(), 1u);
    // Drawn first because the line records and the layout are read right after.
    ASSERT_EQ(Draw(items[0]), 0);
    IT_TextState* s = State(items[0]);
    const auto lines = Lines(items[0]);
    ASSERT_EQ(lines.size(), 1u);
    // In "go over here now" offset 5 is the second e-bearing word's first e, inside the link that
    // starts at 3; offset 0 is the g before it.
    const DT_Point on = Inside(s, lines, 5), off = Inside(s, lines, 0);
    EXPECT_EQ(Cursor(items[0], on.x, on.y), 5);
    EXPECT_EQ(Cursor(items[0], off.x, off.y), 0);
    // 90 is still inside the item, which is 100 high, so this tests the space under the text and
    // not a miss of the item.
    EXPECT_EQ(Cursor(items[0], on.x, 90), 0);  // below the last line
    // A move that stays on the link adds no message, as the first case shows. Leaving and
    // returning add LEFT and BACK. RELEASE comes even when the button goes up outside, but the
    // record then carries no link.
    struct Case {
        std::vector<std::pair<int, int>> points;
        std::vector<uint32_t> sounds;
        const char* link;
    } const cases[] = {
        {{{on.x, on.y}, {on.x, on.y}}, {IT_VIEWMSG_PRESS, IT_VIEWMSG_RELEASE}, "#there"},
        {{{on.x, on.y}, {on.x, 90}, {on.x, on.y}},
         {IT_VIEWMSG_PRESS, IT_VIEWMSG_LEFT, IT_VIEWMSG_BACK, IT_VIEWMSG_RELEASE}, "#there"},
        {{{on.x, on.y}, {on.x, 90}, {on.x, on.y}, {off.x, off.y}},
         {IT_VIEWMSG_PRESS, IT_VIEWMSG_LEFT, IT_VIEWMSG_BACK, IT_VIEWMSG_LEFT, IT_VIEWMSG_RELEASE}, ""},
    };
    // One row of pixels through the link, taken before any press, to compare with after each case.
    std::vector<RGBColor> before;
    for (int x = 0; x < 200; ++x) before.push_back(SysPortGetPixel(&window_->port, int16_t(x), int16_t(on.y)));
    for (const Case& c : cases) {
        const IT_ActionRecord record = Press(items[0], c.points);
        EXPECT_EQ(tbtest::Sounds(), c.sounds);
        EXPECT_STREQ(record.link, c.link);
        // handled is set just when the release was on the link, in step with a non-empty link
        // string.
        EXPECT_EQ(record.handled, c.link[0] ? 1 : 0);
        // The highlight is off at the end.
        for (int x = 0; x < 200; ++x) {
            const RGBColor p = SysPortGetPixel(&window_->port, int16_t(x), int16_t(on.y));
            ASSERT_TRUE(p.red == before[size_t(x)].red && p.green == before[size_t(x)].green) << x;
        }
    }
    // A press beside the link is no link.
    EXPECT_EQ(Press(items[0], {{off.x, off.y}, {off.x, off.y}}, false).handled, 0);
    // Press clears the list at its start, so an empty list here means that this press sent
    // nothing.
    EXPECT_TRUE(tbtest::Sounds().empty());
}

// The width of 60 forces the link to wrap, so that it has a first line, whole lines between and a
// last line.
TEST_F(TextBoxes, ALinkOverSeveralLinesWorksOnEveryLine) {
    auto items = Open(Box("x <A HREF='#long'>one two three four five six seven</A> y", "0,0,60,200"));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(Draw(items[0]), 0);
    IT_TextState* s = State(items[0]);
    const auto lines = Lines(items[0]);
    ASSERT_GE(lines.size(), 4u);
    // at() throws when there is no link, which ends the test before any record is read.
    const IT_TextLink link = Links(items[0]).at(0);
    // Its part of the first line, the block of the lines between and its part of the last.
    for (const DT_Rect& r : link.rects) EXPECT_FALSE(DT_IsRectReallyEmpty(&r));
    // The first part runs to the item's right edge, the middle block covers the full width from 0
    // to 60, and the last part starts at the left edge. Each part's bottom is the next one's top,
    // so no gap between the lines is dead to the mouse.
    EXPECT_EQ(link.rects[0].right, 60);
    EXPECT_EQ(link.rects[1].left, 0);
    EXPECT_EQ(link.rects[1].right, 60);
    EXPECT_EQ(link.rects[2].left, 0);
    EXPECT_EQ(link.rects[0].bottom, link.rects[1].top);
    EXPECT_EQ(link.rects[1].bottom, link.rects[2].top);
    // Every character of the link, on whichever line it lies, is the link.
    for (uint32_t o = link.start; o < link.start + link.length; ++o) {
        // Blanks are passed over, so only visible characters are probed. The same offset indexes
        // the text, the layout and the line ranges.
        if (s->layout && reinterpret_cast<const UniChar*>(*s->text)[o] == u' ') continue;
        const DT_Point p = Inside(s, lines, o);
        EXPECT_EQ(Cursor(items[0], p.x, p.y), 5) << o;
    }
    const DT_Point first = Inside(s, lines, link.start), last = Inside(s, lines, link.start + link.length - 1);
    EXPECT_EQ(Press(items[0], {{first.x, first.y}, {first.x, first.y}}).handled, 1);
    // Pressed on the link's last line and released on its first: the parts count as one link, so
    // it is still followed.
    EXPECT_STREQ(Press(items[0], {{last.x, last.y}, {first.x, first.y}}).link, "#long");
    // The x before the link, and the y after it, are not.
    const DT_Point x = Inside(s, lines, 0);
    EXPECT_EQ(Cursor(items[0], x.x, x.y), 0);
    // start + length is the blank after the link, so one more is the y: 2 + 33 + 1 = 36.
    const DT_Point y = Inside(s, lines, link.start + link.length + 1);
    EXPECT_EQ(Cursor(items[0], y.x, y.y), 0);
}

TEST_F(TextBoxes, TheHighlightInvertsAndRestores) {
    auto items = Open(Box("<A HREF='#a'>link</A>"));
    ASSERT_EQ(Draw(items[0]), 0);
    IT_TextState* s = State(items[0]);
    // The second rect is empty, as when a link has no whole lines between its ends; the third must
    // be inverted all the same.
    const DT_Rect rects[3] = {{10, 10, 20, 20}, {0, 0, 0, 0}, {30, 10, 40, 20}};
    const RGBColor was = SysPortGetPixel(&window_->port, 15, 15);
    _IT_HiliteLink(window_, nullptr, s, rects);
    const RGBColor lit = SysPortGetPixel(&window_->port, 15, 15), lit2 = SysPortGetPixel(&window_->port, 35, 15);
    EXPECT_FALSE(lit.red == was.red && lit.green == was.green && lit.blue == was.blue);
    EXPECT_EQ(lit2.blue, lit.blue);
    // The same call with the same rects undoes the first, because inverting twice restores the
    // pixels. Calls therefore have to come in pairs with unchanged rects.
    _IT_HiliteLink(window_, nullptr, s, rects);
    const RGBColor back = SysPortGetPixel(&window_->port, 15, 15);
    EXPECT_TRUE(back.red == was.red && back.green == was.green && back.blue == was.blue);
}

TEST_F(TextBoxes, ReplacedTextDropsTheLinks) {
    auto items = Open(Box("go <A HREF='#one'>there</A>"));
    ASSERT_EQ(Links(items[0]).size(), 1u);
    // The first pass removes the link; the second replaces plain text again, this time from a
    // UTF-16 buffer.
    for (bool wide : {false, true}) {
        Indirect text = wide ? pttest::Utf16Buffer("plain words") : IndirectInitialize("plain words", 11);
        ASSERT_EQ(Send(items[0], IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(text)), 0);
        // The buffer stays the caller's to free. It is gone before the text is read back and
        // drawn, so the item has to hold its own copy.
        IndirectDeallocate(text);
        EXPECT_TRUE(Links(items[0]).empty());
        EXPECT_EQ(Units(items[0]), u"plain words");  // one tag, given or not
        ASSERT_EQ(Draw(items[0]), 0);
        const auto lines = Lines(items[0]);
        ASSERT_EQ(lines.size(), 1u);
        // The old link covered offsets 3 to 7, so both 4 and 5 lie where it was; a stale record
        // would still give the link cursor.
        const DT_Point p = Inside(State(items[0]), lines, wide ? 5 : 4);
        EXPECT_EQ(Cursor(items[0], p.x, p.y), 0);
    }
}

TEST_F(TextBoxes, StaticTextAnswersTheOtherMessages) {
    auto items = Open(Box("text") + "<TEXTBOX RECT='0,0,0,0'>none</TEXTBOX>");
    ASSERT_EQ(items.size(), 2u);
    IT_Item t = items[0];
    // Static text refuses to take the focus but accepts losing it, which is the call with 0.
    EXPECT_EQ(Send(t, IT_MSG_FOCUS, 7), kTSErrState);
    EXPECT_EQ(Send(t, IT_MSG_FOCUS, 0), 0);
    // Starts at 99, so the 0 expected below must have been written by the item.
    uintptr_t value = 99;
    EXPECT_EQ(Send(t, IT_MSG_GETVALUE, 0, &value), 0);
    EXPECT_EQ(value, 0u);
    // Starts with three bytes, so a size of 0 afterwards shows that the item emptied the handle
    // rather than left it alone.
    Indirect title = IndirectInitialize("old", 3);
    EXPECT_EQ(Send(t, IT_MSG_GETTITLE, 0, title), 0);
    EXPECT_EQ(IndirectGetSize(title), 0u);
    EXPECT_EQ(Send(t, IT_MSG_SETTITLE, reinterpret_cast<uintptr_t>(title)), 0);
    IndirectDeallocate(title);
    EXPECT_EQ(Send(t, IT_MSG_SETVALUE, 3), 0);
    EXPECT_EQ(Send(t, 80), 0);
    // Red is the second member of DT_Color, as the 200 read back below shows.
    const DT_Color red{255, 200, 0, 0};
    EXPECT_EQ(Send(t, IT_MSG_SETFGCOLOR, 0, const_cast<DT_Color*>(&red)), 0);
    DT_Color got{};
    EXPECT_EQ(Send(t, IT_MSG_GETFGCOLOR, 0, &got), 0);
    EXPECT_EQ(got.red, 200);
    EXPECT_EQ(State(t)->fgSet, 1);
    MouseEvent m{};
    m.local = {5, 5};
    // Starts as the opposite of the expected answer, here and again before the second item, so an
    // unanswered message fails the test.
    uint8_t hit = 0;
    EXPECT_EQ(Send(t, IT_MSG_CLICKTEST, reinterpret_cast<uintptr_t>(&m), &hit), 0);
    EXPECT_EQ(hit, 1);
    hit = 1;
    EXPECT_EQ(Send(items[1], IT_MSG_CLICKTEST, reinterpret_cast<uintptr_t>(&m), &hit), 0);
    EXPECT_EQ(hit, 0);  // an empty rect is never hit
    EXPECT_EQ(Send(t, IT_MSG_SETENABLED, 0), 0);
    EXPECT_EQ(Cursor(t, 5, 5), 0);
}

TEST_F(TextBoxes, RunStylesFollowTheMarkupAndAreSharedPerParent) {
    // A bare record without a view or an item; only the two colors are filled in before styles are
    // made from it.
    IT_TextState s{};
    s.fg = gDT_ColorBlack;
    s.linkColor = DT_Color{255, 0, 0, 238};
    // v starts at zero, so an attribute of one byte leaves its other bytes clear.
    auto attribute = [](ATSUStyle style, uint32_t tag, uint32_t size) {
        uint32_t v = 0;
        atsuGetOneAttribute(style, tag, size, &v);
        return v;
    };
    ATSUStyle plain = nullptr, mono = nullptr, link = nullptr, again = nullptr;
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &plain, nullptr, 0, 0, gDT_ColorBlack, 4), 0);
    // A size of 0 asks for the default, which is 12 points; ATSUI sizes are 16.16 fixed point,
    // hence the shift.
    EXPECT_EQ(attribute(plain, kATSUSizeTag, 4), 12u << 16);
    ATSUFontID app = 0, monaco = 0;
    // Font family 1 is the classic Mac application font and 4 is Monaco.
    ASSERT_EQ(atsuFONDtoFontID(1, 0, &app, nullptr), 0);
    ASSERT_EQ(atsuFONDtoFontID(4, 0, &monaco, nullptr), 0);
    EXPECT_EQ(attribute(plain, kATSUFontTag, 4), app);
    // The last argument identifies the parent. Passing 4 again returns the very same style, while
    // the later calls pass 5 and 6 and get styles of their own.
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &again, nullptr, 0, 0, gDT_ColorBlack, 4), 0);
    EXPECT_EQ(again, plain);  // the same parent shares its style
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &mono, nullptr, 20, IT_FONT_TT, gDT_ColorBlack, 5), 0);
    EXPECT_EQ(attribute(mono, kATSUFontTag, 4), monaco);
    EXPECT_EQ(attribute(mono, kATSUSizeTag, 4), 20u << 16);
    // IT_FONT_LINK makes the run underlined and takes the record's linkColor in place of the black
    // passed in.
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &link, nullptr, 0, IT_FONT_LINK, gDT_ColorBlack, 6), 0);
    EXPECT_EQ(attribute(link, kATSUQDUnderlineTag, 1), 1u);
    RGBColor blue{};
    atsuGetOneAttribute(link, kATSUColorTag, sizeof blue, &blue);
    // Widening 8 bits to 16 multiplies by 257, so 255 becomes 65535 and 238 becomes 61166.
    EXPECT_EQ(blue.blue, 238 * 257);
    EXPECT_EQ(blue.red, 0);
    // Freed with the record.
    EXPECT_EQ(_IT_TextCloseStatic(&s), 0);
    // The record owns the styles it handed out, so plain, mono and link must not be used from here
    // on, nor disposed one by one.
    EXPECT_EQ(s.styles, nullptr);
}

// Only LEFT has an exact start. The others are ranges, because the start depends on how wide the
// font sets the words.
TEST_F(TextBoxes, AlignedLinesFlushWithinTheItemAndStillHit) {
    struct Case {
        const char* align;
        int minimum, maximum;  // where the first line's first character starts
    } const cases[] = {{"LEFT", 0, 0}, {"CENTER", 40, 120}, {"RIGHT", 100, 200}};
    for (const Case& c : cases) {
        auto items = Open(std::string("<TEXTBOX ALIGN=") + c.align +
                          " RECT='0,0,200,100'>short <A HREF='#x'>line</A></TEXTBOX>");
        ASSERT_EQ(items.size(), 1u) << c.align;
        ASSERT_EQ(Draw(items[0]), 0);
        IT_TextState* s = State(items[0]);
        ATSUCaret caret{};
        ASSERT_EQ(ATSUOffsetToPosition(s->layout, 0, 1, &caret, nullptr, nullptr), 0);
        EXPECT_GE(caret.fX >> 16, c.minimum) << c.align;
        EXPECT_LE(caret.fX >> 16, c.maximum) << c.align;
        // In "short line" offset 7 is the i of the link. Hit testing has to follow the shifted
        // line, not the unaligned one.
        const DT_Point p = Inside(s, Lines(items[0]), 7);
        EXPECT_EQ(Cursor(items[0], p.x, p.y), 5) << c.align;
    }
}

// The word has 36 letters and no blank, so in a width of 40 it must be split between letters.
// Offset 20 lies well inside it, and the link has to work on that piece as well.
TEST_F(TextBoxes, AWordWiderThanTheItemIsBrokenAndDrawn) {
    auto items = Open(Box("a <A HREF='#w'>extraordinarilylongwordwithoutblanks</A> b", "0,0,40,200"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Draw(items[0]), 0);
    const auto lines = Lines(items[0]);
    ASSERT_GE(lines.size(), 3u);
    const DT_Point p = Inside(State(items[0]), lines, 20);
    EXPECT_EQ(Cursor(items[0], p.x, p.y), 5);
}

TEST_F(TextBoxes, ASystemFaceThatIsLucidaGrandeIsBold) {
    // Replaces the host's font list for this test; TearDown sets the backend back.
    SysFontUseFake({"Geneva", "Monaco", "Lucida Grande"});
    IT_TextState s{};
    ATSUStyle style = nullptr, plain = nullptr;
    // (SYSTEM itself resolves to Charcoal, which the registry always knows.)
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &style, "Lucida_Grande,system", 0, 0, gDT_ColorBlack, 0), 0);
    // Both calls pass 0 as the parent and still get different styles, one bold and one not, so 0
    // does not share a style as the 4 does in the run style test. The underscore in the face name
    // stands for the blank in "Lucida Grande".
    ASSERT_EQ(_IT_TextFormat(&s, nullptr, &plain, "Lucida_Grande", 0, 0, gDT_ColorBlack, 0), 0);
    uint8_t bold = 0;
    atsuGetOneAttribute(style, kATSUQDBoldfaceTag, 1, &bold);
    EXPECT_EQ(bold, 1);
    atsuGetOneAttribute(plain, kATSUQDBoldfaceTag, 1, &bold);
    EXPECT_EQ(bold, 0);
    ATSUFontID want = 0, got = 0;
    ASSERT_EQ(atsuFONDtoFontID(SysFontGetFNum("Lucida Grande"), 0, &want, nullptr), 0);
    atsuGetOneAttribute(plain, kATSUFontTag, 4, &got);
    EXPECT_EQ(got, want);
    // Frees both styles. Nothing else would, since this record belongs to no item.
    _IT_TextCloseStatic(&s);
}

TEST_F(TextBoxes, AClickOnALinkTakesTheViewThere) {
    // The content closes the first page and adds page q, so the link has somewhere to go; Open
    // still returns the single item of page p.
    auto items = Open(Box("go <A HREF='#q'>onward</A>") + "</PAGE><PAGE NAME=q><TEXTBOX RECT='0,0,90,20'>q</TEXTBOX>");
    ASSERT_EQ(items.size(), 1u);
    // Draws through the view, which lays out the text, so that Inside has lines to work with.
    ASSERT_EQ(_IT_ViewHandleDraw(view_, nullptr, 0), 0);
    const DT_Point p = Inside(State(items[0]), Lines(items[0]), 5);
    ittest::PostMouse(kSysEventMouseDown, window_, p.x, p.y, false);
    while (SysVideoNextEvent(nullptr)) {}
    // Waits in the script until tracking reads it; the press above was drained first, so the
    // button is already down when the click is handled.
    ittest::PostMouse(kSysEventMouseUp, window_, p.x, p.y, true);
    MouseEvent m{};
    m.local = p;
    IT_ActionRecord record{};
    EXPECT_EQ(_IT_ViewHandleClick(view_, &m, &record), 0);
    char page[256] = "";
    EXPECT_EQ(IT_ViewGetPageName(view_, page), 0);
    // The view has changed page, so items still refers to page p and must not be used after the
    // click.
    EXPECT_STREQ(page, "q");
}
