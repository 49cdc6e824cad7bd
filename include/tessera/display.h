/** @file
 * Tessera display tool: points, rectangles, colours, patterns and regions, the
 * converters to the 2-D drawing service's own types, surfaces and images in every
 * pixel format, and the image file interface.
 *
 * Plain C interface; usable from C and C++. Unless a function says otherwise it
 * runs on the caller's thread, keeps no state of its own and may be called from a
 * callback; the display tool has no thread of its own and expects one caller at a
 * time for any one surface.
 */
#ifndef TESSERA_DISPLAY_H
#define TESSERA_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "tessera/core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * The 2-D drawing service's own value types
 * ------------------------------------------------------------------------- */

/** A point of the drawing service: 16-bit coordinates, vertical first. */
typedef struct Point {
    int16_t v; /**< vertical coordinate (y) */
    int16_t h; /**< horizontal coordinate (x) */
} Point;

/** A rectangle of the drawing service: 16-bit coordinates in the order top, left,
 *  bottom, right; right and bottom are exclusive. */
typedef struct Rect {
    int16_t top;    /**< first row */
    int16_t left;   /**< first column */
    int16_t bottom; /**< row after the last */
    int16_t right;  /**< column after the last */
} Rect;

/** A colour of the drawing service: three 16-bit components, no alpha. */
typedef struct RGBColor {
    uint16_t red;   /**< 0 to 65535 */
    uint16_t green; /**< 0 to 65535 */
    uint16_t blue;  /**< 0 to 65535 */
} RGBColor;

/** A region of the drawing service: an opaque area made of rectangles. */
typedef struct SysRegion* RgnHandle;

/* ---------------------------------------------------------------------------
 * Points, rectangles, colours, patterns, regions
 * ------------------------------------------------------------------------- */

/** A point in 32-bit coordinates. */
typedef struct DT_Point {
    int32_t x; /**< column */
    int32_t y; /**< row */
} DT_Point;

/** A rectangle holding the points with left <= x < right and top <= y < bottom. */
typedef struct DT_Rect {
    int32_t left;   /**< first column */
    int32_t top;    /**< first row */
    int32_t right;  /**< column after the last */
    int32_t bottom; /**< row after the last */
} DT_Rect;

/** A colour: four bytes in the order alpha, red, green, blue; alpha 255 is opaque.
 *  Its packed form is the word 0xAARRGGBB. */
typedef struct DT_Color {
    uint8_t alpha; /**< 0 transparent to 255 opaque */
    uint8_t red;   /**< 0 to 255 */
    uint8_t green; /**< 0 to 255 */
    uint8_t blue;  /**< 0 to 255 */
} DT_Color;

/** A one-bit 8 x 8 fill pattern: one byte per row from the top, the most significant
 *  bit leftmost; a set bit is drawn in the fore colour. */
typedef struct DT_Pattern {
    uint8_t pat[8]; /**< rows, top first */
} DT_Pattern;

/** A region handle. The caller creates it with DT_RegionCreate or DT_RegionClone and
 *  frees it with DT_RegionDispose; region operations name the destination first. */
typedef RgnHandle DT_Region;

/** Opaque colours: black (FF 00 00 00), dark grey (FF 40 40 40), middle grey
 *  (FF 80 80 80), light grey (FF C0 C0 C0) and white (FF FF FF FF). */
TS_API extern const DT_Color gDT_ColorBlack;
/** @copydoc gDT_ColorBlack */
TS_API extern const DT_Color gDT_ColorDkGray;
/** @copydoc gDT_ColorBlack */
TS_API extern const DT_Color gDT_ColorMdGray;
/** @copydoc gDT_ColorBlack */
TS_API extern const DT_Color gDT_ColorLtGray;
/** @copydoc gDT_ColorBlack */
TS_API extern const DT_Color gDT_ColorWhite;

/** Patterns: all set (black), 77 DD (dark grey), AA 55 (middle grey), 88 22 (light
 *  grey), each pair repeated over the eight rows, and none set (white). */
TS_API extern const DT_Pattern gDT_PatternBlack;
/** @copydoc gDT_PatternBlack */
TS_API extern const DT_Pattern gDT_PatternDkGray;
/** @copydoc gDT_PatternBlack */
TS_API extern const DT_Pattern gDT_PatternMdGray;
/** @copydoc gDT_PatternBlack */
TS_API extern const DT_Pattern gDT_PatternLtGray;
/** @copydoc gDT_PatternBlack */
TS_API extern const DT_Pattern gDT_PatternWhite;

/** A point from its coordinates. */
TS_API DT_Point DT_GetPoint(int32_t x, int32_t y);
/** A rectangle from its four edges. */
TS_API DT_Rect DT_GetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
/** A colour from its four bytes. */
TS_API DT_Color DT_GetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
/** The packed form 0xAARRGGBB of a colour. */
TS_API uint32_t DT_GetColorARGB(DT_Color color);
/** Fills a point; returns it. */
TS_API DT_Point* DT_SetPoint(DT_Point* point, int32_t x, int32_t y);
/** Fills a rectangle; returns it. */
TS_API DT_Rect* DT_SetRect(DT_Rect* rect, int32_t left, int32_t top, int32_t right,
                           int32_t bottom);
