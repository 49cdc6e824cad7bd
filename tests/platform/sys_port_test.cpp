// Host ports: fills, pens and lines, highlight, copies with scaling, masks and keys,
// scrolling, origins, region recording and text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_port.h"
#include "platform/sys_port_geometry.h"

namespace {

// Draws through SysPort into small pixel buffers in memory and compares the results pixel by
// pixel, mostly as rows of text. Canvas holds a 32-bit buffer and the port over it; the tests of
// other depths and layouts build a SysPixels view over their own storage. Views only point at that
// storage, so it has to stay in place while a port uses it, and pixels can still be read after the
// port is disposed. Coordinates are half-open, so a box from 1 to 5 covers pixels 1 to 4.
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kRed = {0xFFFF, 0, 0};

// A 32-bit canvas of w x h pixels at (0, 0) with a port over it.
struct Canvas {
    // Declared before port because View points into it: it is filled before SysPortInit and freed
    // after SysPortDispose. Assign only the same number of words, since a reallocation would leave
    // the port on old memory.
    std::vector<uint32_t> words;
    SysPort port;
    Canvas(int32_t w, int32_t h, uint32_t fill = 0xFFFFFFFF) : words(size_t(w) * size_t(h), fill) {
        EXPECT_TRUE(SysPortInit(&port, View(w, h)));
    }
    ~Canvas() { SysPortDispose(&port); }
    SysPixels View(int32_t w, int32_t h) {
        return SysPixelsDirect(reinterpret_cast<uint8_t*>(words.data()), w * 4, 32, SysBox{0, 0, w, h});
    }
    // The right bound is also the row length, as View puts the left bound at 0.
    int32_t Width() const { return port.pixels.bounds.right; }
    uint32_t At(int32_t x, int32_t y) const { return words[size_t(y) * size_t(Width()) + size_t(x)]; }
    // Rows as text: '.' white, '#' black, 'r' red, '?' anything else.
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (size_t y = 0; y < words.size() / size_t(Width()); ++y) {
            std::string row;
            for (int32_t x = 0; x < Width(); ++x) {
                const uint32_t v = At(x, int32_t(y));
                row += v == 0xFFFFFFFF ? '.' : v == 0xFF000000 ? '#' : v == 0xFFFF0000 ? 'r' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// Takes left, top, right, bottom, while Rect itself is laid out top, left, bottom, right.
Rect R(int16_t left, int16_t top, int16_t right, int16_t bottom) { return Rect{top, left, bottom, right}; }
SysBox B(int32_t left, int32_t top, int32_t right, int32_t bottom) { return SysBox{left, top, right, bottom}; }

TEST(SysPort, PaintObeysClipAndSkipsEmptyRects) {
    Canvas c(6, 3);
    ASSERT_TRUE(SysRegionSetBox(c.port.clip, B(1, 0, 5, 3)));
    EXPECT_TRUE(SysPortPaintRect(&c.port, R(0, 1, 6, 2)));
    EXPECT_TRUE(SysPortPaintRect(&c.port, R(4, 0, 2, 3)));  // inverted: nothing
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"......", ".####.", "......"}));
    EXPECT_TRUE(SysPortEraseRect(&c.port, R(0, 0, 6, 3)));
    EXPECT_EQ(c.Rows()[1], "......");
}

// Drawing keeps to the clip, the visible region and the storage, whether each is one
// rectangle or several, and adds what it changed to the port's dirty region.
TEST(SysPort, DrawingMeetsClipVisibleAndStorageAndMarksItDirty) {
    struct Case {
        const char* name;
        std::vector<SysBox> clip, vis;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"rectangles", {B(1, 0, 5, 4)}, {B(0, 1, 6, 4)}, {"......", ".####.", ".#....", ".#...."}},
        {"two-box clip", {B(0, 0, 2, 4), B(3, 0, 6, 4)}, {B(0, 0, 9, 9)},
         {"......", "##.###", "##....", "##...."}},
        {"two-box visible", {B(-9, -9, 9, 9)}, {B(0, 0, 6, 2), B(0, 3, 6, 4)},
         {"......", "######", "......", "##...."}},
        {"outside the storage", {B(-9, -9, 9, 9)}, {B(-9, -9, 9, 9)},
         {"......", "######", "##....", "##...."}},
    };
    for (const Case& k : cases) {
        Canvas c(6, 4);
        ASSERT_TRUE(SysRegionSetBoxes(c.port.clip, k.clip.data(), k.clip.size()));
        ASSERT_TRUE(SysRegionSetBoxes(c.port.vis, k.vis.data(), k.vis.size()));
        SysRegion* dirty = SysRegionNew();
        // The port only borrows the region; it is detached again before the test disposes it, as
        // the port lives until the end of the loop body.
        c.port.dirty = dirty;
        EXPECT_TRUE(SysPortPaintRect(&c.port, R(-3, 1, 9, 2)));  // a row, past both sides
        c.port.pen.size = Point{1, 2};                          // v, h
        // The pen is 2 wide, so this covers x 0 and 1 from row 1 down. In the first case the clip
        // starts at x 1, which leaves ".#...." in rows 2 and 3.
        SysPortMoveTo(&c.port, 0, 1);
        EXPECT_TRUE(SysPortLineTo(&c.port, 0, 7));  // a column, past the bottom
        EXPECT_EQ(c.Rows(), k.rows) << k.name;
        // Dirty: exactly the pixels drawn.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(pixman_region32_contains_point(&dirty->area, x, y, nullptr) != 0,
                          k.rows[size_t(y)][size_t(x)] == '#')
                    << k.name << " " << x << "," << y;
        c.port.dirty = nullptr;
        SysRegionDispose(dirty);
    }
}

