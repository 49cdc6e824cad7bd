// The blitter family against a reference written straight from the pixel rules:
// every member, every pair of pixel layouts, the scale and tile walks; and every
// fast member against the generic member of its table on images made alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display/blit.h"
#include "display_fixtures.h"
#include "tessera/internal/display.h"

namespace {

// The pointer is never read; its initializer runs for the registration, which must happen before
// the tests start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using tstest::Image;

// Eight layouts give 64 ordered pairs of source and destination. The casts are needed because
// constants with the top bit set do not fit int32_t, and narrowing them inside braces would not
// compile.
const int32_t kFormats[] = {8, 0x555, 0x1555, 0x4444, (int32_t)0x80004444, 0x888, 0x8888,
                            (int32_t)0x80008888};

// Holds an image locked for one scope. Declare it after its Image: locals are destroyed in reverse
// order, so the unlock then runs while the image still exists.
struct Locked {
    DT_Image image;
    DT_ImageRecord* record;
    explicit Locked(DT_Image i) : image(i), record(_DT_ImageGetImage(i)) {
        // EXPECT rather than ASSERT, because a fatal assertion returns a value from the enclosing
        // function and so cannot be used in a constructor.
        EXPECT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    }
    ~Locked() { DT_ImageUnlock(image, nullptr); }
    uint8_t* Pixel(int x, int y) const {
        // Rows are stepped by rowBytes, which may be larger than the pixels need, so pixels of
        // neighbouring rows are not assumed to be contiguous. The address is read from the record
        // on each call, after the constructor has locked the image.
        return record->baseAddress + y * record->rowBytes + x * record->bytesPerPixel;
    }
};

// Randomizes the pixel bytes, spare and alpha bits included, but leaves row padding alone. It
// draws one number per byte, so with a fixed seed the order of the Fill calls decides the data of
// later cases.
void Fill(const Locked& l, int w, int h, std::mt19937& random) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * l.record->bytesPerPixel; ++x) l.Pixel(0, y)[x] = uint8_t(random());
}