/** Fills a colour; returns it. */
TS_API DT_Color* DT_SetColor(DT_Color* color, uint8_t alpha, uint8_t red, uint8_t green,
                             uint8_t blue);
/** Fills a colour from its packed form 0xAARRGGBB; returns it. */
TS_API DT_Color* DT_SetColorARGB(DT_Color* color, uint32_t argb);

/** 1 when both coordinates are equal. */
TS_API uint8_t DT_IsPointEqual(const DT_Point* a, const DT_Point* b);
/** 1 when left <= x < right and top <= y < bottom: the right and bottom edges are
 *  outside. */
TS_API uint8_t DT_IsPointInRect(const DT_Point* point, const DT_Rect* rect);
/** 1 when the rectangle holds no point: left >= right or top >= bottom. */
TS_API uint8_t DT_IsRectEmpty(const DT_Rect* rect);
/** 1 when the rectangle is inverted on either axis, or is a single point
 *  (right = left and bottom = top); a zero-width line is not "really" empty. */
TS_API uint8_t DT_IsRectReallyEmpty(const DT_Rect* rect);
/** 1 when all four edges are equal. */
TS_API uint8_t DT_IsRectEqual(const DT_Rect* a, const DT_Rect* b);
/** 1 when red, green and blue are equal and, unless ignoreAlpha is non-zero, alpha. */
TS_API uint8_t DT_IsColorEqual(const DT_Color* a, const DT_Color* b, uint8_t ignoreAlpha);

/** Moves the rectangle by (dx, dy); returns it. Coordinates wrap at 32 bits. */
TS_API DT_Rect* DT_RectOffset(DT_Rect* rect, int32_t dx, int32_t dy);
/** Moves left and top in by dx and dy and right and bottom in by the same amounts;
 *  negative values grow the rectangle. Returns it. */
TS_API DT_Rect* DT_RectInset(DT_Rect* rect, int32_t dx, int32_t dy);
/** Adds dLeft and dTop to left and top and subtracts dRight and dBottom from right and
 *  bottom. Returns the rectangle. */
TS_API DT_Rect* DT_RectAdjust(DT_Rect* rect, int32_t dLeft, int32_t dTop, int32_t dRight,
                              int32_t dBottom);
/** Centres a rectangle of rect's size in frame's size. The result is relative to the
 *  frame's own origin (frame.left and frame.top are not added): left = frame width / 2
 *  - width / 2, top likewise, each halving rounding toward zero. out may be rect or
 *  frame. Returns out. */
TS_API DT_Rect* DT_RectCenter(DT_Rect* out, const DT_Rect* rect, const DT_Rect* frame);
/** The smaller left and top and the larger right and bottom of a and b. Nothing is
 *  tested: an empty input still widens the result. out may be a or b. Returns out. */
TS_API DT_Rect* DT_RectUnion(DT_Rect* out, const DT_Rect* a, const DT_Rect* b);
/** The larger left and top and the smaller right and bottom of a and b. Disjoint inputs
 *  give an inverted (empty) result; callers test it. out may be a or b. Returns out. */
TS_API DT_Rect* DT_RectIntersect(DT_Rect* out, const DT_Rect* a, const DT_Rect* b);
/** Moves the point to the nearest point of the rectangle, its right and bottom edges
 *  included (so the result may lie on the exclusive edge). Returns the point. */
TS_API DT_Point* DT_PinPointToRect(DT_Point* point, const DT_Rect* rect);
/** Maps rect from fromFrame into toFrame: each coordinate keeps its proportional place
 *  (toFrame's origin plus the offset from fromFrame's origin times toFrame's size over
 *  fromFrame's size on that axis). All three rectangles first pass through
 *  DT_2SysRect's clamps and the result is held in 16 bits (clamped). An axis on which
 *  fromFrame has no extent only moves by the frames' offset. Returns rect. */
TS_API DT_Rect* DT_RectScale(DT_Rect* rect, const DT_Rect* toFrame, const DT_Rect* fromFrame);

/** Lightens red, green and blue: a channel up to 160 gains 64, above 160 becomes 255.
 *  Alpha is kept. Returns the colour. */
TS_API DT_Color* DT_ColorLighten(DT_Color* color);
/** Darkens red, green and blue: a channel of 96 or more loses 48, one of 48 to 95 is
 *  halved (rounding down), one below 48 becomes 0. Alpha is kept. Returns the colour. */
TS_API DT_Color* DT_ColorDarken(DT_Color* color);
/** out's red, green and blue become the averages of a's and b's (rounding down); out's
 *  alpha is not written. out may be a or b. Returns out. */
TS_API DT_Color* DT_ColorBlend(DT_Color* out, const DT_Color* a, const DT_Color* b);

