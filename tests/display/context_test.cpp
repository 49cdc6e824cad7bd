// Drawing contexts: attributes, alignment, lines and frames, blends, highlight, images
// and tiles, clip and origin, region definition, text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/context_fixtures.h"
#include "display/display_fixtures.h"
#include "platform/sys_font.h"
#include "platform/sys_memory.h"
#include "platform/sys_port.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Canvas;
using tstest::Golden;

// Draws through DT_ calls into small off-screen canvases and checks the pixels, the returned
// errors and the state left in the port. Canvas::Rows turns a picture into text, which is compared
// with inline strings or with a golden file. The fixture swaps in fake fonts around each test so
// that text has fixed metrics, and Port exposes the port below a context for reading or planting
// state that the public calls do not reach. Several contexts may share one port, so a change made
// through one is seen through the others.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// Components are in the order alpha, red, green, blue.
const DT_Color kRed = {255, 255, 0, 0};
const DT_Color kBlue = {255, 0, 0, 255};

// Googletest builds a new fixture for each test, but the font backend is not tied to a context, so
// it is installed in SetUp and taken away in TearDown.
class Context : public ::testing::Test {
protected:
    void SetUp() override { SysFontUseFake({"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}); }
    void TearDown() override { SysFontUseBackend(nullptr); }
    // Returns the context's live port, not a copy: writing through it bypasses the setters and
    // whatever they cache.
    static SysPort* Port(DT_Context c) { return DT_PeekAtSysContext(c); }
};

TEST_F(Context, NewContextsCentreTextAndResetMakesThemLeftAligned) {
    Canvas c(DT_GetRect(0, 0, 40, 12));
    ASSERT_TRUE(c.ok());
    int32_t align = 99;
    DT_GetTextAlign(c.context, &align);
    EXPECT_EQ(align, kDTAlignCenter);
    DT_TextInfo info;
    DT_GetTextInfo(c.context, &info);
    EXPECT_EQ(info.lineHeight, 0);  // nothing cached before the first text change

    DT_SetTextSize(c.context, 12);  // fake glyphs advance 6 pixels
    DT_Point pen;
    // Two glyphs of 6 pixels make 12. Centred text spans 14 to 26, yet the pen returns to the
    // anchor at 20; right-aligned text ends at 20 and leaves the pen at 20 - 12 = 8.
    DT_DrawTextAt(c.context, 20, 10, "ab", 2);
    DT_GetPenLocation(c.context, &pen);
    EXPECT_EQ(pen.x, 20);  // centred: back at the anchor
    DT_SetTextAlign(c.context, kDTAlignRight);
    DT_DrawTextAt(c.context, 20, 10, "ab", 2);
    DT_GetPenLocation(c.context, &pen);
    EXPECT_EQ(pen.x, 8);   // right: the left end of the text

    // The third flag covers the text attributes, alignment included. This is the route from the
    // centred start to left alignment.
    ASSERT_EQ(DT_ResetAttributes(c.context, 0, 0, 1, 0, 0), 0);
    DT_GetTextAlign(c.context, &align);
    EXPECT_EQ(align, kDTAlignLeft);
    DT_DrawTextAt(c.context, 3, 10, "ab", 2);
    DT_GetPenLocation(c.context, &pen);
    EXPECT_EQ(pen.x, 3 + 12);  // left, default size 12: after the text
    DT_GetTextInfo(c.context, &info);
    EXPECT_EQ(info.ascent, 9);
    EXPECT_EQ(info.descent, 3);
    // Line height is more than ascent plus descent: 9 + 3 = 12, and one more pixel of leading
    // makes 13.
    EXPECT_EQ(info.lineHeight, 13);
    char name[256];
    DT_GetTextFontName(c.context, name);
    EXPECT_STREQ(name, "DejaVu Sans");
}

TEST_F(Context, TextSettersSkipUnchangedValues) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    // Changing the font fills the metrics cache, which is empty in a new context; the test needs a
    // filled one to compare with.
    DT_SetTextFont(c.context, 3);
    DT_TextInfo info;
    DT_GetTextInfo(c.context, &info);
    ASSERT_GT(info.lineHeight, 0);
    // The same size again touches nothing, not even a cache scribbled over.
    DT_SetTextSize(c.context, 0);
    // Written behind the setter's back, so setting 40 next looks like no change. The cached ascent
    // must then stay as it was; a refresh would measure the larger size.
    Port(c.context)->txSize = 40;
    DT_SetTextSize(c.context, 40);
    DT_TextInfo after;
    DT_GetTextInfo(c.context, &after);
    EXPECT_EQ(after.ascent, info.ascent);
}

TEST_F(Context, FontListsSelectFontsByName) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    // Names are tried from left to right. Case does not matter, an underscore stands for a space,
    // empty names are skipped, and a list without a match selects font 0.
    struct Case {
        const char* list;
        int32_t font;
        const char* name;
    } cases[] = {
        {"sans", 3, "Geneva"},
        {"Lucida_Grande", 1025, "Lucida Grande"},
        {",,Monaco", 4, "Monaco"},
        {"Comic,Zapf", 0, "Chicago"},  // nothing installed: the system font
    };
    for (const Case& k : cases) {
        // Starts each case from a font that none of them expects, so a call that did nothing would
        // be caught.
        DT_SetTextFont(c.context, 22);
        DT_SetTextFontName(c.context, k.list);
        int32_t font = -1;
        char name[256];
        DT_GetTextFont(c.context, &font);
        DT_GetTextFontName(c.context, name);
        EXPECT_EQ(font, k.font) << k.list;
        EXPECT_STREQ(name, k.name) << k.list;
    }
    // A failed lookup also clears the name buffer, so the old content cannot be mistaken for a
    // result.
    char out[256] = "junk";
    EXPECT_EQ(_DT_GetFontByNameList(nullptr, "Comic", out), nullptr);
    EXPECT_STREQ(out, "");
}

TEST_F(Context, FillLineAndTextColoursAreOneColour) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    // The port has one foreground colour. Setting the fill colour writes it, and the line and text
    // getters read the same one.
    DT_SetFillColor(c.context, &kRed);
    DT_Color line, text;
    DT_GetLineColor(c.context, &line);
    DT_GetTextColor(c.context, &text);
    EXPECT_TRUE(DT_IsColorEqual(&line, &kRed, 0));
    EXPECT_TRUE(DT_IsColorEqual(&text, &kRed, 0));
}

