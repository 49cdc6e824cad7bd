// Image copy and tiling (kind and alpha derivation, clipping with scaling, tile
// phase), resizing and tile preflight, tinting, masks as regions, the raw
// accessors, remapping and palette cycling.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display_fixtures.h"
#include "platform/sys_memory.h"
#include "tessera/internal/display.h"

namespace {

// Draws tiny images with known pixels through the copy, tile, resize, tint, mask and remap calls,
// then reads single pixels back to check the arithmetic. The display environment is registered
// during static initialisation, so it is in place before any test runs. Most tests fill a source
// through Paint or Coordinates, make one call and inspect the result with At or the raw pixel
// reader. Tests that make memory fail switch that off again before they check anything, because
// the setting is global.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using tstest::Image;

DT_Color C(uint8_t a, uint8_t r, uint8_t g, uint8_t b) { return DT_Color{a, r, g, b}; }
bool Same(const DT_Color& x, const DT_Color& y) {
    return x.alpha == y.alpha && x.red == y.red && x.green == y.green && x.blue == y.blue;
}

// Reads one pixel as a colour whatever the format; for an 8-bit image the result is the palette's
// colour, not the index.
DT_Color At(DT_Image image, int x, int y) {
    DT_Color c{};
    DT_ImageGetRawColor(image, nullptr, x, y, &c);
    return c;
}

// Fills a direct image from a function of the pixel, alpha included (the raw colour
// writer makes every pixel opaque).
template <class F>
void Paint(DT_Image image, int w, int h, F colour) {
    // Pixels are addressed from the first stored one, so the image's bounds may start anywhere. A
    // failed lock ends only this helper, not the test that called it, and leaves nothing to
    // unlock.
    const DT_ImageRecord* r = _DT_ImageGetImage(image);
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DT_Color c = colour(x, y);
            const uint8_t v[4] = {c.alpha, c.red, c.green, c.blue};
            uint32_t word = 0;
            // Each channel keeps its top bits: 255 in a five-bit channel becomes 255 >> 3 = 31,
            // then moves to its shift. A channel of zero bits is skipped, so alpha is dropped in
            // formats that have none. The order of v must match the record's bits and shifts
            // arrays.
            for (int ch = 0; ch < 4; ++ch)
                if (r->bits[ch]) word |= (uint32_t(v[ch]) >> (8 - r->bits[ch])) << r->shifts[ch];
            // Rows are stepped by rowBytes because a row may be longer than its pixels. Only
            // bytesPerPixel bytes are copied, so a narrow pixel does not overwrite its neighbour.
            std::memcpy(r->baseAddress + y * r->rowBytes + x * r->bytesPerPixel, &word, size_t(r->bytesPerPixel));
        }
    DT_ImageUnlock(image, nullptr);
}

// A 32-bit image whose pixel (x, y) has red x and green y.
void Coordinates(DT_Image image, int w, int h) {
    // Values are cut to eight bits, so coordinates stay distinct only for images up to 256 pixels
    // each way.
    Paint(image, w, h, [](int x, int y) { return C(255, uint8_t(x), uint8_t(y), 0); });
}

