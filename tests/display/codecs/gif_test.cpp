// The GIF codec: the sniffer, the reader's blocks, transparency, interlacing and LZW
// faults on hand-made files, and writer output checked byte by byte and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../display_fixtures.h"
#include "tessera/core.h"
#include "tessera/display.h"

namespace {

// Checks GIF reading and writing in memory, against files whose bytes the tests control. For
// reading, a test fills a GifSpec, packs its LZW codes with PackCodes, lays the file out with
// Build and passes it to Decode, which leaves the error, image and alpha in a Decoded holder. For
// writing, Fill or a fixed pattern paints an image, Encode returns the file's bytes, and the tests
// look at fixed offsets in them before decoding them again. The environment registered here is
// owned by GoogleTest and set up before the first test runs.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using Bytes = std::vector<uint8_t>;

// Low byte first, as GIF stores its 16-bit fields: 300 becomes 0x2C 0x01. Bits above the sixteenth
// are dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Packs codes least significant bit first at the widths a reader uses, tracking the table
// as the reader grows it, and cuts them into sub-blocks of up to 255 bytes.
Bytes PackCodes(int minSize, const std::vector<int>& codes, bool endBlock = true) {
    // The two codes after the single-pixel ones are reserved, so with minSize 2 clear is 4, end is
    // 5 and the first free code is 6. Codes start one bit wider than minSize, here 3 bits.
    const int clear = 1 << minSize, end = clear + 1;
    int size = minSize + 1, top = 1 << size, next = clear + 2;
    bool afterClear = true;
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    for (const int code : codes) {
        // Fewer than 8 bits are left over from the previous code and a code has at most 12, so the
        // accumulator cannot overflow.
        acc |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
        // The clear code itself goes out at the old width; only the codes after it start again at
        // minSize + 1 bits.
        if (code == clear) {
            size = minSize + 1, top = 1 << size, next = clear + 2, afterClear = true;
        } else if (code != end) {
            // The first code after a clear has no predecessor to extend, so it adds no table
            // entry. Once the table is full at 4096, next stays at top and the width stays at 12.
            if (!afterClear && next < top) next++;
            afterClear = false;
            // The width changes after the code that fills the table. For minSize 2 and codes 4, 0,
            // 1, 2, 3, 5, next reaches 8 at code 2, so 3 and 5 are written with 4 bits and the
            // stream takes 20 bits, or 3 bytes.
            if (next >= top && size < 12) top *= 2, size++;
        }
    }
    if (bits > 0) data.push_back(uint8_t(acc));
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    // A zero length byte ends the chain of sub-blocks. Leaving it out imitates a file that was cut
    // off.
    if (endBlock) out.push_back(0);
    return out;
}

// The defaults describe a 2 x 2 image with a four-entry global table, lacking only its data. A
// test changes just the fields it is about, and nothing here checks that they agree, so broken
// headers can be described too.
struct GifSpec {
    std::string signature = "GIF89a";
    int globalCode = 1;  // table of 2^(code + 1) entries; -1 for none
    uint8_t background = 0;
    Bytes extensions;
    uint16_t left = 0, top = 0, width = 2, height = 2;
    bool interlaced = false;
    int localCode = -1;
    int minSize = 2;
    Bytes data;  // sub-blocks and terminator
};

// Entry i gets the colour (10i, 10i + 1, 10i + 2), each wrapped to a byte, and there are 2 << code
// entries. Global and local tables therefore start with the same colours and differ only in
// length.
Bytes Table(int code) {
    Bytes t;
    for (int i = 0; i < (2 << code); i++) {
        t.push_back(uint8_t(i * 10));
        t.push_back(uint8_t(i * 10 + 1));
        t.push_back(uint8_t(i * 10 + 2));
    }
    return t;
}

// Signature and screen descriptor take 13 bytes, then come the global table, extensions, image
// descriptor, local table, code size, data and trailer. Width and height serve both as screen size
// and as image size, even when left and top move the image.
Bytes Build(const GifSpec& s) {
    Bytes b(s.signature.begin(), s.signature.end());
    Put16(b, s.width);
    Put16(b, s.height);
    b.push_back(uint8_t(s.globalCode >= 0 ? 0x80 | s.globalCode : 0));
    b.push_back(s.background);
    b.push_back(0);
    if (s.globalCode >= 0) {
        const Bytes t = Table(s.globalCode);
        b.insert(b.end(), t.begin(), t.end());
    }
    b.insert(b.end(), s.extensions.begin(), s.extensions.end());
    b.push_back(0x2C);
    Put16(b, s.left);
    Put16(b, s.top);
    Put16(b, s.width);
    Put16(b, s.height);
    b.push_back(uint8_t((s.interlaced ? 0x40 : 0) | (s.localCode >= 0 ? 0x80 | s.localCode : 0)));
    if (s.localCode >= 0) {
        const Bytes t = Table(s.localCode);
        b.insert(b.end(), t.begin(), t.end());
    }
    b.push_back(uint8_t(s.minSize));
    b.insert(b.end(), s.data.begin(), s.data.end());
    b.push_back(0x3B);
    return b;
}

// A graphic control extension: a four-byte block holding the flags, a zero delay and the colour
// index, closed by a zero byte. Bit 0 of the flags says whether the index counts as transparent,
// so an index can be present without taking effect.
Bytes Control(bool transparent, uint8_t index) {
    return {0x21, 0xF9, 0x04, uint8_t(transparent ? 1 : 0), 0, 0, index, 0};
}

// Owns the decoded image and disposes of it at the end of the test's scope, including when an
// ASSERT leaves early. Keep one holder per image, since a copy would dispose of the same image
// again.
struct Decoded {
    TSError err = 0;
    DT_Image image = nullptr;
    DT_AlphaInfo alpha{};
    DT_FileInfo info{};
    ~Decoded() { DT_ImageDispose(image); }
    uint8_t Pixel(int x, int y) const {
        uint8_t v = 0;
        DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &v);
        return v;
    }
    DT_Palette Palette() const {
        DT_Palette p{};
        DT_ImageGetPalette(image, &p);
        return p;
    }
};

