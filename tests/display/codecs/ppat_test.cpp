// The pixel-pattern codec: the record's checks, colour tables by place and by value, and
// writer round trips and refusals.
#include <gtest/gtest.h>

#include <vector>

#include "display/codecs/codec_fixtures.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

// Builds pixel-pattern files in memory, byte by byte, and runs them through PPAT_Decode, then
// sends images through PPAT_Encode and back. PatSpec holds the fields a test varies, MakePattern
// turns it into big-endian bytes, and Decode leaves the error, info and image in a Decoded. The
// encoder tests start from MakeImage instead, and the round trip compares the decoded pixels with
// the source image. Googletest owns the environment registered here and sets it up before the
// first test runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// Writes the low 16 bits, high byte first. Higher bits are dropped, which lets Put32 pass its
// value unmasked for the second half.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v);
}

// The defaults agree with each other: 8 pixels of 4 bits fill the 4 row bytes exactly, so a
// refusal can be traced to what a test changes.
struct PatSpec {
    int width = 8, height = 2, pixelSize = 4;
    uint32_t rowBytes = 4;
    uint32_t packType = 0;
    Bytes rows;       // defaults to zeros
    Bytes table;      // placed after the rows when given
};

// Lays out a 28-byte head, a 50-byte pixel map, the rows at offset 78 and the table behind them.
// Fields are not checked here, so contradictory ones reach the decoder as given.
Bytes MakePattern(const PatSpec& s) {
    Bytes b;
    Put16(b, 1);
    // The offsets of the pixel map and of the rows; both depend on the number of bytes written
    // below.
    Put32(b, 28);
    Put32(b, 78);
    Put32(b, 0);
    Put16(b, 0xFFFF);
    Put32(b, 0);
    // Twenty bytes are written so far; the zeros bring the head up to the offset 28 promised
    // above.
    b.resize(28, 0);
    Put32(b, 0);
    // The top bit marks a pixel map and is not part of the length: 4 is stored as 0x8004.
    Put16(b, s.rowBytes | 0x8000);
    // Bounds go top, left, bottom, right, so the height comes before the width.
    Put16(b, 0), Put16(b, 0), Put16(b, uint32_t(s.height)), Put16(b, uint32_t(s.width));
    Put16(b, 0);
    Put16(b, s.packType);
    Put32(b, 0);
    Put32(b, 0x00480000);
    Put32(b, 0x00480000);
    Put16(b, 0);
    Put16(b, uint32_t(s.pixelSize));
    Put16(b, 1);
    Put16(b, uint32_t(s.pixelSize));
    Put32(b, 0);
    const uint32_t rowsSize = s.rowBytes * uint32_t(s.height);
    // An offset of 0 says there is no table. With the default rows of 4 x 2 bytes a table lands at
    // 78 + 8 = 86.
    Put32(b, s.table.empty() ? 0 : 78 + rowsSize);
    Put32(b, 0);
    Bytes rows = s.rows;
    // This pads short rows and also cuts long ones, so the table offset above holds whatever a
    // test supplies.
    rows.resize(rowsSize, 0);
    b.insert(b.end(), rows.begin(), rows.end());
    b.insert(b.end(), s.table.begin(), s.table.end());
    return b;
}

void Decode(const Bytes& b, Decoded& d) { tstest::DecodeWith(PPAT_Decode, b, d); }

TEST(PpatDecode, TableByValueAndByPlace) {
    for (const bool byPlace : {false, true}) {
        PatSpec s;
        // Each byte holds two pixels, high nibble first: pixel 5 of row 0 is the low half of 0x45.
        s.rows = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        Put32(s.table, 0);
        Put16(s.table, byPlace ? 0x8000 : 0);
        // The table stores its entry count less one, so 15 announces 16 entries.
        Put16(s.table, 15);
        for (int i = 0; i < 16; i++) {
            Put16(s.table, uint32_t(15 - i));  // value: the entry's index when not by place
            // Components are 16 bits wide and the palette keeps the high byte, so i << 8 comes
            // back as red i.
            Put16(s.table, uint32_t(i << 8));
            Put16(s.table, 0);
            Put16(s.table, 0);
        }
        Decoded d;
        Decode(MakePattern(s), d);
        ASSERT_EQ(d.err, 0);
        EXPECT_EQ(d.info.format, uint32_t(kDTFilePPAT));
        EXPECT_EQ(d.Index(5, 0), 5);
        DT_Palette pal;
        DT_ImageGetPalette(d.image, &pal);
        EXPECT_EQ(pal.count, 16u);
        // Entry 13 carries the value 15 - 13 = 2, so by value it fills slot 2; by place slot 2 is
        // entry 2 itself.
        EXPECT_EQ(pal.colors[2].red, byPlace ? 2 : 13) << byPlace;
    }
}

