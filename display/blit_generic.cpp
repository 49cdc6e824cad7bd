// The generic blitter members: any source layout onto any destination layout
// through 8-bit channels, for every operation, kind and destination alpha mode.
// One template serves them all; each member is instantiated for the pixel sizes
// images have (1, 2 and 4 bytes), with one more that reads the size at run time
// (3-byte pixels included).
#include "display/blit.h"
#include "display/blit_pixel.h"
#include "display/blit_walk.h"

namespace blit {
namespace {

// Picks a blitter member by operation, kind and alpha mode, and runs it over the call's pixels.
// DT_BlitGeneric indexes constant tables whose entries are Member instantiations; Member looks at
// the two images' pixel sizes and enters the matching Generic, which hands Walk a functor to run
// once per destination pixel. That functor turns the source into 8-bit channels, works out a
// coverage, blends, and packs the result for the destination. Its steps are chosen at compile
// time, so a member carries no tests for other kinds or modes.
constexpr bool UsesMask(DT_BlitKind k) { return k == kDTBlitBitmap || k == kDTBlitCombined; }

template <DT_BlitOp Op, DT_BlitKind K, DT_BlitMode M, int SB, int DB>
void Generic(const DT_BlitParams& p) {
    const Layout src(p.source), dst(p.destination);
    const int sb = SB ? SB : src.bytes, db = DB ? DB : dst.bytes;
    const uint32_t level = p.value, key = p.value;
    // Widens 0..255 to 0..256, so that a full level scales a mask exactly: 255 becomes 256, while
    // 127 stays 127.
    const uint32_t levelWide = level + (level >> 7);
    const DT_Color* srcColors = p.srcColors;
    const DT_Color* dstColors = p.dstColors;
    const uint8_t* inverse = p.dstInverse;

    Walk<Op, UsesMask(K)>(p, sb, db, [&](uint8_t* d, const uint8_t* s, const uint8_t* m) {
        // An indexed source pixel becomes its palette colour's word, so src's shifts have to
        // describe that word for the Expand calls below.
        const uint32_t sp = sb == 1 ? SysColorToWord(srcColors[*s]) : Load<SB>(s, sb);
        // Indexed sources compare the index itself, others only their colour bits, so alpha never
        // affects a match. In copy mode the key is not tested and every pixel is written.
        if constexpr (K == kDTBlitColorKey && M != kDTBlitCopy) {
            if (sb == 1 ? uint32_t(*s) == key : (sp & src.colourMask) == key) return;
        }
        uint32_t coverage = 255;
        if constexpr (K == kDTBlitBitmap) coverage = *m;
        if constexpr (K == kDTBlitInline) coverage = src.Expand(sp, kSysAlpha);
        if constexpr (K == kDTBlitUniform) coverage = level;
        // Level 128 widens to 129; with a mask byte of 64 the coverage is 129 x 64 >> 8 = 32.
        if constexpr (K == kDTBlitCombined) coverage = (levelWide * (uint32_t(*m) + (*m >> 7))) >> 8;
        constexpr bool blends = M != kDTBlitCopy && K != kDTBlitIgnore && K != kDTBlitColorKey;
        // Returning here keeps every destination bit, alpha included. A uniform level of 0 does
        // not return, so its pixel is still written back.
        if constexpr (blends && K != kDTBlitUniform) {
            if (coverage == 0) return;
        }
        const uint32_t weight = K == kDTBlitUniform ? level : Weight(coverage);
        uint32_t r = src.Expand(sp, kSysRed), g = src.Expand(sp, kSysGreen), b = src.Expand(sp, kSysBlue);
        if (db == 1) {
            if constexpr (blends) {
                const uint32_t dp = SysColorToWord(dstColors[*d]);
                r = Blend(r, (dp >> 8) & 0xFF, weight);
                g = Blend(g, (dp >> 16) & 0xFF, weight);
                b = Blend(b, dp >> 24, weight);
            }
            *d = inverse[SysInverseIndex(uint8_t(r), uint8_t(g), uint8_t(b))];
            return;
        }
        // The destination is read only where its colour or its alpha bits are needed.
        uint32_t dp = 0;
        if constexpr (blends || M == kDTBlitSave) dp = Load<DB>(d, db);
        if constexpr (blends) {
            r = Blend(r, dst.Expand(dp, kSysRed), weight);
            g = Blend(g, dst.Expand(dp, kSysGreen), weight);
            b = Blend(b, dst.Expand(dp, kSysBlue), weight);
        }
        // Alpha is all ones unless save mode keeps the destination's bits or copy mode stores the
        // coverage; ignore and colour key members write ones in each mode.
        uint32_t alpha = dst.alphaOnes;
        if constexpr (M == kDTBlitSave && K != kDTBlitColorKey) alpha = dp & dst.alphaOnes;
        if constexpr (M == kDTBlitCopy && K != kDTBlitIgnore && K != kDTBlitColorKey)
            alpha = dst.Reduce(coverage, kSysAlpha);
        Store<DB>(d, db, dst.Reduce(r, kSysRed) | dst.Reduce(g, kSysGreen) | dst.Reduce(b, kSysBlue) | alpha);
    });
}

// A member: the instantiation for the two images' pixel sizes.
template <DT_BlitOp Op, DT_BlitKind K, DT_BlitMode M>
void Member(const DT_BlitParams& p) {
    // Destination sizes stay below 8, so each pair has its own number: 2 bytes onto 4 gives 2 x 8
    // + 4 = 20.
    switch (p.source->bytesPerPixel * 8 + p.destination->bytesPerPixel) {
    case 9: return Generic<Op, K, M, 1, 1>(p);
    case 10: return Generic<Op, K, M, 1, 2>(p);
    case 12: return Generic<Op, K, M, 1, 4>(p);
    case 17: return Generic<Op, K, M, 2, 1>(p);
    case 18: return Generic<Op, K, M, 2, 2>(p);
    case 20: return Generic<Op, K, M, 2, 4>(p);
    case 33: return Generic<Op, K, M, 4, 1>(p);
    case 34: return Generic<Op, K, M, 4, 2>(p);
    case 36: return Generic<Op, K, M, 4, 4>(p);
    default: return Generic<Op, K, M, 0, 0>(p);
    }
}

// DT_BlitGeneric indexes by enum value, so the entries here and in the two tables below must keep
// the order of their enums.
template <DT_BlitOp Op, DT_BlitKind K>
constexpr DT_Blitter kModes[kDTBlitModes] = {Member<Op, K, kDTBlitNone>,
                                              K == kDTBlitIgnore ? Member<Op, K, kDTBlitNone>
                                                                 : Member<Op, K, kDTBlitSave>,
                                              Member<Op, K, kDTBlitCopy>};

template <DT_BlitOp Op>
constexpr const DT_Blitter* kKinds[kDTBlitKinds] = {
    kModes<Op, kDTBlitIgnore>,  kModes<Op, kDTBlitBitmap>,   kModes<Op, kDTBlitInline>,
    kModes<Op, kDTBlitUniform>, kModes<Op, kDTBlitCombined>, kModes<Op, kDTBlitColorKey>};

constexpr const DT_Blitter* const* kOps[kDTBlitOps] = {kKinds<kDTBlitOpBlit>, kKinds<kDTBlitOpScale>,
                                                       kKinds<kDTBlitOpTile>};

}  // namespace
}  // namespace blit

// Other files' table initialisers call this, which works in whatever order files initialise
// because the tables it reads are constexpr. Out-of-range arguments give nullptr.
DT_Blitter DT_BlitGeneric(DT_BlitOp op, DT_BlitKind kind, DT_BlitMode mode) {
    if (op >= kDTBlitOps || kind >= kDTBlitKinds || mode >= kDTBlitModes) return nullptr;
    return blit::kOps[op][kind][mode];
}