// Returns through a pointer because ASSERT macros need a void function. The codec's own error is
// stored rather than asserted, so tests can expect failures.
void Decode(const Bytes& file, Decoded* d) {
    DT_Buffer* buf = DT_BufferCreate();
    ASSERT_EQ(DT_BufferWrite(buf, file.data(), uint32_t(file.size())), kTSNoError);
    // A non-null marker that is never dereferenced: the check after decoding passes only if the
    // decoder itself has set the mask to null.
    DT_Image mask = reinterpret_cast<DT_Image>(1);
    d->err = GIF_Decode(buf, &d->image, &mask, &d->alpha, &d->info);
    EXPECT_EQ(mask, nullptr);
    if (d->err) EXPECT_EQ(d->image, nullptr);
    DT_BufferDispose(buf);
}

// Without err a failed encode is reported as a test failure; with err the caller judges the code.
// The bytes are copied before the buffer is disposed of and are returned in both cases, so a test
// can also see that a refused image wrote nothing.
Bytes Encode(DT_Image image, const DT_AlphaInfo* alpha, const DT_FileInfo* info,
             TSError* err = nullptr) {
    DT_Buffer* buf = DT_BufferCreate();
    const TSError e = GIF_Encode(buf, image, nullptr, alpha, info);
    if (err) *err = e;
    else EXPECT_EQ(e, kTSNoError);
    Bytes out(*buf->data, *buf->data + buf->size);
    DT_BufferDispose(buf);
    return out;
}

