// Fast members between two layouts that are not made alike: copies that ignore
// transparency from 8-bit channels in 32-bit pixels to 5-bit channels in 16-bit pixels
// and back, and a source's own 8-bit alpha blended over 32-bit pixels whose colour
// bytes lie where the source's do. Each gives exactly the pixels of the generic
// member: reducing an 8-bit channel keeps its top five bits, expanding a 5-bit one
// repeats its top bits below it (field x multiplier >> 8 for the 5-bit multiplier,
// checked below), and a blend step truncates toward zero.
#include <cstring>


#include "display/blit.h"
#include "display/blit_blend4.h"
#include "display/blit_pixel.h"

namespace blit {
namespace {

constexpr bool ExpandsByRepetition() {
    for (uint32_t c = 0; c < 32; ++c)
        if (((c * SysChannelMultiplier(5)) >> 8) != ((c << 3) | (c >> 2))) return false;
    return true;
}
static_assert(ExpandsByRepetition(), "5-bit channels expand by bit repetition");

// Whether an image's colour channels all have the given width.
bool Channels(const DT_ImageRecord* image, int bytes, uint32_t bits) {
    return image->bytesPerPixel == bytes && image->bits[kSysRed] == bits && image->bits[kSysGreen] == bits &&
           image->bits[kSysBlue] == bits;
}

// One row, with the shifts as locals so the compiler keeps them in registers and
// turns the loop into vector shifts.
void Row32To16(uint16_t* __restrict d, const uint32_t* __restrict s, uint32_t n, uint32_t rs, uint32_t gs,
               uint32_t bs, uint32_t rd, uint32_t gd, uint32_t bd, uint32_t ones) {
    for (uint32_t x = 0; x < n; ++x) {
        const uint32_t v = s[x];
        d[x] = uint16_t((((v >> rs) & 0x1F) << rd) | (((v >> gs) & 0x1F) << gd) | (((v >> bs) & 0x1F) << bd) | ones);
    }
}

inline uint32_t Widen5(uint32_t v, uint32_t shift) {
    const uint32_t c = (v >> shift) & 0x1F;
    return (c << 3) | (c >> 2);
}

void Row16To32(uint32_t* __restrict d, const uint16_t* __restrict s, uint32_t n, uint32_t rs, uint32_t gs,
               uint32_t bs, uint32_t rd, uint32_t gd, uint32_t bd, uint32_t ones) {
    for (uint32_t x = 0; x < n; ++x) {
        const uint32_t v = s[x];
        d[x] = (Widen5(v, rs) << rd) | (Widen5(v, gs) << gd) | (Widen5(v, bs) << bd) | ones;
    }
}

void Copy32To16(const DT_BlitParams& p) {
    const Layout s(p.source), d(p.destination);
    const uint8_t* src = p.srcPixels;
    uint8_t* dst = p.dstPixels;
    for (uint32_t y = 0; y < p.rows; ++y, src += p.source->rowBytes, dst += p.destination->rowBytes)
        Row32To16(reinterpret_cast<uint16_t*>(dst), reinterpret_cast<const uint32_t*>(src), p.columns,
                  s.shift[kSysRed] + 3, s.shift[kSysGreen] + 3, s.shift[kSysBlue] + 3, d.shift[kSysRed],
                  d.shift[kSysGreen], d.shift[kSysBlue], d.alphaOnes);
}

void Copy16To32(const DT_BlitParams& p) {
    const Layout s(p.source), d(p.destination);
    const uint8_t* src = p.srcPixels;
    uint8_t* dst = p.dstPixels;
    for (uint32_t y = 0; y < p.rows; ++y, src += p.source->rowBytes, dst += p.destination->rowBytes)
        Row16To32(reinterpret_cast<uint32_t*>(dst), reinterpret_cast<const uint16_t*>(src), p.columns,
                  s.shift[kSysRed], s.shift[kSysGreen], s.shift[kSysBlue], d.shift[kSysRed], d.shift[kSysGreen],
                  d.shift[kSysBlue], d.alphaOnes);
}

// Whether a source's alpha blends over a destination byte by byte: 8-bit channels in
// both, the colour channels at the same places, and the destination's alpha, if any,
// where the source's is.
bool BlendsByBytes(const DT_ImageRecord* source, const DT_ImageRecord* destination) {
    if (!Channels(source, 4, 8) || source->bits[kSysAlpha] != 8 || !Channels(destination, 4, 8)) return false;
    for (int c = kSysRed; c <= kSysBlue; ++c)
        if (source->shifts[c] != destination->shifts[c]) return false;
    return destination->bits[kSysAlpha] == 0 ||
           (destination->bits[kSysAlpha] == 8 && destination->shifts[kSysAlpha] == source->shifts[kSysAlpha]);
}

// One pixel: untouched where the source is transparent, else each colour byte blended
// by the source's alpha and the destination's alpha bits made all ones or kept.
template <bool Keep>
inline void BlendOwn(uint32_t* d, uint32_t sw, uint32_t alphaShift, uint32_t colours, uint32_t ones) {
    const uint32_t coverage = (sw >> alphaShift) & 0xFF;
    if (coverage == 0) return;
    const uint32_t w = Weight(coverage), dw = *d;
    uint32_t out = Keep ? dw & ones : ones;
    for (int shift = 0; shift <= 24; shift += 8)
        if ((colours >> shift) & 0xFF) out |= Blend((sw >> shift) & 0xFF, (dw >> shift) & 0xFF, w) << shift;
    *d = out;
}

#if defined(__SSE2__)
// Four pixels at once, each pixel's coverage taken from its own alpha byte.
template <bool Keep>
inline void BlendOwnQuad(uint32_t* d, const uint32_t* s, __m128i alphaShift, __m128i colours, __m128i ones) {
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i cover = _mm_and_si128(_mm_srl_epi32(sv, alphaShift), _mm_set1_epi32(0xFF));
    cover = _mm_or_si128(cover, _mm_slli_epi32(cover, 8));
    cover = _mm_or_si128(cover, _mm_slli_epi32(cover, 16));  // each coverage over its pixel's bytes
    __m128i out = _mm_and_si128(BlendBytes4(dv, sv, cover), colours);
    out = _mm_or_si128(out, Keep ? _mm_and_si128(dv, ones) : ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), KeepUncovered(dv, out, cover));
}
#endif

template <bool Keep>
void BlendOwnAlpha(const DT_BlitParams& p) {
    const Layout s(p.source), dl(p.destination);
    const uint32_t alphaShift = s.shift[kSysAlpha], colours = dl.colourMask, ones = dl.alphaOnes;
    const uint8_t* srcRow = p.srcPixels;
    uint8_t* dstRow = p.dstPixels;
    const uint32_t rows = p.rows, columns = p.columns;
#if defined(__SSE2__)
    const __m128i shiftV = _mm_cvtsi32_si128(int(alphaShift)), coloursV = _mm_set1_epi32(int(colours)),
                  onesV = _mm_set1_epi32(int(ones));
#endif
    for (uint32_t y = 0; y < rows; ++y, srcRow += p.source->rowBytes, dstRow += p.destination->rowBytes) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(srcRow);
        uint32_t* dst = reinterpret_cast<uint32_t*>(dstRow);
        uint32_t x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= columns; x += 4) BlendOwnQuad<Keep>(dst + x, src + x, shiftV, coloursV, onesV);
#endif
        for (; x < columns; ++x) BlendOwn<Keep>(dst + x, src[x], alphaShift, colours, ones);
    }
}

}  // namespace
}  // namespace blit

DT_Blitter DT_BlitBetween(DT_BlitKind kind, DT_BlitMode mode, const DT_ImageRecord* source,
                          const DT_ImageRecord* destination) {
    if (kind == kDTBlitIgnore) {
        // Without transparency every mode gives the destination's alpha all ones.
        if (blit::Channels(source, 4, 8) && blit::Channels(destination, 2, 5)) return blit::Copy32To16;
        if (blit::Channels(source, 2, 5) && blit::Channels(destination, 4, 8)) return blit::Copy16To32;
        return nullptr;
    }
    // Two images of different layouts never share pixels, so order does not matter here.
    if (kind == kDTBlitInline && mode != kDTBlitCopy && source->stamp != destination->stamp &&
        blit::BlendsByBytes(source, destination))
        return mode == kDTBlitSave ? blit::BlendOwnAlpha<true> : blit::BlendOwnAlpha<false>;
    return nullptr;
}
