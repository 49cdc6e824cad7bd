// The picture codec: the sniffer, the opcode rules, bitmap operations at every pixel size
// plain and packed, the checks on rectangles and rows, and writer round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/codecs/codec_fixtures.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

// Namespace-scope initialisation registers the environment before main runs any test. The
// framework takes ownership of the object, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// High byte first, as the format stores its words. Bits above the low 16 are dropped, so a
// negative coordinate cast to unsigned still comes out right: -32768 is written as 80 00.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// The second call relies on Put16 dropping the high half: 0x00480000 becomes 00 48 and then 00 00.
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v);
}
// The order is top, left, bottom, right, so callers give the height before the width.
void PutRect(Bytes& b, int top, int left, int bottom, int right) {
    Put16(b, uint32_t(top));
    Put16(b, uint32_t(left));
    Put16(b, uint32_t(bottom));
    Put16(b, uint32_t(right));
}
void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Packs bytes with the core's "pack" ("PACK" for words).
Bytes Pack(const Bytes& row, bool words = false) {
    // The block is compressed in place. Its address and size are therefore read only afterwards,
    // and the bytes are copied out before the block is freed. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    Indirect h = IndirectInitialize(row.data(), uint32_t(row.size()));
    EXPECT_EQ(IndirectCompress(h, words ? kCompressPackWords : kCompressPack, nullptr), 0);
    Bytes out(*h, *h + IndirectGetSize(h));
    IndirectDeallocate(h);
    return out;
}

// A picture being built: the frame, the version, then opcodes and their data.
struct Picture {
    Bytes b;
    // Decides the width of each opcode: one byte in version 1, a word in version 2.
    int version;
    size_t start;
    // Without the header the layout is fixed, and tests patch it by index: the size word at 0, top
    // at 2, left at 4, bottom at 6, right at 8 and the version opcode at 10. With the header
    // everything moves up by 512.
    Picture(int w, int h, int v = 2, bool header = false) : version(v) {
        // The filler is not zero, so a header cannot pass for the size word and frame of a picture
        // at offset 0.
        if (header) b.assign(512, 0xEE);
        start = b.size();
        // The size word stays 0 in every picture built here, and the decoding tests still expect
        // success, so the decoder must not depend on it.
        Put16(b, 0);
        PutRect(b, 0, 0, h, w);
        if (v == 2) {
            Put16(b, 0x0011);
            Put16(b, 0x02FF);
        } else {
            b.push_back(0x11);
            b.push_back(0x01);
        }
    }
    Picture& Op(uint32_t op) {
        if (version == 1) {
            b.push_back(uint8_t(op));
        } else {
            // Version 2 opcodes start at even offsets. The padding is added here, not after the
            // data, so Data can take odd lengths. Counting from the start of the buffer works with
            // a header too, since 512 is even.
            if (b.size() & 1) b.push_back(0);
            Put16(b, op);
        }
        return *this;
    }
    // Appends the bytes as they are, with no length and no check, so a test can write truncated or
    // false data.
    Picture& Data(const Bytes& d) {
        Append(b, d);
        return *this;
    }
    // The end opcode goes into the picture itself and a copy is returned, so call this once, last.
    // The copy also outlives a temporary Picture.
    Bytes End() {
        Op(version == 1 ? 0xFF : 0x00FF);
        return b;
    }
};

// A bitmap operation's description; rows are given as the bytes the file holds.
struct Bits {
    // The opcode steers BitsData: from 0x9A on the pixels are direct, and an odd opcode adds a
    // region. The tests use 0x90 for plain indexed rows and 0x98 for packed ones.
    uint32_t opcode = 0x98;
    // The length of one unpacked row, without the flag bit that BitsData adds. It also decides
    // whether a packed row has a byte or a word as its count.
    uint32_t rowBytes = 8;
    int width = 2, height = 2;
    int pixelSize = 8;
    uint32_t packType = 0;
    uint32_t cmpCount = 1;
    int colors = 4;       // colour table entries: entry i = (i * 0x1100, i * 0x2200, i * 0x3300)
    int src[4] = {0, 0, 0, 0};  // top, left, bottom, right; all zero: the bounds
    // Packed rows must already have their counts in front. Nothing checks these bytes against
    // height or rowBytes, which lets the failure tests supply rows that do not fit.
    Bytes rows;
};

