// The PNG codec: layouts by colour type, transparency, gamma, background, pixel aspect,
// offsets, the encoder's choices, round trips and failures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>

#include "display/codecs/codec_fixtures.h"
#include "platform/sys_memory.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// A file written by libpng itself, with the chunks asked for; pixels are whole rows of
// the colour type's samples at 8 bits (or packed at lower depths).
struct PngSpec {
    uint32_t width = 2, height = 1;
    int depth = 8, colorType = PNG_COLOR_TYPE_RGB;
    // May be shorter than the image needs: MakePng fills the rest with zero bytes, so tests that
    // look only at sizes leave it empty.
    Bytes pixels;
    std::vector<png_color> palette;
    // One alpha for each palette entry from the start. Entries beyond the end of the list are
    // opaque.
    Bytes trans;
    bool transColor = false;
    png_color_16 transValue{};
    bool srgb = true;
    // The value for the gAMA chunk; 0 leaves the chunk out.
    double gamma = 0;
    bool background = false;
    png_color_16 backgroundValue{};
    // A negative unit leaves the chunk out. Zero cannot do that, because it is a valid unit here
    // and for the offset below.
    int physUnit = -1;
    uint32_t physX = 0, physY = 0;
    int offsUnit = -1;
    int32_t offsX = 0, offsY = 0;
};

// The write callback for libpng. The io pointer is the vector that MakePng passed to
// png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// There is nothing to flush in memory, but the function must exist: given null, libpng would use
// its own, which expects a FILE.
void Flush(png_structp) {}

