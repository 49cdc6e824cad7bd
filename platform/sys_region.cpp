/*
 * Implements integer regions on pixman's 32-bit regions, with SysBox arrays passed to and from
 * pixman by pointer cast. Boxes are half-open, and those without area are dropped before pixman
 * sees them. Results that can fail for lack of memory are returned as bool. The const_casts are
 * there because pixman's reading functions take non-const pointers. SysRegionMap and
 * SysRegionSetBoxes build their results apart from the region and replace its area at the end.
 */
#include "platform/sys_region.h"

#include <new>
#include <utility>

#include "platform/sys_memory.h"

namespace {

// Right and bottom lie outside the box, so equal edges mean no area, and reversed edges count as
// empty too.
bool IsNormal(const SysBox& box) { return box.left < box.right && box.top < box.bottom; }

// Relies on SysBox having the size and field order of pixman_box32_t (x1, y1, x2, y2). Whole
// arrays pass through this cast, so an added field would break them.
const pixman_box32_t* AsPixman(const SysBox* box) {
    return reinterpret_cast<const pixman_box32_t*>(box);
}

}  // namespace

SysRegion* SysRegionNew() {
    // The memory comes from SysBlockNew and the object is placed into it, so it must go back
    // through SysBlockDispose, not delete.
    void* block = SysBlockNew(sizeof(SysRegion), true);
    if (!block) return nullptr;
    SysRegion* region = new (block) SysRegion;
    pixman_region32_init(&region->area);
    return region;
}

void SysRegionDispose(SysRegion* region) {
    if (!region) return;
    pixman_region32_fini(&region->area);
    SysBlockDispose(region);
}

void SysRegionSetEmpty(SysRegion* region) {
    // Fini frees the rectangle list pixman may have allocated; init alone would leak it.
    pixman_region32_fini(&region->area);
    pixman_region32_init(&region->area);
}

bool SysRegionSetBox(SysRegion* region, const SysBox& box) {
    if (!IsNormal(box)) {
        SysRegionSetEmpty(region);
        return true;
    }
    // The sides are subtracted as unsigned because they can exceed int32_t: from -2000000000 to
    // 2000000000 is 4000000000, which still fits uint32_t.
    pixman_region32_fini(&region->area);
    // A single box never allocates: pixman keeps it in the region's own extents.
    pixman_region32_init_rect(&region->area, box.left, box.top,
                              static_cast<uint32_t>(box.right) - static_cast<uint32_t>(box.left),
                              static_cast<uint32_t>(box.bottom) - static_cast<uint32_t>(box.top));
    return true;
}

bool SysRegionSetBoxes(SysRegion* region, const SysBox* boxes, size_t count) {
    // Keep only normalised boxes; they are copied so that the caller's stay as given.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) kept += IsNormal(boxes[i]) ? 1 : 0;
    if (kept == 0) {
        SysRegionSetEmpty(region);
        return true;
    }
    if (kept == count) {
        // Built apart, so the region keeps its old area if this fails, and boxes may even point
        // into the region's own list.
        pixman_region32_t built;
        if (!pixman_region32_init_rects(&built, AsPixman(boxes), static_cast<int>(count))) {
            return false;
        }
        pixman_region32_fini(&region->area);
        // The struct copy hands built's rectangle list over to the region, so built gets no fini.
        region->area = built;
        return true;
    }
    // SysBlockNew takes a 32-bit size; at 16 bytes a box the limit is 268435455 boxes.
    if (kept > UINT32_MAX / sizeof(SysBox)) return false;
    auto* normal = static_cast<SysBox*>(SysBlockNew(static_cast<uint32_t>(kept * sizeof(SysBox)), false));
    if (!normal) return false;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (IsNormal(boxes[i])) normal[n++] = boxes[i];
    }
    // Goes one level deep: the boxes left are all normal, so the call takes the direct path above.
    const bool ok = SysRegionSetBoxes(region, normal, n);
    SysBlockDispose(normal);
    return ok;
}

bool SysRegionCopy(SysRegion* dst, const SysRegion* src) {
    if (dst == src) return true;
    return pixman_region32_copy(&dst->area, const_cast<pixman_region32_t*>(&src->area));
}

bool SysRegionUnion(SysRegion* dst, const SysRegion* a, const SysRegion* b) {
    return pixman_region32_union(&dst->area, const_cast<pixman_region32_t*>(&a->area),
                                 const_cast<pixman_region32_t*>(&b->area));
}

bool SysRegionIntersect(SysRegion* dst, const SysRegion* a, const SysRegion* b) {
    return pixman_region32_intersect(&dst->area, const_cast<pixman_region32_t*>(&a->area),
                                     const_cast<pixman_region32_t*>(&b->area));
}