TEST_F(Context, LineWidths) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    struct Case {
        int32_t set;
        int16_t h, v;
    } cases[] = {{5, 5, 5}, {-1, 5, 5}, {0, 1, 1}, {0x10003, 3, 3}};
    // Zero becomes 1, and 0x10003 is cut to its low 16 bits, giving 3.
    for (const Case& k : cases) {
        DT_SetLineWidth(c.context, k.set);
        EXPECT_EQ(Port(c.context)->pen.size.h, k.h) << k.set;
        EXPECT_EQ(Port(c.context)->pen.size.v, k.v) << k.set;
    }
    // The widths above make both sides equal, so an uneven pen has to be written straight into the
    // port. The getter must then report 3, not 4.
    Port(c.context)->pen.size = Point{4, 3};
    int32_t width = 0;
    DT_GetLineWidth(c.context, &width);
    EXPECT_EQ(width, 3);
}

TEST_F(Context, FrameRectRings) {
    // A fresh canvas for each pen width keeps the first outline out of the second picture; the
    // golden file is chosen by the width.
    for (int32_t pen : {1, 3}) {
        Canvas c(DT_GetRect(0, 0, 12, 12));
        DT_SetLineWidth(c.context, pen);
        Port(c.context)->pen.mode = kSysPatXor;  // outlines draw in patOr whatever the mode
        const DT_Rect r = DT_GetRect(0, 0, 10, 10);
        ASSERT_EQ(DT_FrameRect(c.context, &r), 0);
        EXPECT_EQ(c.Rows(), Golden("frame_rect_" + std::to_string(pen) + "px")) << pen;
        // The mode used for drawing is temporary, so the caller's own mode must be back
        // afterwards.
        EXPECT_EQ(Port(c.context)->pen.mode, kSysPatXor);
    }
}

