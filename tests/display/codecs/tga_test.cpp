// The TGA codec: the header check, colour maps, every depth, run-length packets, the
// footer and extension area, transparency and encoder round trips.
#include <gtest/gtest.h>

#include <cstring>

#include "display/codecs/codec_fixtures.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

// Assembles TGA files in memory and checks what TGA_CheckFileType and TGA_Decode make of them,
// then round-trips images through TGA_Encode. A TgaSpec goes through MakeTga to become header, ID,
// colour map and pixels; AddExtension may then append the extension area and footer, which have to
// come last. Decode fills a Decoded with the error, image, info, alpha settings and, on request,
// the mask. Expected colours are written alpha, red, green, blue, while the file bytes run blue,
// green, red, alpha.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// The defaults give a plain true-colour header, 2 x 1 at 24 bits with the top row first. The
// pixels start empty, so a test that decodes successfully has to supply them.
struct TgaSpec {
    uint8_t idLength = 0, mapType = 0, type = 2;
    uint16_t firstEntry = 0, mapLength = 0;
    uint8_t entrySize = 0;
    int16_t x = 0, y = 0;
    uint16_t width = 2, height = 1;
    uint8_t depth = 24, descriptor = 0x20;
    Bytes map, pixels;
};

// Writes an 18-byte header and then the variable parts. Lengths are copied from the spec and not
// derived from map or pixels, which is how tests produce headers that disagree and data that ends
// early.
Bytes MakeTga(const TgaSpec& s) {
    Bytes f = {s.idLength, s.mapType, s.type};
    tstest::PutLE16(f, s.firstEntry);
    tstest::PutLE16(f, s.mapLength);
    f.push_back(s.entrySize);
    tstest::PutLE16(f, uint16_t(s.x));
    tstest::PutLE16(f, uint16_t(s.y));
    tstest::PutLE16(f, s.width);
    tstest::PutLE16(f, s.height);
    f.push_back(s.depth);
    f.push_back(s.descriptor);
    // Filler for the ID field; a decoder that failed to skip it would read these letters as map or
    // pixels.
    f.insert(f.end(), s.idLength, 'i');
    f.insert(f.end(), s.map.begin(), s.map.end());
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    return f;
}

// Appends an extension area with the key colour (blue, green, red, alpha), gamma and
// attributes type, and the footer that points at it.
void AddExtension(Bytes& f, const uint8_t key[4], uint16_t gammaN, uint16_t gammaD,
                  uint8_t attributes, const char* signature = "TRUEVISION-XFILE.") {
    // Taken before the area is appended, because the footer must hold the position where the area
    // starts.
    const uint32_t offset = uint32_t(f.size());
    Bytes area(495, 0);
    // The area begins with its own size, low byte first: 495 is 0x01EF, stored as EF 01.
    area[0] = 495 & 0xFF, area[1] = 495 >> 8;
    std::memcpy(&area[470], key, 4);
    // Just the low byte of each 16-bit gamma number is written, so numerator and denominator must
    // stay below 256. A gamma of 2 / 1 means 2.0.
    area[478] = uint8_t(gammaN), area[480] = uint8_t(gammaD);
    area[494] = attributes;
    f.insert(f.end(), area.begin(), area.end());
    tstest::PutLE32(f, offset);
    tstest::PutLE32(f, 0);
    // The 18 bytes include the terminating zero, so a replacement signature must have 17
    // characters. With the two offsets the footer is 26 bytes long.
    f.insert(f.end(), signature, signature + 18);
}

void Decode(const Bytes& b, Decoded& d, bool mask = false) { tstest::DecodeWith(TGA_Decode, b, d, mask); }

