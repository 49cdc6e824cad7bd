// Points and rectangles: constructors, tests and arithmetic. Sums wrap at 32 bits.
#include "platform/sys_pixel_format.h"
#include "tessera/display.h"

extern "C" {

// Callers own these plain 32-bit points and rectangles; the code builds, tests or rewrites them.
// Nothing puts inverted edges in order, so results may hold them. Offset and inset both work
// through DT_RectAdjust. Functions that write through a pointer return it, so calls can be nested,
// and no pointer is checked for null.
DT_Point DT_GetPoint(int32_t x, int32_t y) { return DT_Point{x, y}; }

DT_Rect DT_GetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return DT_Rect{left, top, right, bottom};
}

DT_Point* DT_SetPoint(DT_Point* point, int32_t x, int32_t y) {
    *point = DT_Point{x, y};
    return point;
}

DT_Rect* DT_SetRect(DT_Rect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    *rect = DT_Rect{left, top, right, bottom};
    return rect;
}

uint8_t DT_IsPointEqual(const DT_Point* a, const DT_Point* b) {
    return a->x == b->x && a->y == b->y;
}

uint8_t DT_IsPointInRect(const DT_Point* point, const DT_Rect* rect) {
    return point->x >= rect->left && point->x < rect->right && point->y >= rect->top &&
           point->y < rect->bottom;
}

uint8_t DT_IsRectEmpty(const DT_Rect* rect) {
    return rect->left >= rect->right || rect->top >= rect->bottom;
}

// Unlike DT_IsRectEmpty, one zero dimension is not enough: 0 wide and 5 high is empty there but
// not here.
uint8_t DT_IsRectReallyEmpty(const DT_Rect* rect) {
    return rect->right < rect->left || rect->bottom < rect->top ||
           (rect->right == rect->left && rect->bottom == rect->top);
}

uint8_t DT_IsRectEqual(const DT_Rect* a, const DT_Rect* b) {
    return a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

DT_Rect* DT_RectOffset(DT_Rect* rect, int32_t dx, int32_t dy) {
    // DT_RectAdjust subtracts from right and bottom, so those deltas are negated to move both
    // sides the same way: dx = 5 gives right - (-5).
    return DT_RectAdjust(rect, dx, dy, SysWrapSub(0, dx), SysWrapSub(0, dy));
}

DT_Rect* DT_RectInset(DT_Rect* rect, int32_t dx, int32_t dy) {
    return DT_RectAdjust(rect, dx, dy, dx, dy);
}

// Positive deltas pull each edge inward. Edges 0 and 10 with 6 on both sides become 6 and 4, which
// is inverted.
DT_Rect* DT_RectAdjust(DT_Rect* rect, int32_t dLeft, int32_t dTop, int32_t dRight,
                       int32_t dBottom) {
    rect->left = SysWrapAdd(rect->left, dLeft);
    rect->top = SysWrapAdd(rect->top, dTop);
    rect->right = SysWrapSub(rect->right, dRight);
    rect->bottom = SysWrapSub(rect->bottom, dBottom);
    return rect;
}

DT_Rect* DT_RectCenter(DT_Rect* out, const DT_Rect* rect, const DT_Rect* frame) {
    const int32_t w = SysWrapSub(rect->right, rect->left);
    const int32_t h = SysWrapSub(rect->bottom, rect->top);
    const int32_t fw = SysWrapSub(frame->right, frame->left);
    const int32_t fh = SysWrapSub(frame->bottom, frame->top);
    // Each size is halved separately, with truncation: 4 and 1 give 2 - 0 = 2, not 3 / 2 = 1.
    const int32_t left = SysWrapSub(fw / 2, w / 2);
    const int32_t top = SysWrapSub(fh / 2, h / 2);
    *out = DT_Rect{left, top, SysWrapAdd(left, w), SysWrapAdd(top, h)};
    return out;
}

DT_Rect* DT_RectUnion(DT_Rect* out, const DT_Rect* a, const DT_Rect* b) {
    // Built in a local first, so out may be a or b. An empty input still counts and stretches the
    // result towards its edges.
    const DT_Rect r{a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
                    a->right > b->right ? a->right : b->right,
                    a->bottom > b->bottom ? a->bottom : b->bottom};
    *out = r;
    return out;
}

DT_Rect* DT_RectIntersect(DT_Rect* out, const DT_Rect* a, const DT_Rect* b) {
    // Disjoint inputs give an inverted result that DT_IsRectEmpty reports as empty: 0 to 10 and 20
    // to 30 give left 20, right 10.
    const DT_Rect r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
                    a->right < b->right ? a->right : b->right,
                    a->bottom < b->bottom ? a->bottom : b->bottom};
    *out = r;
    return out;
}

DT_Point* DT_PinPointToRect(DT_Point* point, const DT_Rect* rect) {
    if (point->x < rect->left) point->x = rect->left;
    else if (point->x > rect->right) point->x = rect->right;
    if (point->y < rect->top) point->y = rect->top;
    else if (point->y > rect->bottom) point->y = rect->bottom;
    return point;
}

}  // extern "C"