// Copies the bytes so that the pointer need not be aligned, and starts from zero so that a short
// pixel has clear upper bits. On a little-endian host the bytes 0x34 0x12 read as 0x1234. The
// count must not exceed 4.
uint32_t LoadPixel(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

// ---- The reference: one pixel at a time, from the rules as written. ----

struct Colour {
    // Channels are 0 to 255 once expanded, held as signed ints so that BlendRef can take a
    // negative difference.
    int a, r, g, b;
};

// Extracts channel c (0 alpha, 1 red, 2 green, 3 blue) and scales it by multiplier/256; a
// multiplier of 256 would leave the field unchanged. A channel whose mask is 0 reads as 0.
int Expand(const DT_ImageRecord* im, uint32_t pixel, int c) {
    return int((((pixel >> im->shifts[c]) & im->masks[c]) * uint32_t(im->multipliers[c])) >> 8);
}

// For an 8-bit image the word is the palette entry's four bytes, not the index. The image's shifts
// and masks therefore describe a palette entry there, and Read needs no separate path for indexed
// pixels.
uint32_t Word(const DT_ImageRecord* im, const uint8_t* p) {
    if (im->bytesPerPixel == 1) {
        uint32_t w;
        std::memcpy(&w, &im->palette.colors[*p], 4);
        return w;
    }
    return LoadPixel(p, im->bytesPerPixel);
}

Colour Read(const DT_ImageRecord* im, const uint8_t* p) {
    const uint32_t w = Word(im, p);
    return {Expand(im, w, 0), Expand(im, w, 1), Expand(im, w, 2), Expand(im, w, 3)};
}

// Moves d towards s by w/256, so weight 256 gives s exactly. The rounding direction matters: s=0,
// d=255, w=1 makes the product -255, which becomes 0 and leaves 255, whereas an arithmetic right
// shift would round down to -1 and give 254.
int BlendRef(int s, int d, int w) {
    const int product = (s - d) * w;
    return d + (product < 0 ? -((-product) / 256) : product / 256);  // toward zero
}

// Keeps the top bits of an 8-bit value and moves them into place: 200 in a 5-bit channel becomes
// 200 >> 3 = 25. The value must lie in 0 to 255, or it would spill into the neighbouring field. A
// channel without bits contributes nothing.
uint32_t ReduceRef(const DT_ImageRecord* im, int value, int c) {
    return im->bits[c] ? (uint32_t(value) >> (8 - im->bits[c])) << im->shifts[c] : 0;
}

// Works out one destination pixel in four steps: coverage and skipping by kind, the blend weight,
// the colour, then the stored alpha by mode. m is the mask byte; value is the level for Uniform
// and Combined and the key for ColorKey.
void Reference(DT_BlitKind kind, DT_BlitMode mode, const DT_ImageRecord* dst, uint8_t* d,
               const DT_ImageRecord* src, const uint8_t* s, uint8_t m, uint32_t value) {
    // The alpha choice further down exempts only ColorKey from Save, so without this line an
    // Ignore copy in Save mode would be expected to keep the destination's alpha instead of
    // setting it to ones.
    if (kind == kDTBlitIgnore && mode == kDTBlitSave) mode = kDTBlitNone;  // no Save member
    const uint32_t sw = Word(src, s);
    Colour sc = Read(src, s);
    int coverage = 255;
    bool skip = false;
    switch (kind) {
    case kDTBlitBitmap: coverage = m; skip = m == 0; break;
    case kDTBlitInline: coverage = sc.a; skip = sc.a == 0; break;
    case kDTBlitUniform: coverage = int(value); break;
    // Both factors are widened from 0..255 to 0..256 before multiplying, so that two full levels
    // give 256. Level 128 with mask 128 gives 129 * 129 >> 8 = 65. Small products vanish: 1 with 1
    // gives 0, and the pixel is skipped.
    case kDTBlitCombined: {
        const int L = int(value);
        coverage = ((L + (L >> 7)) * (m + (m >> 7))) >> 8;
        skip = coverage == 0;
        break;
    }
    case kDTBlitColorKey: {
        // The key is compared without the alpha bits, so source pixels that differ only in alpha
        // match alike. For an 8-bit source the raw index is compared, not the palette colour.
        const uint32_t colours = (uint32_t(src->masks[1]) << src->shifts[1]) |
                                 (uint32_t(src->masks[2]) << src->shifts[2]) |
                                 (uint32_t(src->masks[3]) << src->shifts[3]);
        skip = src->bytesPerPixel == 1 ? *s == value : (sw & colours) == value;
        break;
    }
    default: break;
    }
    // Copy stores a pixel even at zero coverage or on a key match, since the coverage itself may
    // have to be written as alpha.
    if (mode == kDTBlitCopy) skip = false;
    if (skip) return;
    const bool blend = mode != kDTBlitCopy && kind != kDTBlitIgnore && kind != kDTBlitColorKey;
    // Coverage 128 to 255 gains one, so 255 becomes the exact weight 256 while 127 stays 127. The
    // & 1 keeps a Combined coverage of 256 at 256, because 256 >> 7 is 2. Uniform uses its level
    // as given, so its 255 falls just short of the source.
    const int weight = kind == kDTBlitUniform ? int(value) : coverage + ((coverage >> 7) & 1);
    Colour dc = Read(dst, d);
    int r = sc.r, g = sc.g, b = sc.b;
    if (blend) {
        r = BlendRef(r, dc.r, weight);
        g = BlendRef(g, dc.g, weight);
        b = BlendRef(b, dc.b, weight);
    }
    // The inverse table is indexed by the top four bits of red, green and blue: 0x12, 0x34, 0x56
    // give 0x100 | 0x30 | 0x05 = 0x135. An index carries no alpha, so the alpha rules below are
    // left out.
    if (dst->bytesPerPixel == 1) {
        *d = dst->inverse[((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4)];
        return;
    }
    // Full alpha is the default, and it is 0 when the layout has no alpha mask. Save keeps the
    // destination's bits except for ColorKey; Copy writes the coverage, except for Ignore and
    // ColorKey, which have none to write.
    const uint32_t ones = uint32_t(dst->masks[0]) << dst->shifts[0];
    uint32_t alpha = ones;
    if (mode == kDTBlitSave && kind != kDTBlitColorKey)
        alpha = LoadPixel(d, dst->bytesPerPixel) & ones;
    if (mode == kDTBlitCopy && kind != kDTBlitIgnore && kind != kDTBlitColorKey)
        alpha = ReduceRef(dst, coverage, 0);
    const uint32_t out = ReduceRef(dst, r, 1) | ReduceRef(dst, g, 2) | ReduceRef(dst, b, 3) | alpha;
    std::memcpy(d, &out, dst->bytesPerPixel);
}

// ---- Running one member and the reference over the same images. ----

constexpr int kW = 7, kH = 5;        // destination span
// 5 by 4 does not divide the 7 by 5 destination evenly, so scaling repeats some columns and not
// others, and tiling wraps in the middle of a row.
constexpr int kSW = 5, kSH = 4;      // source image

// Source column and row of destination pixel i for each operation.
uint32_t SourceIndex(DT_BlitOp op, uint32_t i, uint32_t error, uint32_t srcExtent, uint32_t dstExtent,
                     uint32_t tileStart, uint32_t tileSize) {
    // With 5 source and 7 destination columns and an error of 3 this gives 0, 1, 1, 2, 3, 4, 4.
    // The error must stay below srcExtent, or the last index would fall outside the source.
    if (op == kDTBlitOpScale) return (error + i * srcExtent) / dstExtent;
    // The walk begins inside the tile and wraps: start 2 in a width of 5 gives 2, 3, 4, 0, 1, 2,
    // 3.
    if (op == kDTBlitOpTile) return (tileStart + i) % tileSize;
    return i;
}

// The images of one pair of layouts, made once and refilled for every member.
struct Pair {
    // Members are initialized in declaration order, and that order matters: palette comes first,
    // building src fills it through Palette(), and dst is then given the filled palette. Moving
    // dst ahead of src would hand it an empty one.
    DT_Palette palette{};
    Image src, dst, mask;
    Pair(int32_t srcFormat, int32_t dstFormat, std::mt19937& random)
        : src(DT_GetRect(0, 0, kSW, kSH), srcFormat, Palette(random)),
          dst(DT_GetRect(0, 0, kW, kH), dstFormat, &palette),
          mask(DT_GetRect(0, 0, kSW, kSH), 8, &gDT_AlphaPalette) {}
    // Draws 1024 random bytes whatever the two formats are, so the random sequence does not depend
    // on whether the source is indexed.
    const DT_Palette* Palette(std::mt19937& random) {
        palette.count = 256;
        for (auto& c : palette.colors)
            c = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        return &palette;
    }
};

// Refills the images, computes the expected destination with Reference on a copy, runs the generic
// member on the real one and compares the bytes. The ASSERT at the end leaves only this function,
// so the caller's loops go on to the next combination.
void RunCase(DT_BlitOp op, DT_BlitKind kind, DT_BlitMode mode, const Pair& pair, std::mt19937& random) {
    SCOPED_TRACE(testing::Message() << "op " << op << " kind " << kind << " mode " << mode);
    Locked s(pair.src), d(pair.dst), m(pair.mask);
    Fill(s, kSW, kSH, random);
    Fill(d, kW, kH, random);
    Fill(m, kSW, kSH, random);
    // A few fully transparent and opaque mask bytes, and key-coloured source pixels.
    m.Pixel(0, 0)[0] = 0;
    m.Pixel(1, 0)[0] = 255;
    // 128 is the lowest level at which the weight gains one (129), so together with 0 and 255 the
    // ends and the step of the widening are present.
    m.Pixel(2, 0)[0] = 128;
    // Stays within 1 to 254. A Combined level of 254 widens to 255, and with a full mask gives
    // coverage 255, so the value Copy stores as alpha still fits eight bits.
    uint32_t value = 1 + random() % 254;
    if (kind == kDTBlitColorKey) {
        // The key comes from source pixel (1,1), the first one the plain blit reads. For direct
        // layouts it is rebuilt from the colour channels alone, so that alpha and spare bits stay
        // out of the key; for 8-bit images it is the index.
        const uint32_t w = LoadPixel(s.Pixel(1, 1), s.record->bytesPerPixel);
        if (s.record->bytesPerPixel == 1) {
            value = w;
        } else {
            Colour c = Read(s.record, s.Pixel(1, 1));
            value = ReduceRef(s.record, c.r, 1) | ReduceRef(s.record, c.g, 2) | ReduceRef(s.record, c.b, 3);
        }
    }

    DT_BlitParams p{};
    p.destination = d.record;
    p.source = s.record;
    p.mask = m.record;
    p.value = value;
    p.dstColors = d.record->bytesPerPixel == 1 ? d.record->palette.colors : nullptr;
    p.dstInverse = d.record->inverse;
    p.srcColors = s.record->bytesPerPixel == 1 ? s.record->palette.colors : nullptr;
    uint32_t startX = 0, startY = 0;
    // Begins at source (1,1) and covers 3 rows of 4 pixels, ending at the last source pixel. The
    // destination pixels beyond that span must come out unchanged, which the final comparison
    // checks.
    if (op == kDTBlitOpBlit) {
        p.rows = kSH - 1;
        p.columns = kSW - 1;
        startX = startY = 1;
    } else if (op == kDTBlitOpScale) {
        p.rows = kH;
        p.columns = kW;
        p.dstRows = kH;
        p.dstColumns = kW;
        p.srcRows = kSH;
        p.srcColumns = kSW;
        // An error of 2 over 4 source and 5 destination rows picks rows 0, 1, 2, 2, 3. A different
        // start from the horizontal one would expose a member that mixes up the two axes.
        p.errorV = 2;
        p.errorH = 3;
    } else {
        p.rows = kH;
        p.columns = kW;
        p.tileHeight = kSH;
        p.tileWidth = kSW;
        p.tileRow = 3;
        p.tileColumn = 2;
        startX = p.tileColumn;
        startY = p.tileRow;
    }
    // For tiling the source and mask pointers address the starting pixel inside the tile, not its
    // corner, and must agree with tileRow and tileColumn. For scaling they address the corner,
    // since startX and startY stay 0.
    p.dstPixels = d.Pixel(0, 0);
    p.srcPixels = s.Pixel(startX, startY);
    p.maskPixels = m.Pixel(startX, startY);

    // The reference's result, from a copy of the destination.
    const size_t dstBytes = size_t(d.record->rowBytes) * kH;
    // The copy must be taken before the member runs, because blends read the destination. It
    // includes row padding.
    std::vector<uint8_t> expected(d.record->baseAddress, d.record->baseAddress + dstBytes);
    for (uint32_t y = 0; y < p.rows; ++y)
        for (uint32_t x = 0; x < p.columns; ++x) {
            const uint32_t sx = op == kDTBlitOpBlit ? startX + x
                                                    : SourceIndex(op, x, p.errorH, kSW, kW, p.tileColumn, kSW);
            const uint32_t sy = op == kDTBlitOpBlit ? startY + y
                                                    : SourceIndex(op, y, p.errorV, kSH, kH, p.tileRow, kSH);
            Reference(kind, mode, d.record, expected.data() + y * d.record->rowBytes + x * d.record->bytesPerPixel,
                      s.record, s.Pixel(sx, sy), m.Pixel(sx, sy)[0], value);
        }
    DT_BlitGeneric(op, kind, mode)(p);
    // Comparing whole rows also catches writes into the padding or outside the span, as both
    // copies started with the same bytes there.
    ASSERT_EQ(std::memcmp(expected.data(), d.record->baseAddress, dstBytes), 0);
}

// The loops are bounded by the enum counts, so an added value would run without an edit here.
// Reference and SourceIndex would have to learn it first: an unknown kind falls through as a plain
// opaque blend.
TEST(Blitters, EveryGenericMemberMatchesTheReference) {
    std::mt19937 random(1);
    for (int32_t sf : kFormats)
        for (int32_t df : kFormats) {
            SCOPED_TRACE(testing::Message() << std::hex << "src 0x" << sf << " dst 0x" << df);
            const Pair pair(sf, df, random);
            for (uint32_t op = 0; op < kDTBlitOps; ++op)
                for (uint32_t kind = 0; kind < kDTBlitKinds; ++kind)
                    for (uint32_t mode = 0; mode < kDTBlitModes; ++mode)
                        RunCase(DT_BlitOp(op), DT_BlitKind(kind), DT_BlitMode(mode), pair, random);
        }
}

TEST(Blitters, ScaleAndTileColumnSequences) {
    struct Case {
        uint32_t src, dst, error;
        // Written out by hand, so this test does not lean on SourceIndex. For 2 to 4 columns with
        // error 1, (1 + 2i) / 4 gives 0, 0, 1, 1; for 3 to 2 with error 1, 1/2 and 4/2 give 0 and
        // 2.
        std::vector<uint32_t> columns;
    } cases[] = {{2, 4, 1, {0, 0, 1, 1}}, {4, 2, 0, {0, 2}}, {3, 2, 1, {0, 2}}};
    for (const Case& c : cases) {
        Image src(DT_GetRect(0, 0, int32_t(c.src), 1), 32);
        Image dst(DT_GetRect(0, 0, int32_t(c.dst), 1), 32);
        Locked s(src), d(dst);
        for (uint32_t x = 0; x < c.src; ++x) {
            // A pixel's value is its own column, so the output shows directly which column was
            // sampled. The top byte is masked off in the check because it is not part of the
            // colour.
            const uint32_t v = x;
            std::memcpy(s.Pixel(int(x), 0), &v, 4);
        }
        DT_BlitParams p{};
        p.destination = d.record;
        p.source = s.record;
        p.dstPixels = d.Pixel(0, 0);
        p.srcPixels = s.Pixel(0, 0);
        p.rows = 1;
        p.columns = c.dst;
        p.errorH = c.error;
        p.dstRows = p.srcRows = 1;
        p.dstColumns = c.dst;
        p.srcColumns = c.src;
        gDT_ScaleIgnore[6](p);
        for (uint32_t x = 0; x < c.dst; ++x)
            EXPECT_EQ(LoadPixel(d.Pixel(int(x), 0), 4) & 0xFFFFFF, c.columns[x]) << x;
    }
    // Tile width 4 from column 3: 3, 0, 1, 2, 3, 0.
    Image src(DT_GetRect(0, 0, 4, 1), 8);
    Image dst(DT_GetRect(0, 0, 6, 1), 8);
    Locked s(src), d(dst);
    for (int x = 0; x < 4; ++x) s.Pixel(x, 0)[0] = uint8_t(x);
    DT_BlitParams p{};
    p.destination = d.record;
    p.source = s.record;
    p.dstPixels = d.Pixel(0, 0);
    // The pointer starts at column 3 to agree with tileColumn, so the walk must wrap after a
    // single pixel.
    p.srcPixels = s.Pixel(3, 0);
    p.rows = 1;
    p.columns = 6;
    p.tileHeight = 1;
    p.tileWidth = 4;
    p.tileColumn = 3;
    gDT_TileIgnore[2](p);
    const uint8_t want[] = {3, 0, 1, 2, 3, 0};
    EXPECT_EQ(std::memcmp(d.Pixel(0, 0), want, 6), 0);
}

// Colour channels of two pixel rows of an image (padding bits may differ).
bool SameColours(const DT_ImageRecord* im, const uint8_t* a, const uint8_t* b, int columns) {
    // Compares expanded channels instead of raw bytes, so spare bits may differ. Alpha counts only
    // when the layout has alpha bits.
    for (int x = 0; x < columns; ++x) {
        const Colour ca = Read(im, a + x * im->bytesPerPixel), cb = Read(im, b + x * im->bytesPerPixel);
        const bool alpha = im->bits[0] == 0 || ca.a == cb.a;
        if (ca.r != cb.r || ca.g != cb.g || ca.b != cb.b || !alpha) return false;
    }
    return true;
}

TEST(Blitters, FastMembersMatchTheGenericOnesForImagesMadeAlike) {
    std::mt19937 random(7);
    struct Table {
        // Slot 0 holds the generic member, and the other slots tested here are fast ones for
        // images of one layout.
        const DT_Blitter* slots;
        DT_BlitOp op;
        DT_BlitKind kind;
    } tables[] = {{gDT_BlitIgnore, kDTBlitOpBlit, kDTBlitIgnore},
                  {gDT_ScaleIgnore, kDTBlitOpScale, kDTBlitIgnore},
                  {gDT_TileIgnore, kDTBlitOpTile, kDTBlitIgnore},
                  {gDT_BlitBitmap, kDTBlitOpBlit, kDTBlitBitmap},
                  {gDT_BlitColorKey, kDTBlitOpBlit, kDTBlitColorKey}};
    for (int32_t format : kFormats) {
        Image a(DT_GetRect(0, 0, kSW, kSH), format);
        Image proto(DT_GetRect(0, 0, kW, kH), format);
        const int slot = DT_BlitSlot(_DT_ImageGetImage(a), _DT_ImageGetImage(proto));
        const bool eight = format == 8;
        // Two 8-bit images share a stamp only when one was made like the other.
        EXPECT_EQ(slot, eight ? 0 : format == 0x555 || format == 0x1555 ? 3
                                      : format == 0x888 || format == 0x8888 ? 6 : 0)
            << std::hex << format;
        if (eight) {
            // Copying the stamp stands for making one image like the other, which is what moves an
            // 8-bit pair from slot 0 to slot 2.
            _DT_ImageGetImage(proto)->stamp = _DT_ImageGetImage(a)->stamp;
            EXPECT_EQ(DT_BlitSlot(_DT_ImageGetImage(a), _DT_ImageGetImage(proto)), 2);
        }
        const int s2 = DT_BlitSlot(_DT_ImageGetImage(a), _DT_ImageGetImage(proto));
        // In slot 0 the generic member would only be compared with itself. This passes over both
        // 4444 layouts and 0x80008888.
        if (s2 == 0) continue;
        for (const Table& t : tables) {
            SCOPED_TRACE(testing::Message() << std::hex << format << " table kind " << t.kind << " op " << t.op);
            ASSERT_NE(t.slots[s2], nullptr);
            Image fastDst(DT_GetRect(0, 0, kW, kH), format);
            Image slowDst(DT_GetRect(0, 0, kW, kH), format);
            Image mask(DT_GetRect(0, 0, kSW, kSH), 8, &gDT_AlphaPalette);
            Locked s(a), f(fastDst), g(slowDst), m(mask);
            Fill(s, kSW, kSH, random);
            Fill(f, kW, kH, random);
            // Both destinations start from the same bytes, so pixels that are skipped or lie
            // outside the blit compare equal unless a member touches them by mistake.
            std::memcpy(g.record->baseAddress, f.record->baseAddress, size_t(f.record->rowBytes) * kH);
            Fill(m, kSW, kSH, random);
            m.Pixel(0, 0)[0] = 0;
            DT_BlitParams p{};
            p.source = s.record;
            p.mask = m.record;
            p.srcColors = eight ? s.record->palette.colors : nullptr;
            p.dstColors = eight ? s.record->palette.colors : nullptr;
            p.dstInverse = s.record->inverse;
            p.srcPixels = s.Pixel(0, 0);
            p.maskPixels = m.Pixel(0, 0);
            p.rows = t.op == kDTBlitOpBlit ? kSH : kH;
            p.columns = t.op == kDTBlitOpBlit ? kSW : kW;
            p.dstRows = kH, p.dstColumns = kW, p.srcRows = kSH, p.srcColumns = kSW, p.errorH = 1;
            p.tileHeight = kSH, p.tileWidth = kSW;
            // The key is taken from source pixel (1,1), so at least that pixel matches and must be
            // left alone by both members. Alpha and spare bits are masked out of it.
            p.value = eight ? s.Pixel(1, 1)[0] : LoadPixel(s.Pixel(1, 1), s.record->bytesPerPixel) &
                                                     ((uint32_t(s.record->masks[1]) << s.record->shifts[1]) |
                                                      (uint32_t(s.record->masks[2]) << s.record->shifts[2]) |
                                                      (uint32_t(s.record->masks[3]) << s.record->shifts[3]));
            DT_BlitParams fp = p, gp = p;
            fp.destination = f.record;
            fp.dstPixels = f.Pixel(0, 0);
            gp.destination = g.record;
            gp.dstPixels = g.Pixel(0, 0);
            t.slots[s2](fp);
            t.slots[0](gp);
            for (int y = 0; y < kH; ++y)
                ASSERT_TRUE(SameColours(f.record, f.Pixel(0, y), g.Pixel(0, y), kW)) << "row " << y;
        }
    }
}

// The fast 32-bit mask blend over every mask level and channel extremes, and over a
// rectangle shifted one pixel within its own image (pixel order matters there).
TEST(Blitters, FastMaskBlendMatchesTheGenericMember) {
    // 259 columns hold all 256 mask levels plus three more, so the width is not a multiple of 4.
    // The images are one column wider to leave room for the shifted case.
    constexpr int kCols = 259, kRows = 4;
    std::mt19937 random(11);
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared image" : "two images");
        Image src(DT_GetRect(0, 0, kCols + 1, kRows), 0x888), mask(DT_GetRect(0, 0, kCols + 1, kRows), 8, &gDT_AlphaPalette);
        Image fastDst(DT_GetRect(0, 0, kCols + 1, kRows), 0x888), slowDst(DT_GetRect(0, 0, kCols + 1, kRows), 0x888);
        Locked s(src), m(mask), f(fastDst), g(slowDst);
        Fill(s, kCols + 1, kRows, random);
        for (int x = 0; x < kCols; ++x) {
            // Row 0 climbs through the mask levels with white source pixels and row 1 descends
            // with black ones. In row 3 the factor 7 is odd, so 256 columns still visit every
            // level, but neighbours differ by 7.
            m.Pixel(x, 0)[0] = uint8_t(x), m.Pixel(x, 1)[0] = uint8_t(255 - x);
            m.Pixel(x, 2)[0] = uint8_t(random()), m.Pixel(x, 3)[0] = uint8_t(x * 7);
            std::memset(s.Pixel(x, 0), 0xFF, 4);
            std::memset(s.Pixel(x, 1), 0, 4);
        }
        // Each destination becomes its own source here, so both need the same starting pixels.
        // They must be separate images, or the second member would read what the first one wrote.
        if (shared) {
            std::memcpy(f.record->baseAddress, s.record->baseAddress, size_t(s.record->rowBytes) * kRows);
        } else {
            Fill(f, kCols + 1, kRows, random);
            for (int x = 0; x < kCols; ++x) std::memset(f.Pixel(x, 0), 0, 4), std::memset(f.Pixel(x, 1), 0xFF, 4);
        }
        std::memcpy(g.record->baseAddress, f.record->baseAddress, size_t(f.record->rowBytes) * kRows);
        DT_BlitParams p{};
        p.source = s.record;
        p.mask = m.record;
        p.maskPixels = m.Pixel(0, 0);
        p.rows = kRows;
        p.columns = kCols;
        DT_BlitParams fp = p, gp = p;
        fp.destination = f.record, gp.destination = g.record;
        fp.srcPixels = shared ? f.Pixel(0, 0) : s.Pixel(0, 0);
        gp.srcPixels = shared ? g.Pixel(0, 0) : s.Pixel(0, 0);
        // The destination lies one pixel right of the source, so a pixel written is the next one
        // read. A member that loads several source pixels before storing would use old values and
        // differ from the generic walk.
        fp.dstPixels = shared ? f.Pixel(1, 0) : f.Pixel(0, 0);
        gp.dstPixels = shared ? g.Pixel(1, 0) : g.Pixel(0, 0);
        if (shared) fp.source = f.record, gp.source = g.record;
        gDT_BlitBitmap[6](fp);
        gDT_BlitBitmap[0](gp);
        for (int y = 0; y < kRows; ++y)
            ASSERT_TRUE(SameColours(f.record, f.Pixel(0, y), g.Pixel(0, y), kCols + 1)) << "row " << y;
    }
}

// Fast tiling from inside the tile, over rows several tiles wide and high.
TEST(Blitters, FastTilingFromAnyStartMatchesTheGenericMember) {
    std::mt19937 random(13);
    for (int32_t format : {0x555, 0x888, 0x8888}) {
        SCOPED_TRACE(testing::Message() << std::hex << format);
        Image tile(DT_GetRect(0, 0, kSW, kSH), format), fastDst(DT_GetRect(0, 0, 13, 9), format),
            slowDst(DT_GetRect(0, 0, 13, 9), format);
        Locked s(tile), f(fastDst), g(slowDst);
        Fill(s, kSW, kSH, random);
        Fill(f, 13, 9, random);
        std::memcpy(g.record->baseAddress, f.record->baseAddress, size_t(f.record->rowBytes) * 9);
        DT_BlitParams p{};
        p.source = s.record;
        p.srcPixels = s.Pixel(3, 2);
        p.rows = 9, p.columns = 13;
        // From column 3 and row 2 of a 5 by 4 tile, 13 columns read 3, 4, 0, 1, 2, 3, 4 and so on,
        // and 9 rows read 2, 3, 0, 1, 2, 3, 0, 1, 2. Partial tiles therefore occur at the start as
        // well as at the end.
        p.tileRow = 2, p.tileColumn = 3, p.tileHeight = kSH, p.tileWidth = kSW;
        DT_BlitParams fp = p, gp = p;
        fp.destination = f.record, fp.dstPixels = f.Pixel(0, 0);
        gp.destination = g.record, gp.dstPixels = g.Pixel(0, 0);
        const int slot = DT_BlitSlot(s.record, f.record);
        ASSERT_NE(slot, 0);
        gDT_TileIgnore[slot](fp);
        gDT_TileIgnore[0](gp);
        for (int y = 0; y < 9; ++y) ASSERT_TRUE(SameColours(f.record, f.Pixel(0, y), g.Pixel(0, y), 13)) << "row " << y;
    }
}

// Copies between 8-bit-channel and 5-bit-channel layouts that ignore transparency
// take their own members; they give the generic member's pixels.
TEST(Blitters, MembersBetweenLayoutsMatchTheGenericMember) {
    // 37 is 32 + 5, so a member working in groups of 4, 8 or 16 pixels must also finish a
    // remainder.
    constexpr int kCols = 37, kRows = 3;
    std::mt19937 random(17);
    const int32_t wide[] = {0x888, 0x8888, (int32_t)0x80008888}, narrow[] = {0x555, 0x1555};
    for (int32_t w : wide)
        for (int32_t n : narrow)
            for (const bool down : {true, false}) {
                const int32_t from = down ? w : n, to = down ? n : w;
                SCOPED_TRACE(testing::Message() << std::hex << from << " to " << to);
                Image src(DT_GetRect(0, 0, kCols, kRows), from), fastDst(DT_GetRect(0, 0, kCols, kRows), to),
                    slowDst(DT_GetRect(0, 0, kCols, kRows), to);
                Locked s(src), f(fastDst), g(slowDst);
                Fill(s, kCols, kRows, random);
                // Unlike the tables, the lookup can return null when a pair of layouts has no
                // member of its own; the last check of this test shows that for 0x4444 to 0x555.
                const DT_Blitter between = DT_BlitBetween(kDTBlitIgnore, kDTBlitNone, s.record, f.record);
                ASSERT_NE(between, nullptr);
                DT_BlitParams p{};
                p.source = s.record;
                p.srcPixels = s.Pixel(0, 0);
                p.rows = kRows, p.columns = kCols;
                DT_BlitParams fp = p, gp = p;
                fp.destination = f.record, fp.dstPixels = f.Pixel(0, 0);
                gp.destination = g.record, gp.dstPixels = g.Pixel(0, 0);
                between(fp);
                // The results are compared as raw bytes, so alpha and spare bits must agree too.
                // The destinations need no filling, since the copy overwrites each pixel compared.
                gDT_BlitIgnore[0](gp);
                for (int y = 0; y < kRows; ++y)
                    ASSERT_EQ(std::memcmp(f.Pixel(0, y), g.Pixel(0, y), size_t(kCols) * f.record->bytesPerPixel), 0)
                        << "row " << y;
            }
    Image a(DT_GetRect(0, 0, 4, 4), 0x4444), b(DT_GetRect(0, 0, 4, 4), 0x555);
    EXPECT_EQ(DT_BlitBetween(kDTBlitIgnore, kDTBlitNone, _DT_ImageGetImage(a), _DT_ImageGetImage(b)), nullptr);
}

// A source's own alpha over 32-bit pixels with the same colour bytes, with the
// destination's alpha made all ones or kept, over every coverage and odd widths.
TEST(Blitters, OwnAlphaBlendBetweenLayoutsMatchesTheGenericMember) {
    constexpr int kCols = 263, kRows = 3;
    std::mt19937 random(23);
    struct Case {
        int32_t from, to;
        DT_BlitMode mode;
        // Whether DT_BlitBetween must find a member. The last two cases expect null: one moves the
        // source's colour bytes, the other has a 16-bit destination.
        bool served;
    } cases[] = {{0x8888, 0x888, kDTBlitNone, true},
                 {0x8888, 0x888, kDTBlitSave, true},
                 {(int32_t)0x80008888, 0x888, kDTBlitNone, false},
                 {0x8888, 0x1555, kDTBlitNone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " over " << c.to << " mode " << c.mode);
        Image src(DT_GetRect(0, 0, kCols, kRows), c.from), fastDst(DT_GetRect(0, 0, kCols, kRows), c.to),
            slowDst(DT_GetRect(0, 0, kCols, kRows), c.to);
        Locked s(src), f(fastDst), g(slowDst);
        const DT_Blitter between = DT_BlitBetween(kDTBlitInline, c.mode, s.record, f.record);
        ASSERT_EQ(between != nullptr, c.served);
        if (!between) continue;
        Fill(s, kCols, kRows, random);
        Fill(f, kCols, kRows, random);
        const uint32_t alphaAt = s.record->shifts[0];
        for (int x = 0; x < 256; ++x) {  // every coverage once, and extremes of colour
            // Row 0 keeps its random colours but gets alpha x in column x, covering 0 to 255 once.
            // Row 1 alternates fully clear black with opaque white, and the seven columns after
            // 255 stay random.
            uint32_t w = LoadPixel(s.Pixel(x, 0), 4) & ~(0xFFu << alphaAt);
            w |= uint32_t(x) << alphaAt;
            std::memcpy(s.Pixel(x, 0), &w, 4);
            std::memset(s.Pixel(x, 1), x & 1 ? 0xFF : 0, 4);
        }
        std::memcpy(g.record->baseAddress, f.record->baseAddress, size_t(f.record->rowBytes) * kRows);
        DT_BlitParams p{};
        p.source = s.record;
        p.srcPixels = s.Pixel(0, 0);
        p.rows = kRows, p.columns = kCols;
        DT_BlitParams fp = p, gp = p;
        fp.destination = f.record, fp.dstPixels = f.Pixel(0, 0);
        gp.destination = g.record, gp.dstPixels = g.Pixel(0, 0);
        between(fp);
        DT_BlitGeneric(kDTBlitOpBlit, kDTBlitInline, c.mode)(gp);
        for (int y = 0; y < kRows; ++y)
            ASSERT_EQ(std::memcmp(f.Pixel(0, y), g.Pixel(0, y), size_t(kCols) * 4), 0) << "row " << y;
    }
}

// Scaling by rows over more columns than one band holds, growing and shrinking,
// gives the walk's pixels.
TEST(Blitters, FastScalingAcrossBandsMatchesTheGenericMember) {
    std::mt19937 random(19);
    struct Case {
        int srcW, srcH, dstW, dstH;
    } cases[] = {{700, 3, 1100, 7}, {1300, 9, 600, 4}, {3, 2, 1030, 5}};
    for (int32_t format : {8, 0x1555, 0x8888})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << format << std::dec << " " << c.srcW << " to " << c.dstW);
            Image src(DT_GetRect(0, 0, c.srcW, c.srcH), format), proto(DT_GetRect(0, 0, c.dstW, c.dstH), format);
            Image fastDst(DT_GetRect(0, 0, c.dstW, c.dstH), format), slowDst(DT_GetRect(0, 0, c.dstW, c.dstH), format);
            Locked s(src), f(fastDst), g(slowDst);
            // Without a shared stamp the 8-bit pair would land in slot 0, and the assertion below
            // would fail.
            if (format == 8) f.record->stamp = s.record->stamp;
            const int slot = DT_BlitSlot(s.record, f.record);
            ASSERT_NE(slot, 0);
            Fill(s, c.srcW, c.srcH, random);
            DT_BlitParams p{};
            p.source = s.record;
            p.srcPixels = s.Pixel(0, 0);
            p.srcColors = format == 8 ? s.record->palette.colors : nullptr;
            p.dstColors = format == 8 ? s.record->palette.colors : nullptr;
            p.dstInverse = s.record->inverse;
            p.rows = c.dstH, p.columns = c.dstW;
            p.dstRows = c.dstH, p.dstColumns = c.dstW, p.srcRows = c.srcH, p.srcColumns = c.srcW;
            // Starting at half the source extent samples near the middle of each step; the
            // remainder keeps the error below the destination extent. For 1300 to 600 columns it
            // is 650 % 600 = 50, so the first columns read are 0, 2 and 4.
            p.errorH = uint32_t(c.srcW / 2 % c.dstW), p.errorV = uint32_t(c.srcH / 2 % c.dstH);
            DT_BlitParams fp = p, gp = p;
            fp.destination = f.record, fp.dstPixels = f.Pixel(0, 0);
            gp.destination = g.record, gp.dstPixels = g.Pixel(0, 0);
            gDT_ScaleIgnore[slot](fp);
            gDT_ScaleIgnore[0](gp);
            for (int y = 0; y < c.dstH; ++y)
                ASSERT_TRUE(SameColours(f.record, f.Pixel(0, y), g.Pixel(0, y), c.dstW)) << "row " << y;
        }
}