TEST(TgaCheck, HeaderAgreement) {
    struct Case {
        const char* what;
        TgaSpec spec;
        uint8_t ok;
    };
    // The valid colour-mapped header from which the mapped cases are varied, so each of them
    // departs from a header known to pass.
    TgaSpec mapped;
    mapped.mapType = 1, mapped.type = 1, mapped.mapLength = 2, mapped.entrySize = 24, mapped.depth = 8;
    // The spec is taken by value, so an edit never leaks into the base that later cases start
    // from.
    auto with = [](TgaSpec s, auto edit) {
        edit(s);
        return s;
    };
    const Case cases[] = {
        {"true colour", TgaSpec{}, 1},
        {"colour-mapped", mapped, 1},
        {"map type 2", with(TgaSpec{}, [](TgaSpec& s) { s.mapType = 2; }), 0},
        {"type 4", with(TgaSpec{}, [](TgaSpec& s) { s.type = 4; }), 0},
        {"mapped without map", with(mapped, [](TgaSpec& s) { s.mapType = 0, s.entrySize = 0; }), 0},
        {"first entry past the map", with(mapped, [](TgaSpec& s) { s.firstEntry = 2; }), 0},
        {"grey with a map", with(mapped, [](TgaSpec& s) { s.type = 3; }), 0},
        {"entry size 8", with(mapped, [](TgaSpec& s) { s.entrySize = 8; }), 0},
        {"entry size without map", with(TgaSpec{}, [](TgaSpec& s) { s.entrySize = 24; }), 0},
        {"width bit 15", with(TgaSpec{}, [](TgaSpec& s) { s.width = 0x8001; }), 0},
        {"depth 15", with(TgaSpec{}, [](TgaSpec& s) { s.depth = 15; }), 0},
        {"mapped at 24 bits", with(mapped, [](TgaSpec& s) { s.depth = 24; }), 0},
        {"interleave", with(TgaSpec{}, [](TgaSpec& s) { s.descriptor = 0x40; }), 0},
    };
    for (const Case& c : cases) {
        const Bytes b = MakeTga(c.spec);
        // The check is given the 18 header bytes alone, so its verdict cannot depend on the
        // pixels.
        EXPECT_EQ(TGA_CheckFileType(b.data(), 18), c.ok) << c.what;
        // The decoder must refuse the same headers. Accepted ones are not decoded here, as they
        // carry no pixel data.
        if (!c.ok) {
            Decoded d;
            Decode(b, d);
            EXPECT_EQ(d.err, kDTErrFormat) << c.what;
        }
    }
    const Bytes b = MakeTga({});
    // One byte short of a full header is already a refusal, even though the header itself is
    // valid.
    EXPECT_EQ(TGA_CheckFileType(b.data(), 17), 0);
}

TEST(TgaDecode, DepthsAndOrientation) {
    TgaSpec s;
    // Five ID bytes lie between header and pixels, so the colours below match only if they are
    // skipped.
    s.idLength = 5;
    s.width = 4, s.descriptor = 0x30;  // right to left
    // File pixel 0 is blue 1, green 2, red 3. Read right to left it lands at x = 3, and the last
    // triple, 10 11 12, at x = 0.
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Decoded d;
    Decode(MakeTga(s), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(0, 0), DT_Color{255, 12, 11, 10}));
    EXPECT_TRUE(tstest::SameColor(d.At(3, 0), DT_Color{255, 3, 2, 1}));
    EXPECT_EQ(d.info.format, uint32_t(kDTFileTGA));
    EXPECT_DOUBLE_EQ(d.info.gamma, 2.2);
    // Bottom-up rows, grey without a colour map.
    TgaSpec grey;
    grey.type = 3, grey.depth = 8, grey.width = 1, grey.height = 2, grey.descriptor = 0;
    // With bit 0x20 clear the first row in the file is the bottom one, so 10 belongs to y = 1 and
    // 20 to y = 0.
    grey.pixels = {10, 20};
    Decoded g;
    Decode(MakeTga(grey), g);
    ASSERT_EQ(g.err, 0);
    EXPECT_TRUE(tstest::SameColor(g.At(0, 0), DT_Color{255, 20, 20, 20}));
    EXPECT_TRUE(tstest::SameColor(g.At(0, 1), DT_Color{255, 10, 10, 10}));
}

// 24- and 32-bit rows, plain and packed, either way up: colours opaque in the image, the
// file's alpha (or 255) in the mask.
TEST(TgaDecode, FullDepthRows) {
    for (const uint8_t depth : {24, 32}) {
        for (const bool packed : {false, true}) {
            for (const bool topDown : {true, false}) {
                // Bit 0x20 puts the top row first; the low four bits count the alpha bits, 8 for a
                // 32-bit pixel and 0 for a 24-bit one.
                const uint8_t descriptor = uint8_t((topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0));
                TgaSpec s;
                s.depth = depth, s.type = packed ? 10 : 2, s.descriptor = descriptor;
                s.width = 3, s.height = 2;
                const uint32_t bytes = depth / 8u;
                for (int i = 0; i < 6; i++) {
                    if (packed) s.pixels.push_back(0);  // a raw packet of one pixel
                    // Byte b of pixel i is 10 * i + b + 1, so no two bytes of the picture are
                    // equal and a misplaced one is noticed.
                    for (uint32_t b = 0; b < bytes; b++) s.pixels.push_back(uint8_t(10 * i + b + 1));
                }
                Decoded d;
                Decode(MakeTga(s), d, true);
                ASSERT_EQ(d.err, 0) << int(depth) << packed << topDown;
                for (int i = 0; i < 6; i++) {
                    // Maps the file order to image coordinates: pixel 0 of a bottom-up file sits
                    // at (0, 1), pixel 3 at (0, 0).
                    const int x = i % 3, y = descriptor & 0x20 ? i / 3 : 1 - i / 3;
                    // The pixel's blue byte. For i = 5 the file holds 51, 52, 53 and, at 32 bits,
                    // alpha 54.
                    const uint8_t b0 = uint8_t(10 * i + 1);
                    EXPECT_TRUE(tstest::SameColor(d.At(x, y), DT_Color{255, uint8_t(b0 + 2), uint8_t(b0 + 1), b0}))
                        << int(depth) << packed << i;
                    if (depth == 32) EXPECT_EQ(d.MaskAt(x, y), uint8_t(b0 + 3));
                }
            }
        }
    }
}

