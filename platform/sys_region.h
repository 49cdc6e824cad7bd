// Regions of the 2-D drawing service: pixman's 32-bit regions behind our own handle.
// Only normalised boxes ever reach pixman (it reports inverted ones as bugs); every
// call that can run out of memory returns false, with the region as pixman left it.
#pragma once
#include <cstddef>
#include <cstdint>

#include <pixman.h>

// A box in 32-bit coordinates, right and bottom exclusive; the same layout as
// pixman's box, so a region's boxes can be read in place.
struct SysBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(SysBox) == sizeof(pixman_box32_t));

struct SysRegion {
    pixman_region32_t area;
};

// A new empty region, or null when memory runs out (counted by SysMemoryFailAfter).
SysRegion* SysRegionNew();
void SysRegionDispose(SysRegion* region);

void SysRegionSetEmpty(SysRegion* region);
// The region becomes the box; an empty or inverted box gives the empty region.
bool SysRegionSetBox(SysRegion* region, const SysBox& box);
// The region becomes the union of the boxes; empty and inverted boxes are skipped.
bool SysRegionSetBoxes(SysRegion* region, const SysBox* boxes, size_t count);
bool SysRegionCopy(SysRegion* dst, const SysRegion* src);
// dst may be a or b in all four.
bool SysRegionUnion(SysRegion* dst, const SysRegion* a, const SysRegion* b);
bool SysRegionIntersect(SysRegion* dst, const SysRegion* a, const SysRegion* b);
bool SysRegionSubtract(SysRegion* dst, const SysRegion* a, const SysRegion* b);
bool SysRegionExclusiveOr(SysRegion* dst, const SysRegion* a, const SysRegion* b);
void SysRegionOffset(SysRegion* region, int32_t dx, int32_t dy);
// Maps every box from one frame into another with SysMapCoordinate, then rebuilds the
// region from the mapped boxes (a flipping frame reverses them back into order).
bool SysRegionMap(SysRegion* region, const SysBox& from, const SysBox& to);

// The bounding box, all zero for the empty region.
SysBox SysRegionBounds(const SysRegion* region);
bool SysRegionIsEmpty(const SysRegion* region);
bool SysRegionContainsPoint(const SysRegion* region, int32_t x, int32_t y);
// True when the box and the region share a point; an empty box meets nothing.
bool SysRegionMeetsBox(const SysRegion* region, const SysBox& box);
// The region's boxes in band order, *count of them; valid until the region changes.
const SysBox* SysRegionBoxes(const SysRegion* region, int* count);

// Proportional mapping of one coordinate: to.lo + (v - from.lo) * toExtent / fromExtent,
// in 64-bit with the quotient rounded toward zero, so both frames' corners map onto
// each other. A frame without extent only moves by the frames' offset.
int64_t SysMapCoordinate(int64_t v, int64_t fromLo, int64_t fromHi, int64_t toLo,
                         int64_t toHi);