/** A new empty region, or null when memory runs out. */
TS_API DT_Region DT_RegionCreate(void);
/** A new region holding a copy of src, or null when none could be made. */
TS_API DT_Region DT_RegionClone(DT_Region src);
/** Frees a region; null does nothing. */
TS_API void DT_RegionDispose(DT_Region region);
/** The region becomes the rectangle, each coordinate first clamped to -32000..32000; an
 *  empty rectangle gives the empty region. @return 0, or -7004 when the region cannot
 *  hold it. */
TS_API TSError DT_SetRegionRect(DT_Region region, const DT_Rect* rect);
/** The region becomes the open area (-32000, -32000, 32000, 32000), which stands for an
 *  area without limit. @return 0 or -7004. */
TS_API TSError DT_SetRegionOpen(DT_Region region);
/** The region becomes empty. @return 0 or -7004. */
TS_API TSError DT_SetRegionEmpty(DT_Region region);
/** Moves the region; dx and dy are taken as 16-bit values (their low halves).
 *  @return 0 or -7004. */
TS_API TSError DT_RegionOffset(DT_Region region, int32_t dx, int32_t dy);
/** dst becomes a copy of src. @return 0 or -7004. */
TS_API TSError DT_RegionCopy(DT_Region dst, DT_Region src);
/** dst = a union b; dst may be a or b. @return 0 or -7004 (dst then as the failed
 *  operation left it). */
TS_API TSError DT_RegionUnion(DT_Region dst, DT_Region a, DT_Region b);
/** dst = a intersect b; dst may be a or b. @return 0 or -7004. */
TS_API TSError DT_RegionIntersect(DT_Region dst, DT_Region a, DT_Region b);
/** dst = a minus b; dst may be a or b. @return 0 or -7004. */
TS_API TSError DT_RegionSubtract(DT_Region dst, DT_Region a, DT_Region b);
/** dst = the points in exactly one of a and b; dst may be a or b. @return 0 or -7004. */
TS_API TSError DT_RegionExclusiveOr(DT_Region dst, DT_Region a, DT_Region b);
/** Maps the region from fromFrame into toFrame as DT_RectScale maps a rectangle, each
 *  of its rectangles in turn. @return 0 or -7004. */
TS_API TSError DT_RegionScale(DT_Region region, const DT_Rect* toFrame,
                              const DT_Rect* fromFrame);
/** out = the region's bounding box, (0, 0, 0, 0) for the empty region. Returns out. */
TS_API DT_Rect* DT_GetRegionRect(DT_Rect* out, DT_Region region);
/** 1 when the region holds no point. */
TS_API uint8_t DT_IsRegionEmpty(DT_Region region);
/** 1 when the region's bounds reach from -32000 or less to 32000 or more on both axes. */
TS_API uint8_t DT_IsRegionOpen(DT_Region region);
/** 1 when the point, clamped to 16 bits as DT_2SysPoint does, lies in the region. */
TS_API uint8_t DT_IsPointInRegion(const DT_Point* point, DT_Region region);
/** 1 when the rectangle, converted as DT_2SysRect does, meets the region anywhere; an
 *  empty rectangle meets nothing. */
TS_API uint8_t DT_IsRectInRegion(const DT_Rect* rect, DT_Region region);

/** The point in 16 bits: h = x and v = y, each clamped to -32768..32767. */
TS_API Point DT_2SysPoint(const DT_Point* point);
/** As DT_2SysPoint, through a pointer; returns out. */
TS_API Point* CopyDT_2SysPoint(Point* out, const DT_Point* point);
/** The point in 32 bits, sign-extended. */
TS_API DT_Point Sys2DT_Point(const Point* point);
/** As Sys2DT_Point, through a pointer; returns out. */
TS_API DT_Point* CopySys2DT_Point(DT_Point* out, const Point* point);
/** The rectangle in 16 bits, with one-sided clamps: left and top below -32768 become
 *  -32768 and right and bottom above 32767 become 32767; any other value keeps its low
 *  16 bits (so a left above 32767 wraps). */
TS_API Rect DT_2SysRect(const DT_Rect* rect);
/** As DT_2SysRect, through a pointer; returns out. */
TS_API Rect* CopyDT_2SysRect(Rect* out, const DT_Rect* rect);
/** The rectangle in 32 bits, sign-extended. */
TS_API DT_Rect Sys2DT_Rect(const Rect* rect);
/** As Sys2DT_Rect, through a pointer; returns out. */
TS_API DT_Rect* CopySys2DT_Rect(DT_Rect* out, const Rect* rect);
/** The colour in 16-bit components, each byte repeated (c x 257); alpha is dropped. */
TS_API RGBColor DT_2SysColor(const DT_Color* color);
/** As DT_2SysColor, through a pointer; returns out. */
TS_API RGBColor* CopyDT_2SysColor(RGBColor* out, const DT_Color* color);
/** The colour in bytes: each component's high byte, alpha 255. */
TS_API DT_Color Sys2DT_Color(const RGBColor* color);
/** As Sys2DT_Color, through a pointer; returns out. */
TS_API DT_Color* CopySys2DT_Color(DT_Color* out, const RGBColor* color);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_DISPLAY_H */