// Six bytes are enough and further ones are ignored, but five are too few and the letter case
// counts. The decoder has to refuse a wrong signature as well, not just the sniffer.
TEST(GifSniff, SignaturesCaseAndLength) {
    EXPECT_EQ(GIF_CheckFileType(reinterpret_cast<const uint8_t*>("GIF87a"), 6), 1);
    EXPECT_EQ(GIF_CheckFileType(reinterpret_cast<const uint8_t*>("GIF89a!"), 7), 1);
    EXPECT_EQ(GIF_CheckFileType(reinterpret_cast<const uint8_t*>("GIF89A"), 6), 0);
    EXPECT_EQ(GIF_CheckFileType(reinterpret_cast<const uint8_t*>("GIF89a"), 5), 0);
    GifSpec s;
    s.signature = "GIF89A";
    Decoded d;
    Decode(Build(s), &d);
    EXPECT_EQ(d.err, kDTErrFormat);
}

// A 1-pixel-wide image whose rows hold their position in the file; the image must show
// them in interlace order.
TEST(GifDecode, InterlacedRowsLandInPassOrder) {
    // Element y is the file row that belongs at image row y. GIF sends rows 0, 8, ... first, then
    // 4, 12, ..., then 2, 6, ..., then the odd ones. With five rows the file order is 0, 4, 2, 1,
    // 3, so image row 3 shows file row 4.
    const std::vector<std::vector<int>> expected = {{0, 1}, {0, 2, 1}, {0, 3, 2, 4, 1}};
    for (const auto& rows : expected) {
        GifSpec s;
        s.width = 1;
        s.height = uint16_t(rows.size());
        s.interlaced = true;
        // Five rows need the pixel values 0 to 4, one more than a four-entry table offers. Eight
        // entries go with minSize 3, which makes 8 the clear code and 9 the end code.
        s.globalCode = 2;
        s.minSize = 3;
        std::vector<int> codes = {8};
        for (int i = 0; i < int(rows.size()); i++) codes.push_back(i);
        codes.push_back(9);
        s.data = PackCodes(3, codes);
        Decoded d;
        Decode(Build(s), &d);
        ASSERT_EQ(d.err, kTSNoError);
        EXPECT_EQ(d.info.interlaced, 1);
        for (int y = 0; y < int(rows.size()); y++) EXPECT_EQ(d.Pixel(0, y), rows[y]) << y;
    }
}

TEST(GifDecode, TransparencyComesFromControlOrBackground) {
    struct Case {
        const char* name;
        std::string signature;
        int globalCode;
        Bytes extensions;
        int expectIndex;  // -1 opaque
    };
    // Two extensions in a row: the first makes index 2 transparent, the second names index 3 with
    // its flag off. The second must neither cancel the first nor replace its index.
    Bytes two = Control(true, 2);
    const Bytes opaque = Control(false, 3);
    two.insert(two.end(), opaque.begin(), opaque.end());
    const Case cases[] = {
        {"89a global table: background", "GIF89a", 1, {}, 1},
        {"87a global table: opaque", "GIF87a", 1, {}, -1},
        {"control replaces background", "GIF89a", 1, Control(true, 3), 3},
        {"later control without colour keeps first", "GIF89a", 1, two, 2},
        {"87a ignores control", "GIF87a", 1, Control(true, 3), -1},
    };
    for (const Case& c : cases) {
        GifSpec s;
        s.signature = c.signature;
        s.globalCode = c.globalCode;
        // Background 1 differs from the indices 2 and 3 used in the control blocks, so the
        // transparent entry shows which source the decoder took.
        s.background = 1;
        s.extensions = c.extensions;
        s.data = PackCodes(2, {4, 0, 1, 2, 3, 5});
        Decoded d;
        Decode(Build(s), &d);
        ASSERT_EQ(d.err, kTSNoError) << c.name;
        const DT_Palette p = d.Palette();
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(p.colors[i].alpha, i == c.expectIndex ? 0 : 255) << c.name << i;
        }
        if (c.expectIndex >= 0) {
            EXPECT_EQ(d.alpha.mode, uint32_t(kDTAlphaColorKey)) << c.name;
            EXPECT_EQ(d.alpha.level, c.expectIndex) << c.name;
        } else {
            EXPECT_EQ(d.alpha.mode, uint32_t(kDTAlphaIgnore)) << c.name;
        }
    }
}