TEST(SysPort, LinesHangRightAndDownFromEveryPoint) {
    Canvas c(7, 5);
    SysPortMoveTo(&c.port, 0, 0);
    // The end point is painted too: from (0, 0) to (4, 2) the 1 by 1 pen marks x 0 to 4 over three
    // rows.
    SysPortLineTo(&c.port, 4, 2);
    EXPECT_EQ(c.port.pen.location.h, 4);
    EXPECT_EQ(c.port.pen.location.v, 2);
    c.port.pen.size = Point{2, 2};  // v, h
    SysPortMoveTo(&c.port, 5, 3);
    SysPortLineTo(&c.port, 5, 3);   // a point: one pen rectangle
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"##.....", "..##...", "....#..",
                                                  ".....##", ".....##"}));
    Canvas none(4, 4);
    none.port.pen.size = Point{-3, 2};
    SysPortLineTo(&none.port, 3, 3);
    none.port.pen.size = Point{2, 0};
    SysPortLineTo(&none.port, 0, 3);
    EXPECT_EQ(none.Rows(), (std::vector<std::string>(4, "....")));
}

TEST(SysPort, LevelAndUprightLinesCoverOneBoxWhicheverWayTheyRun) {
    struct Case {
        int32_t x1, y1, x2, y2;
        pixman_box32_t box;  // with a pen of 2 x 3
    };
    // The box runs from the smaller end to the larger end plus the pen: x 1 to 4 with a 2-wide pen
    // is 1 to 6, y 1 with a 3-high pen is 1 to 4. Swapped ends must give the same box.
    const Case cases[] = {{1, 1, 4, 1, {1, 1, 6, 4}}, {4, 1, 1, 1, {1, 1, 6, 4}},
                          {2, 0, 2, 3, {2, 0, 4, 6}}, {2, 3, 2, 0, {2, 0, 4, 6}},
                          {5, 5, 5, 5, {5, 5, 7, 8}}};
    for (const Case& c : cases) {
        pixman_region32_t area;
        pixman_region32_init(&area);
        ASSERT_TRUE(SysPenLineArea(c.x1, c.y1, c.x2, c.y2, 2, 3, &area));
        int count = 0;
        const pixman_box32_t* boxes = pixman_region32_rectangles(&area, &count);
        ASSERT_EQ(count, 1) << c.x1 << "," << c.y1;
        EXPECT_EQ(boxes[0].x1, c.box.x1);
        EXPECT_EQ(boxes[0].y1, c.box.y1);
        EXPECT_EQ(boxes[0].x2, c.box.x2);
        EXPECT_EQ(boxes[0].y2, c.box.y2);
        pixman_region32_fini(&area);
    }
}

