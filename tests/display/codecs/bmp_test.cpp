// The BMP codec: header variants, validation, every depth, the run-length vectors and
// encoder round trips.
#include <gtest/gtest.h>

#include "display/codecs/codec_fixtures.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

// Registration has to happen during static initialization. The images are created inside the test
// bodies, and so only after GoogleTest has set the environment up.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// The defaults describe a 2 by 2 uncompressed 24-bit file with a 40-byte header. A negative height
// means the rows are stored top first. colorsUsed is only the number the header declares, while
// paletteEntries is how many are written, so a test can make them disagree.
struct BmpSpec {
    int32_t width = 2, height = 2;
    uint32_t bits = 24, compression = 0, colorsUsed = 0, headerSize = 40;
    // In the order red, green, blue. They reach the file only when headerSize is large enough to
    // hold them.
    uint32_t masks[3] = {0, 0, 0};
    uint32_t paletteEntries = 0;
    Bytes pixels;
};

// A file: "BM" header, the info header of the given size (masks at 40..51 when it has
// room), the palette entries (entry i = blue i, green 2i, red 3i) and the pixel bytes.
Bytes MakeBmp(const BmpSpec& s) {
    // The header is first built in full, 56 bytes, and then cut or zero-extended to headerSize.
    // Cutting is how the short variants arise: 40 bytes drop the masks, and 12 bytes drop
    // everything after the height.
    Bytes info;
    tstest::PutLE32(info, s.headerSize);
    tstest::PutLE32(info, uint32_t(s.width));
    tstest::PutLE32(info, uint32_t(s.height));
    tstest::PutLE16(info, 1);
    tstest::PutLE16(info, s.bits);
    tstest::PutLE32(info, s.compression);
    for (int i = 0; i < 3; i++) tstest::PutLE32(info, 0);
    tstest::PutLE32(info, s.colorsUsed);
    tstest::PutLE32(info, 0);
    for (uint32_t m : s.masks) tstest::PutLE32(info, m);
    tstest::PutLE32(info, 0);
    // Four bytes are kept even for a smaller declared size, so the size field itself is always
    // present and a test can declare 3.
    info.resize(s.headerSize < 4 ? 4 : s.headerSize, 0);
    Bytes palette;
    for (uint32_t i = 0; i < s.paletteEntries; i++) {
        palette.push_back(uint8_t(i));
        palette.push_back(uint8_t(2 * i));
        palette.push_back(uint8_t(3 * i));
        palette.push_back(0);
    }
    const uint32_t offset = uint32_t(14 + info.size() + palette.size());
    Bytes file = {'B', 'M'};
    tstest::PutLE32(file, uint32_t(offset + s.pixels.size()) < 55 ? 55 : uint32_t(offset + s.pixels.size()));
    tstest::PutLE32(file, 0);
    // The data offset is never below 54, the end of the file header plus a 40-byte info header.
    // With a 12-byte header the contents end at 26, and the resize below fills the gap up to 54
    // with zeros.
    tstest::PutLE32(file, offset < 54 ? 54 : offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.resize(offset < 54 ? 54 : offset, 0);
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

void Decode(const Bytes& b, Decoded& d) { tstest::DecodeWith(BMP_Decode, b, d); }

TEST(BmpCheck, FirstBytes) {
    Bytes ok = MakeBmp({});
    EXPECT_EQ(BMP_CheckFileType(ok.data(), 14), 1);
    // The check needs the first 14 bytes, the whole file header, and refuses to judge from 13 even
    // though the buffer holds more.
    EXPECT_EQ(BMP_CheckFileType(ok.data(), 13), 0);
    Bytes zeroOffset = ok;
    // Bytes 10 to 13 are the data offset; zero cannot be valid, since the headers come first.
    zeroOffset[10] = zeroOffset[11] = zeroOffset[12] = zeroOffset[13] = 0;
    EXPECT_EQ(BMP_CheckFileType(zeroOffset.data(), 14), 0);
    Bytes array = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(BMP_CheckFileType(array.data(), 14), 1);
    // For an array header the four bytes after "BA" are its size, which must be 40.
    array[2] = 39;
    EXPECT_EQ(BMP_CheckFileType(array.data(), 14), 0);
}

TEST(BmpDecode, TwentyFourBitsBottomUpAndTopDown) {
    BmpSpec s;
    // Bottom row first: (blue, green, red) per pixel, rows padded to 8 bytes.
    s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Decoded up;
    Decode(MakeBmp(s), up);
    ASSERT_EQ(up.err, 0);
    EXPECT_TRUE(tstest::SameColor(up.At(0, 1), DT_Color{255, 3, 2, 1}));
    EXPECT_TRUE(tstest::SameColor(up.At(1, 0), DT_Color{255, 12, 11, 10}));
    EXPECT_EQ(up.info.format, uint32_t(kDTFileBMP));
    EXPECT_DOUBLE_EQ(up.info.gamma, 2.2);
    EXPECT_EQ(up.alpha.mode, uint32_t(kDTAlphaIgnore));
    // The same bytes with a negative height put the first stored row at the top, so the pixel
    // found at (0,1) above is now at (0,0). The image's bounds still use the positive height.
    s.height = -2;
    Decoded down;
    Decode(MakeBmp(s), down);
    ASSERT_EQ(down.err, 0);
    EXPECT_EQ(down.Rect().bottom, 2);
    EXPECT_TRUE(tstest::SameColor(down.At(0, 0), DT_Color{255, 3, 2, 1}));
}

TEST(BmpDecode, HeaderVariants) {
    // OS/2 1.x: 12 bytes, its bit count lands outside the layout and reads 0.
    BmpSpec os2v1;
    os2v1.headerSize = 12;
    os2v1.pixels.assign(16, 0);
    Decoded a;
    Decode(MakeBmp(os2v1), a);
    EXPECT_EQ(a.err, kDTErrData);
    BmpSpec os2v2 = os2v1;
    // The bit count occupies bytes 14 and 15 of the info header, so 16 bytes are just enough to
    // include it, and the file decodes where the 12-byte one did not.
    os2v2.headerSize = 16;
    Decoded b;
    Decode(MakeBmp(os2v2), b);
    EXPECT_EQ(b.err, 0);
    // Bit fields need the masks inside the header.
    BmpSpec fields;
    fields.bits = 16;
    fields.compression = 3;
    fields.masks[0] = 0xF800, fields.masks[1] = 0x7E0, fields.masks[2] = 0x1F;  // 5-6-5
    // Little-endian 5-6-5 pixels, bottom row first: 0xF800 red and 0x07E0 green, then 0x001F blue
    // and 0xFFFF white. Two pixels fill four bytes, so the rows need no padding.
    fields.pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
    Decoded c;
    Decode(MakeBmp(fields), c);
    EXPECT_EQ(c.err, kDTErrData);
    // The default 40-byte header cut the masks off, hence the error above; 56 bytes bring them
    // back with nothing else changed.
    fields.headerSize = 56;
    Decoded d;
    Decode(MakeBmp(fields), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(0, 1), DT_Color{255, 255, 0, 0}));
    EXPECT_TRUE(tstest::SameColor(d.At(1, 1), DT_Color{255, 0, 255, 0}));
    EXPECT_TRUE(tstest::SameColor(d.At(0, 0), DT_Color{255, 0, 0, 255}));
    // A longer header is skipped up to its size.
    fields.headerSize = 124;
    Decoded e;
    Decode(MakeBmp(fields), e);
    EXPECT_EQ(e.err, 0);
    // Below 4 bytes the header cannot be read.
    BmpSpec tiny;
    tiny.headerSize = 3;
    tiny.pixels.assign(16, 0);
    Decoded f;
    Decode(MakeBmp(tiny), f);
    EXPECT_EQ(f.err, kDTErrData);
}

TEST(BmpDecode, ArrayHeader) {
    Bytes inner = MakeBmp({.pixels = Bytes(16, 0)});
    Bytes file = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), inner.begin(), inner.end());
    // The data offset counts from the start of the whole file.
    file[14 + 10] += 14;
    file.insert(file.begin() + 14 + 54, 14, 0);
    Decoded one;
    Decode(file, one);
    EXPECT_EQ(one.err, 0);
    Bytes twice = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Only one array header may precede the bitmap; a second one is a format error, not a data
    // error.
    twice.insert(twice.end(), file.begin(), file.end());
    Decoded two;
    Decode(twice, two);
    EXPECT_EQ(two.err, kDTErrFormat);
    file[2] = 41;
    Decoded badSize;
    Decode(file, badSize);
    EXPECT_EQ(badSize.err, kDTErrFormat);
}

