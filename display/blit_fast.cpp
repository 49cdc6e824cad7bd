// The fast blitter members: images made alike (raw-compatible) share their pixel
// layout, so these copy or blend whole pixel words. Each gives the pixels the
// generic None member of its table gives for such a pair (padding bits of layouts
// without alpha aside), and the dispatch tables that hold them.
#include <algorithm>
#include <cstring>
#include <type_traits>


#include "display/blit.h"
#include "display/blit_blend4.h"
#include "display/blit_pixel.h"
#include "display/blit_walk.h"

namespace blit {
namespace {

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// One row of whole words ORed with the alpha bits: locals and restrict pointers, so
// the compiler keeps the count in a register and turns the loop into vector moves.
template <class Word>
void OrRow(Word* __restrict d, const Word* __restrict s, uint32_t n, Word ones) {
    for (uint32_t x = 0; x < n; ++x) d[x] = Word(s[x] | ones);
}

// One-to-one copies of whole rows.
template <int B>
void BlitRows(const DT_BlitParams& p, uint32_t ones) {
    using Word = std::conditional_t<B == 1, uint8_t, std::conditional_t<B == 2, uint16_t, uint32_t>>;
    const uint8_t* s = p.srcPixels;
    uint8_t* d = p.dstPixels;
    const uint32_t columns = p.columns, rows = p.rows;
    const intptr_t srcRow = p.source->rowBytes, dstRow = p.destination->rowBytes;
    const size_t bytes = size_t(columns) * B;
    for (uint32_t y = 0; y < rows; ++y, s += srcRow, d += dstRow) {
        // Pixel rows start on whole pixels (rows are 32-byte multiples), so the words are aligned.
        if (ones == 0)
            std::memmove(d, s, bytes);
        else
            OrRow(reinterpret_cast<Word*>(d), reinterpret_cast<const Word*>(s), columns, Word(ones));
    }
}

// Whether two runs of rows (first byte, row step, row count) share no memory.
inline bool Apart(const uint8_t* a, intptr_t aStep, uint32_t aRows, const uint8_t* b, intptr_t bStep,
                  uint32_t bRows) {
    const uintptr_t aBegin = uintptr_t(a), bBegin = uintptr_t(b);
    const uintptr_t aEnd = aBegin + uintptr_t(aRows) * uintptr_t(aStep);
    const uintptr_t bEnd = bBegin + uintptr_t(bRows) * uintptr_t(bStep);
    return aEnd <= bBegin || bEnd <= aBegin;
}

// Tiling by spans: each destination row takes the rest of its tile row, then whole
// tile rows, then a head of one, each as one run of words.
template <int B>
void TileRows(const DT_BlitParams& p, uint32_t ones) {
    using Word = std::conditional_t<B == 1, uint8_t, std::conditional_t<B == 2, uint16_t, uint32_t>>;
    const intptr_t srcStep = p.source->rowBytes, dstStep = p.destination->rowBytes;
    const uint32_t rows = p.rows, columns = p.columns, width = p.tileWidth, height = p.tileHeight;
    const uint32_t firstColumn = p.tileColumn;
    const uint8_t* srcRow = p.srcPixels - intptr_t(firstColumn) * B;
    uint8_t* dstRow = p.dstPixels;
    uint32_t tileRow = p.tileRow;
    for (uint32_t y = 0; y < rows; ++y, dstRow += dstStep) {
        uint8_t* d = dstRow;
        uint32_t column = firstColumn;
        for (uint32_t left = columns; left > 0;) {
            const uint32_t n = std::min(width - column, left);
            if (ones == 0)
                std::memcpy(d, srcRow + intptr_t(column) * B, size_t(n) * B);
            else
                OrRow(reinterpret_cast<Word*>(d), reinterpret_cast<const Word*>(srcRow) + column, n, Word(ones));
            d += size_t(n) * B;
            left -= n;
            column = 0;
        }
        srcRow += srcStep;
        if (++tileRow == height) {
            srcRow -= intptr_t(tileRow) * srcStep;
            tileRow = 0;
        }
    }
}

// Whether a tiling call may go by spans: its destination shares no memory with the tile.
inline bool TileApart(const DT_BlitParams& p) {
    const intptr_t step = p.source->rowBytes;
    const uint8_t* tile = p.srcPixels - intptr_t(p.tileRow) * step - intptr_t(p.tileColumn) * p.source->bytesPerPixel;
    return Apart(tile, step, p.tileHeight, p.dstPixels, p.destination->rowBytes, p.rows);
}

// Whether a scaling call may go by rows: its destination shares no memory with the
// source image.
inline bool ScaleApart(const DT_BlitParams& p) {
    const DT_ImageRecord* src = p.source;
    const uint32_t height = uint32_t(int32_t(src->bounds.bottom) - src->bounds.top);
    return Apart(src->baseAddress, src->rowBytes, height, p.dstPixels, p.destination->rowBytes, p.rows);
}

// Nearest scaling by rows: each band of destination columns learns its source columns
// once, and a destination row whose source row is the one above's is copied from it.
// The steps are the walk's: after each pixel the error grows by the source extent and
// the source moves on by whole destination extents.
template <int B>
void ScaleRows(const DT_BlitParams& p, uint32_t ones) {
    using Word = std::conditional_t<B == 1, uint8_t, std::conditional_t<B == 2, uint16_t, uint32_t>>;
    constexpr uint32_t kBand = 512;
    uint32_t offsets[kBand];
    const intptr_t srcStep = p.source->rowBytes, dstStep = p.destination->rowBytes;
    const uint32_t rows = p.rows, columns = p.columns;
    const uint32_t srcColumns = p.srcColumns, dstColumns = p.dstColumns, srcRows = p.srcRows, dstRows = p.dstRows;
    uint32_t errorH = p.errorH, column = 0;
    for (uint32_t first = 0; first < columns; first += kBand) {
        const uint32_t n = std::min(kBand, columns - first);
        for (uint32_t x = 0; x < n; ++x) {
            offsets[x] = column;
            const uint64_t error = uint64_t(errorH) + srcColumns;
            column += uint32_t(error / dstColumns);
            errorH = uint32_t(error % dstColumns);
        }
        const uint8_t* srcRow = p.srcPixels;
        const uint8_t* above = nullptr;
        uint8_t* dstRow = p.dstPixels + intptr_t(first) * B;
        uint32_t errorV = p.errorV;
        for (uint32_t y = 0; y < rows; ++y, dstRow += dstStep) {
            if (srcRow == above) {
                std::memcpy(dstRow, dstRow - dstStep, size_t(n) * B);
            } else {
                const Word* __restrict s = reinterpret_cast<const Word*>(srcRow);
                Word* __restrict d = reinterpret_cast<Word*>(dstRow);
                for (uint32_t x = 0; x < n; ++x) d[x] = Word(s[offsets[x]] | ones);
                above = srcRow;
            }
            const uint64_t error = uint64_t(errorV) + srcRows;
            srcRow += intptr_t(error / dstRows) * srcStep;
            errorV = uint32_t(error % dstRows);
        }
    }
}

template <DT_BlitOp Op>
void Ignore8(const DT_BlitParams& p) {
    if constexpr (Op == kDTBlitOpBlit) return BlitRows<1>(p, 0);
    if constexpr (Op == kDTBlitOpTile) {
        if (TileApart(p)) return TileRows<1>(p, 0);
    }
    if constexpr (Op == kDTBlitOpScale) {
        if (ScaleApart(p)) return ScaleRows<1>(p, 0);
    }
    Walk<Op, false>(p, 1, 1, [](uint8_t* d, const uint8_t* s, const uint8_t*) { *d = *s; });
}

template <DT_BlitOp Op, int B>
void IgnoreWords(const DT_BlitParams& p) {
    const uint32_t ones = Layout(p.destination).alphaOnes;
    if constexpr (Op == kDTBlitOpBlit) return BlitRows<B>(p, ones);
    if constexpr (Op == kDTBlitOpTile) {
        if (TileApart(p)) return TileRows<B>(p, ones);
    }
    if constexpr (Op == kDTBlitOpScale) {
        if (ScaleApart(p)) return ScaleRows<B>(p, ones);
    }
    Walk<Op, false>(p, B, B, [ones](uint8_t* d, const uint8_t* s, const uint8_t*) {
        if constexpr (B == 2)
            Store16(d, Load16(s) | ones);
        else
            Store32(d, Load32(s) | ones);
    });
}

void Bitmap8(const DT_BlitParams& p) {
    const DT_Color* colors = p.dstColors;
    const uint8_t* inverse = p.dstInverse;
    Walk<kDTBlitOpBlit, true>(p, 1, 1, [=](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        if (*m == 0) return;
        const uint32_t w = Weight(*m);
        const DT_Color& sc = colors[*s];
        const DT_Color& dc = colors[*d];
        *d = inverse[SysInverseIndex(uint8_t(Blend(sc.red, dc.red, w)), uint8_t(Blend(sc.green, dc.green, w)),
                                     uint8_t(Blend(sc.blue, dc.blue, w)))];
    });
}

// 5-bit channels at bits 0, 5 and 10, expanded by bit replication.
inline uint32_t Expand5(uint32_t word, int shift) {
    const uint32_t c = (word >> shift) & 0x1F;
    return (c << 3) | (c >> 2);
}

void Bitmap15(const DT_BlitParams& p) {
    Walk<kDTBlitOpBlit, true>(p, 2, 2, [](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        if (*m == 0) return;
        const uint32_t w = Weight(*m), sw = Load16(s), dw = Load16(d);
        uint32_t out = 0x8000;
        for (int shift = 0; shift <= 10; shift += 5)
            out |= (Blend(Expand5(sw, shift), Expand5(dw, shift), w) >> 3) << shift;
        Store16(d, out);
    });
}

// One x-8-8-8 pixel through its 8-bit mask: the colour bytes blended, alpha all ones.
inline void BlendPixel32(uint8_t* d, const uint8_t* s, uint32_t m) {
    if (m == 0) return;
    const uint32_t w = Weight(m), sw = Load32(s), dw = Load32(d);
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= Blend((sw >> shift) & 0xFF, (dw >> shift) & 0xFF, w) << shift;
    Store32(d, out);
}

#if defined(__SSE2__)
// Four pixels at once; pixels whose mask is 0 keep every bit.
inline void BlendQuad32(uint8_t* d, const uint8_t* s, const uint8_t* m) {
    uint32_t m4;
    std::memcpy(&m4, m, 4);
    __m128i cover = _mm_cvtsi32_si128(int(m4));
    cover = _mm_unpacklo_epi8(cover, cover);
    cover = _mm_unpacklo_epi16(cover, cover);  // each mask byte over its pixel's four bytes
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i out = _mm_or_si128(BlendBytes4(dv, sv, cover), _mm_set1_epi32(int(0xFF000000u)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), KeepUncovered(dv, out, cover));
}
#endif

void Bitmap32(const DT_BlitParams& p) {
    const uint8_t* srcRow = p.srcPixels;
    const uint8_t* maskRow = p.maskPixels;
    uint8_t* dstRow = p.dstPixels;
    const uint32_t rows = p.rows, columns = p.columns;
    const intptr_t srcStep = p.source->rowBytes, dstStep = p.destination->rowBytes;
    const intptr_t maskStep = p.mask ? p.mask->rowBytes : srcStep;
    // Four pixels at a time read ahead of the writes, which only pixel order makes
    // right when the two rectangles share memory; such calls go pixel by pixel.
    const bool apart = Apart(srcRow, srcStep, rows, dstRow, dstStep, rows);
    for (uint32_t y = 0; y < rows; ++y, srcRow += srcStep, dstRow += dstStep, maskRow += maskStep) {
        uint32_t x = 0;
#if defined(__SSE2__)
        if (apart)
            for (; x + 4 <= columns; x += 4) BlendQuad32(dstRow + 4 * x, srcRow + 4 * x, maskRow + x);
#else
        (void)apart;
#endif
        for (; x < columns; ++x) BlendPixel32(dstRow + 4 * x, srcRow + 4 * x, maskRow[x]);
    }
}

void ColorKey8(const DT_BlitParams& p) {
    const uint32_t key = p.value;
    Walk<kDTBlitOpBlit, false>(p, 1, 1, [key](uint8_t* d, const uint8_t* s, const uint8_t*) {
        if (*s != key) *d = *s;
    });
}

void ColorKey15(const DT_BlitParams& p) {
    const uint32_t key = p.value, ones = Layout(p.destination).alphaOnes;
    Walk<kDTBlitOpBlit, false>(p, 2, 2, [=](uint8_t* d, const uint8_t* s, const uint8_t*) {
        const uint32_t w = Load16(s);
        if ((w & 0x7FFF) != key) Store16(d, w | ones);
    });
}

void ColorKey32(const DT_BlitParams& p) {
    const Layout dst(p.destination);
    const uint32_t key = p.value, ones = dst.alphaOnes, colours = dst.colourMask;
    Walk<kDTBlitOpBlit, false>(p, 4, 4, [=](uint8_t* d, const uint8_t* s, const uint8_t*) {
        const uint32_t w = Load32(s);
        if ((w & colours) != key) Store32(d, w | ones);
    });
}

template <DT_BlitOp Op>
constexpr DT_Blitter kIgnoreSlots[kDTBlitSlots] = {
    nullptr, nullptr, Ignore8<Op>, IgnoreWords<Op, 2>, nullptr, nullptr, IgnoreWords<Op, 4>};

}  // namespace
}  // namespace blit

