// The blitter family: the inner loops that move a clipped rectangle of pixels from
// one locked image (with an optional 8-bit mask) into another, converting formats
// and applying one kind of source transparency. Image copy and tiling are their
// only callers; a blitter trusts its arguments, visits exactly rows x columns
// destination pixels and neither locks, clips nor allocates.
#pragma once
#include <cstdint>

#include "tessera/internal/display.h"

// Source transparency kinds: the DT_AlphaInfo modes.
enum DT_BlitKind : uint32_t {
    kDTBlitIgnore = 0,
    kDTBlitBitmap = 1,    // coverage from the mask image
    kDTBlitInline = 2,    // coverage from the source's alpha channel
    kDTBlitUniform = 3,   // one level for every pixel
    kDTBlitCombined = 4,  // mask times level
    kDTBlitColorKey = 5,  // pixels of the key are transparent
    kDTBlitKinds = 6
};

// What the destination's alpha channel receives.
enum DT_BlitMode : uint32_t {
    kDTBlitNone = 0,  // all ones
    kDTBlitSave = 1,  // its previous value
    kDTBlitCopy = 2,  // the source's coverage; colours copied, never blended
    kDTBlitModes = 3
};

enum DT_BlitOp : uint32_t { kDTBlitOpBlit = 0, kDTBlitOpScale = 1, kDTBlitOpTile = 2, kDTBlitOps = 3 };

// One blitter call. Pixel pointers point at the first pixel touched; the colour
// arguments are the 256 palette entries of a one-byte image, else null.
struct DT_BlitParams {
    const DT_ImageRecord* destination;
    const DT_ImageRecord* source;
    const DT_ImageRecord* mask;  // or null; its rows step by the source's row bytes then
    uint8_t* dstPixels;
    const uint8_t* srcPixels;
    const uint8_t* maskPixels;
    uint32_t rows;
    uint32_t columns;
    const DT_Color* dstColors;
    const uint8_t* dstInverse;  // the destination's 4096-entry nearest-colour table
    const DT_Color* srcColors;
    uint32_t value;             // the level (Uniform, Combined) or the key (ColorKey)
    // Scaling: the error terms and the extents of the requested rectangles (positive).
    uint32_t errorV;
    uint32_t errorH;
    uint32_t dstRows;
    uint32_t dstColumns;
    uint32_t srcRows;
    uint32_t srcColumns;
    // Tiling: the starting tile row and column and the tile's size (positive).
    uint32_t tileRow;
    uint32_t tileColumn;
    uint32_t tileHeight;
    uint32_t tileWidth;
};

using DT_Blitter = void (*)(const DT_BlitParams& p);

// Dispatch slots: 0 the generic None member, 1 the generic Copy member, then the fast
// members for images made alike: 2 one-byte pixels, 3 x-5-5-5 and 1-5-5-5, 6 x-8-8-8
// and 8-8-8-8 (4 and 5 are empty: no image has the layouts they would serve).
constexpr int kDTBlitSlots = 7;
extern const DT_Blitter gDT_BlitIgnore[kDTBlitSlots];
extern const DT_Blitter gDT_ScaleIgnore[kDTBlitSlots];
extern const DT_Blitter gDT_TileIgnore[kDTBlitSlots];
extern const DT_Blitter gDT_BlitBitmap[kDTBlitSlots];
extern const DT_Blitter gDT_BlitColorKey[kDTBlitSlots];

// The generic member of an operation, kind and mode (an Ignore Save request takes the
// None member).
DT_Blitter DT_BlitGeneric(DT_BlitOp op, DT_BlitKind kind, DT_BlitMode mode);

// The fast slot of a source and destination: their shared layout's slot when they are
// raw-compatible (equal stamps and depths) and a fast member serves it, else 0. The
// slot follows the layout, not the depth: 4-4-4-4 pairs, say, are 16 bits deep but
// not 5-5-5.
int DT_BlitSlot(const DT_ImageRecord* source, const DT_ImageRecord* destination);

// A fast member for a one-to-one call between two layouts that are not made alike, or
// null when none serves it: copies that ignore transparency from 8-bit colour channels
// in 32 bits to 5-bit ones in 16 bits and back, and a source's own alpha blended over
// 32-bit pixels with the same colour bytes. It gives the generic member's pixels.
DT_Blitter DT_BlitBetween(DT_BlitKind kind, DT_BlitMode mode, const DT_ImageRecord* source,
                          const DT_ImageRecord* destination);