TEST(BmpDecode, RefusedHeaders) {
    struct Case {
        const char* what;
        BmpSpec spec;
        TSError err;
    };
    BmpSpec base;
    base.pixels.assign(16, 0);
    // Copies the base, which decodes, and applies one edit, so a refusal can be put down to that
    // edit alone.
    auto with = [&](auto edit) {
        BmpSpec s = base;
        edit(s);
        return s;
    };
    // Malformed or contradictory fields give kDTErrData, while images that are merely too large
    // give kDTErrFormat. INT32_MIN has its own case because its negation does not fit in 32 bits.
    // "Rows missing" leaves 9 bytes: one full 8-byte row and one byte of the next.
    const Case cases[] = {
        {"zero width", with([](BmpSpec& s) { s.width = 0; }), kDTErrData},
        {"negative width", with([](BmpSpec& s) { s.width = -5; }), kDTErrData},
        {"zero height", with([](BmpSpec& s) { s.height = 0; }), kDTErrData},
        {"most negative height", with([](BmpSpec& s) { s.height = INT32_MIN; }), kDTErrData},
        {"3 bits", with([](BmpSpec& s) { s.bits = 3; }), kDTErrData},
        {"RLE8 at 4 bits", with([](BmpSpec& s) { s.bits = 4, s.compression = 1; }), kDTErrData},
        {"RLE4 at 8 bits", with([](BmpSpec& s) { s.bits = 8, s.compression = 2; }), kDTErrData},
        {"compression 4", with([](BmpSpec& s) { s.compression = 4; }), kDTErrData},
        {"257 colours at 8 bits",
         with([](BmpSpec& s) { s.bits = 8, s.colorsUsed = 257, s.paletteEntries = 257; }), kDTErrData},
        {"wider than 32767", with([](BmpSpec& s) { s.width = 40000, s.height = 1; }), kDTErrFormat},
        {"more pixels than the cap", with([](BmpSpec& s) { s.width = 32767, s.height = 32767; }),
         kDTErrFormat},
        {"rows missing", with([](BmpSpec& s) { s.pixels.resize(9); }), kDTErrData},
    };
    for (const Case& c : cases) {
        Decoded d;
        Decode(MakeBmp(c.spec), d);
        EXPECT_EQ(d.err, c.err) << c.what;
    }
    Bytes notBmp = MakeBmp(base);
    notBmp[1] = 'X';
    Decoded d;
    Decode(notBmp, d);
    EXPECT_EQ(d.err, kDTErrFormat);
    Bytes earlyOffset = MakeBmp(with([](BmpSpec& s) { s.bits = 8, s.paletteEntries = 256; }));
    // The palette runs from 54 to 1078, so an offset of 60 points into its second entry. Clearing
    // byte 11 matters, as the true offset 0x436 uses it.
    earlyOffset[10] = 60, earlyOffset[11] = 0;  // inside the palette
    Decoded e;
    Decode(earlyOffset, e);
    EXPECT_EQ(e.err, kDTErrData);
}