#define DT_IGNORE_TABLE(op)                                                                       \
    {DT_BlitGeneric(op, kDTBlitIgnore, kDTBlitNone), DT_BlitGeneric(op, kDTBlitIgnore, kDTBlitCopy), \
     blit::kIgnoreSlots<op>[2], blit::kIgnoreSlots<op>[3], nullptr, nullptr, blit::kIgnoreSlots<op>[6]}

const DT_Blitter gDT_BlitIgnore[kDTBlitSlots] = DT_IGNORE_TABLE(kDTBlitOpBlit);
const DT_Blitter gDT_ScaleIgnore[kDTBlitSlots] = DT_IGNORE_TABLE(kDTBlitOpScale);
const DT_Blitter gDT_TileIgnore[kDTBlitSlots] = DT_IGNORE_TABLE(kDTBlitOpTile);
const DT_Blitter gDT_BlitBitmap[kDTBlitSlots] = {
    DT_BlitGeneric(kDTBlitOpBlit, kDTBlitBitmap, kDTBlitNone),
    DT_BlitGeneric(kDTBlitOpBlit, kDTBlitBitmap, kDTBlitCopy),
    blit::Bitmap8, blit::Bitmap15, nullptr, nullptr, blit::Bitmap32};
const DT_Blitter gDT_BlitColorKey[kDTBlitSlots] = {
    DT_BlitGeneric(kDTBlitOpBlit, kDTBlitColorKey, kDTBlitNone),
    DT_BlitGeneric(kDTBlitOpBlit, kDTBlitColorKey, kDTBlitCopy),
    blit::ColorKey8, blit::ColorKey15, nullptr, nullptr, blit::ColorKey32};

int DT_BlitSlot(const DT_ImageRecord* source, const DT_ImageRecord* destination) {
    if (source->stamp != destination->stamp || source->depth != destination->depth) return 0;
    if (source->bytesPerPixel == 1) return 2;
    switch (source->stamp) {
    case kDTFormat555:
    case kDTFormat1555: return 3;
    case kDTFormat888:
    case kDTFormat8888: return 6;
    default: return 0;
    }
}