TEST(SysPort, PatternModes) {
    Canvas c(8, 2, 0xFF000000);
    // One byte per row, the high bit leftmost: 0xF0 sets the left four pixels of each eight.
    DT_Pattern stripes = {{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}};
    c.port.pen.pattern = stripes;
    c.port.fore = kRed;
    c.port.pen.mode = kSysPatOr;
    SysPortPaintRect(&c.port, R(0, 0, 8, 1));
    // Or leaves the pixels under clear bits alone, so row 0 keeps its black; copy paints them in
    // the back colour, so row 1 turns white there.
    c.port.pen.mode = kSysPatCopy;
    c.port.back = kWhite;
    SysPortPaintRect(&c.port, R(0, 1, 8, 2));
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"rrrr####", "rrrr...."}));
    c.port.pen.mode = kSysPatXor;
    SysPortPaintRect(&c.port, R(0, 0, 8, 2));
    SysPortPaintRect(&c.port, R(0, 0, 8, 2));
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"rrrr####", "rrrr...."}));
}

TEST(SysPort, BlendWeighsByTheOpColour) {
    Canvas c(3, 1, 0xFF000000);
    c.words[2] = 0xFFFFFFFF;
    c.port.pen.mode = kSysBlend;
    c.port.fore = kWhite;
    // 128 * 257 is 0x8080, the 16-bit form of 128. The result is (fore * 128 + old * 127) / 255:
    // white over black gives 128, black over white 127.
    c.port.op = RGBColor{128 * 257, 128 * 257, 128 * 257};
    SysPortPaintRect(&c.port, R(0, 0, 1, 1));
    c.port.op = RGBColor{0, 0, 0};
    SysPortPaintRect(&c.port, R(1, 0, 2, 1));
    c.port.fore = kBlack;
    c.port.op = RGBColor{128 * 257, 128 * 257, 128 * 257};
    SysPortPaintRect(&c.port, R(2, 0, 3, 1));
    EXPECT_EQ(c.At(0, 0), 0xFF808080u);  // white over black at 128: exactly 128
    EXPECT_EQ(c.At(1, 0), 0xFF000000u);  // weight 0: untouched
    EXPECT_EQ(c.At(2, 0), 0xFF7F7F7Fu);  // black over white at 128: 127
}

TEST(SysPort, HighlightSwapsBackAndHighlightColoursOnce) {
    Canvas c(3, 1);
    c.words[1] = 0xFFFF0000;
    c.words[2] = 0xFFB0D0FF;
    // Clears the 0x80 bit for one invert. White, the back colour, and 0xFFB0D0FF trade places, red
    // is neither and stays; the invert then sets the bit again, so the next one flips red, green
    // and blue and red becomes cyan.
    SysHiliteModeBegin();
    EXPECT_EQ(SysHiliteModeGet() & 0x80, 0);
    SysPortInvertRect(&c.port, R(0, 0, 3, 1));
    EXPECT_EQ(c.At(0, 0), 0xFFB0D0FFu);
    EXPECT_EQ(c.At(1, 0), 0xFFFF0000u);
    EXPECT_EQ(c.At(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SysHiliteModeGet() & 0x80, 0x80);
    SysPortInvertRect(&c.port, R(0, 0, 3, 1));  // a plain invert again
    EXPECT_EQ(c.At(1, 0), 0xFF00FFFFu);
}

TEST(SysPort, CopyScalesToTheNearestPixelAndClipsTheSource) {
    std::vector<uint32_t> src = {0xFF000000, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000};  // 2 x 2
    const SysPixels view = SysPixelsDirect(reinterpret_cast<uint8_t*>(src.data()), 8, 32, B(0, 0, 2, 2));
    Canvas c(4, 4);
    SysPortCopyBits(&c.port, view, B(0, 0, 2, 2), B(0, 0, 4, 4), kSysSrcCopy);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"##rr", "##rr", "..##", "..##"}));

    // Half the source lies outside its storage: the destination shrinks to match.
    Canvas d(4, 2);
    // Only column 1 of source columns 1 to 3 exists; doubled, its red pixel fills destination
    // columns 0 and 1, and the rest stays white.
    SysPortCopyBits(&d.port, view, B(1, 0, 3, 1), B(0, 0, 4, 2), kSysSrcCopy);
    EXPECT_EQ(d.Rows(), (std::vector<std::string>{"rr..", "rr.."}));
    // Nothing of the source is inside: nothing drawn.
    SysPortCopyBits(&d.port, view, B(5, 5, 9, 9), B(0, 0, 4, 2), kSysSrcCopy);
    EXPECT_EQ(d.Rows()[0], "rr..");
}