TEST(Blitters, EdgeWeights) {
    // Bitmap 255 gives the source exactly, 0 leaves the destination (alpha too);
    // Uniform 254 of 255 over 0 gives 253; blending 0 over 255 with weight 1 stays 255.
    EXPECT_EQ(BlendRef(255, 0, 254), 253);
    EXPECT_EQ(BlendRef(0, 255, 1), 255);
    Image src(DT_GetRect(0, 0, 2, 1), 32);
    Image dst(DT_GetRect(0, 0, 2, 1), 32);
    Image mask(DT_GetRect(0, 0, 2, 1), 8, &gDT_AlphaPalette);
    Locked s(src), d(dst), m(mask);
    // The grey has alpha 0x10, neither empty nor full, so the checks can tell a kept alpha from
    // one that was cleared, set to ones or taken from the source.
    const uint32_t white = 0xFFFFFFFF, grey = 0x10808080;
    std::memcpy(s.Pixel(0, 0), &white, 4);
    std::memcpy(s.Pixel(1, 0), &white, 4);
    std::memcpy(d.Pixel(0, 0), &grey, 4);
    std::memcpy(d.Pixel(1, 0), &grey, 4);
    m.Pixel(0, 0)[0] = 255;
    m.Pixel(1, 0)[0] = 0;
    DT_BlitParams p{};
    p.destination = d.record;
    p.source = s.record;
    p.mask = m.record;
    p.dstPixels = d.Pixel(0, 0);
    p.srcPixels = s.Pixel(0, 0);
    p.maskPixels = m.Pixel(0, 0);
    p.rows = 1;
    p.columns = 2;
    // Mask 255 becomes weight 256, so the first pixel takes the source's white while Save retains
    // alpha 0x10, giving 0x10FFFFFF. Mask 0 skips the second pixel altogether.
    DT_BlitGeneric(kDTBlitOpBlit, kDTBlitBitmap, kDTBlitSave)(p);
    EXPECT_EQ(LoadPixel(d.Pixel(0, 0), 4), 0x10FFFFFFu);
    EXPECT_EQ(LoadPixel(d.Pixel(1, 0), 4), grey);
}

}  // namespace