// Writes all that follows the opcode, in file order: the pixel map, the colour table for indexed
// pixels, the source and destination rectangles, the transfer mode, an optional region and the
// rows. Values go in unchecked, so a bad description gives a bad file rather than an error here.
Bytes BitsData(const Bits& s) {
    Bytes d;
    const bool direct = s.opcode >= 0x9A;
    // Direct operations have four more bytes ahead of rowBytes, which makes their pixel map 50
    // bytes long instead of 46.
    if (direct) Put32(d, 0);
    // A 1-bit bitmap without a colour table is a plain bitmap: rowBytes and bounds only.
    const bool bitmap = s.pixelSize == 1 && !direct && s.colors == 0;
    // The top bit tells the reader that a full pixel map follows, so a rowBytes of 8 is stored as
    // 0x8008. A plain bitmap leaves it clear.
    Put16(d, s.rowBytes | (bitmap ? 0 : 0x8000));
    PutRect(d, 0, 0, s.height, s.width);
    if (!bitmap) {
        Put16(d, 0);
        Put16(d, s.packType);
        Put32(d, 0);
        Put32(d, 0x00480000);
        Put32(d, 0x00480000);
        Put16(d, s.pixelSize <= 8 ? 0 : 16);
        Put16(d, uint32_t(s.pixelSize));
        Put16(d, s.cmpCount);
        Put16(d, s.pixelSize <= 8 ? uint32_t(s.pixelSize) : 8);
        Put32(d, 0);
        Put32(d, 0);
        Put32(d, 0);
    }
    if (!bitmap && !direct) {
        Put32(d, 0);
        Put16(d, 0);
        // The table stores its entry count less one: 4 colours are written as 3.
        Put16(d, uint32_t(s.colors - 1));
        for (int i = 0; i < s.colors; i++) {
            Put16(d, uint32_t(i));
            // Components are 16 bits wide and wrap for larger i. Entry 3 has red 0x3300, which
            // reads back as 0x33 in 8 bits, while entry 16 would be 0x11000 and is cut to 0x1000.
            Put16(d, uint32_t(i * 0x1100 & 0xFFFF));
            Put16(d, uint32_t(i * 0x2200 & 0xFFFF));
            Put16(d, uint32_t(i * 0x3300 & 0xFFFF));
        }
    }
    // Four zeros stand for the bounds, so an empty source needs at least one side that is not
    // zero, such as right = 2 with bottom = 0.
    const bool given = s.src[0] || s.src[1] || s.src[2] || s.src[3];
    if (given)
        PutRect(d, s.src[0], s.src[1], s.src[2], s.src[3]);
    else
        PutRect(d, 0, 0, s.height, s.width);
    // The destination stays the bounds even when a source is given. Tests that need another output
    // size change the picture's frame instead.
    PutRect(d, 0, 0, s.height, s.width);
    Put16(d, 0);
    // The region's size of 10 counts its own two bytes as well as the eight of its rectangle.
    if (s.opcode & 1) {
        Put16(d, 10);
        PutRect(d, 0, 0, s.height, s.width);
    }
    Append(d, s.rows);
    return d;
}

// One packed row with its count: a byte, or a word for rows longer than 250 bytes.
Bytes PackedRow(const Bytes& row, bool words = false, bool wide = false) {
    const Bytes p = Pack(row, words);
    Bytes out;
    // The count is the packed length, not rowBytes. A byte count keeps only the low eight bits, so
    // wide has to be set whenever rowBytes is over 250.
    if (wide) Put16(out, uint32_t(p.size()));
    else out.push_back(uint8_t(p.size()));
    Append(out, p);
    return out;
}

void Decode(const Bytes& b, Decoded& d) { tstest::DecodeWith(PICT_Decode, b, d); }

// A frame side of 0 takes the bitmap's own side, each independently. Giving a frame of another
// size is how the tests reach scaling and cropping.
Bytes OneBitmap(const Bits& s, int frameW = 0, int frameH = 0) {
    Picture p(frameW ? frameW : s.width, frameH ? frameH : s.height);
    return p.Op(s.opcode).Data(BitsData(s)).End();
}