TEST_F(Context, LinesEndWhereThePenStays) {
    Canvas c(DT_GetRect(0, 0, 6, 4));
    // Leaves the pen at (5, 3), where the next call starts; the second line therefore runs along
    // row 3 to x = 0.
    DT_DrawLine(c.context, 0, 0, 5, 3);
    DT_DrawLineTo(c.context, 0, 3);
    DT_Point pen;
    DT_GetPenLocation(c.context, &pen);
    EXPECT_EQ(pen.x, 0);
    EXPECT_EQ(pen.y, 3);
    EXPECT_EQ(c.Rows(), Golden("lines"));
}

TEST_F(Context, BlendRect) {
    Canvas c(DT_GetRect(0, 0, 3, 1));
    const DT_Rect all = DT_GetRect(0, 0, 3, 1);
    DT_PaintRect(c.context, &all);  // black
    // Alpha 0 leaves the destination alone. Alpha 128 of white over black gives 128, or 0x80, in
    // each component.
    const DT_Color none = {0, 255, 255, 255}, half = {128, 255, 255, 255};
    EXPECT_EQ(DT_BlendRect(c.context, &all, &none), 0);
    EXPECT_EQ(c.At(0, 0), 0x000000u);
    const DT_Rect first = DT_GetRect(0, 0, 1, 1);
    EXPECT_EQ(DT_BlendRect(c.context, &first, &half), 0);
    EXPECT_EQ(c.At(0, 0), 0x808080u);
    EXPECT_EQ(c.At(1, 0), 0x000000u);
    // Left equals right, so there is no area; that counts as success, not as a bad parameter.
    const DT_Rect empty = DT_GetRect(2, 0, 2, 1);
    EXPECT_EQ(DT_BlendRect(c.context, &empty, &half), 0);
    // The port's colours and mode come back.
    DT_Color fore;
    DT_GetFillColor(c.context, &fore);
    EXPECT_TRUE(DT_IsColorEqual(&fore, &gDT_ColorBlack, 0));
    EXPECT_EQ(Port(c.context)->pen.mode, kSysPatCopy);
    // The port's blend weight is part of the state that a blend must put back.
    EXPECT_EQ(Port(c.context)->op.red, 0);
}

TEST_F(Context, HighlightSwapsBackAndHighlightColours) {
    Canvas c(DT_GetRect(0, 0, 4, 1));
    const DT_Rect all = DT_GetRect(0, 0, 4, 1), red = DT_GetRect(1, 0, 2, 1);
    DT_SetFillColor(c.context, &kRed);
    DT_PaintRect(c.context, &red);
    // Begin comes first and End does the swap: white pixels turn into the highlight colour and the
    // red one, being neither of the two, stays.
    ASSERT_EQ(DT_HiliteRectBegin(c.context, &all, 0), 0);
    ASSERT_EQ(DT_HiliteRectEnd(c.context, &all), 0);
    EXPECT_EQ(c.Rows()[0], "hrhh");
    // The same swap again, without another Begin, undoes the first, because the two colours trade
    // places.
    DT_HiliteRectEnd(c.context, &all);
    EXPECT_EQ(c.Rows()[0], ".r..");
    DT_InvertRect(c.context, &red);  // without a highlight: a plain invert
    // Inverting flips all three components: FF0000 becomes 00FFFF.
    EXPECT_EQ(c.At(1, 0), 0x00FFFFu);
}

