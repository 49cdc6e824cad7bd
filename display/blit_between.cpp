// Fast members for copies that ignore transparency between two layouts that are not
// made alike: 8-bit channels in 32-bit pixels to 5-bit channels in 16-bit pixels and
// back. Each gives exactly the pixels of the generic member: reducing an 8-bit
// channel keeps its top five bits, and expanding a 5-bit one repeats its top bits
// below it (field x multiplier >> 8 for the 5-bit multiplier, checked below).
#include <cstring>

#include "display/blit.h"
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

}  // namespace
}  // namespace blit

DT_Blitter DT_BlitBetween(const DT_ImageRecord* source, const DT_ImageRecord* destination) {
    if (blit::Channels(source, 4, 8) && blit::Channels(destination, 2, 5)) return blit::Copy32To16;
    if (blit::Channels(source, 2, 5) && blit::Channels(destination, 4, 8)) return blit::Copy16To32;
    return nullptr;
}