TEST(GifDecode, LocalTableAndImageRectangle) {
    GifSpec s;
    s.signature = "GIF87a";
    // The global table has 256 entries and the local one 4, so the palette count checked below
    // tells which of them was used.
    s.globalCode = 7;
    s.localCode = 1;
    s.left = 10, s.top = 20, s.width = 30, s.height = 40;
    // One clear, then a run of 1200 zeros built from growing strings, then the end code.
    std::vector<int> codes = {4, 0};
    int filled = 1, next = 6;
    codes.push_back(6), filled += 2;  // 6 = "00" (the code being defined)
    // Code n stands for n - 4 zeros, so each round adds next - 4 pixels and the following code is
    // one longer. The loop stops at 1178 pixels, before a string could overrun the image, and 22
    // single zeros complete the 30 x 40 = 1200.
    while (filled + (next - 6 + 3) <= 1200) {
        codes.push_back(next), filled += next - 6 + 2, next++;
    }
    while (filled < 1200) codes.push_back(0), filled++;
    codes.push_back(5);
    s.data = PackCodes(2, codes);
    Decoded d;
    Decode(Build(s), &d);
    ASSERT_EQ(d.err, kTSNoError);
    DT_ImageInfo info;
    DT_ImageGetInfo(d.image, nullptr, &info);
    EXPECT_EQ(info.bounds.left, 10);
    EXPECT_EQ(info.bounds.top, 20);
    EXPECT_EQ(info.bounds.right, 40);
    EXPECT_EQ(info.bounds.bottom, 60);
    const DT_Palette p = d.Palette();
    EXPECT_EQ(p.count, 4u);
    EXPECT_EQ(p.colors[3].red, 30);
    // The last pixel, counted from the image's top-left corner and not from its bounds, which
    // start at (10, 20).
    EXPECT_EQ(d.Pixel(29, 39), 0);
}

TEST(GifDecode, DamagedStreamsGiveTheirCodes) {
    struct Case {
        const char* name;
        std::vector<int> codes;
        bool endBlock;
        TSError expect;
    };
    // The image has four pixels. After codes 4 and 0 the next free code is 6, so 7 is undefined.
    // An explicit end code is accepted with only two pixels delivered, whereas a terminator block
    // with pixels missing is a data error; once all pixels are there, the end code may be absent.
    const Case cases[] = {
        {"no leading clear", {0, 1, 2, 3, 5}, true, kTSNoError},
        {"code above the next free one", {4, 0, 7, 5}, true, kDTErrFormat},
        {"more pixels than the image", {4, 0, 1, 2, 3, 0, 5}, true, kDTErrData},
        {"ends before its end code", {4, 0, 1, 2}, false, kDTErrData},
        {"end block after every row", {4, 0, 1, 2, 3}, true, kTSNoError},
        {"end block with rows missing", {4, 0}, true, kDTErrData},
        {"end code before the last row", {4, 0, 1, 5}, true, kTSNoError},
    };
    for (const Case& c : cases) {
        GifSpec s;
        s.data = PackCodes(2, c.codes, c.endBlock);
        Bytes file = Build(s);
        // With the terminator omitted, the trailer 0x3B would be read as the length of a further
        // 59-byte sub-block, so it goes too and the file stops right after the codes.
        if (!c.endBlock) file.pop_back();  // no trailer either
        Decoded d;
        Decode(file, &d);
        EXPECT_EQ(d.err, c.expect) << c.name;
    }
}