TEST(TgaDecode, ColourMaps) {
    // 16-bit entries, each from its own two bytes; first entry 1 keeps the map's start.
    TgaSpec s;
    s.mapType = 1, s.type = 1, s.firstEntry = 1, s.mapLength = 3, s.entrySize = 16, s.depth = 8;
    // Little-endian words with five bits per component: 0x7C00, 0x03E0 and 0x001F. A full five-bit
    // component of 31 must widen to 255.
    s.map = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};  // red, green, blue
    s.width = 2;
    s.pixels = {0, 1};
    Decoded d;
    Decode(MakeTga(s), d);
    ASSERT_EQ(d.err, 0);
    DT_Palette p;
    ASSERT_NE(DT_ImageGetPalette(d.image, &p), nullptr);
    // The first entry counts against the map length, leaving 3 - 1 = 2 colours. Pixel 0 still
    // means the first stored entry, red, so indices are not shifted.
    EXPECT_EQ(p.count, 2u);
    EXPECT_TRUE(tstest::SameColor(d.At(0, 0), DT_Color{255, 255, 0, 0}));
    EXPECT_TRUE(tstest::SameColor(d.At(1, 0), DT_Color{255, 0, 255, 0}));
}

TEST(TgaDecode, RunLengthPackets) {
    TgaSpec s;
    s.type = 10, s.width = 3, s.height = 2;
    // The high bit of a packet byte marks a run and the low seven bits hold the count less one:
    // 0x81 repeats one colour twice, 0x02 introduces three separate pixels.
    s.pixels = {0x81, 1, 2, 3, 0x00, 4, 5, 6,  // row 0: run of 2, raw 1
                0x02, 7, 8, 9, 1, 1, 1, 2, 2, 2};
    Decoded d;
    Decode(MakeTga(s), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(1, 0), DT_Color{255, 3, 2, 1}));
    EXPECT_TRUE(tstest::SameColor(d.At(2, 0), DT_Color{255, 6, 5, 4}));
    EXPECT_TRUE(tstest::SameColor(d.At(2, 1), DT_Color{255, 2, 2, 2}));
    // Four pixels would fit the six of the image, so the refusal comes from the row boundary and
    // not from the total size.
    s.pixels = {0x83, 1, 2, 3};  // a run of 4 across a row of 3
    Decoded crossing;
    Decode(MakeTga(s), crossing);
    EXPECT_EQ(crossing.err, kDTErrData);
    // The run's colour needs three bytes and the file ends after two.
    s.pixels = {0x82, 1, 2};
    Decoded truncated;
    Decode(MakeTga(s), truncated);
    EXPECT_EQ(truncated.err, kDTErrData);
}