bool SysRegionSubtract(SysRegion* dst, const SysRegion* a, const SysRegion* b) {
    return pixman_region32_subtract(&dst->area, const_cast<pixman_region32_t*>(&a->area),
                                    const_cast<pixman_region32_t*>(&b->area));
}

bool SysRegionExclusiveOr(SysRegion* dst, const SysRegion* a, const SysRegion* b) {
    // (a - b) union (b - a); both halves are made before dst is written, as dst may be
    // either input.
    pixman_region32_t aOnly, bOnly;
    // Both are initialised before the first subtraction, so the two fini calls are valid even when
    // a failure cuts the chain short.
    pixman_region32_init(&aOnly);
    pixman_region32_init(&bOnly);
    bool ok = pixman_region32_subtract(&aOnly, const_cast<pixman_region32_t*>(&a->area),
                                       const_cast<pixman_region32_t*>(&b->area)) &&
              pixman_region32_subtract(&bOnly, const_cast<pixman_region32_t*>(&b->area),
                                       const_cast<pixman_region32_t*>(&a->area)) &&
              pixman_region32_union(&dst->area, &aOnly, &bOnly);
    pixman_region32_fini(&aOnly);
    pixman_region32_fini(&bOnly);
    return ok;
}

void SysRegionOffset(SysRegion* region, int32_t dx, int32_t dy) {
    pixman_region32_translate(&region->area, dx, dy);
}

// Maps v linearly from one range to the other, multiplying before dividing to keep precision; the
// division truncates toward zero. From 0..10 to 0..25, 5 gives 125 / 10 = 12 and -5 gives -12. A
// source range without extent just shifts v.
int64_t SysMapCoordinate(int64_t v, int64_t fromLo, int64_t fromHi, int64_t toLo, int64_t toHi) {
    const int64_t fromExtent = fromHi - fromLo;
    if (fromExtent == 0) return toLo + (v - fromLo);
    return toLo + (v - fromLo) * (toHi - toLo) / fromExtent;
}

bool SysRegionMap(SysRegion* region, const SysBox& from, const SysBox& to) {
    int count = 0;
    // These boxes belong to the region, so the mapped ones go into a block of their own.
    const SysBox* boxes = SysRegionBoxes(region, &count);
    if (count == 0) return true;
    auto* mapped = static_cast<SysBox*>(
        SysBlockNew(static_cast<uint32_t>(count) * sizeof(SysBox), false));
    if (!mapped) return false;
    for (int i = 0; i < count; ++i) {
        int64_t l = SysMapCoordinate(boxes[i].left, from.left, from.right, to.left, to.right);
        int64_t r = SysMapCoordinate(boxes[i].right, from.left, from.right, to.left, to.right);
        int64_t t = SysMapCoordinate(boxes[i].top, from.top, from.bottom, to.top, to.bottom);
        int64_t b = SysMapCoordinate(boxes[i].bottom, from.top, from.bottom, to.top, to.bottom);
        // A reversed target range swaps the edges: from 0..10 to 10..0, the box side 2..4 maps to
        // 8 and 6, and is put back in order as 6..8.
        if (l > r) std::swap(l, r);
        if (t > b) std::swap(t, b);
        auto clamp = [](int64_t c) {
            return static_cast<int32_t>(c < INT32_MIN ? INT32_MIN : c > INT32_MAX ? INT32_MAX : c);
        };
        mapped[i] = SysBox{clamp(l), clamp(t), clamp(r), clamp(b)};
    }
    // Boxes that shrank to nothing are dropped here, and ones that now overlap are merged.
    const bool ok = SysRegionSetBoxes(region, mapped, static_cast<size_t>(count));
    SysBlockDispose(mapped);
    return ok;
}

SysBox SysRegionBounds(const SysRegion* region) {
    // An empty region answers with zeros, whatever position its extents still hold.
    if (SysRegionIsEmpty(region)) return SysBox{0, 0, 0, 0};
    const pixman_box32_t* e = &region->area.extents;
    return SysBox{e->x1, e->y1, e->x2, e->y2};
}

bool SysRegionIsEmpty(const SysRegion* region) {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&region->area));
}

bool SysRegionContainsPoint(const SysRegion* region, int32_t x, int32_t y) {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&region->area), x, y,
                                          nullptr);
}

bool SysRegionMeetsBox(const SysRegion* region, const SysBox& box) {
    if (!IsNormal(box)) return false;
    // Pixman answers out, in or partly in; the last two both count as meeting.
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&region->area),
                                              const_cast<pixman_box32_t*>(AsPixman(&box))) !=
           PIXMAN_REGION_OUT;
}

// The boxes stay the region's property, and the pointer is good until the region is changed or
// disposed. They do not overlap and run from top to bottom, then left to right; an empty region
// gives a count of 0.
const SysBox* SysRegionBoxes(const SysRegion* region, int* count) {
    const pixman_box32_t* boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region->area), count);
    return reinterpret_cast<const SysBox*>(boxes);
}