TEST(ImageCopy, ClippingCarriesTheScaleAcross) {
    // A source rectangle 10 rows above the source, onto a destination twice as tall:
    // drawing starts 20 rows down, with the source's top row.
    Image src(DT_GetRect(0, 0, 4, 20), 32);
    Image dst(DT_GetRect(0, 0, 4, 60), 32);
    Coordinates(src, 4, 20);
    // 30 source rows cover 60 destination rows, a factor of two. Row 20 reads source row 20 / 2 -
    // 10 = 0 and row 59 reads 29 - 10 = 19. Clipping both rectangles without carrying the scale
    // would stretch the 20 real rows over the wrong area.
    DT_Rect s = DT_GetRect(0, -10, 4, 20), d = DT_GetRect(0, 0, 4, 60);
    ASSERT_EQ(DT_ImageCopy(dst, &d, 0, src, nullptr, nullptr, &s), 0);
    // The destination was never painted, so this relies on a new image starting with zero alpha.
    EXPECT_EQ(At(dst, 0, 19).alpha, 0);  // untouched
    EXPECT_EQ(At(dst, 0, 20).green, 0);
    EXPECT_EQ(At(dst, 0, 59).green, 19);

    // A destination rectangle 3 columns left of the destination with a source twice as
    // wide: the source starts 6 columns in.
    Image wide(DT_GetRect(0, 0, 20, 1), 32);
    Image out(DT_GetRect(0, 0, 10, 1), 32);
    Coordinates(wide, 20, 1);
    // The null source rectangle means the whole source: 20 columns onto 10, two for each.
    // Destination column 0 is the fourth column of the rectangle, so it reads source column 3 x 2
    // = 6.
    d = DT_GetRect(-3, 0, 7, 1);
    ASSERT_EQ(DT_ImageCopy(out, &d, 0, wide, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(At(out, 0, 0).red, 6);

    // 2 x 2 into 4 x 2: every row once, every column twice.
    Image small(DT_GetRect(0, 0, 2, 2), 32);
    Image doubled(DT_GetRect(0, 0, 4, 2), 32);
    Coordinates(small, 2, 2);
    ASSERT_EQ(DT_ImageCopy(doubled, nullptr, 0, small, nullptr, nullptr, nullptr), 0);
    const int columns[] = {0, 0, 1, 1};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(At(doubled, x, 0).red, columns[x]);
        EXPECT_EQ(At(doubled, x, 1).green, 1);
    }
}

TEST(ImageCopy, RequestsWithoutExtentOrMaskDrawNothingOrFail) {
    Image src(DT_GetRect(0, 0, 4, 4), 32);
    Image dst(DT_GetRect(0, 0, 4, 4), 32);
    Paint(src, 4, 4, [](int, int) { return C(255, 200, 0, 0); });
    // One rectangle is inverted and the other has no height. Both requests must succeed without
    // drawing, which the loop below proves by finding no red from the source.
    const DT_Rect inverted = DT_GetRect(3, 3, 1, 1), flat = DT_GetRect(0, 2, 4, 2);
    EXPECT_EQ(DT_ImageCopy(dst, &inverted, 0, src, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DT_ImageCopy(dst, nullptr, 0, src, nullptr, nullptr, &flat), 0);
    EXPECT_EQ(DT_ImageTile(dst, &inverted, nullptr, 0, src, nullptr, nullptr), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(At(dst, x, y).red, 0);
    // Kinds that read a mask need one covering the source.
    DT_AlphaInfo bitmap;
    DT_AlphaInfoDefaults(&bitmap);
    bitmap.mode = kDTAlphaBitmap;
    EXPECT_EQ(DT_ImageCopy(dst, nullptr, 0, src, nullptr, &bitmap, nullptr), kTSErrParam);
    // The mask is one column short of the 4-wide source, so reading it for the last column would
    // run past its pixels.
    Image narrow(DT_GetRect(0, 0, 3, 4), 8, &gDT_AlphaPalette);
    EXPECT_EQ(DT_ImageCopy(dst, nullptr, 0, src, narrow, &bitmap, nullptr), kTSErrParam);
    // No alpha info is given here: passing a mask is enough to make the tile a masked one, so the
    // size rule applies.
    EXPECT_EQ(DT_ImageTile(dst, nullptr, nullptr, 0, src, narrow, nullptr), kTSErrParam);
    // An empty source tiles nothing and never loops.
    Image empty(DT_GetRect(0, 0, 0, 4), 32);
    EXPECT_EQ(DT_ImageTile(dst, nullptr, nullptr, 0, empty, nullptr, nullptr), 0);
}

TEST(ImageCopy, KindAndAlphaDerivation) {
    Image src(DT_GetRect(0, 0, 1, 1), 32);
    // The source is half transparent red, so each case below shows whether its own alpha of 128
    // was used, replaced or ignored.
    Paint(src, 1, 1, [](int, int) { return C(128, 255, 0, 0); });
    const DT_Color grey = C(255, 0, 0, 0);
    // The own alpha channel blends in a copy, but tiles come out opaque.
    Image a(DT_GetRect(0, 0, 1, 1), 32), b(DT_GetRect(0, 0, 1, 1), 32);
    Paint(a, 1, 1, [&](int, int) { return grey; });
    Paint(b, 1, 1, [&](int, int) { return grey; });
    ASSERT_EQ(DT_ImageCopy(a, nullptr, 0, src, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(DT_ImageTile(b, nullptr, nullptr, 0, src, nullptr, nullptr), 0);
    EXPECT_EQ(At(a, 0, 0).red, 128);  // 0 + (255 - 0) x 129 / 256
    EXPECT_TRUE(Same(At(b, 0, 0), C(255, 255, 0, 0)));

    // copyAlpha with a mask: the source's colours and the mask's coverage.
    Image mask(DT_GetRect(0, 0, 1, 1), 8, &gDT_AlphaPalette);
    const uint8_t coverage = 60;
    DT_ImageSetRawPixels(mask, nullptr, 0, &coverage);
    Image c(DT_GetRect(0, 0, 1, 1), 32);
    // The mask's 60 replaces the source's alpha of 128, and the red is stored at full strength
    // instead of being blended.
    ASSERT_EQ(DT_ImageCopy(c, nullptr, 1, src, mask, nullptr, nullptr), 0);
    EXPECT_TRUE(Same(At(c, 0, 0), C(60, 255, 0, 0)));
    // copyAlpha with a uniform level and no mask: blended, alpha all ones.
    DT_AlphaInfo uniform;
    DT_AlphaInfoDefaults(&uniform);
    uniform.mode = kDTAlphaUniform;
    uniform.level = 100;
    Image e(DT_GetRect(0, 0, 1, 1), 32);
    Paint(e, 1, 1, [&](int, int) { return C(7, 0, 0, 0); });
    // A uniform level takes the place of the source's own alpha: 255 x 100 / 256 = 99.6, cut to
    // 99. The old alpha of 7 must be gone afterwards.
    ASSERT_EQ(DT_ImageCopy(e, nullptr, 1, src, nullptr, &uniform, nullptr), 0);
    EXPECT_TRUE(Same(At(e, 0, 0), C(255, 99, 0, 0)));
    // Level 0 draws nothing at all; level 255 is an opaque copy.
    uniform.level = 0;
    // An odd alpha and three different colours are painted so that a write to any channel would
    // show.
    Paint(e, 1, 1, [&](int, int) { return C(7, 1, 2, 3); });
    ASSERT_EQ(DT_ImageCopy(e, nullptr, 1, src, nullptr, &uniform, nullptr), 0);
    EXPECT_TRUE(Same(At(e, 0, 0), C(7, 1, 2, 3)));
    uniform.level = 255;
    ASSERT_EQ(DT_ImageCopy(e, nullptr, 0, src, nullptr, &uniform, nullptr), 0);
    EXPECT_TRUE(Same(At(e, 0, 0), C(255, 255, 0, 0)));  // an Ignore copy: no Save member
}

TEST(ImageCopy, EightBitSourcesGoThroughColoursUnlessAskedForIndices) {
    DT_Palette palette{};
    palette.count = 256;
    // Every entry has a red of its own, so an index and its colour can be told apart.
    for (int i = 0; i < 256; ++i) palette.colors[i] = C(255, uint8_t(i), 0, 0);
    Image src(DT_GetRect(0, 0, 4, 1), 8, &palette);
    Image dst(DT_GetRect(0, 0, 4, 1), 8, &palette);
    const uint8_t row[] = {1, 2, 3, 200};
    DT_ImageSetRawPixels(src, nullptr, 0, row);
    DT_AlphaInfo ignore;
    DT_AlphaInfoDefaults(&ignore);
    // The two images were created separately, so their stamps are set equal before a plain index
    // copy is asked for with Ignore.
    _DT_ImageGetImage(dst)->stamp = _DT_ImageGetImage(src)->stamp;  // made alike
    ASSERT_EQ(DT_ImageCopy(dst, nullptr, 0, src, nullptr, &ignore, nullptr), 0);
    uint8_t got[4];
    for (int x = 0; x < 4; ++x) DT_ImageGetRawPixel(dst, nullptr, nullptr, x, 0, &got[x]);
    EXPECT_EQ(std::memcmp(got, row, 4), 0);  // byte for byte
    // Without alpha info the colours go through the inverse table: entries sharing a
    // 4-4-4 cell merge.
    ASSERT_EQ(DT_ImageCopy(dst, nullptr, 0, src, nullptr, nullptr, nullptr), 0);
    DT_ImageGetRawPixel(dst, nullptr, nullptr, 0, 0, &got[0]);
    DT_ImageGetRawPixel(dst, nullptr, nullptr, 1, 0, &got[1]);
    // Reds 1 and 2 share the same top four bits, 0, so both pixels receive one index. Which of the
    // entries wins is left open.
    EXPECT_EQ(got[0], got[1]);
}

TEST(ImageTile, PhaseFollowsTheOrigin) {
    Image tile(DT_GetRect(0, 0, 4, 1), 32);
    Coordinates(tile, 4, 1);
    Image dst(DT_GetRect(0, 0, 12, 1), 32);
    const DT_Rect r = DT_GetRect(3, 0, 12, 1);
    // The origin lies to the right of the first pixels drawn, so their offsets are negative. In
    // C++ -7 % 4 is -3, which has to be brought up to 1 before it can serve as a column.
    const DT_Point origin{10, 0};
    ASSERT_EQ(DT_ImageTile(dst, &r, &origin, 0, tile, nullptr, nullptr), 0);
    EXPECT_EQ(At(dst, 3, 0).red, 1);  // (3 - 10) mod 4
    EXPECT_EQ(At(dst, 6, 0).red, 0);
}

TEST(ImageResize, PreflightAndMoves) {
    // Each side is multiplied by the smallest whole number that brings it to at least 128: 50 x 3
    // = 150 and 127 x 2 = 254, while 128 and 200 stay. An image with an empty side is left as it
    // is, so the height of 5 does not grow.
    struct Case {
        int w, h, wantW, wantH;
    } cases[] = {{50, 200, 150, 200}, {128, 128, 128, 128}, {127, 127, 254, 254}, {0, 5, 0, 5}};
    for (const Case& c : cases) {
        // Bounds starting at (2, 3) show that the image grows from its top left corner, which
        // keeps its place.
        Image image(DT_GetRect(2, 3, 2 + c.w, 3 + c.h), 32);
        ASSERT_EQ(DT_ImagePreflightTile(image, nullptr), 0);
        DT_Rect b;
        DT_ImageGetRect(image, &b);
        EXPECT_EQ(b.right - b.left, c.wantW) << c.w;
        EXPECT_EQ(b.bottom - b.top, c.wantH) << c.h;
        EXPECT_EQ(b.left, 2);
    }
    // A tile widened with its mask keeps whole copies of both.
    Image tile(DT_GetRect(0, 0, 3, 3), 32);
    Coordinates(tile, 3, 3);
    Image mask(DT_GetRect(0, 0, 3, 3), 8, &gDT_AlphaPalette);
    const uint8_t row[] = {10, 20, 30};
    for (int y = 0; y < 3; ++y) DT_ImageSetRawPixels(mask, nullptr, y, row);
    ASSERT_EQ(DT_ImagePreflightTile(tile, mask), 0);
    // The pattern repeats every 3 pixels: column 4 is source column 1 and row 5 is source row 2.
    // In the mask, column 5 is source column 2, which holds 30.
    EXPECT_EQ(At(tile, 4, 5).red, 1);
    EXPECT_EQ(At(tile, 4, 5).green, 2);
    uint8_t m = 0;
    DT_ImageGetRawPixel(mask, nullptr, nullptr, 5, 0, &m);
    EXPECT_EQ(m, 30);

    // Same size: a move; the mask keeps its bounds.
    Image image(DT_GetRect(0, 0, 4, 4), 32);
    Image imageMask(DT_GetRect(0, 0, 4, 4), 8, &gDT_AlphaPalette);
    // The size is unchanged at 4 x 4, so only the image's bounds move.
    DT_Rect moved = DT_GetRect(10, 10, 14, 14);
    ASSERT_EQ(DT_ImageResize(image, imageMask, &moved), 0);
    DT_Rect b, mb;
    DT_ImageGetRect(image, &b);
    DT_ImageGetRect(imageMask, &mb);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(mb.left, 0);
    // The size still matches, so it is the position that is refused: 32770 lies beyond 32767, the
    // largest signed 16-bit value.
    DT_Rect outside = DT_GetRect(32766, 0, 32770, 4);
    EXPECT_EQ(DT_ImageResize(image, nullptr, &outside), kTSErrParam);
    // A locked image must not change size, because whoever holds the lock may be using its pixel
    // address.
    EXPECT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    DT_Rect bigger = DT_GetRect(0, 0, 8, 8);
    EXPECT_EQ(DT_ImageResize(image, nullptr, &bigger), kDTErrLocked);
    DT_ImageUnlock(image, nullptr);
}

TEST(ImageResize, FailuresAreReportedAndKeepTheImage) {
    Image image(DT_GetRect(0, 0, 4, 4), 32);
    Coordinates(image, 4, 4);
    DT_Rect bigger = DT_GetRect(0, 0, 8, 8);
    // Each round makes a later allocation fail, until the resize gets through all of them and
    // succeeds. This visits every failure point in turn without the test knowing how many there
    // are.
    for (uint32_t n = 1; n <= 8; ++n) {
        SysMemoryFailAfter(n);
        TSError err = DT_ImageResize(image, nullptr, &bigger);
        // Failure is switched off before the checks, so they cannot run out of memory themselves.
        SysMemoryFailAfter(0);
        DT_Rect b;
        DT_ImageGetRect(image, &b);
        if (err == kTSNoError) {
            EXPECT_EQ(b.right, 8);
            break;
        }
        EXPECT_EQ(err, kTSErrMemory);
        // A failed resize must leave the old bounds and the old pixels, so the image is still
        // usable for the next round.
        EXPECT_EQ(b.right, 4);
        EXPECT_EQ(At(image, 3, 2).red, 3);
    }
}

TEST(ImageBlend, TintsTowardTheColourAndKeepsAlpha) {
    Image image(DT_GetRect(0, 0, 2, 1), 32);
    Paint(image, 2, 1, [](int x, int) { return x ? C(50, 255, 255, 255) : C(50, 0, 0, 0); });
    // The tint's alpha is its strength, so 0 changes nothing even though the colour is white.
    const DT_Color none = C(0, 255, 255, 255);
    ASSERT_EQ(DT_ImageBlend(image, nullptr, &none), 0);
    EXPECT_TRUE(Same(At(image, 0, 0), C(50, 0, 0, 0)));
    const DT_Color full = C(255, 255, 0, 128);
    ASSERT_EQ(DT_ImageBlend(image, nullptr, &full), 0);
    // At strength 255 the tint stops just short of its colour: 0 + 255 x 255 / 256 = 254 and 128 x
    // 255 / 256 = 127.
    EXPECT_TRUE(Same(At(image, 0, 0), C(50, 254, 0, 127)));
    // From white the steps are negative and are cut toward zero: 255 - 254 = 1 for green and 255 -
    // 126 = 129 for blue.
    EXPECT_TRUE(Same(At(image, 1, 0), C(50, 255, 1, 129)));
    Paint(image, 2, 1, [](int, int) { return C(50, 0, 0, 0); });
    const DT_Color half = C(128, 255, 255, 255);
    ASSERT_EQ(DT_ImageBlend(image, nullptr, &half), 0);
    EXPECT_EQ(At(image, 0, 0).red, 127);
    // A rectangle wholly outside the image is no error and tints nothing.
    const DT_Rect away = DT_GetRect(10, 10, 20, 20);
    ASSERT_EQ(DT_ImageBlend(image, &away, &full), 0);
    EXPECT_EQ(At(image, 0, 0).red, 127);
}

TEST(ImageGetMask, Kinds) {
    // Bounds away from zero show that regions come back in the image's coordinates, not as pixel
    // offsets.
    Image image(DT_GetRect(5, 6, 7, 7), 0x1555);
    Paint(image, 2, 1, [](int x, int) { return x ? C(0, 255, 0, 0) : C(255, 0, 255, 0); });
    DT_AlphaInfo info;
    DT_AlphaInfoDefaults(&info);
    info.mode = kDTAlphaInline;
    // Only the first pixel has its alpha bit set, so the region is the single pixel from (5, 6) to
    // (6, 7). The caller owns each region returned and disposes of it.
    DT_Region r = DT_ImageGetMask(image, nullptr, &info, 128);
    ASSERT_NE(r, nullptr);
    DT_Rect b;
    DT_GetRegionRect(&b, r);
    EXPECT_TRUE(b.left == 5 && b.top == 6 && b.right == 6 && b.bottom == 7);
    DT_RegionDispose(r);
    // The key ignores the alpha bit.
    info.mode = kDTAlphaColorKey;
    // The second pixel is pure red with a clear alpha bit. It must still match the key and be left
    // out, which gives the same region as before.
    info.keyRed = 255;
    r = DT_ImageGetMask(image, nullptr, &info, 0);
    DT_GetRegionRect(&b, r);
    EXPECT_TRUE(b.left == 5 && b.right == 6);
    DT_RegionDispose(r);
    info.mode = kDTAlphaUniform;
    // Even one step below full, and with a threshold of 0, a uniform level yields an empty region,
    // not a null one.
    info.level = 254;
    r = DT_ImageGetMask(image, nullptr, &info, 0);
    EXPECT_TRUE(DT_IsRegionEmpty(r));
    DT_RegionDispose(r);
    r = DT_ImageGetMask(image, nullptr, nullptr, 0);
    DT_GetRegionRect(&b, r);
    EXPECT_TRUE(b.left == 5 && b.right == 7);
    DT_RegionDispose(r);
    info.mode = kDTAlphaBitmap;
    EXPECT_EQ(DT_ImageGetMask(image, nullptr, &info, 0), nullptr);  // no mask to read
}

TEST(ImageRaw, ColoursAndMasks) {
    Image direct(DT_GetRect(0, 0, 2, 1), 0x555);
    Image mask(DT_GetRect(0, 0, 2, 1), 8, &gDT_AlphaPalette);
    // Alpha has nowhere to go in this format, so it is written to the mask instead: 0 and 77
    // become the mask's pixels.
    const DT_Color row[] = {C(0, 255, 0, 0), C(77, 0, 0, 255)};
    DT_ImageSetRawColors(direct, mask, 0, row);
    EXPECT_TRUE(Same(At(direct, 0, 0), C(255, 255, 0, 0)));  // no alpha channel: 255
    uint8_t m[2];
    DT_ImageGetRawPixel(mask, nullptr, nullptr, 0, 0, &m[0]);
    DT_ImageGetRawPixel(mask, nullptr, nullptr, 1, 0, &m[1]);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[1], 77);
}

TEST(ImageRemap, FormatsAndPalettes) {
    Image image(DT_GetRect(0, 0, 2, 1), 32);
    Paint(image, 2, 1, [](int x, int) { return x ? C(255, 0, 0, 255) : C(255, 255, 0, 0); });
    const uint32_t stamp = DT_ImageGetStamp(image);
    // The image already has this format, so the call must succeed without giving it a new stamp.
    ASSERT_EQ(DT_ImageRemap(image, nullptr, nullptr, 0x8888, nullptr), 0);
    EXPECT_EQ(DT_ImageGetStamp(image), stamp);
    ASSERT_EQ(DT_ImageRemap(image, nullptr, nullptr, 8, nullptr), 0);
    EXPECT_TRUE(DT_ImageIsPalette(image));
    EXPECT_EQ(At(image, 0, 0).red, 255);
    EXPECT_EQ(At(image, 1, 0).blue, 255);
    Image model(DT_GetRect(0, 0, 1, 1), 0x1555);
    // After this the image shares the model's stamp, so code that compares stamps sees the two as
    // alike.
    ASSERT_EQ(DT_ImageRemapLike(image, nullptr, nullptr, model), 0);
    EXPECT_EQ(DT_ImageGetStamp(image), DT_ImageGetStamp(model));
    EXPECT_EQ(At(image, 1, 0).blue, 255);
}

TEST(ImageCyclePalette, RotatesTheRange) {
    DT_Palette palette{};
    palette.count = 8;
    for (int i = 0; i < 8; ++i) palette.colors[i] = C(255, uint8_t(i * 30), 0, 0);
    Image image(DT_GetRect(0, 0, 1, 1), 8, &palette);
    DT_Palette out;
    // The range is entries 2 to 4 with reds 60, 90 and 120. One step moves each colour up an entry
    // and brings the last round to the front: 120, 60, 90. A step of -1 undoes it.
    ASSERT_EQ(DT_ImageCyclePalette(image, 2, 3, 3), 0);  // steps = count: same colours
    DT_ImageGetPalette(image, &out);
    EXPECT_EQ(out.colors[2].red, 60);
    ASSERT_EQ(DT_ImageCyclePalette(image, 2, 3, 1), 0);
    DT_ImageGetPalette(image, &out);
    EXPECT_EQ(out.colors[2].red, 120);
    EXPECT_EQ(out.colors[3].red, 60);
    ASSERT_EQ(DT_ImageCyclePalette(image, 2, 3, -1), 0);
    DT_ImageGetPalette(image, &out);
    EXPECT_EQ(out.colors[2].red, 60);
    // Start and count together must stay inside the table: 6 + 3 = 9 passes its 8 entries.
    EXPECT_EQ(DT_ImageCyclePalette(image, 6, 3, 1), kTSErrParam);  // past the table
    Image direct(DT_GetRect(0, 0, 1, 1), 32);
    EXPECT_EQ(DT_ImageCyclePalette(direct, 0, 2, 1), kTSErrParam);
}

}  // namespace