TEST(BmpDecode, PaletteDepths) {
    // 1 bit, width 1: the file's two entries.
    BmpSpec one;
    one.width = 1, one.height = 2, one.bits = 1, one.paletteEntries = 2;
    // Only the top bit of the first byte belongs to the one-pixel row. 0x7F has that bit clear and
    // the rest set, so a decoder reading any other bit would give 1 instead of 0. Rows are padded
    // to four bytes.
    one.pixels = {0x80, 0, 0, 0, 0x7F, 0, 0, 0};  // bottom row 1, top row 0
    Decoded a;
    Decode(MakeBmp(one), a);
    ASSERT_EQ(a.err, 0);
    EXPECT_EQ(a.Rect().right, 1);
    EXPECT_EQ(a.Index(0, 0), 0);
    EXPECT_EQ(a.Index(0, 1), 1);
    DT_Palette p;
    ASSERT_NE(DT_ImageGetPalette(a.image, &p), nullptr);
    EXPECT_EQ(p.count, 2u);
    EXPECT_TRUE(tstest::SameColor(p.colors[1], DT_Color{255, 3, 2, 1}));
    // 4 bits, odd width: the last pixel is a high nibble.
    BmpSpec four;
    four.width = 3, four.height = 1, four.bits = 4, four.paletteEntries = 16;
    // The nibbles are 1, 2, 3 and F; the F lies beyond the width of 3 and must be ignored.
    four.pixels = {0x12, 0x3F, 0, 0};
    Decoded b;
    Decode(MakeBmp(four), b);
    ASSERT_EQ(b.err, 0);
    EXPECT_EQ(b.Index(0, 0), 1);
    EXPECT_EQ(b.Index(1, 0), 2);
    EXPECT_EQ(b.Index(2, 0), 3);
    // 32 bits declaring 256 colours used, with an alpha mask: opaque, no mask image.
    BmpSpec wide;
    wide.width = 1, wide.height = 1, wide.bits = 32, wide.colorsUsed = 256, wide.headerSize = 56;
    // Blue, green, red and a fourth byte of 0. The pixel must still come out with alpha 255, so
    // that byte is not taken as transparency.
    wide.pixels = {0x30, 0x20, 0x10, 0x00};
    Decoded c;
    tstest::DecodeWith(BMP_Decode, MakeBmp(wide), c, true);
    ASSERT_EQ(c.err, 0);
    EXPECT_EQ(c.mask, nullptr);
    EXPECT_TRUE(tstest::SameColor(c.At(0, 0), DT_Color{255, 0x10, 0x20, 0x30}));
    // 16 bits without compression is 5-5-5.
    BmpSpec sixteen;
    sixteen.width = 1, sixteen.height = 1, sixteen.bits = 16;
    // 0x7C00 sets bits 10 to 14, the red field of 5-5-5, and 31 expands to 255.
    sixteen.pixels = {0x00, 0x7C, 0, 0};
    Decoded d;
    Decode(MakeBmp(sixteen), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(0, 0), DT_Color{255, 255, 0, 0}));
}