TEST(SysPort, TransparentCopySkipsTheBackColour) {
    std::vector<uint16_t> src = {0xFC00, 0xFFFF, 0x8000};  // 1-5-5-5 red, white, black
    const SysPixels view = SysPixelsDirect(reinterpret_cast<uint8_t*>(src.data()), 6, 16, B(0, 0, 3, 1));
    Canvas c(3, 1, 0xFF00FF00);
    c.port.back = kRed;  // the key, compared at 5 bits
    // The back colour cut to 5 bits a channel is 31, 0, 0, the same as in 0xFC00, so that pixel is
    // left out and the green under it stays.
    SysPortCopyBits(&c.port, view, B(0, 0, 3, 1), B(0, 0, 3, 1), kSysTransparent);
    EXPECT_EQ(c.At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(c.At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(2, 0), 0xFF000000u);
}

// Copies between direct layouts give each pixel exactly as decoding and encoding it would,
// whether the channels only move into place (a row at a time) or need converting.
TEST(SysPort, CopyBetweenLayoutsConvertsEveryPixelExactly) {
    struct Layout {
        const char* name;
        int32_t depth;
        // A width of 0 for alpha means the layout has none; its bits in the word are unused.
        uint8_t bits[4], shifts[4];  // alpha, red, green, blue
    };
    const Layout layouts[] = {
        {"8888", 32, {8, 8, 8, 8}, {24, 16, 8, 0}}, {"x888", 32, {0, 8, 8, 8}, {0, 16, 8, 0}},
        {"888x", 32, {8, 8, 8, 8}, {0, 24, 16, 8}}, {"x-bgr", 32, {0, 8, 8, 8}, {0, 0, 8, 16}},
        {"1555", 16, {1, 5, 5, 5}, {15, 10, 5, 0}}, {"x555", 16, {0, 5, 5, 5}, {0, 10, 5, 0}},
        {"565", 16, {0, 5, 6, 5}, {0, 11, 5, 0}},
    };
    constexpr int32_t kW = 5, kH = 3;
    auto viewOf = [](const Layout& l, std::vector<uint32_t>& words, int32_t w, int32_t h) {
        SysPixels v;
        v.base = reinterpret_cast<uint8_t*>(words.data());
        v.rowBytes = w * l.depth / 8;
        v.depth = l.depth;
        v.bounds = B(0, 0, w, h);
        for (int i = 0; i < 4; ++i) v.bits[i] = l.bits[i], v.shifts[i] = l.shifts[i];
        return v;
    };
    for (const Layout& from : layouts) {
        std::vector<uint32_t> srcWords(kW * kH);
        uint32_t seed = 12345;
        // A fixed seed gives the same varied words on each run, with the unused bits filled as
        // well.
        for (uint32_t& w : srcWords) w = seed = seed * 1103515245u + 12345u;
        const SysPixels src = viewOf(from, srcWords, kW, kH);
        for (const Layout& to : layouts) {
            for (const int32_t scale : {1, 2}) {
                SCOPED_TRACE(std::string(from.name) + " to " + to.name + " scale " + std::to_string(scale));
                std::vector<uint32_t> dstWords(kW * kH * 4, 0);
                const SysPixels dst = viewOf(to, dstWords, kW * scale, kH * scale);
                SysPort port;
                ASSERT_TRUE(SysPortInit(&port, dst));
                SysPortCopyBits(&port, src, B(0, 0, kW, kH), B(0, 0, kW * scale, kH * scale), kSysSrcCopy);
                SysPortDispose(&port);
                // Equal layouts exchange raw pixels, unused bits and all.
                const bool raw = SysPixelsLayout(src) == SysPixelsLayout(dst);
                for (int32_t y = 0; y < kH * scale; ++y)
                    for (int32_t x = 0; x < kW * scale; ++x) {
                        // Nearest pixel: at scale 2, destination x 2 and 3 both come from source x
                        // 1.
                        const uint32_t pixel = SysPixelsReadRaw(src, x / scale, y / scale);
                        ASSERT_EQ(SysPixelsReadRaw(dst, x, y),
                                  raw ? pixel : SysPixelsEncode(dst, SysPixelsDecode(src, pixel)))
                            << x << "," << y;
                    }
            }
        }
    }
}

TEST(SysPort, TransparentCopyToAnotherLayoutSkipsTheKey) {
    // x-8-8-8 red, the key, and green onto 8-8-8-8.
    std::vector<uint32_t> src = {0x00FF0000, 0x12345678, 0x0000FF00};
    SysPixels view = SysPixelsDirect(reinterpret_cast<uint8_t*>(src.data()), 12, 32, B(0, 0, 3, 1));
    // Turns the 8-8-8-8 view into one without alpha, so the top byte of a word is unused.
    view.bits[0] = 0;
    view.shifts[0] = 0;
    Canvas c(3, 1, 0xFF0000FF);
    // The key is 0x345678 in 8 bits a channel; the 0x12 on top of the source word must not spoil
    // the match.
    c.port.back = RGBColor{0x3434, 0x5656, 0x7878};
    SysPortCopyBits(&c.port, view, B(0, 0, 3, 1), B(0, 0, 3, 1), kSysTransparent);
    EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(c.At(1, 0), 0xFF0000FFu);
    EXPECT_EQ(c.At(2, 0), 0xFF00FF00u);
}

TEST(SysPort, DeepMaskWeighs255MinusTheMaskGrey) {
    std::vector<uint32_t> src(3, 0xFFFFFFFF);
    std::vector<uint8_t> mask = {0, 255, 128};
    DT_Color grey[256];
    // A palette where index and grey are the same number, so a mask byte is its own grey.
    for (int i = 0; i < 256; ++i) grey[i] = DT_Color{255, uint8_t(i), uint8_t(i), uint8_t(i)};
    SysPixels m;
    m.base = mask.data();
    m.rowBytes = 3;
    m.depth = 8;
    m.bounds = B(0, 0, 3, 1);
    m.colors = grey;
    m.colorCount = 256;
    Canvas c(3, 1, 0xFF000000);
    const SysPixels view = SysPixelsDirect(reinterpret_cast<uint8_t*>(src.data()), 12, 32, B(0, 0, 3, 1));
    SysPortCopyDeepMask(&c.port, view, m, B(0, 0, 3, 1), B(0, 0, 3, 1), B(0, 0, 3, 1));
    EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(c.At(1, 0), 0xFF000000u);
    // Mask 128 gives weight 255 - 128 = 127 to white over black, 0x7F; mask 0 copies fully and 255
    // not at all.
    EXPECT_EQ(c.At(2, 0), 0xFF7F7F7Fu);
}

TEST(SysPort, ScrollMovesPixelsAndErasesWhatItUncovers) {
    Canvas c(4, 1);
    c.words = {0xFF000000, 0xFFFF0000, 0xFF000000, 0xFFFF0000};
    c.port.back = kWhite;
    SysRegion* update = SysRegionNew();
    // Moves right by 1: the last pixel falls off, column 0 is filled with the back colour and
    // handed back in update.
    ASSERT_TRUE(SysPortScrollRect(&c.port, R(0, 0, 4, 1), 1, 0, update));
    EXPECT_EQ(c.Rows()[0], ".#r#");
    const SysBox uncovered = SysRegionBounds(update);
    EXPECT_EQ(uncovered.left, 0);
    EXPECT_EQ(uncovered.right, 1);
    SysRegionDispose(update);
}

TEST(SysPort, OriginMovesTheStorageNotTheClipOrPen) {
    Canvas c(4, 2);
    ASSERT_TRUE(SysRegionSetBox(c.port.clip, B(0, 0, 4, 1)));
    SysPortMoveTo(&c.port, 1, 1);
    // The top-left pixel now has coordinates (10, 20), while clip and pen keep their numbers.
    SysPortSetOrigin(&c.port, 10, 20);
    EXPECT_EQ(c.port.portRect.left, 10);
    EXPECT_EQ(c.port.portRect.top, 20);
    EXPECT_EQ(c.port.pen.location.h, 1);
    SysPortPaintRect(&c.port, R(10, 20, 14, 22));  // the clip stayed at (0, 0): nothing
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"....", "...."}));
    SysRegionSetBox(c.port.clip, B(-32767, -32767, 32767, 32767));
    // With the clip wide open, (11, 21) less the origin is pixel (1, 1).
    SysPortPaintRect(&c.port, R(11, 21, 12, 22));
    EXPECT_EQ(c.Rows()[1], ".#..");
}