// With a minimum code size of 9 the single-pixel codes run past 255 and keep their low
// byte, also when a later code repeats them.
TEST(GifDecode, NineBitRootsKeepTheirLowByte) {
    GifSpec s;
    s.minSize = 9;
    // Clear is 512, end is 513 and the first free code is 514, which stands for the pair 300, 257.
    // The low bytes are 300 - 256 = 44 and 257 - 256 = 1, so both rows read 44, 1.
    s.data = PackCodes(9, {512, 300, 257, 514, 513});
    Decoded d;
    Decode(Build(s), &d);
    ASSERT_EQ(d.err, kTSNoError);
    EXPECT_EQ(d.Pixel(0, 0), 44);
    EXPECT_EQ(d.Pixel(1, 0), 1);
    EXPECT_EQ(d.Pixel(0, 1), 44);
    EXPECT_EQ(d.Pixel(1, 1), 1);
}

TEST(GifDecode, RefusesHeadersItCannotTake) {
    struct Case {
        const char* name;
        GifSpec spec;
        TSError expect;
    };
    std::vector<Case> cases(6);
    cases[0] = {"no colour table", {}, kDTErrFormat};
    cases[0].spec.globalCode = -1;
    cases[1] = {"width 0", {}, kDTErrFormat};
    cases[1].spec.width = 0;
    cases[2] = {"height 0", {}, kDTErrFormat};
    cases[2].spec.height = 0;
    cases[3] = {"right beyond the limits", {}, kDTErrFormat};
    // With the default width of 2 the right edge would lie at 32769.
    cases[3].spec.left = 32767;
    cases[4] = {"minimum code size 10", {}, kDTErrFormat};
    cases[4].spec.minSize = 10;
    cases[5] = {"cut inside the table", {}, kDTErrData};
    for (Case& c : cases) {
        // All cases get valid codes for a 2 x 2 image, so the fault named in the case is what the
        // decoder has to stop at.
        c.spec.data = PackCodes(2, {4, 0, 1, 2, 3, 5});
        Bytes file = Build(c.spec);
        // 15 bytes keep the 13-byte header and two of the table's twelve bytes.
        if (std::string(c.name) == "cut inside the table") file.resize(15);
        Decoded d;
        Decode(file, &d);
        EXPECT_EQ(d.err, c.expect) << c.name;
    }
}

// Red equals the index, so all entries differ. Blue wraps: entry 40 has 280 - 256 = 24. The count
// must not exceed the 256 colours the tests use at most.
DT_Palette Gradient(uint32_t count) {
    DT_Palette p{};
    p.count = count;
    for (uint32_t i = 0; i < count; i++) {
        p.colors[i] = DT_Color{255, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    }
    return p;
}

// The same seed gives the same pixels on all platforms, as the standard fixes this generator's
// output. The modulo must not be zero, and it may exceed the palette's count to produce indices
// without a colour.
void Fill(DT_Image image, int width, int height, uint32_t seed, uint32_t modulo) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; y++) {
        for (auto& v : row) v = uint8_t(rng() % modulo);
        DT_ImageSetRawPixels(image, nullptr, y, row.data());
    }
}