TEST(PictCheck, OffsetsAndVersions) {
    const Bytes v2 = Picture(4, 3).End(), v1 = Picture(4, 3, 1).End();
    // The picture starts after 512 filler bytes. The comment's 100 bytes bring the file to 634, so
    // plenty of picture lies beyond the header.
    Picture long2(4, 3, 2, true);
    long2.Op(0x00A1).Data({0, 1, 0, 100});
    long2.Data(Bytes(100, 0));
    const Bytes headed = long2.End();
    EXPECT_TRUE(PICT_CheckFileType(v2.data(), uint32_t(v2.size())));
    EXPECT_TRUE(PICT_CheckFileType(v1.data(), uint32_t(v1.size())));
    EXPECT_TRUE(PICT_CheckFileType(headed.data(), uint32_t(headed.size())));
    // 512 bytes or fewer are tested at offset 0 only.
    EXPECT_FALSE(PICT_CheckFileType(headed.data(), 512));
    Bytes inverted = v2;
    inverted[6] = 0, inverted[7] = 0;  // bottom 0 above top 0
    EXPECT_FALSE(PICT_CheckFileType(inverted.data(), uint32_t(inverted.size())));
    Bytes version3 = v2;
    // Byte 11 is the low half of the version opcode, so 0x0011 turns into 0x0003 and matches
    // neither of the two openings that Picture writes.
    version3[11] = 3;
    EXPECT_FALSE(PICT_CheckFileType(version3.data(), uint32_t(version3.size())));
    // The general sniffer has to reach the same answer from the whole file, although its first
    // bytes are only filler.
    Indirect data = IndirectInitialize(headed.data(), uint32_t(headed.size()));
    EXPECT_EQ(DT_ImageFileFormat(data), uint32_t(kDTFilePICT));
    IndirectDeallocate(data);
}

// Opcodes that draw nothing still leave an image as large as the frame. All three fit in a byte,
// so the same calls serve both versions, and the last pixel is read to show that the white reaches
// the far corner.
TEST(PictDecode, WithoutBitmapsIsWhiteFrame) {
    for (const bool header : {false, true}) {
        for (const int version : {1, 2}) {
            Picture p(5, 3, version, header);
            p.Op(0x01).Data({0, 10, 0, 0, 0, 0, 0, 3, 0, 5});  // clip region
            p.Op(0x1A).Data({0, 0, 0, 0, 0, 0});              // RGB fore colour
            p.Op(0xA0).Data({0, 1});                          // short comment
            Decoded d;
            Decode(p.End(), d);
            ASSERT_EQ(d.err, 0) << header << version;
            EXPECT_EQ(d.Rect().right, 5);
            EXPECT_EQ(d.Rect().bottom, 3);
            EXPECT_TRUE(DT_ImageIsDirect(d.image));
            EXPECT_TRUE(tstest::SameColor(d.At(4, 2), DT_Color{255, 255, 255, 255}));
            EXPECT_EQ(d.info.format, uint32_t(kDTFilePICT));
            EXPECT_DOUBLE_EQ(d.info.gamma, 1.7);
        }
    }
}

// Opcodes and their data ahead of an end: skipped, refused, or corrupt.
TEST(PictDecode, OpcodeRules) {
    // The data must be exactly what the opcode takes. If the decoder skipped too much or too
    // little, it would look for the end opcode in the wrong place. In the last case the region
    // claims 12 bytes, so 10 should follow its size, but only two bytes of data and the end opcode
    // are there.
    struct Case {
        uint32_t op;
        Bytes data;
        TSError want;
    } cases[] = {
        {0x0000, {}, 0},
        {0x0003, {0, 1}, 0},
        {0x0012, {0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0}, 0},  // dithered colour
        {0x0012, {0, 1}, kTSErrUnsupported},                        // full pixel pattern
        {0x0012, {0, 3}, kDTErrFormat},
        {0x0020, {0, 0, 0, 0, 0, 1, 0, 1}, kTSErrUnsupported},      // a line
        {0x0030, {0, 0, 0, 0, 0, 1, 0, 1}, kTSErrUnsupported},      // a rectangle
        {0x0032, {0, 0, 0, 0, 0, 1, 0, 1}, 0},                      // erase rect
        {0x002C, {0, 5, 0, 1, 2, 'a', 'b'}, 0},                     // font name
        {0x00A1, {0, 1, 0, 3, 9, 9, 9}, 0},                         // long comment
        {0x00A2, {0, 2, 9, 9}, 0},
        {0x00B5, {}, 0},
        {0x00D0, {0, 0, 0, 3, 9, 9, 9}, 0},
        {0x00D0, {0x80, 0, 0, 0}, kDTErrFormat},
        {0x0C00, Bytes(24, 7), 0},
        {0x0300, {1, 2, 3, 4, 5, 6}, 0},  // reserved: 2 x 3 bytes
        {0x8010, {}, 0},
        {0x8200, {}, kTSErrUnsupported},
        {0x8201, {}, kTSErrUnsupported},
        {0x8300, {0, 0, 0, 2, 1, 1}, 0},
        {0x0001, {0, 1}, kDTErrData},      // a region size smaller than its own field
        {0x0001, {0, 12, 0, 0}, kDTErrData},  // ends early
    };
    // Each case gets its own version 2 picture. Data of odd length, such as the seven bytes of the
    // font name, is padded when End adds its opcode.
    for (const Case& c : cases) {
        Picture p(2, 2);
        Decoded d;
        Decode(p.Op(c.op).Data(c.data).End(), d);
        EXPECT_EQ(d.err, c.want) << std::hex << c.op;
    }
}