TEST(SysPort, RecordedOutlinesFillEvenOdd) {
    Canvas c(6, 4);
    // From here until SysPortCloseRegion lines and frames are recorded instead of painted.
    ASSERT_TRUE(SysPortOpenRegion(&c.port));
    // Two overlapping rectangles: their overlap is outside by the even-odd rule.
    const int16_t outline[][2] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
    SysPortMoveTo(&c.port, outline[0][0], outline[0][1]);
    for (const auto& p : outline) SysPortLineTo(&c.port, p[0], p[1]);
    SysRegion* square = SysRegionNew();
    SysRegionSetBox(square, B(2, 1, 6, 4));
    // This square covers x 2 to 6 and y 1 to 4, the outline x 0 to 4 and y 0 to 3. They share x 2
    // to 4 in rows 1 and 2, the gap in "##..##".
    SysPortFrameRegion(&c.port, square);
    SysRegion* region = SysRegionNew();
    ASSERT_TRUE(SysPortCloseRegion(&c.port, region));
    EXPECT_EQ(c.Rows(), (std::vector<std::string>(4, "......")));  // nothing drawn while recording
    SysPortPaintRegion(&c.port, region);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"####..", "##..##", "##..##", "..####"}));
    SysRegionDispose(region);
    SysRegionDispose(square);
}