TEST(BmpDecode, WideMasksKeepTheirTopBits) {
    BmpSpec s;
    s.width = 1, s.height = 1, s.bits = 32, s.compression = 3, s.headerSize = 56;
    s.masks[0] = 0xFFC00000, s.masks[1] = 0x3FF000, s.masks[2] = 0xFFF;  // 10-10-12
    // Read as 0xFF000FFF. The ten red bits are 0x3FC, whose top eight are all ones, giving 255;
    // keeping the low eight instead would give 0xFC. The twelve blue bits are 0xFFF and also
    // reduce to 255.
    s.pixels = {0xFF, 0x0F, 0x00, 0xFF};  // red all ones, green 0, blue all ones
    Decoded d;
    Decode(MakeBmp(s), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(0, 0), DT_Color{255, 255, 0, 255}));
}

// Run-length files: width x 2 rows (or as given) of 8-bit or 4-bit indices.
struct RleCase {
    const char* what;
    int32_t width, height;
    bool rle4;
    Bytes codes;
    std::vector<Bytes> rows;  // expected, top row first
    TSError err;
};

TEST(BmpDecode, RunLengthVectors) {
    // Codes are pairs: a count and a value, or 0 followed by 0 (end of line), 1 (end of bitmap), 2
    // (move right and up by the next two bytes) or a literal count of 3 or more. For {1,7,
    // 0,2,2,0, 1,9}, 7 goes to column 0, the position moves from 1 to 3, and 9 lands there: 7, 0,
    // 0, 9. Rows are stored bottom first unless the height is negative.
    const RleCase cases[] = {
        {"end of line after a full row stores nothing", 8, 2, false,
         {8, 5, 0, 0, 8, 6, 0, 1}, {{6, 6, 6, 6, 6, 6, 6, 6}, {5, 5, 5, 5, 5, 5, 5, 5}}, 0},
        {"RLE4 run alternates nibbles", 3, 1, true, {3, 0x12, 0, 1}, {{1, 2, 1}}, 0},
        {"absolute run wraps into the next row", 4, 2, false,
         {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}, {{5, 6, 0, 0}, {1, 2, 3, 4}}, 0},
        {"delta in a row keeps the left pixels", 4, 1, false,
         {1, 7, 0, 2, 2, 0, 1, 9, 0, 1}, {{7, 0, 0, 9}}, 0},
        {"delta down blanks the rows passed", 2, 3, false,
         {1, 7, 0, 2, 0, 1, 1, 8, 0, 1}, {{0, 0}, {0, 8}, {7, 0}}, 0},
        {"delta past the row clamps", 2, 2, false,
         {0, 2, 200, 0, 1, 3, 1, 4, 0, 1}, {{3, 4}, {0, 0}}, 0},
        {"runs stop once every row is stored", 2, 1, false, {255, 9}, {{9, 9}}, 0},
        {"data ending early", 4, 2, false, {4, 1}, {}, kDTErrData},
        {"top-down rows", 1, -2, false, {1, 1, 0, 0, 1, 2, 0, 1}, {{1}, {2}}, 0},
    };
    for (const RleCase& c : cases) {
        BmpSpec s;
        s.width = c.width, s.height = c.height, s.bits = c.rle4 ? 4 : 8;
        s.compression = c.rle4 ? 2 : 1, s.paletteEntries = c.rle4 ? 16 : 256;
        s.pixels = c.codes;
        Decoded d;
        Decode(MakeBmp(s), d);
        // Fatal, because a case that failed to decode has no pixels to compare. The case that
        // expects an error lists no rows, so its loops do nothing.
        ASSERT_EQ(d.err, c.err) << c.what;
        for (size_t y = 0; y < c.rows.size(); y++)
            for (size_t x = 0; x < c.rows[y].size(); x++)
                EXPECT_EQ(d.Index(int32_t(x), int32_t(y)), c.rows[y][x]) << c.what << " " << x << "," << y;
    }
}