TEST_F(Context, DisposeRestoresTheSavedPortState) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    SysPort* port = Port(c.context);
    const SysPenState pen = port->pen;
    // The second argument asks for the port's state to be saved. It is captured on creation, so
    // this context must exist before the changes below.
    DT_Context saving = DT_ContextCreateRaw(port, 1);
    DT_Context plain = DT_ContextCreateRaw(port, 0);
    ASSERT_TRUE(saving && plain);
    DT_SetFillColor(saving, &kRed);
    DT_SetLineWidth(saving, 7);
    DT_SetTextAttributes(saving, nullptr, nullptr, 4, 18, 1, 0);
    const DT_Rect small = DT_GetRect(1, 1, 2, 2);
    DT_SetClipRect(saving, &small);
    // Disposed first, while the changes are still in place, to show that a context that saved
    // nothing also restores nothing.
    DT_ContextDispose(plain);  // saved nothing: changes stay
    EXPECT_EQ(port->txSize, 18);
    // Brings back the state from before the changes: colour, pen, font, size, face and the open
    // clip.
    DT_ContextDispose(saving);
    EXPECT_EQ(port->fore.red, 0);
    EXPECT_EQ(port->pen.size.h, pen.size.h);
    EXPECT_EQ(port->txFont, 1);
    EXPECT_EQ(port->txSize, 0);
    EXPECT_EQ(port->txFace, 0);
    EXPECT_TRUE(DT_IsRegionOpen(port->clip));
}