TEST(SysPort, FrameRegionPaintsTheInnerRingOfThePen) {
    Canvas c(6, 5);
    SysRegion* region = SysRegionNew();
    SysRegionSetBox(region, B(0, 0, 6, 5));
    c.port.pen.size = Point{1, 2};  // v 1, h 2
    // The ring lies inside the region: 2 wide at the sides, 1 high at top and bottom.
    SysPortFrameRegion(&c.port, region);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"######", "##..##", "##..##", "##..##", "######"}));
    SysRegionDispose(region);
}

TEST(SysPort, TextDrawsGlyphsAtThePenAndMovesIt) {
    // Fixed glyph sizes make the pixels below predictable. The backend is shared by the process,
    // so the last line of the test puts the normal one back.
    SysFontUseFake({"DejaVu Sans"});
    Canvas c(10, 6);
    c.port.txSize = 4;  // fake glyphs: 2 wide advance, a 1 x 3 box on the baseline
    SysPortMoveTo(&c.port, 1, 4);
    SysPortDrawText(&c.port, "a a", 3);
    EXPECT_EQ(c.port.pen.location.h, 7);
    EXPECT_EQ(SysPortTextWidth(&c.port, "a a", 3), 6);
    c.port.txFace = kSysFaceUnderline;
    c.port.txMode = kSysSrcCopy;
    c.port.back = kRed;
    // Copy mode fills the whole cell, 2 wide, with the back colour behind the glyph; the underline
    // runs the full advance in row 5, below the baseline at 4.
    SysPortDrawText(&c.port, "a", 1);
    EXPECT_EQ(c.Rows(), (std::vector<std::string>{"..........", ".#...#.#r.", ".#...#.#r.",
                                                  ".#...#.#r.", ".......rr.", ".......##."}));
    SysFontUseBackend(nullptr);
}