TEST(GifEncode, RoundTripsPastTheCodeLimit) {
    const DT_Palette pal = Gradient(256);
    for (const bool interlaced : {false, true}) {
        // 97 x 61 = 5917 random pixels seldom repeat a pair, so nearly every pixel adds a table
        // entry. Only 3838 codes are free between 258 and 4096, so the writer has to get past a
        // full table.
        tstest::Image image({0, 0, 97, 61}, kDTFormat8, &pal);
        Fill(image, 97, 61, 7, 256);
        DT_FileInfo info;
        DT_FileInfoDefaults(&info);
        info.interlaced = interlaced;
        const Bytes file = Encode(image, nullptr, &info);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
        // Position of the image descriptor, directly after the header and the 256-entry table. Its
        // flags are at offset 9, the code size at 10 and the first sub-block at 11.
        const size_t desc = 13 + 3 * 256;
        EXPECT_EQ(file[desc + 9], interlaced ? 0x40 : 0);
        // Every sub-block but the last holds 254 bytes.
        size_t at = desc + 11, blocks = 0;
        while (file[at] != 0) {
            // Looks at the length byte of the following block: if that is zero, the current block
            // is the last and may be shorter.
            if (file[at + 1 + file[at]] != 0) EXPECT_EQ(file[at], 254);
            at += 1 + file[at];
            blocks++;
        }
        EXPECT_GT(blocks, 20u);
        Decoded d;
        Decode(file, &d);
        ASSERT_EQ(d.err, kTSNoError);
        EXPECT_EQ(d.info.interlaced, interlaced);
        for (int y = 0; y < 61; y++) {
            for (int x = 0; x < 97; x++) {
                uint8_t want;
                DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &want);
                ASSERT_EQ(d.Pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

// Long runs make strings far longer than a row piece; narrow images make strings that
// run over several rows.
TEST(GifEncode, RoundTripsLongStringsAndNarrowImages) {
    const DT_Palette pal = Gradient(256);
    const struct { int width, height; } sizes[] = {{300, 40}, {1, 40}, {3, 2}, {5, 300}};
    for (const auto& size : sizes) {
        tstest::Image image({0, 0, size.width, size.height}, kDTFormat8, &pal);
        for (int y = 0; y < size.height; y++) {
            std::vector<uint8_t> row(size_t(size.width));
            // Equal pixels form bands 37 wide and 9 high. In images up to 5 wide, x / 37 is 0, so
            // a run continues across row ends: 45 equal pixels over nine rows at width 5.
            for (int x = 0; x < size.width; x++) row[size_t(x)] = uint8_t((x / 37 + y / 9) % 3);
            DT_ImageSetRawPixels(image, nullptr, y, row.data());
        }
        Decoded d;
        Decode(Encode(image, nullptr, nullptr), &d);
        ASSERT_EQ(d.err, kTSNoError) << size.width;
        for (int y = 0; y < size.height; y++) {
            for (int x = 0; x < size.width; x++)
                ASSERT_EQ(d.Pixel(x, y), (x / 37 + y / 9) % 3) << size.width << ": " << x << "," << y;
        }
    }
}

TEST(GifEncode, TableSizeFollowsColoursAndIndices) {
    struct Case {
        uint32_t count, modulo;
        uint8_t flags, minSize;
    };
    // The last case uses indices past its 2-entry palette.
    const Case cases[] = {{2, 2, 0x80, 2}, {3, 3, 0x91, 2}, {16, 16, 0xB3, 4}, {2, 6, 0xA2, 3}};
    for (const Case& c : cases) {
        const DT_Palette pal = Gradient(c.count);
        tstest::Image image({0, 0, 40, 30}, kDTFormat8, &pal);
        Fill(image, 40, 30, c.count, c.modulo);
        const Bytes file = Encode(image, nullptr, nullptr);
        EXPECT_EQ(file[10], c.flags) << c.count;
        // The low three bits of the flags give the table size: 0x91 means 2 << 1 = 4 entries for
        // three colours. In the last case the indices reach 5, so 0xA2 announces 8 entries
        // although the palette has 2.
        const uint32_t entries = 2u << (c.flags & 7);
        if (c.count == 3) {
            // Byte 9 of the table starts the fourth entry, which pads three colours to four and is
            // expected to be black in red and green.
            EXPECT_EQ(file[13 + 9], 0);
            EXPECT_EQ(file[13 + 10], 0);
        }
        // The code size follows the ten-byte image descriptor. It is 2 even for two colours, the
        // smallest value GIF allows.
        EXPECT_EQ(file[13 + 3 * entries + 10], c.minSize) << c.count;
        Decoded d;
        Decode(file, &d);
        ASSERT_EQ(d.err, kTSNoError);
        for (int y = 0; y < 30; y++) {
            for (int x = 0; x < 40; x++) {
                uint8_t want;
                DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &want);
                ASSERT_EQ(d.Pixel(x, y), want) << c.count;
            }
        }
    }
}

TEST(GifEncode, TransparencyOriginAndLimits) {
    const DT_Palette pal = Gradient(16);
    tstest::Image image({-5, 3, 11, 19}, kDTFormat8, &pal);
    DT_AlphaInfo alpha;
    DT_AlphaInfoDefaults(&alpha);
    EXPECT_EQ(Encode(image, &alpha, nullptr)[4], '7');
    alpha.mode = kDTAlphaColorKey;
    alpha.level = 7;
    const Bytes file = Encode(image, &alpha, nullptr);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    // The control block comes right after the 16-entry table and takes 8 bytes. The descriptor's
    // marker is then at ext + 8, left at ext + 9 and top at ext + 11, both low byte first.
    const size_t ext = 13 + 3 * 16;
    const Bytes control(file.begin() + long(ext), file.begin() + long(ext + 8));
    EXPECT_EQ(control, (Bytes{0x21, 0xF9, 0x04, 0x01, 0, 0, 7, 0}));
    EXPECT_EQ(file[ext + 9] | file[ext + 10] << 8, 0);  // left -5 written as 0
    EXPECT_EQ(file[ext + 11] | file[ext + 12] << 8, 3);
    Decoded d;
    Decode(file, &d);
    ASSERT_EQ(d.err, kTSNoError);
    EXPECT_EQ(d.alpha.level, 7);
    EXPECT_EQ(d.Palette().colors[7].alpha, 0);

    // The bounds span 32767 + 32768 = 65535 pixels. Creating such an image has to succeed, so that
    // the error checked below comes from the encoder.
    tstest::Image wide({-32768, 0, 32767, 1}, kDTFormat8, &pal);
    ASSERT_NE(wide.image, nullptr);
    TSError err = 0;
    EXPECT_TRUE(Encode(wide, nullptr, nullptr, &err).empty());
    EXPECT_EQ(err, kDTErrData);
}

TEST(GifEncode, DirectImagesMapOntoTheDefaultPalette) {
    tstest::Image image({0, 0, 3, 1}, kDTFormat32);
    // The colours are taken from the default palette itself, so mapping them must give back their
    // own indices, including the first and the last.
    const DT_Color row[3] = {gDT_DefaultPalette.colors[0], gDT_DefaultPalette.colors[100],
                             gDT_DefaultPalette.colors[255]};
    DT_ImageSetRawColors(image, nullptr, 0, row);
    Decoded d;
    Decode(Encode(image, nullptr, nullptr), &d);
    ASSERT_EQ(d.err, kTSNoError);
    EXPECT_EQ(d.Pixel(0, 0), 0);
    EXPECT_EQ(d.Pixel(1, 0), 100);
    EXPECT_EQ(d.Pixel(2, 0), 255);
}

// Goes through the general save, recognise and load calls instead of the codec functions. The
// caller ends up owning both the file and the loaded image and releases them itself.
TEST(GifDispatch, LoadsAndSavesThroughTheFileInterface) {
    const DT_Palette pal = Gradient(4);
    tstest::Image image({0, 0, 5, 4}, kDTFormat8, &pal);
    Fill(image, 5, 4, 3, 4);
    DT_FileInfo info;
    DT_FileInfoDefaults(&info);
    info.format = TS_FOURCC('G', 'I', 'F', ' ');
    Indirect file = nullptr;
    ASSERT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &file), kTSNoError);
    EXPECT_EQ(DT_ImageFileFormat(file), uint32_t(kDTFileGIF));
    DT_Image loaded = nullptr;
    ASSERT_EQ(DT_ImageFileLoad(file, &loaded, nullptr, nullptr, &info), kTSNoError);
    EXPECT_EQ(info.format, uint32_t(kDTFileGIF));
    // Compares the last pixel of the 5 x 4 image, the one that depends on the whole code stream
    // having been read.
    uint8_t a, b;
    DT_ImageGetRawPixel(image, nullptr, nullptr, 4, 3, &a);
    DT_ImageGetRawPixel(loaded, nullptr, nullptr, 4, 3, &b);
    EXPECT_EQ(a, b);
    DT_ImageDispose(loaded);
    IndirectDeallocate(file);
}

}  // namespace