TEST_F(Context, OriginMovesAndReportsThePreviousOne) {
    Canvas c(DT_GetRect(0, 0, 4, 4));
    DT_Point old = {7, 7};
    // The old value starts as (7, 7), so the zeros below must have been written by the call.
    DT_SetOrigin(c.context, 10, 20, &old);
    EXPECT_EQ(old.x, 0);
    EXPECT_EQ(old.y, 0);
    DT_SetOrigin(c.context, 0, 0, &old);
    EXPECT_EQ(old.x, 10);
    EXPECT_EQ(old.y, 20);
    // The previous origin is optional; a null pointer just skips reporting it.
    DT_SetOrigin(c.context, 5, 5, nullptr);
    // The fifth flag is the one that returns the origin to zero, as the port rectangle shows.
    ASSERT_EQ(DT_ResetAttributes(c.context, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(Port(c.context)->portRect.left, 0);
}

// A 32 x 32 source whose columns are red at 0, blue at 24 and green elsewhere, and
// whose row 16 is black.
struct TileSource {
    Canvas canvas{DT_GetRect(0, 0, 32, 32)};
    TileSource() {
        const DT_Color green = {255, 0, 255, 0};
        const DT_Rect all = DT_GetRect(0, 0, 32, 32), first = DT_GetRect(0, 0, 1, 32),
                      blue = DT_GetRect(24, 0, 25, 32), black = DT_GetRect(0, 16, 32, 17);
        // The order of painting matters: green goes first as the ground, and the black row goes
        // last so that it also covers the red and blue columns.
        DT_SetFillColor(canvas.context, &green);
        DT_PaintRect(canvas.context, &all);
        DT_SetFillColor(canvas.context, &kRed);
        DT_PaintRect(canvas.context, &first);
        DT_SetFillColor(canvas.context, &kBlue);
        DT_PaintRect(canvas.context, &blue);
        DT_SetFillColor(canvas.context, &gDT_ColorBlack);
        DT_PaintRect(canvas.context, &black);
    }
};

TEST_F(Context, TilesLieOnAGridAnchoredAtZero) {
    TileSource source;
    // The canvas is 8 pixels wider than the area on either side and 2 rows taller, so drawing
    // beyond the area would show up in the margin.
    Canvas c(DT_GetRect(-48, 0, 48, 12));
    const DT_Rect area = DT_GetRect(-40, 0, 40, 10);
    ASSERT_EQ(DT_DrawImageTile(c.context, &area, nullptr, source.canvas.image, nullptr, nullptr,
                               nullptr), 0);
    // Columns -2 to 1: -64, -32, 0 and 32 start tiles; -40 shows source column 24.
    EXPECT_EQ(c.Rows(), Golden("tile_grid"));

    // The source rectangle makes 16-pixel tiles. Source column 24 lies 8 into each, so blue falls
    // at x = -8, 8 and 24.
    Canvas d(DT_GetRect(-16, 0, 32, 2));
    // Starting at row 15, the canvas's second row is source row 16, the black one. This tells the
    // rectangle's top from the image's.
    const DT_Rect middle = DT_GetRect(16, 15, 32, 31);  // 16 x 16 from row 15
    ASSERT_EQ(DT_DrawImageTile(d.context, nullptr, nullptr, source.canvas.image, nullptr, nullptr,
                               &middle), 0);
    EXPECT_EQ(d.Rows(), Golden("tile_source_rect"));
}

TEST_F(Context, TileClipIsRestoredAfterEveryFailure) {
    TileSource source;
    Canvas c(DT_GetRect(0, 0, 40, 10));
    // The area reaches beyond the clip on the right and starts inside it on the left, so a clip
    // left at the area or at its overlap would differ from the original.
    const DT_Rect clip = DT_GetRect(2, 1, 30, 9), area = DT_GetRect(5, 0, 40, 10);
    DT_SetClipRect(c.context, &clip);
    bool failed = false, succeeded = false;
    // Moves the allocation failure one step later in each round until the drawing gets through.
    // The limit of 8 keeps the loop finite if it never does.
    for (uint32_t n = 1; n <= 8 && !succeeded; ++n) {
        SysMemoryFailAfter(n);
        const TSError error = DT_DrawImageTile(c.context, &area, nullptr, source.canvas.image,
                                               nullptr, nullptr, nullptr);
        // Turned off before the checks, since reading the clip creates a region and must not fail
        // as well.
        SysMemoryFailAfter(0);
        EXPECT_TRUE(error == 0 || error == kTSErrMemory) << error;
        failed |= error != 0;
        succeeded = error == 0;
        // The clip comes back as a region that the test has to dispose of in each round.
        DT_Region now = DT_GetClipRegion(c.context);
        DT_Rect bounds;
        DT_GetRegionRect(&bounds, now);
        EXPECT_TRUE(DT_IsRectEqual(&bounds, &clip)) << n;
        DT_RegionDispose(now);
    }
    // Both outcomes must occur; without a failed round the restoring path would not have been
    // exercised.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(succeeded);
}

TEST_F(Context, TileSourcesWithoutExtentAreRefused) {
    TileSource source;
    Canvas c(DT_GetRect(0, 0, 8, 8));
    // The first rectangle has no width, as left and right are both 4. The second lies wholly
    // outside the 32 x 32 source.
    const DT_Rect flat = DT_GetRect(4, 4, 4, 9), outside = DT_GetRect(40, 40, 50, 50);
    EXPECT_EQ(DT_DrawImageTile(c.context, nullptr, nullptr, source.canvas.image, nullptr, nullptr,
                               &flat), kTSErrParam);
    EXPECT_EQ(DT_DrawImageTile(c.context, nullptr, nullptr, source.canvas.image, nullptr, nullptr,
                               &outside), kTSErrParam);
    // The refusal has to come before any drawing, so the canvas is still white.
    EXPECT_EQ(c.Rows(), std::vector<std::string>(8, "........"));
}

TEST_F(Context, DrawImageScalesKeysAndMasks) {
    // A 2 x 2 palette image: white, red / blue, black.
    DT_Palette palette = {4, {{255, 255, 255, 255}, kRed, kBlue, {255, 0, 0, 0}}};
    const DT_Rect small = DT_GetRect(0, 0, 2, 2);
    tstest::Image source(small, 8, &palette);
    DT_ImageInfo info;
    ASSERT_EQ(DT_ImageLock(source, nullptr, &info, nullptr), 0);
    auto* p = static_cast<uint8_t*>(info.baseAddress);
    // Rows are reached through rowBytes because a row in memory may be longer than its two pixels.
    p[0] = 0, p[1] = 1, p[info.rowBytes] = 2, p[info.rowBytes + 1] = 3;
    DT_ImageUnlock(source, nullptr);

    Canvas c(DT_GetRect(0, 0, 4, 4));
    // A coloured foreground must neither tint the copied picture nor be lost by the call.
    DT_SetFillColor(c.context, &kBlue);
    const DT_Rect all = DT_GetRect(0, 0, 4, 4);
    // Twice the size in both directions turns each source pixel into a 2 x 2 block.
    ASSERT_EQ(DT_DrawImage(c.context, &all, source, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"..rr", "..rr", "bb##", "bb##"}));
    DT_Color fore;
    DT_GetFillColor(c.context, &fore);
    EXPECT_TRUE(DT_IsColorEqual(&fore, &kBlue, 0));  // colours come back

    // ColorKey on a palette image: the entry at level is the key.
    Canvas k(DT_GetRect(0, 0, 2, 2));
    DT_SetFillColor(k.context, &kBlue);
    DT_PaintRect(k.context, &small);
    // Mode 5 is the colour key and level 1 names palette entry 1, red. The red pixel at (1, 0) is
    // skipped and the blue ground shows through.
    DT_AlphaInfo key = {5, 1, 0, 0, 0};
    DT_DrawImage(k.context, nullptr, source, nullptr, &key, nullptr);
    EXPECT_EQ(k.Rows(), (std::vector<std::string>{".b", "b#"}));

    // A mask: entry i of the alpha palette is grey 255 - i, so index 255 is opaque.
    tstest::Image mask(small, 8, &gDT_AlphaPalette);
    ASSERT_EQ(DT_ImageLock(mask, nullptr, &info, nullptr), 0);
    p = static_cast<uint8_t*>(info.baseAddress);
    p[0] = 255, p[1] = 255, p[info.rowBytes] = 0, p[info.rowBytes + 1] = 255;
    DT_ImageUnlock(mask, nullptr);
    Canvas m(DT_GetRect(0, 0, 2, 2));
    DT_SetFillColor(m.context, &kBlue);
    DT_PaintRect(m.context, &small);
    // The key would still drop red here. Red appears at (1, 0) because the mask is opaque there
    // and takes precedence.
    DT_DrawImage(m.context, nullptr, source, mask, &key, nullptr);  // the mask wins over the key
    EXPECT_EQ(m.Rows(), (std::vector<std::string>{".r", "b#"}));
}

TEST_F(Context, DefinedRegionsComeFromOutlines) {
    Canvas c(DT_GetRect(0, 0, 6, 6));
    DT_Region region = DT_RegionCreate();
    // Between Begin and End, outlines are collected into the region and do not reach the canvas.
    ASSERT_EQ(DT_DefineRegionBegin(c.context, region), 0);
    const DT_Rect r = DT_GetRect(1, 1, 6, 6);
    DT_FrameRect(c.context, &r);  // a 1-pixel pen outlines (1, 1)-(5, 5)
    ASSERT_EQ(DT_DefineRegionEnd(c.context, region), 0);
    EXPECT_EQ(c.Rows(), std::vector<std::string>(6, "......"));  // nothing drawn
    DT_Rect bounds;
    DT_GetRegionRect(&bounds, region);
    const DT_Rect expected = DT_GetRect(1, 1, 5, 5);
    EXPECT_TRUE(DT_IsRectEqual(&bounds, &expected));
    // Painting checks the region's inside, not just its bounds: (4, 4) is the last pixel covered
    // and (5, 5) is beyond it.
    DT_PaintRegion(c.context, region);
    EXPECT_EQ(c.At(4, 4), 0u);
    EXPECT_EQ(c.At(5, 5), 0xFFFFFFu);
    DT_RegionDispose(region);
}

TEST_F(Context, ClipLimitsDrawing) {
    Canvas c(DT_GetRect(0, 0, 6, 2));
    const DT_Rect clip = DT_GetRect(2, 0, 4, 1), all = DT_GetRect(0, 0, 6, 2);
    DT_SetClipRect(c.context, &clip);
    DT_PaintRect(c.context, &all);
    // This pixel lies outside the clip, so it must stay white; the same call works once the clip
    // is reset below.
    DT_SetPixel(c.context, 0, 1, &kRed);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"..##..", "......"}));
    DT_ResetClipRegion(c.context);
    DT_SetPixel(c.context, 0, 1, &kRed);
    DT_Color got;
    ASSERT_EQ(DT_GetPixel(c.context, 0, 1, &got), 0);
    EXPECT_TRUE(DT_IsColorEqual(&got, &kRed, 0));
    // Invalid areas belong to windows. An off-screen port has none, so adding one is an error of
    // state and asking for them gives null.
    EXPECT_EQ(DT_AddInvalidRect(c.context, &all), kTSErrState);  // no window
    EXPECT_EQ(DT_GetInvalidRegion(c.context), nullptr);
}