TEST(SysPort, SolidFillsInEveryDepth) {
    // 6 x 2 pixels, rows of 8 bytes for 8 bits and 16 for 16 bits.
    std::vector<uint8_t> bytes8(16, 0);
    std::vector<uint16_t> words16(16, 0);
    DT_Color colors[2] = {{255, 255, 255, 255}, {255, 255, 0, 0}};
    uint8_t inverse[4096] = {};
    // The table is looked up with 4 bits a channel: pure red is 0xF00 and maps to palette index 1,
    // everything else to 0.
    inverse[0xF00] = 1;
    SysPixels v8;
    v8.base = bytes8.data();
    v8.rowBytes = 8;
    v8.depth = 8;
    v8.bounds = B(0, 0, 6, 2);
    v8.colors = colors;
    v8.colorCount = 2;
    v8.inverse = inverse;
    const SysPixels v16 = SysPixelsDirect(reinterpret_cast<uint8_t*>(words16.data()), 16, 16, B(0, 0, 6, 2));
    for (const SysPixels& view : {v8, v16}) {
        SysPort port;
        ASSERT_TRUE(SysPortInit(&port, view));
        port.fore = kRed;
        SysPortPaintRect(&port, R(1, 1, 5, 2));
        SysPortDispose(&port);
    }
    // Row 1 starts at byte 8, so x 1 to 4 are bytes 9 to 12; the two spare bytes at the row's end
    // stay 0.
    EXPECT_EQ(bytes8, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(words16[8], 0);
    for (int x = 1; x < 5; ++x) EXPECT_EQ(words16[size_t(8 + x)], 0xFC00) << x;
    EXPECT_EQ(words16[13], 0);
    EXPECT_EQ(words16[0], 0);
}

TEST(SysPixels, DirectAndPaletteViewsRoundTrip) {
    uint16_t word = 0;
    const SysPixels v16 = SysPixelsDirect(reinterpret_cast<uint8_t*>(&word), 2, 16, B(0, 0, 1, 1));
    // Alpha becomes bit 15, red 255 becomes 31 << 10 = 0x7C00 and blue 8 becomes 8 >> 3 = 1, which
    // reads back as 8.
    SysPixelsWriteRaw(v16, 0, 0, SysPixelsEncode(v16, SysRGBA{255, 255, 0, 8}));
    EXPECT_EQ(word, 0x8000 | 0x7C00 | 0x0001);
    const SysRGBA back = SysPixelsRead(v16, 0, 0);
    EXPECT_EQ(back.r, 255);
    EXPECT_EQ(back.b, 8);
    EXPECT_EQ(SysPixelsLayout(v16), 0x1555u);

    DT_Color colors[2] = {{255, 255, 255, 255}, {255, 0, 0, 0}};
    uint8_t inverse[4096];
    for (int i = 0; i < 4096; ++i) inverse[i] = i == 0xFFF ? 0 : 1;
    // Starts at a value outside the palette, so that the 0 written below is seen to change it.
    uint8_t index = 7;
    SysPixels v8;
    v8.base = &index;
    v8.rowBytes = 1;
    v8.depth = 8;
    v8.bounds = B(0, 0, 1, 1);
    v8.colors = colors;
    v8.colorCount = 2;
    v8.inverse = inverse;
    // 250 >> 4 is 15, so the colour looks up entry 0xFFF, index 0; reading gives the palette's
    // white 255, not the 250 written.
    SysPixelsWriteRaw(v8, 0, 0, SysPixelsEncode(v8, SysRGBA{255, 250, 250, 250}));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(SysPixelsRead(v8, 0, 0), (SysRGBA{255, 255, 255, 255}));
}

}  // namespace