TEST(PpatDecode, RefusesBadRecords) {
    struct Case {
        const char* what;
        void (*edit)(PatSpec&);
        TSError want;
    } cases[] = {
        {"pixels wider than rows", [](PatSpec& s) { s.width = 9; }, kDTErrData},
        {"row bytes not a multiple of 4", [](PatSpec& s) { s.rowBytes = 6; }, kDTErrData},
        {"row bytes with bit 14", [](PatSpec& s) { s.rowBytes = 0x4004; s.height = 0; }, kDTErrData},
        {"empty bounds", [](PatSpec& s) { s.height = 0; }, kDTErrData},
        {"packed", [](PatSpec& s) { s.packType = 1; }, kDTErrData},
        {"pixel size 3", [](PatSpec& s) { s.pixelSize = 3; }, kDTErrFormat},
    };
    // Width 9 needs 36 bits where a row of 4 bytes has 32. Pixel size 3 is the one case answered
    // with the format error instead of the data error.
    for (const Case& c : cases) {
        PatSpec s;
        c.edit(s);
        Decoded d;
        Decode(MakePattern(s), d);
        EXPECT_EQ(d.err, c.want) << c.what;
    }
    // Without a table the rows end the file, so dropping one byte leaves 85 of 86.
    Bytes cut = MakePattern(PatSpec{});
    cut.pop_back();  // the last row ends early
    Decoded d;
    Decode(cut, d);
    EXPECT_EQ(d.err, kDTErrData);
}

// The caller owns the result. Values depend on both x and y so that shifted or swapped pixels
// show, and the casts wrap: x = 7 gives red 280 + y, stored as 24 + y.
DT_Image MakeImage(int w, int h, int32_t format) {
    const DT_Rect r{0, 0, w, h};
    DT_Image image = DT_ImageCreate(&r, format, nullptr);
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

TEST(PpatEncode, RoundTrips) {
    for (const int32_t format : {kDTFormat8, kDTFormat16, kDTFormat32}) {
        tstest::Image image(MakeImage(8, 4, format));
        const Bytes file = tstest::EncodeWith(PPAT_Encode, image);
        ASSERT_FALSE(file.empty());
        EXPECT_TRUE(PPAT_CheckFileType(file.data(), uint32_t(file.size())));
        Decoded d;
        Decode(file, d);
        ASSERT_EQ(d.err, 0) << format;
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 8; x++) {
                DT_Color a, b = d.At(x, y);
                DT_ImageGetRawColor(image, nullptr, x, y, &a);
                // A 16-bit pixel holds five bits per component, so the lower three bits are left
                // out of the comparison.
                if (format == kDTFormat16) {
                    a.red >>= 3, a.green >>= 3, a.blue >>= 3;
                    b.red >>= 3, b.green >>= 3, b.blue >>= 3;
                }
                ASSERT_TRUE(tstest::SameColor(a, b)) << format << " " << x << "," << y;
            }
        }
        // The encoded bytes must also be recognised by content alone. The handle made here has to
        // be released by hand.
        Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
        EXPECT_EQ(DT_ImageFileFormat(data), uint32_t(kDTFilePPAT));
        IndirectDeallocate(data);
    }
}

TEST(PpatEncode, Refusals) {
    // Width 3 is not a power of two. At 32 bits, 4096 pixels take 16384 bytes a row, which is
    // 0x4000, the bit 14 refused in the decoder's cases.
    tstest::Image odd(MakeImage(3, 4, kDTFormat32));
    tstest::Image wide(MakeImage(4096, 2, kDTFormat32));
    for (DT_Image image : {odd.image, wide.image}) {
        TSError err = 0;
        EXPECT_TRUE(tstest::EncodeWith(PPAT_Encode, image, nullptr, &err).empty());
        EXPECT_EQ(err, kDTErrData);
    }
    // Written, but a row length of 2 is not one the reader takes.
    tstest::Image small(MakeImage(2, 2, kDTFormat8));
    const Bytes file = tstest::EncodeWith(PPAT_Encode, small);
    ASSERT_FALSE(file.empty());
    Decoded d;
    Decode(file, d);
    EXPECT_EQ(d.err, kDTErrData);
}

}  // namespace
