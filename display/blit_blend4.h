// Four 32-bit pixels blended byte by byte with SSE2, shared by the fast members that
// blend 8-bit channels in place.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace blit {

// Each byte of d moved toward the same byte of s by its pixel's coverage (in all four
// of the pixel's bytes): d + trunc((s - d) x w / 256) with w = c + (c >> 7). A step
// truncates toward zero, so it is taken apart by sign: d + (|s - d| x w >> 8) where
// s > d, d - (|s - d| x w >> 8) where s < d; each product fits 16 bits (255 x 256).
inline __m128i BlendBytes4(__m128i dv, __m128i sv, __m128i cover) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i up = _mm_subs_epu8(sv, dv), down = _mm_subs_epu8(dv, sv);
    __m128i wLo = _mm_unpacklo_epi8(cover, zero), wHi = _mm_unpackhi_epi8(cover, zero);
    wLo = _mm_add_epi16(wLo, _mm_srli_epi16(wLo, 7));
    wHi = _mm_add_epi16(wHi, _mm_srli_epi16(wHi, 7));
    auto steps = [&](__m128i diff) {
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), wLo), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), wHi), 8);
        return _mm_packus_epi16(lo, hi);
    };
    return _mm_sub_epi8(_mm_add_epi8(dv, steps(up)), steps(down));
}

// out where the coverage is not 0, else d untouched.
inline __m128i KeepUncovered(__m128i dv, __m128i out, __m128i cover) {
    const __m128i keep = _mm_cmpeq_epi8(cover, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out));
}

}  // namespace blit
#endif