TEST(TgaDecode, AlphaFromTheFile) {
    // 16 bits without extension area: bit 15 set means transparent.
    TgaSpec s;
    // The low bits of 0x21 declare one alpha bit, which is bit 15 of the pixel.
    s.depth = 16, s.descriptor = 0x21;
    // The words are 0xFC00 and 0x7C00: the same red, once with bit 15 set and once without, giving
    // mask values 0 and 255.
    s.pixels = {0x00, 0xFC, 0x00, 0x7C};
    Decoded d;
    Decode(MakeTga(s), d, true);
    ASSERT_EQ(d.err, 0);
    ASSERT_NE(d.mask, nullptr);
    EXPECT_EQ(d.MaskAt(0, 0), 0);
    EXPECT_EQ(d.MaskAt(1, 0), 255);
    EXPECT_EQ(d.alpha.mode, uint32_t(kDTAlphaBitmap));
    EXPECT_EQ(d.alpha.level, 255);
    // 32 bits whose extension area says the alpha is undefined: no mask, a colour key.
    TgaSpec w;
    w.depth = 32, w.descriptor = 0x28, w.width = 1;
    // The alpha byte is 0, so a decoder that used it would be noticed in the mask and in the
    // image's alpha.
    w.pixels = {1, 2, 3, 0};
    Bytes f = MakeTga(w);
    // Stored blue, green, red, alpha; the decoded key must therefore have red 10 and blue 30.
    const uint8_t key[4] = {30, 20, 10, 0};
    AddExtension(f, key, 2, 1, 1);
    Decoded k;
    Decode(f, k, true);
    ASSERT_EQ(k.err, 0);
    EXPECT_EQ(k.mask, nullptr);
    EXPECT_EQ(k.alpha.mode, uint32_t(kDTAlphaColorKey));
    EXPECT_EQ(k.alpha.keyRed, 10);
    EXPECT_EQ(k.alpha.keyBlue, 30);
    EXPECT_DOUBLE_EQ(k.info.gamma, 2.0);
    EXPECT_EQ(k.At(0, 0).alpha, 255);
    // Attributes type 3 with a mask: the alpha byte reaches the mask.
    Bytes a = MakeTga(w);
    // A gamma of 0 / 0 must not stop the decode; this part looks at the attributes type.
    AddExtension(a, key, 0, 0, 3);
    Decoded withAlpha;
    Decode(a, withAlpha, true);
    ASSERT_EQ(withAlpha.err, 0);
    ASSERT_NE(withAlpha.mask, nullptr);
    EXPECT_EQ(withAlpha.MaskAt(0, 0), 0);
    // A signature that differs in case: no footer, alpha taken from the file.
    Bytes c = MakeTga(w);
    // This area also asks for gamma 2 / 1, so getting the default 2.2 below shows that it was not
    // read.
    AddExtension(c, key, 2, 1, 1, "truevision-xfile.");
    Decoded noFooter;
    Decode(c, noFooter);
    ASSERT_EQ(noFooter.err, 0);
    EXPECT_DOUBLE_EQ(noFooter.info.gamma, 2.2);
}

TEST(TgaDecode, BadFooterAndDescriptor) {
    TgaSpec w;
    w.depth = 32, w.descriptor = 0x28, w.width = 1;
    w.pixels = {1, 2, 3, 0};
    const uint8_t key[4] = {};
    Bytes f = MakeTga(w);
    AddExtension(f, key, 0, 0, 4);  // attributes above 3
    Decoded a;
    Decode(f, a);
    EXPECT_EQ(a.err, kDTErrData);
    Bytes g = MakeTga(w);
    AddExtension(g, key, 0, 0, 1);
    // The area's offset is the first field of the 26-byte footer. Setting its two low bytes gives
    // 65535, far beyond a file of 18 + 4 + 495 + 26 = 543 bytes.
    g[g.size() - 26] = 0xFF, g[g.size() - 25] = 0xFF;  // offset past the end
    Decoded b;
    Decode(g, b);
    EXPECT_EQ(b.err, kDTErrData);
    w.descriptor = 0x24;  // 4 alpha bits at 32 bits
    Decoded c;
    Decode(MakeTga(w), c);
    EXPECT_EQ(c.err, kDTErrData);
}

// The header stores the image's origin, so the bounds must survive as well as the colours,
// including the negative top.
TEST(TgaRoundTrip, OriginAndPixels) {
    for (int32_t format : {kDTFormat8, kDTFormat16, kDTFormat24, kDTFormat32}) {
        // Left 5, top -3, right 8, bottom 1: 3 pixels wide and 4 high. The row setters and getters
        // below count from 0, not from these bounds.
        tstest::Image image(DT_Rect{5, -3, 8, 1}, format);
        for (int y = 0; y < 4; y++) {
            if (format == kDTFormat8) {
                const uint8_t row[3] = {uint8_t(y), 100, 214};
                DT_ImageSetRawPixels(image, nullptr, y, row);
            } else {
                const DT_Color row[3] = {{255, 255, 0, 0}, {255, 0, uint8_t(y * 64), 0}, {255, 0, 0, 255}};
                DT_ImageSetRawColors(image, nullptr, y, row);
            }
        }
        const Bytes file = tstest::EncodeWith(TGA_Encode, image);
        Decoded d;
        Decode(file, d);
        ASSERT_EQ(d.err, 0) << format;
        const DT_Rect r = d.Rect();
        EXPECT_EQ(r.left, 5);
        EXPECT_EQ(r.top, -3);
        EXPECT_EQ(r.right, 8);
        EXPECT_EQ(r.bottom, 1);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++) {
                // The wanted colour is read back from the source image and not taken from the row
                // above, so precision lost on storing in a shallower format is already in it.
                DT_Color want;
                DT_ImageGetRawColor(image, nullptr, x, y, &want);
                EXPECT_TRUE(tstest::SameColor(d.At(x, y), want)) << format << " " << x << "," << y;
            }
    }
}

}  // namespace