// The surface handle is shared: an image without a context refuses drawing, never crashes.
TEST_F(Context, AnImageWithoutAContextRefusesDrawing) {
    const DT_Rect bounds{0, 0, 4, 4};
    DT_Image image = DT_ImageCreate(&bounds, 32, nullptr);
    ASSERT_NE(image, nullptr);
    DT_Color color{};
    // An image handle is accepted where a context is expected, so the check has to happen at run
    // time and give a parameter error.
    EXPECT_EQ(DT_SetPixel(image, 1, 1, &kRed), kTSErrParam);
    EXPECT_EQ(DT_GetPixel(image, 1, 1, &color), kTSErrParam);
    EXPECT_EQ(DT_DrawLine(image, 0, 0, 3, 3), kTSErrParam);
    DT_ImageDispose(image);
}

TEST_F(Context, TextDrawsAtTheBaselineInTheForeColour) {
    Canvas c(DT_GetRect(0, 0, 12, 6));
    DT_SetTextAttributes(c.context, &kRed, "sans", 0, 4, 0, kDTAlignLeft);
    // At size 4 a fake glyph advances 2 pixels, half the size as before, so four characters
    // measure 8 in the width check below.
    ASSERT_EQ(DT_DrawTextAt(c.context, 1, 4, "ab c", 4), 0);
    EXPECT_EQ(c.Rows(), Golden("text_fake"));
    EXPECT_EQ(DT_GetTextWidth(c.context, "ab c", 4), 8);
    // A negative length counts as no text: the width is 0 and drawing succeeds without output.
    EXPECT_EQ(DT_GetTextWidth(c.context, "ab c", -1), 0);
    EXPECT_EQ(DT_DrawTextAt(c.context, 1, 4, "ab", -5), 0);
}