TEST(PictDecode, OddOpcodeGetsFiller) {
    Picture p(2, 2);
    p.Op(0x0004).Data({1});  // text face: one byte, the next opcode starts at an odd place
    // The filler is written by hand because Op would pad with 0. Fourteen opening bytes, the
    // opcode and one byte of data make 17, so 0x55 brings the end opcode to offset 18 and shows
    // that the filler's value is not looked at.
    Bytes b = p.b;
    b.push_back(0x55);  // the filler
    Put16(b, 0x00FF);
    Decoded d;
    Decode(b, d);
    EXPECT_EQ(d.err, 0);
}

TEST(PictDecode, OneBitBitmap) {
    Bits s;
    // With no colours at one bit, BitsData writes the short bitmap form. Ten pixels need two bytes
    // a row, the last six bits being padding, and the rows have no counts.
    s.opcode = 0x90, s.pixelSize = 1, s.colors = 0, s.width = 10, s.rowBytes = 2, s.height = 2;
    // The leftmost pixel is the highest bit: 0xA0 0x40 is 10100000 01, which gives the first row
    // of want.
    s.rows = {0xA0, 0x40, 0x01, 0xC0};
    Decoded d;
    Decode(OneBitmap(s), d);
    ASSERT_EQ(d.err, 0);
    ASSERT_FALSE(DT_ImageIsDirect(d.image));
    DT_Palette pal;
    DT_ImageGetPalette(d.image, &pal);
    // The file has no colour table, so the decoder supplies these two colours: a clear bit is
    // white and a set bit is black.
    EXPECT_TRUE(tstest::SameColor(pal.colors[0], DT_Color{255, 255, 255, 255}));
    EXPECT_TRUE(tstest::SameColor(pal.colors[1], DT_Color{255, 0, 0, 0}));
    const int want[2][10] = {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 10; x++) EXPECT_EQ(d.Index(x, y), want[y][x]) << x << "," << y;
}