TEST(BmpEncode, LayoutAndRoundTrip) {
    DT_Palette palette = {};
    palette.count = 256;
    // Red rises while green falls, so the 256 entries are all different.
    for (int i = 0; i < 256; i++) palette.colors[i] = DT_Color{255, uint8_t(i), uint8_t(255 - i), 7};
    tstest::Image indexed(DT_Rect{0, 0, 5, 3}, kDTFormat8, &palette);
    for (int y = 0; y < 3; y++) {
        uint8_t row[5];
        for (int x = 0; x < 5; x++) row[x] = uint8_t(40 * y + x);
        DT_ImageSetRawPixels(indexed, nullptr, y, row);
    }
    const Bytes a = tstest::EncodeWith(BMP_Encode, indexed);
    // 54 header bytes, 256 palette entries of 4 bytes, and three rows of 5 indices padded to 8.
    ASSERT_EQ(a.size(), 54u + 1024 + 3 * 8);
    // Byte 46 is 14 + 32, the low byte of the colours-used field.
    EXPECT_EQ(a[46], 0);  // 256 colours are written as 0
    Decoded da;
    Decode(a, da);
    ASSERT_EQ(da.err, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(da.Index(x, y), 40 * y + x);

    for (int32_t format : {kDTFormat16, kDTFormat24, kDTFormat32, kDTFormat4444}) {
        tstest::Image direct(DT_Rect{0, 0, 3, 2}, format);
        // Channels are only 0 or 255, values that survive the trip through 4-bit and 5-bit
        // layouts, so one exact comparison serves all four formats.
        const DT_Color row[3] = {{255, 255, 0, 0}, {255, 0, 255, 0}, {255, 0, 0, 255}};
        DT_ImageSetRawColors(direct, nullptr, 0, row);
        DT_ImageSetRawColors(direct, nullptr, 1, row);
        const Bytes b = tstest::EncodeWith(BMP_Encode, direct);
        // The expected size is the same for all four formats because direct images are written
        // with 24 bits a pixel and no palette.
        ASSERT_EQ(b.size(), 54u + 2 * 12) << format;  // 9 bytes a row + 3 of padding
        Decoded db;
        Decode(b, db);
        ASSERT_EQ(db.err, 0);
        for (int x = 0; x < 3; x++) EXPECT_TRUE(tstest::SameColor(db.At(x, 1), row[x])) << format;
    }
}

}  // namespace