TEST_F(Context, UnicodeTextNeedsFontsItCanShape) {
    // The fake fonts have no files to shape with: nothing is measured or drawn.
    Canvas c(DT_GetRect(0, 0, 4, 4));
    // The length passed below is 2: the byte order mark and the letter, without the closing zero.
    const UString text[] = {0xFEFF, 'a', 0};
    EXPECT_EQ(DT_GetUnicodeWidth(c.context, text, 2), 0);
    // Placed away from the drawing point (0, 0), so a pen moved by the failing call would be
    // noticed.
    ASSERT_EQ(DT_SetPenLocation(c.context, 3, 2), 0);
    // The alignments move the pen differently after a successful draw, so each is tried to show
    // that failure leaves it alone.
    for (const int32_t align : {kDTAlignLeft, kDTAlignCenter, kDTAlignRight}) {
        DT_SetTextAlign(c.context, align);
        EXPECT_EQ(DT_DrawUnicodeAt(c.context, 0, 0, text, 2), kDTErrSystem);
        DT_Point pen{};
        DT_GetPenLocation(c.context, &pen);
        EXPECT_EQ(pen.x, 3) << align;  // the pen stays where it was
        EXPECT_EQ(pen.y, 2) << align;
    }
    EXPECT_EQ(c.Rows(), std::vector<std::string>(4, "...."));
}

}  // namespace