// Rows of every pixel size, plain and packed, read back pixel for pixel.
TEST(PictDecode, RowsAtEveryPixelSize) {
    // At 64 pixels the rows take 8, 32, 64, 128 and 256 bytes for the five sizes, so only the
    // 32-bit rows pass 250 and need a word count.
    const int w = 64, h = 3;
    for (const int size : {1, 4, 8, 16, 32}) {
        for (const bool packed : {false, true}) {
            Bits s;
            s.width = w, s.height = h, s.pixelSize = size;
            s.rowBytes = uint32_t(w * size / 8);
            s.colors = size <= 8 ? 1 << size : 0;
            // Indexed pixels show packing by their opcode. Direct ones share 0x9A and show it by
            // packType: 1 is plain, 3 packs 16-bit words and 4 packs 32-bit pixels as separate
            // planes.
            s.opcode = size <= 8 ? (packed ? 0x98 : 0x90) : 0x9A;
            s.packType = size <= 8 ? 0 : packed ? (size == 16 ? 3 : 4) : 1;
            s.cmpCount = size == 32 ? 3 : 1;
            for (int y = 0; y < h; y++) {
                Bytes row;
                if (size <= 8) {
                    for (uint32_t i = 0; i < s.rowBytes; i++) row.push_back(uint8_t(i * 37 + y * 11));
                } else if (size == 16) {
                    // 2049 is 0x0801, so each step in x adds 2 to red and 1 to blue, and each step
                    // in y adds 3 to green and 1 to blue. Swapped channels or rows therefore show
                    // up.
                    for (int x = 0; x < w; x++) Put16(row, uint32_t(x * 2049 + y * 97) & 0x7FFF);
                } else if (packed) {
                    // A packed 32-bit row holds all its reds, then the greens, then the blues.
                    // That is 192 bytes here although rowBytes is 256, since the unused fourth
                    // byte of each pixel is left out.
                    for (int c = 0; c < 3; c++)
                        for (int x = 0; x < w; x++) row.push_back(uint8_t(x * 16 + c * 5 + y));
                } else {
                    // Unpacked pixels keep four bytes, the first of them unused. The colours equal
                    // those of the planes above, so one check serves both forms.
                    for (int x = 0; x < w; x++) Append(row, {0, uint8_t(x * 16 + y), uint8_t(x * 16 + 5 + y), uint8_t(x * 16 + 10 + y)});
                }
                // The count's width follows rowBytes, not the length of the row being packed. The
                // 192 bytes of planes still get a word, because rowBytes is 256.
                Append(s.rows, packed ? PackedRow(row, size == 16, s.rowBytes > 250) : row);
            }
            Decoded d;
            Decode(OneBitmap(s), d);
            ASSERT_EQ(d.err, 0) << size << packed;
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    if (size <= 8) {
                        const uint32_t bit = uint32_t(x * size);
                        const uint8_t byte = uint8_t((bit / 8) * 37 + y * 11);
                        // Pixels fill a byte from the high end. At 4 bits, pixel 5 starts at bit
                        // 20, which is byte 2 and bit 4, so the shift is 8 - 4 - 4 = 0 and the low
                        // half is taken.
                        const int want = (byte >> (8 - size - bit % 8)) & ((1 << size) - 1);
                        ASSERT_EQ(d.Index(x, y), want) << size << packed << x << y;
                    } else if (size == 16) {
                        const uint32_t word = uint32_t(x * 2049 + y * 97) & 0x7FFF;
                        // Five bits are widened by repeating the top three below them, so 31
                        // becomes 255 and 16 becomes 132.
                        const auto five = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
                        ASSERT_TRUE(tstest::SameColor(d.At(x, y), DT_Color{255, five(word >> 10 & 31), five(word >> 5 & 31), five(word & 31)}));
                    } else {
                        ASSERT_TRUE(tstest::SameColor(d.At(x, y), DT_Color{255, uint8_t(x * 16 + y), uint8_t(x * 16 + 5 + y), uint8_t(x * 16 + 10 + y)}));
                    }
                }
            }
        }
    }
}