Bytes MakePng(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in a later libpng call jumps back to this point, so a spec that libpng refuses
    // gives an empty vector rather than ending the program.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trans.empty() || s.transColor)
        png_set_tRNS(png, info, s.trans.empty() ? nullptr : s.trans.data(), int(s.trans.size()),
                     s.transColor ? &s.transValue : nullptr);
    if (s.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (s.gamma) png_set_gAMA(png, info, s.gamma);
    if (s.background) png_set_bKGD(png, info, &s.backgroundValue);
    if (s.physUnit >= 0) png_set_pHYs(png, info, s.physX, s.physY, s.physUnit);
    if (s.offsUnit >= 0) png_set_oFFs(png, info, s.offsX, s.offsY, s.offsUnit);
    // Writes out the chunks set so far, so every optional chunk has to be set above this call.
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    Bytes pixels = s.pixels;
    // The row length comes from libpng, which knows the packing: three pixels at 1 bit take one
    // byte. Sizing the buffer to whole rows keeps the row pointers below inside it.
    pixels.resize(rowBytes * s.height, 0);
    for (uint32_t y = 0; y < s.height; y++) png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// With mask set, the decoder is also given a place for a mask image. Without it, transparency can
// only be reported through the palette or ignored.
void Decode(const Bytes& b, Decoded& d, bool mask = false) { tstest::DecodeWith(PNG_Decode, b, d, mask); }

TEST(PngCheck, FourSignatureBytes) {
    const uint8_t head[] = {0x89, 'P', 'N', 'G'};
    EXPECT_EQ(PNG_CheckFileType(head, 4), 1);
    // Four of the eight signature bytes are enough for a match, but with fewer the check must say
    // no.
    EXPECT_EQ(PNG_CheckFileType(head, 3), 0);
}

TEST(PngDecode, ColourTypes) {
    PngSpec rgb;
    rgb.pixels = {10, 20, 30, 40, 50, 60};
    Decoded a;
    Decode(MakePng(rgb), a);
    ASSERT_EQ(a.err, 0);
    EXPECT_TRUE(tstest::SameColor(a.At(1, 0), DT_Color{255, 40, 50, 60}));
    EXPECT_EQ(a.info.format, uint32_t(kDTFilePNG));
    EXPECT_DOUBLE_EQ(a.info.gamma, 2.2);
    // 1-bit grey: an 8-bit image with black and white.
    PngSpec grey;
    grey.colorType = PNG_COLOR_TYPE_GRAY, grey.depth = 1, grey.width = 3;
    // 0x40 is 01000000, so the three pixels are 0, 1 and 0.
    grey.pixels = {0x40};
    Decoded b;
    Decode(MakePng(grey), b);
    ASSERT_EQ(b.err, 0);
    DT_Palette p;
    ASSERT_NE(DT_ImageGetPalette(b.image, &p), nullptr);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(b.Index(0, 0), 0);
    EXPECT_EQ(b.Index(1, 0), 1);
    EXPECT_TRUE(tstest::SameColor(b.At(1, 0), DT_Color{255, 255, 255, 255}));
    // 16-bit RGBA with a mask.
    PngSpec wide;
    wide.colorType = PNG_COLOR_TYPE_RGB_ALPHA, wide.depth = 16, wide.width = 1;
    // Samples are 16 bits, high byte first, and the high byte is what must come back. Scaling
    // 0xAB00 to 8 bits with rounding would give 0xAA instead.
    wide.pixels = {0xAB, 0, 0xCD, 0, 0xEF, 0, 0x80, 0};
    Decoded c;
    Decode(MakePng(wide), c, true);
    ASSERT_EQ(c.err, 0);
    ASSERT_NE(c.mask, nullptr);
    EXPECT_EQ(c.MaskAt(0, 0), 0x80);
    EXPECT_EQ(c.alpha.mode, uint32_t(kDTAlphaBitmap));
    EXPECT_EQ(c.At(0, 0).red, 0xAB);
}

TEST(PngDecode, Transparency) {
    PngSpec pal;
    pal.colorType = PNG_COLOR_TYPE_PALETTE, pal.width = 3;
    pal.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    pal.pixels = {0, 1, 2};
    // Only index 2 is transparent, so it becomes the colour key: level holds the index and the key
    // colour is that entry's blue. The palette comes back with 256 entries although the file has
    // three.
    pal.trans = {255, 255, 0};
    Decoded a;
    Decode(MakePng(pal), a);
    ASSERT_EQ(a.err, 0);
    DT_Palette p;
    DT_ImageGetPalette(a.image, &p);
    EXPECT_EQ(p.count, 256u);
    EXPECT_EQ(p.colors[2].alpha, 0);
    EXPECT_EQ(a.alpha.mode, uint32_t(kDTAlphaColorKey));
    EXPECT_EQ(a.alpha.level, 2);
    EXPECT_EQ(a.alpha.keyBlue, 255);
    // A single half-transparent entry is treated as the key too. Index 2 has no alpha in this list
    // and so counts as opaque.
    pal.trans = {255, 128};
    Decoded b;
    Decode(MakePng(pal), b);
    EXPECT_EQ(b.alpha.mode, uint32_t(kDTAlphaColorKey));
    EXPECT_EQ(b.alpha.level, 1);
    // A transparency chunk in which every entry is opaque must not switch any alpha mode on.
    pal.trans = {255, 255};
    Decoded opaque;
    Decode(MakePng(pal), opaque);
    EXPECT_EQ(opaque.alpha.mode, uint32_t(kDTAlphaIgnore));
    // RGB with a tRNS colour: a mask that is 0 there.
    PngSpec rgb;
    rgb.pixels = {1, 2, 3, 4, 5, 6};
    rgb.transColor = true;
    // This is the colour of the second pixel, so the mask is 255 at the first and 0 at the second.
    rgb.transValue.red = 4, rgb.transValue.green = 5, rgb.transValue.blue = 6;
    Decoded c;
    Decode(MakePng(rgb), c, true);
    ASSERT_EQ(c.err, 0);
    ASSERT_NE(c.mask, nullptr);
    EXPECT_EQ(c.MaskAt(0, 0), 255);
    EXPECT_EQ(c.MaskAt(1, 0), 0);
    EXPECT_EQ(c.alpha.mode, uint32_t(kDTAlphaBitmap));
    // The same file without a mask has nowhere to put the transparency, and the mode says to
    // ignore it.
    Decoded noMask;
    Decode(MakePng(rgb), noMask);
    EXPECT_EQ(noMask.alpha.mode, uint32_t(kDTAlphaIgnore));
}

TEST(PngDecode, GammaAndBackground) {
    PngSpec s;
    s.pixels = Bytes(6, 0);
    // With neither an sRGB nor a gAMA chunk, the decoder falls back on 2.2.
    s.srgb = false;
    Decoded none;
    Decode(MakePng(s), none);
    EXPECT_DOUBLE_EQ(none.info.gamma, 2.2);
    // The chunk holds the exponent used for encoding and info holds its inverse: 1 / 0.5 = 2.0.
    s.gamma = 0.5;
    s.background = true;
    s.backgroundValue.red = 1, s.backgroundValue.green = 2, s.backgroundValue.blue = 3;
    Decoded half;
    Decode(MakePng(s), half);
    ASSERT_EQ(half.err, 0);
    EXPECT_DOUBLE_EQ(half.info.gamma, 2.0);
    EXPECT_EQ(half.info.hasBackground, 1);
    // The background is expected just as stored, not adjusted for the file's gamma.
    EXPECT_TRUE(tstest::SameColor(half.info.background, DT_Color{255, 1, 2, 3}));
}

TEST(PngDecode, AspectAndOffset) {
    struct Case {
        const char* what;
        uint32_t width, height;
        int unit;
        uint32_t x, y;
        int32_t wantWidth, wantHeight;
    };
    // With an unknown unit only the ratio y / x matters. A ratio of 2 doubles the width, and 0.5
    // doubles the height instead of halving the width, so no pixels are lost. Where the scaled
    // size is unusable, as 6000 across or nothing at all, the image keeps its own size.
    const Case cases[] = {
        {"72 dpi by 144 dpi", 100, 50, PNG_RESOLUTION_METER, 2835, 5670, 100, 100},
        {"aspect 2", 100, 50, PNG_RESOLUTION_UNKNOWN, 1, 2, 200, 50},
        {"aspect 0.5", 100, 50, PNG_RESOLUTION_UNKNOWN, 2, 1, 100, 100},
        {"too wide to scale", 3000, 10, PNG_RESOLUTION_UNKNOWN, 1, 2, 3000, 10},
        {"a resolution that leaves nothing", 10, 10, PNG_RESOLUTION_METER, 1, 1, 10, 10},
    };
    for (const Case& c : cases) {
        PngSpec s;
        s.width = c.width, s.height = c.height, s.physUnit = c.unit, s.physX = c.x, s.physY = c.y;
        Decoded d;
        Decode(MakePng(s), d);
        ASSERT_EQ(d.err, 0) << c.what;
        const DT_Rect r = d.Rect();
        EXPECT_EQ(r.right - r.left, c.wantWidth) << c.what;
        EXPECT_EQ(r.bottom - r.top, c.wantHeight) << c.what;
    }
    PngSpec moved;
    moved.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // The offset moves the rectangle, not the size: the default 2 by 1 image ends at 12 and 21.
    // The mask is not moved and still starts at 0.
    moved.offsUnit = PNG_OFFSET_PIXEL, moved.offsX = 10, moved.offsY = 20;
    Decoded d;
    Decode(MakePng(moved), d, true);
    ASSERT_EQ(d.err, 0);
    const DT_Rect r = d.Rect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 12);
    EXPECT_EQ(r.bottom, 21);
    DT_Rect m;
    DT_ImageGetRect(d.mask, &m);
    EXPECT_EQ(m.left, 0);
}

TEST(PngDecode, Failures) {
    PngSpec s;
    s.pixels = {1, 2, 3, 4, 5, 6};
    Bytes file = MakePng(s);
    Decoded cut;
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 of the image
    // data chunk, checksum included.
    Decode(Bytes(file.begin(), file.end() - 20), cut);
    EXPECT_EQ(cut.err, kDTErrData);
    EXPECT_EQ(cut.info.format, 0u);  // back at the defaults
    Decoded empty;
    Decode({}, empty);
    EXPECT_EQ(empty.err, kDTErrData);
    PngSpec big;
    big.width = 40000;
    Bytes header = MakePng(big);
    Decoded tooWide;
    Decode(header, tooWide);
    EXPECT_EQ(tooWide.err, kDTErrFormat);
    PngSpec nopal;
    nopal.colorType = PNG_COLOR_TYPE_PALETTE;
    // libpng will not write this colour type without a palette, so the file is made with one entry
    // and the chunk is cut out afterwards.
    nopal.palette = {{1, 2, 3}};
    Bytes f = MakePng(nopal);
    // Drop the PLTE chunk: 4 length + 4 type + 3 data + 4 CRC after IHDR (and sRGB).
    for (size_t i = 8; i + 8 < f.size(); i++)
        if (std::memcmp(&f[i + 4], "PLTE", 4) == 0) {
            // Here i is at the chunk's length field, four bytes ahead of the type that was
            // matched.
            f.erase(f.begin() + long(i), f.begin() + long(i) + 15);
            break;
        }
    Decoded withoutPlte;
    Decode(f, withoutPlte);
    EXPECT_NE(withoutPlte.err, 0);
    // Every allocation failing in turn: an error and nothing left behind.
    Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
    // Each round lets the decoder get one allocation further. The first n beyond what it needs
    // lets it succeed, and that round frees the images and ends the loop.
    for (uint32_t n = 1; n < 40; n++) {
        // Built anew each round, so every decode starts from the same state.
        DT_Buffer cursor{data, uint32_t(file.size()), 0};
        DT_Image image = nullptr, mask = nullptr;
        SysMemoryFailAfter(n);
        const TSError err = PNG_Decode(&cursor, &image, &mask, nullptr, nullptr);
        // Turned off before anything else runs, so that the checks and the clean-up are not hit by
        // the failure meant for the decoder.
        SysMemoryFailAfter(0);
        if (err) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        DT_ImageDispose(image);
        DT_ImageDispose(mask);
        break;
    }
    IndirectDeallocate(data);
}

TEST(PngEncode, ChoicesAndRoundTrips) {
    DT_Palette palette = {};
    // Sixteen entries still fit in 4 bits, while the seventeenth has index 16 and needs 8. The
    // depth byte sits at 24: 8 of signature, 8 of chunk length and type, then 4 each for width and
    // height.
    for (uint32_t count : {16u, 17u}) {
        palette.count = count;
        for (uint32_t i = 0; i < count; i++) palette.colors[i] = DT_Color{255, uint8_t(i * 9), 3, 4};
        tstest::Image image(DT_Rect{0, 0, 3, 2}, kDTFormat8, &palette);
        const uint8_t row[3] = {0, 5, uint8_t(count - 1)};
        DT_ImageSetRawPixels(image, nullptr, 0, row);
        const Bytes file = tstest::EncodeWith(PNG_Encode, image);
        ASSERT_GT(file.size(), 30u);
        EXPECT_EQ(file[24], count == 16 ? 4 : 8) << count;  // IHDR bit depth
        Decoded d;
        Decode(file, d);
        ASSERT_EQ(d.err, 0);
        EXPECT_EQ(d.Index(2, 0), count - 1);
    }
    // Indices beyond the palette raise the bit depth instead of being masked.
    palette.count = 2;
    tstest::Image beyond(DT_Rect{0, 0, 2, 1}, kDTFormat8, &palette);
    // Two colours alone would allow one bit per pixel, and 9 cut to one bit would read back as 1.
    const uint8_t high[2] = {0, 9};
    DT_ImageSetRawPixels(beyond, nullptr, 0, high);
    Decoded db;
    Decode(tstest::EncodeWith(PNG_Encode, beyond), db);
    ASSERT_EQ(db.err, 0);
    EXPECT_EQ(db.Index(1, 0), 9);

    // Direct layouts, interlaced or not: the size survives, a gAMA chunk follows info's
    // gamma, and the channels keep their order (decoded under the same gamma correction, so
    // red stays above green above blue).
    DT_FileInfo interlaced;
    DT_FileInfoDefaults(&interlaced);
    interlaced.interlaced = 1;
    interlaced.gamma = 2.2;
    for (int32_t format : {kDTFormat16, kDTFormat24, kDTFormat32, kDTFormat4444AlphaLow,
                           kDTFormat8888AlphaLow}) {
        tstest::Image image(DT_Rect{0, 0, 9, 9}, format);
        for (int y = 0; y < 9; y++) {
            DT_Color row[9];
            // The channels lie far apart, so their order survives both the four bits per channel
            // of the smallest format and the gamma correction.
            for (int x = 0; x < 9; x++) row[x] = DT_Color{255, 240, 128, 16};
            DT_ImageSetRawColors(image, nullptr, y, row);
        }
        // Null stands for no settings at all: then the file has no gAMA chunk and is not
        // interlaced.
        for (const DT_FileInfo* info : {static_cast<const DT_FileInfo*>(nullptr),
                                        static_cast<const DT_FileInfo*>(&interlaced)}) {
            const Bytes file = tstest::EncodeWith(PNG_Encode, image, info);
            // Chunk names are plain ASCII in the file, so a search through the raw bytes shows
            // which chunks were written.
            const std::string text(file.begin(), file.end());
            EXPECT_EQ(text.find("gAMA") != std::string::npos, info != nullptr) << format;
            EXPECT_NE(text.find("sBIT"), std::string::npos);
            EXPECT_EQ(file[28], info ? 1 : 0);  // IHDR interlace method
            Decoded d;
            Decode(file, d);
            ASSERT_EQ(d.err, 0) << format;
            EXPECT_EQ(d.Rect().right, 9);
            // The far corner, which an interlaced file must also have filled in by its last pass.
            const DT_Color c = d.At(8, 8);
            EXPECT_GT(c.red, c.green) << format;
            EXPECT_GT(c.green, c.blue) << format;
        }
    }
}

}  // namespace