TEST(PictDecode, FourBitPackedKeepsSixteenIndices) {
    Bits s;
    s.width = 16, s.height = 1, s.pixelSize = 4, s.rowBytes = 8, s.colors = 16;
    // The sixteen half bytes count from 0 to 15, so any swap of halves or loss of bits shows at
    // once.
    s.rows = PackedRow({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    Decoded d;
    Decode(OneBitmap(s), d);
    ASSERT_EQ(d.err, 0);
    for (int x = 0; x < 16; x++) EXPECT_EQ(d.Index(x, 0), x);
    DT_Palette pal;
    DT_ImageGetPalette(d.image, &pal);
    EXPECT_EQ(pal.count, 16u);
    EXPECT_EQ(pal.colors[3].red, 0x33);
}

TEST(PictDecode, PackType2AndRegionForm) {
    Bits s;
    // Type 2 leaves out the unused byte, so the file holds 6 bytes for the row while rowBytes
    // still says 8. There is no count, and the odd opcode makes BitsData write a region that the
    // decoder must get past before the pixels.
    s.opcode = 0x9B, s.pixelSize = 32, s.packType = 2, s.width = 2, s.height = 1, s.rowBytes = 8;
    s.rows = {1, 2, 3, 4, 5, 6};
    Decoded d;
    Decode(OneBitmap(s), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(tstest::SameColor(d.At(1, 0), DT_Color{255, 4, 5, 6}));
}

TEST(PictDecode, HalfSizeSourceIsScaledToFrame) {
    Bits s;
    s.width = 8, s.height = 2, s.rowBytes = 8;
    // Row 0 is all index 1, with red 0x11, and row 1 all index 2, with red 0x22. Doubled to four
    // rows, the top one must show the first and the bottom one the second.
    for (int y = 0; y < 2; y++) Append(s.rows, PackedRow(Bytes(8, uint8_t(y + 1))));
    Decoded d;
    Decode(OneBitmap(s, 16, 4), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_EQ(d.Rect().right, 16);
    EXPECT_EQ(d.Rect().bottom, 4);
    EXPECT_EQ(d.At(15, 0).red, 0x11);
    EXPECT_EQ(d.At(15, 3).red, 0x22);
}

// A band of another depth drops the image before it: the last band wins.
TEST(PictDecode, LastBandKept) {
    Bits first;
    first.width = 8, first.height = 1, first.rowBytes = 8;
    first.rows = PackedRow(Bytes(8, 1));
    Bits second;
    second.opcode = 0x9A, second.pixelSize = 32, second.packType = 1, second.width = 8;
    second.height = 1, second.rowBytes = 32, second.cmpCount = 3;
    for (int x = 0; x < 8; x++) Append(second.rows, {0, 9, 8, 7});
    Picture p(8, 1);
    // Both operations cover the same 8 by 1 pixels, the first indexed and the second direct, so
    // the result can hold only one of them.
    p.Op(first.opcode).Data(BitsData(first)).Op(second.opcode).Data(BitsData(second));
    Decoded d;
    Decode(p.End(), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_TRUE(DT_ImageIsDirect(d.image));
    EXPECT_TRUE(tstest::SameColor(d.At(3, 0), DT_Color{255, 9, 8, 7}));
    EXPECT_EQ(d.info.format, uint32_t(kDTFilePICT));
}

// Rectangles and rows that the buffers cannot hold.
TEST(PictDecode, RefusesBadGeometry) {
    struct Case {
        const char* what;
        // Changes one description that would otherwise decode. The lambdas capture nothing, so
        // they convert to plain function pointers.
        void (*edit)(Bits&);
        TSError want;
    } cases[] = {
        {"empty source", [](Bits& s) { s.src[2] = 0, s.src[3] = 2; }, kDTErrData},
        {"inverted source", [](Bits& s) { s.src[0] = 2, s.src[2] = 1, s.src[3] = 2; }, kDTErrData},
        {"source past the limits", [](Bits& s) { s.src[0] = -32768, s.src[2] = 32767, s.src[3] = 2; }, kDTErrFormat},
        {"bitmap narrower than source", [](Bits& s) { s.src[2] = 2, s.src[3] = 3; }, kDTErrData},
        {"pixels wider than rows", [](Bits& s) { s.width = 9; }, kDTErrData},
        {"pixel size 3", [](Bits& s) { s.pixelSize = 3; }, kDTErrFormat},
        {"packed row too short", [](Bits& s) { s.rows = PackedRow(Bytes(7, 1)); Append(s.rows, PackedRow(Bytes(8, 1))); }, kDTErrData},
        {"packed row too long", [](Bits& s) { s.rows = PackedRow(Bytes(9, 1)); Append(s.rows, PackedRow(Bytes(8, 1))); }, kDTErrData},
        {"packed row damaged", [](Bits& s) { s.rows = {2, 0x05, 1}; Append(s.rows, PackedRow(Bytes(8, 1))); }, kTSErrState},
        {"rows end early", [](Bits& s) { s.rows = PackedRow(Bytes(8, 1)); }, kDTErrData},
        {"colour table of 257", [](Bits& s) { s.colors = 257; }, kDTErrData},
        {"packing 5", [](Bits& s) { s.opcode = 0x9A, s.pixelSize = 32, s.packType = 5, s.rowBytes = 8; }, kDTErrFormat},
        {"type 2 at 16 bits", [](Bits& s) { s.opcode = 0x9A, s.pixelSize = 16, s.packType = 2, s.rowBytes = 8; }, kDTErrData},
        {"32-bit planes of 2", [](Bits& s) { s.opcode = 0x9A, s.pixelSize = 32, s.packType = 4, s.rowBytes = 8, s.cmpCount = 2; }, kDTErrData},
    };
    for (const Case& c : cases) {
        // The starting point is a 2 by 2 bitmap at 8 bits with two packed rows of 8 bytes. A width
        // of 9, for example, then needs 9 bytes where the rows have only 8.
        Bits s;
        for (int y = 0; y < 2; y++) Append(s.rows, PackedRow(Bytes(8, 1)));
        c.edit(s);
        Decoded d;
        Decode(OneBitmap(s), d);
        EXPECT_EQ(d.err, c.want) << c.what;
        // A failed decode must not leave half its findings behind: info and alpha are expected to
        // hold their defaults.
        EXPECT_EQ(d.info.format, 0u) << c.what;
        EXPECT_EQ(d.alpha.level, 255) << c.what;
    }
}

TEST(PictDecode, FrameCheckedAsSigned) {
    Picture p(2, 2);
    p.b[6] = 0x80, p.b[7] = 0x01;  // bottom 0x8001: below the top unsigned, above it signed
    Decoded d;
    Decode(p.End(), d);
    EXPECT_EQ(d.err, kDTErrFormat);
}

TEST(PictDecode, RowsBelowTheImageAreDropped) {
    Bits s;
    // The source takes only the top two of four rows. The other two are still in the file, and the
    // decoder has to read past them without storing them.
    s.height = 4, s.src[2] = 2, s.src[3] = 8, s.width = 8;
    for (int y = 0; y < 4; y++) Append(s.rows, PackedRow(Bytes(8, uint8_t(y))));
    Decoded d;
    Decode(OneBitmap(s, 8, 2), d);
    ASSERT_EQ(d.err, 0);
    EXPECT_EQ(d.Rect().bottom, 2);
    EXPECT_EQ(d.Index(0, 1), 1);
}

// The caller owns the image. Red equals the index in the palette, so no two entries share a
// colour. Pixel values depend on both x and y and wrap at 256, which makes shifted or swapped rows
// visible.
DT_Image MakeImage(int w, int h, int32_t format) {
    const DT_Rect r{0, 0, w, h};
    DT_Palette pal{};
    pal.count = 256;
    for (int i = 0; i < 256; i++) pal.colors[i] = DT_Color{255, uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
    DT_Image image = DT_ImageCreate(&r, format, &pal);
    // The rows are written between the lock and the unlock.
    DT_ImageLock(image, nullptr, nullptr, nullptr);
    for (int y = 0; y < h; y++) {
        if (format == kDTFormat8) {
            Bytes row;
            for (int x = 0; x < w; x++) row.push_back(uint8_t(x * 7 + y * 31));
            DT_ImageSetRawPixels(image, nullptr, y, row.data());
        } else {
            std::vector<DT_Color> row;
            for (int x = 0; x < w; x++) row.push_back(DT_Color{255, uint8_t(x * 40 + y), uint8_t(y * 50), uint8_t(x * 8 + 3)});
            DT_ImageSetRawColors(image, nullptr, y, row.data());
        }
    }
    DT_ImageUnlock(image, nullptr);
    return image;
}

TEST(PictEncode, RoundTripsAtEveryWidth) {
    for (const int32_t format : {kDTFormat8, kDTFormat16, kDTFormat32}) {
        // These widths cover odd and even rows and take 8-bit rows across 8 bytes, the length
        // below which the format stores rows unpacked.
        for (int w = 1; w <= 9; w++) {
            tstest::Image image(MakeImage(w, 3, format));
            const Bytes file = tstest::EncodeWith(PICT_Encode, image);
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(file.size() % 2, 0u);
            // The word after the header holds the picture's size without the header. The
            // comparison works because these files are far below 64 KB.
            EXPECT_EQ((file[512] << 8 | file[513]), int(file.size() - 512));
            Decoded d;
            Decode(file, d);
            ASSERT_EQ(d.err, 0) << format << " " << w;
            EXPECT_EQ(DT_ImageIsDirect(d.image), format != kDTFormat8);
            for (int y = 0; y < 3; y++) {
                for (int x = 0; x < w; x++) {
                    DT_Color a, b;
                    DT_ImageGetRawColor(image, nullptr, x, y, &a);
                    b = d.At(x, y);
                    // A 16-bit image keeps five bits per channel, so only those are compared,
                    // whatever each side puts in the low three.
                    if (format == kDTFormat16) {
                        a.red >>= 3, a.green >>= 3, a.blue >>= 3;
                        b.red >>= 3, b.green >>= 3, b.blue >>= 3;
                    }
                    ASSERT_TRUE(tstest::SameColor(a, b)) << format << " " << w << " " << x << "," << y;
                    // Matching colours would not reveal a palette that was reordered along with
                    // its pixels, so the indices are compared as well.
                    if (format == kDTFormat8) {
                        uint8_t i;
                        DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &i);
                        ASSERT_EQ(d.Index(x, y), i);
                    }
                }
            }
        }
    }
}

TEST(PictEncode, LayoutAndPalette) {
    // A width of 300 needs both bytes of its word, 01 2C in the opening below, and rows this long
    // need word counts.
    tstest::Image image(MakeImage(300, 2, kDTFormat8));
    const Bytes f = tstest::EncodeWith(PICT_Encode, image);
    ASSERT_GT(f.size(), 600u);
    EXPECT_TRUE(std::all_of(f.begin(), f.begin() + 512, [](uint8_t v) { return v == 0; }));
    // The comparison starts at 514, just past the size word, and runs through the frame, the
    // version and the first two bytes of the 0x0C00 opcode's data.
    const Bytes opening = {0, 0, 0, 0, 0, 2, 0x01, 0x2C, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
    EXPECT_TRUE(std::equal(opening.begin(), opening.end(), f.begin() + 514));
    EXPECT_EQ(f[566], 0x00);
    EXPECT_EQ(f[567], 0x98);
    // The colour table follows the 50-byte pixel map: entry 0xAB has red 0xABAB.
    const size_t table = 568 + 46;
    EXPECT_EQ(f[table + 6], 0x00);
    EXPECT_EQ(f[table + 7], 0xFF);
    // Eight bytes of table header and eight for each earlier entry: 614 + 8 + 1368 = 1990. An
    // entry is its index and then red, green and blue, one word each.
    const size_t entry = table + 8 + 8 * 0xAB;
    EXPECT_EQ(f[entry + 1], 0xAB);
    EXPECT_EQ(f[entry + 2], 0xAB);
    EXPECT_EQ(f[entry + 3], 0xAB);
    EXPECT_EQ(f[f.size() - 2], 0x00);
    EXPECT_EQ(f[f.size() - 1], 0xFF);
}

TEST(PictEncode, RefusesWhatTheReaderCannotTake) {
    tstest::Image tall(MakeImage(1, 32767, kDTFormat8));
    // At four bytes a pixel this makes rows of 16384 bytes, while the tall image fails by its
    // height alone.
    tstest::Image wide(MakeImage(4096, 1, kDTFormat32));
    for (DT_Image image : {tall.image, wide.image}) {
        DT_Buffer* out = DT_BufferCreate();
        EXPECT_EQ(PICT_Encode(out, image, nullptr, nullptr, nullptr), kDTErrData);
        // A refused image must leave the buffer empty, not with a header already written.
        EXPECT_EQ(out->size, 0u);
        DT_BufferDispose(out);
    }
}

TEST(PictEncode, ThroughTheLoader) {
    tstest::Image image(MakeImage(20, 10, kDTFormat32));
    DT_FileInfo info;
    DT_FileInfoDefaults(&info);
    // Saving picks the codec from this field. Loading then has to report the same format back in
    // d.info.
    info.format = kDTFilePICT;
    Indirect file = nullptr;
    ASSERT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &file), 0);
    Decoded d;
    EXPECT_EQ(DT_ImageFileLoad(file, &d.image, &d.mask, &d.alpha, &d.info), 0);
    EXPECT_EQ(d.info.format, uint32_t(kDTFilePICT));
    // The expected values are MakeImage's formulas at x = 19, y = 9, wrapped to a byte: 769 gives
    // 1, 450 gives 194 and 155 stays.
    EXPECT_TRUE(tstest::SameColor(d.At(19, 9), DT_Color{255, uint8_t(19 * 40 + 9), uint8_t(9 * 50), uint8_t(19 * 8 + 3)}));
    IndirectDeallocate(file);
}

}  // namespace
