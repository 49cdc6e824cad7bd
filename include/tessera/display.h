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
#include "tessera/file.h"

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

/* ---------------------------------------------------------------------------
 * Surfaces and images
 * ------------------------------------------------------------------------- */

/** Display tool codes. */
enum {
    kDTErrSystem = -7300,   /**< a failing library or system call, without a data error */
    kDTErrFormat = -7301,   /**< not a file of the format, or one no codec can take */
    kDTErrData = -7302,     /**< data that ends early or is corrupt */
    kDTErrLocked = -7305    /**< the image is locked */
};

/** A colour table of the drawing service (opaque; see the internal header). */
typedef struct SysColorTable* CTabHandle;
/** A pixel map of the drawing service: pixel memory with its bounds, row bytes,
 *  depth and colour table. */
typedef struct SysPixMap* PixMapHandle;
/** An off-screen world: a pixel map with the device it was made for. */
typedef struct SysGWorld* GWorldPtr;
/** A screen (graphics device). */
typedef struct SysDevice* GDHandle;
/** A window of the host's window layer. */
typedef struct SysWindow* WindowRef;
/** A drawing port of the host's port layer. */
typedef struct SysPort* CGrafPtr;

/** The display tool's one handle type: a header that owns up to three records (a
 *  drawing context, an image and a printer) in one allocation. DT_Image, DT_Context
 *  and DT_Printer are the same handle in those roles; disposing any of them disposes
 *  the whole surface. Masks are 8-bit images. */
typedef struct DT_SurfaceHeader* DT_Surface;
/** A surface in its image role. */
typedef DT_Surface DT_Image;
/** A surface in its drawing-context role. */
typedef DT_Surface DT_Context;
/** A surface in its printer role. */
typedef DT_Surface DT_Printer;

/** A palette: count entries in use (0 to 256), then 256 colours; entries beyond count
 *  are ignored. */
typedef struct DT_Palette {
    uint32_t count;         /**< entries in use, 0 to 256 */
    DT_Color colors[256];   /**< the entries */
} DT_Palette;

/** Pixel-format codes of DT_ImageCreate. A nibble code's hexadecimal digits are the
 *  bit counts of alpha, red, green and blue; 0x80000000 keeps alpha in the lowest bits.
 *  Direct pixels are host-order 16- or 32-bit words; 24 takes four bytes like 32. */
typedef enum DT_ImageFormat {
    kDTFormat8 = 8,                         /**< one byte: a palette index */
    kDTFormat15 = 15,                       /**< x-5-5-5 in 16 bits (same as 0x555) */
    kDTFormat16 = 16,                       /**< 1-5-5-5 in 16 bits (same as 0x1555) */
    kDTFormat24 = 24,                       /**< x-8-8-8 in 32 bits (same as 0x888) */
    kDTFormat32 = 32,                       /**< 8-8-8-8 in 32 bits (same as 0x8888) */
    kDTFormat555 = 0x555,                   /**< as 15 */
    kDTFormat1555 = 0x1555,                 /**< as 16 */
    kDTFormat4444 = 0x4444,                 /**< 4-4-4-4, alpha in the top bits */
    kDTFormat4444AlphaLow = (int)0x80004444, /**< 4-4-4-4, red on top, alpha lowest */
    kDTFormat888 = 0x888,                   /**< as 24 */
    kDTFormat8888 = 0x8888,                 /**< as 32 */
    kDTFormat8888AlphaLow = (int)0x80008888  /**< 8-8-8-8, red on top, alpha lowest */
} DT_ImageFormat;

/** Image bounds stay within -32768..32767 on both axes and hold at most this many
 *  pixels; DT_ImageCreate refuses larger images. */
#define kDTImageMaxPixels (1u << 26)

/** The description of an image (and its mask) that DT_ImageGetInfo and DT_ImageLock
 *  fill. Channel arrays are alpha, red, green, blue. Base addresses are valid only
 *  while the image is locked. */
typedef struct DT_ImageInfo {
    int32_t bytesPerPixel;     /**< 1 for palette images, 2 or 4 for direct pixels */
    int32_t depth;             /**< bits per pixel of the pixel map: 8, 16 or 32 */
    int32_t rowBytes;          /**< bytes from one row to the next */
    int32_t maskRowBytes;      /**< the mask's row bytes, 0 without a mask */
    DT_Rect bounds;            /**< pixel (x, y) lies at row y - top, column x - left */
    void* baseAddress;         /**< the pixel at (left, top); null unless locked */
    void* maskBaseAddress;     /**< the mask's first pixel, or null */
    PixMapHandle pixMap;       /**< the pixel map that holds the pixels */
    DT_Image image;            /**< the image handle itself */
    CGrafPtr port;             /**< the port of the surface's context, or null */
    DT_Context context;        /**< the surface as a context, or null without one */
    DT_Palette* palette;       /**< the image's palette for 8-bit images, else null */
    uint8_t* inverse;          /**< the 4096-entry nearest-colour table of 8-bit images */
    uint32_t stamp;            /**< images with equal stamps and depths share raw pixels */
    uint8_t bits[4];           /**< bit count per channel */
    uint8_t shifts[4];         /**< bit position per channel */
    uint8_t masks[4];          /**< (1 << bits) - 1 per channel */
    uint16_t multipliers[4];   /**< channel value times this gives 16 bits */
    uint8_t reserved;          /**< always 0 */
} DT_ImageInfo;

/** 1 while the display tool is open. */
TS_API extern uint8_t gDT_Open;
/** The palette of 8-bit images made without one: a 6 x 6 x 6 colour cube from white
 *  (entries 0 to 214), ramps of red, green, blue and grey (215 to 254), black (255).
 *  Built by the first DT_Open. */
TS_API extern DT_Palette gDT_DefaultPalette;
/** The grey ramp of 8-bit masks: entry i has red = green = blue = 255 - i. Built by
 *  the first DT_Open; an 8-bit image made with it has the stamp 0x8889. */
TS_API extern DT_Palette gDT_AlphaPalette;
/** How window surfaces are backed: 1 the window's buffered port when it has one (else
 *  as 0), 0 a private off-screen world copied to the window, 2 one copied straight to
 *  the screen. Initially 1. */
TS_API extern int32_t gDrawMethod;
/** Non-zero: take pixel storage from temporary memory (recorded in the image's flags;
 *  the storage is zeroed all the same). Initially 0; see DT_MacUseTempMem. */
TS_API extern uint8_t gInTempMem;
/** Channel multipliers by bit count: entry n = 65535 / (2^n - 1), entry 0 = 0. A
 *  channel of n bits expands to 8 bits as value x gDT_Mults[n] >> 8. */
TS_API extern const uint32_t gDT_Mults[9];

/** Opens the display tool: opens the platform and, the first time, builds
 *  gDT_DefaultPalette and gDT_AlphaPalette. Later calls return 0 at once. Call from
 *  the game's main thread. @return 0, or the error of PlatformOpen (the tool stays
 *  closed). */
TS_API TSError DT_Open(void);
/** Marks the tool closed; palettes, surfaces and images stay valid. */
TS_API void DT_Close(void);
/** gDT_Open. */
TS_API uint8_t DT_IsOpen(void);

/** A new image of the given bounds and format, its pixels zeroed. Format 8 takes the
 *  palette (or gDT_DefaultPalette when null), keeping the given alpha values; direct
 *  formats ignore it. Each new 8-bit image gets a stamp of its own, except one made
 *  with gDT_AlphaPalette (0x8889); a direct image's stamp is its canonical format code.
 *  @return the image, or null for a format outside DT_ImageFormat, inverted bounds,
 *  bounds outside -32768..32767, more than kDTImageMaxPixels pixels, or no memory. */
TS_API DT_Image DT_ImageCreate(const DT_Rect* bounds, int32_t format,
                               const DT_Palette* palette);
/** Disposes the surface with all its records. @return the printer's status word, 0 for
 *  a surface without a printer. */
TS_API int32_t DT_ImageDispose(DT_Surface surface);
/** The same operation as DT_ImageDispose. */
TS_API int32_t DT_SurfaceDispose(DT_Surface surface);
/** Locks the image (and the mask when given) for direct access: each holds one more
 *  lock and its base address is valid until the matching DT_ImageUnlock. Locks nest.
 *  The first lock checks the backing store and rebuilds it when it changed.
 *  @param info filled through DT_ImageGetInfo when not null.
 *  @param rebuilt when not null, set to 1 when a backing store was rebuilt, else 0.
 *  @return 0, -7004 when a rebuild runs out of memory, -7300 when a window's pixels
 *  cannot be reached; nothing stays locked on failure. */
TS_API TSError DT_ImageLock(DT_Image image, DT_Image mask, DT_ImageInfo* info,
                            uint8_t* rebuilt);
/** Releases one lock of the image and of the mask (pass the mask given to the lock). */
TS_API void DT_ImageUnlock(DT_Image image, DT_Image mask);
/** Fills info (cleared first) with the image's description and the mask's row bytes
 *  and base address. @return 1 when the image is locked. */
TS_API uint8_t DT_ImageGetInfo(DT_Image image, DT_Image mask, DT_ImageInfo* info);
/** 1 while the image holds a lock; 0 for a surface without an image. */
TS_API uint8_t DT_ImageIsLocked(DT_Image image);
/** 1 for direct pixels (2 to 4 bytes each); 0 without an image. */
TS_API uint8_t DT_ImageIsDirect(DT_Image image);
/** 1 for palette pixels (one byte each); 0 without an image. */
TS_API uint8_t DT_ImageIsPalette(DT_Image image);
/** The image's stamp; 0 without an image. */
TS_API uint32_t DT_ImageGetStamp(DT_Image image);
/** Copies the image's bounds to out; returns out. */
TS_API DT_Rect* DT_ImageGetRect(DT_Image image, DT_Rect* out);
/** For an 8-bit image, copies its whole palette record to out and returns out;
 *  otherwise clears out and returns null. */
TS_API DT_Palette* DT_ImageGetPalette(DT_Image image, DT_Palette* out);
/** The image's pixel map. On a surface that also has a context, records that the
 *  pixels were handed out for direct access. */
TS_API PixMapHandle DT_PeekAtSysImage(DT_Image image);
/** The screen the surface is tied to, or null. */
TS_API GDHandle DT_PeekAtSysScreen(DT_Image image);
/** The window of a window surface, or null. */
TS_API WindowRef DT_PeekAtSysWindow(DT_Image image);
/** The context's port. On a surface that also has an image, records that the pixels
 *  were handed out for drawing through the port. */
TS_API CGrafPtr DT_PeekAtSysContext(DT_Context context);
/** The window of the context, or null. */
TS_API WindowRef DT_FindContextWindow(DT_Context context);

/* ---------------------------------------------------------------------------
 * Window and screen surfaces
 * ------------------------------------------------------------------------- */

/** A new surface with a context and an image for drawing into the window. gDrawMethod
 *  picks the store: 1 the window's own buffer (the image addresses it directly; an
 *  explicit rectangle is ignored, the image always has the buffer's size), 0 a private
 *  off-screen world at the depth of the screen under the window, copied to the window by
 *  DT_SurfaceCopyRects, 2 the same world copied straight to the screen (other values act
 *  as 0). Game thread only.
 *  @param window a live window
 *  @param bounds the image's rectangle in the window's local coordinates, or null for
 *         the window's whole content, which the image then follows when the window is
 *         resized (at the next first lock or DT_SurfaceCheck)
 *  @return the surface (dispose with DT_SurfaceDispose before the window), or null when
 *          the window is not live or memory runs out */
TS_API DT_Surface DT_SurfaceCreateLikeWindow(WindowRef window, const DT_Rect* bounds);
/** DT_SurfaceCreateLikeWindow with null bounds. */
TS_API DT_Surface DT_SurfaceCreateFromWindow(WindowRef window);
/** A new surface with a context and an image over a private off-screen world at the
 *  screen's depth (8 or 16 bits, else 32); kind 0.
 *  @param device the screen; null for the main screen
 *  @param bounds the image's rectangle, or null for the screen's rectangle (followed
 *         when the screen changes size)
 *  @return the surface, or null when memory runs out */
TS_API DT_Surface DT_SurfaceCreateLikeScreen(GDHandle device, const DT_Rect* bounds);
/** DT_SurfaceCreateLikeScreen with null bounds. */
TS_API DT_Surface DT_SurfaceCreateFromScreen(GDHandle device);
/** Examines the surface's backing store and repairs it when the window was resized (for
 *  surfaces that follow it) or moved to another screen, the screen changed size, or the
 *  colour table changed: a surface on the window's buffer is updated in place, others
 *  get a fresh store (its pixels white), a plain image whose colours alone changed keeps
 *  its pixels. The first lock of an image runs it.
 *  @param changed receives 1 when the store changed; may be null
 *  @return 0, -7004 when a new store cannot be made, -7300 for a dead window or a store
 *          without pixels, -7305 when a repair is due while the image is locked (nothing
 *          changes), -7001 for a null surface */
TS_API TSError DT_SurfaceCheck(DT_Surface surface, uint8_t* changed);
/** Copies each source rectangle of the surface's pixels to the matching rectangle of its
 *  window (local coordinates; sizes may differ, nearest-pixel scaling), then shows the
 *  area copied once. On the window's own buffer only the showing happens.
 *  @param count number of rectangle pairs; 0 or less does nothing
 *  @return 0, -7300 without a live window, -7004 out of memory, -7001 for null lists, or
 *          the image lock's error */
TS_API TSError DT_SurfaceCopyRects(DT_Surface surface, int32_t count, const DT_Rect* srcRects,
                                   const DT_Rect* dstRects);
/** DT_SurfaceCopyRects with rects as both source and destination. */
TS_API TSError DT_SurfaceBlitRects(DT_Surface surface, int32_t count, const DT_Rect* rects);
/** DT_SurfaceCopyRects of the image's bounds onto themselves. */
TS_API TSError DT_SurfaceBlit(DT_Surface surface);
/** Scrolls the surface's pixels by dx, dy (pixels, 16-bit range); the area uncovered is
 *  white and not redrawn. @return 0 (at once for 0, 0), -7300 without a store to scroll,
 *  -7004 out of memory, or the lock's error */
TS_API TSError DT_SurfaceScroll(DT_Surface surface, int32_t dx, int32_t dy);

/* ---------------------------------------------------------------------------
 * Displays, full screen and gamma
 * ------------------------------------------------------------------------- */

/** Names a screen: a DT_Display record's address, a screen device (GDHandle) or a display
 *  id; 0 is the main screen. Pointer-sized, since it may carry an address. */
typedef uintptr_t DT_DisplayRef;

/** A gamma transfer table: count (always 256 in the tables the tool keeps), then the
 *  output level (0.0 to 1.0) of each input step of red, green and blue. */
typedef struct DT_GammaTable {
    uint32_t count;       /**< samples per channel */
    float red[256];       /**< red transfer curve */
    float green[256];     /**< green transfer curve */
    float blue[256];      /**< blue transfer curve */
} DT_GammaTable;

/** A screen's saved state: mode, depth and, up to 8 bits per pixel, its hardware
 *  palette (opaque, owned by the state; null otherwise). */
typedef struct DT_DisplayState {
    uint32_t modeID;                   /**< the mode's id */
    uint32_t bitsPerPixel;             /**< the depth */
    struct SysDisplayPalette* palette; /**< the saved palette, or null */
} DT_DisplayState;

/** One record per active screen, in gDT_DisplayList (newest first). */
typedef struct DT_Display {
    struct DT_Display* next;        /**< the next record */
    uint8_t present;                /**< still active at the last refresh */
    uint8_t captured;               /**< in full-screen mode */
    DT_DisplayState savedWindowed;  /**< the state saved on entering full screen */
    DT_DisplayState savedSuspended; /**< the full-screen state saved by a suspend */
    uint8_t faded;                  /**< the last fade left gamma away from the base */
    DT_GammaTable* baseGamma;       /**< gamma before the first change, or null */
    DT_GammaTable* startGamma;      /**< tables of a fade in progress, else null */
    DT_GammaTable* targetGamma;     /**< @copydoc startGamma */
    DT_GammaTable* workGamma;       /**< @copydoc startGamma */
    GDHandle device;                /**< the screen's device */
    uint32_t reserved;              /**< 0 */
    uint32_t displayID;             /**< the host's display id */
} DT_Display;

/** Display mode flags. */
enum {
    kDTModeUnsafe = 0x20000,      /**< not known to be safe for the hardware */
    kDTModeStretched = 0x1000000  /**< a stretched mode */
};

/** Display information flags. */
enum {
    kDTDisplayMain = 0x1,         /**< the main screen */
    kDTDisplayOpenGL = 0x100,     /**< OpenGL can draw on it */
    kDTDisplayPalette = 0x200,    /**< its hardware palette can be set */
    kDTDisplayGamma = 0x400       /**< its gamma can be set */
};

/** One distinct display mode. */
typedef struct DT_DisplayMode {
    char name[32];     /**< "W x H", "W x H, R Hz", then " - Stretched" for stretched modes; cut to 31 bytes and NUL */
    uint32_t width;    /**< pixels */
    uint32_t height;   /**< pixels */
    uint32_t modeID;   /**< the host's mode id */
    uint32_t depths;   /**< bits per pixel of the merged modes ORed together (8 | 32 = 40) */
    uint32_t refresh;  /**< 16.16 hertz, 0 when the screen reports none */
    uint32_t flags;    /**< kDTModeUnsafe, kDTModeStretched */
} DT_DisplayMode;

/** What DT_DisplayFindMode looks for; a range whose maximum is 0 is not tested. */
typedef struct DT_DisplayModeCriteria {
    uint32_t minWidth;       /**< smallest width */
    uint32_t maxWidth;       /**< largest width, 0 for any */
    uint32_t minHeight;      /**< smallest height */
    uint32_t maxHeight;      /**< largest height, 0 for any */
    uint32_t minRefresh;     /**< lowest refresh (16.16) */
    uint32_t maxRefresh;     /**< highest refresh (16.16), 0 for any */
    uint32_t depths;         /**< acceptable depths, a depth set */
    uint32_t requiredFlags;  /**< flags a mode must have */
    uint32_t excludedFlags;  /**< flags a mode must not have */
    uint8_t preferLarger;    /**< prefer the larger of two modes (else the smaller) */
} DT_DisplayModeCriteria;

/** A screen's description. */
typedef struct DT_DisplayInfo {
    DT_Rect bounds;         /**< the screen in global coordinates */
    uint32_t modeID;        /**< the current mode */
    uint32_t bitsPerPixel;  /**< the current depth */
    uint32_t refresh;       /**< the current refresh (16.16) */
    DT_Palette palette;     /**< the hardware palette up to 8 bits per pixel, else count 0 */
    GDHandle device;        /**< the screen's device */
    DT_Display* display;    /**< the record */
    uint32_t flags;         /**< kDTDisplay* flags */
} DT_DisplayInfo;

/** The full-screen window service, looked up by name ("BeginFullScreen" and
 *  "EndFullScreen"). Begin covers the device with a window of the erase colour and gives
 *  it back with the state that End takes. */
typedef int32_t (*DT_BeginFullScreenProc)(void** restoreState, GDHandle device, int16_t* width,
                                          int16_t* height, WindowRef* window,
                                          RGBColor* eraseColor, int32_t flags);
/** @copydoc DT_BeginFullScreenProc */
typedef int32_t (*DT_EndFullScreenProc)(void* restoreState, int32_t flags);

/** The active screens' records, refreshed by every display call. Game thread only. */
TS_API extern DT_Display* gDT_DisplayList;
/** 1 once the display set-up (procedure look-up, quit procedure) is done. */
TS_API extern uint8_t gDT_Preflighted;
/** The full-screen procedures found by name at the set-up. */
TS_API extern DT_BeginFullScreenProc gMyBeginFullScreen;
/** @copydoc gMyBeginFullScreen */
TS_API extern DT_EndFullScreenProc gMyEndFullScreen;
/** 1 while full screen is entered and not left. */
TS_API extern uint8_t gDT_Fullscreen;
/** 1 while full screen is suspended. */
TS_API extern uint8_t gDT_Suspended;
/** The blanking window, or null. */
TS_API extern WindowRef gDT_BlankingWindow;
/** The restore state of the full-screen service for the blanking window. */
TS_API extern void* gDT_BlankingData;
/** The blanking window's level (the host has no window groups: it sits behind normal
 *  windows, under the menu bar). */
TS_API extern intptr_t gDT_BlankingGroup;
/** The blanking colour. */
TS_API extern DT_Color gDT_BlankingColor;
/** 1 when the blanking window is painted in its colour and needs no update events. */
TS_API extern uint8_t gDT_BlankingUpdate;

/** The number of active screens; when the arrays are given (16 entries each, either may
 *  be null) the first 16 records and their infos are stored. 0 when the set-up fails.
 *  Game thread only, as every display and full-screen call. */
TS_API uint32_t DT_DisplayList(DT_Display** displays, DT_DisplayInfo* infos);
/** Describes the screen (info cleared first). @return 0, -7001 for a null info, -7005
 *  when display names no screen, -7004 when the current mode or palette cannot be read,
 *  -7300, or the set-up's error */
TS_API TSError DT_DisplayGetInfo(DT_DisplayRef display, DT_DisplayInfo* info);
/** The screen's device, or null. */
TS_API GDHandle DT_DisplayGetSysScreen(DT_DisplayRef display);
/** The number of distinct modes (0 on any failure). */
TS_API uint32_t DT_DisplayCountModes(DT_DisplayRef display);
/** The distinct mode of that index (cleared first), depths merged. @return 0, -7005 past
 *  the last or for no screen, -7004, -7300 for a mode lacking a key, -7001 for null mode */
TS_API TSError DT_DisplayGetModeByIndex(DT_DisplayRef display, uint32_t index, DT_DisplayMode* mode);
/** Up to max distinct modes into modes (max entries cleared, *count 0 first); *count the
 *  number stored. @return 0 or an error as DT_DisplayGetModeByIndex */
TS_API TSError DT_DisplayGetModes(DT_DisplayRef display, uint32_t max, DT_DisplayMode* modes,
                                  uint32_t* count);
/** Finds the best mode of modes (count entries) meeting criteria: current mode sticky,
 *  larger or smaller by preferLarger, unsafe and stretched modes avoided unless asked
 *  for. @return 1 with its index in *index, else 0 (*index 0) */
TS_API uint8_t DT_DisplayFindMode(DT_DisplayRef display, const DT_DisplayModeCriteria* criteria,
                                  const DT_DisplayMode* modes, uint32_t count, uint32_t* index);
/** Switches the screen to the mode of that id (byID) or its current size, at depth
 *  (setDepth) or the current depths; nothing happens when that is the current mode.
 *  @return 0, -7005 no such mode or screen, -7004, -7300 the host refused (on SDL a switch
 *  needs full screen on that screen) */
TS_API TSError DT_DisplaySetMode(DT_DisplayRef display, uint32_t modeID, uint8_t byID,
                                 uint32_t depth, uint8_t setDepth);
/** Sets the hardware palette (null: the system's default). @return 0, -7005, -7004,
 *  -7300 when the screen has no settable palette */
TS_API TSError DT_DisplaySetColors(DT_DisplayRef display, const DT_Palette* palette);
/** Rotates entries [first, first + count) of the hardware palette by shift places (up for
 *  positive shifts). @return 0 (at once for count or shift 0), -7001 for a range past the
 *  palette, -7005, -7004, -7300 */
TS_API TSError DT_DisplayCycleColors(DT_DisplayRef display, uint32_t first, uint32_t count,
                                     int32_t shift);

/** Takes the screen (a display that names no screen, -1 say: every screen): saves modes
 *  and palettes, captures gamma, hides the menu bar for the main screen and, with a window
 *  pointer, covers the captured screens with a blanking window of color (null: black).
 *  @param window receives the blanking window; may be null for none
 *  @return 0, -7004, -7300 when the blanking window cannot be made, or the set-up's error */
TS_API TSError DT_FullscreenEnter(DT_DisplayRef display, WindowRef* window, const DT_Color* color);
/** Puts the captured screens back in their windowed modes and hides the blanking window;
 *  a second suspend does nothing. @return 0 or the set-up's error */
TS_API TSError DT_FullscreenSuspend(void);
/** Returns the captured screens to their full-screen modes; does nothing unless
 *  suspended. @return 0, the first restore error, or the set-up's error */
TS_API TSError DT_FullscreenResume(void);
/** Disposes the blanking window, shows the menu bar and restores every captured screen.
 *  @return 0 or the set-up's error */
TS_API TSError DT_FullscreenLeave(void);
/** Shows the menu bar. @return 0 or the set-up's error */
TS_API TSError DT_ShowMenuBar(void);
/** Hides the menu bar. @return 0 or the set-up's error */
TS_API TSError DT_HideMenuBar(void);
/** 1 when the menu bar has a height (also when the set-up fails), else 0. */
TS_API uint8_t DT_IsMenuBarVisible(void);
/** Fades the screen (no screen named: every screen with gamma control) toward black to
 *  level percent brightness (0 to 99), or back to the base gamma (100 and above), over
 *  durationMs (blocking), along a curve or linearly. @return 0, -7004, -7300 when a screen
 *  refuses the table, or the set-up's error */
TS_API TSError DT_DisplayFade(DT_DisplayRef display, uint32_t level, uint32_t durationMs,
                              uint8_t linear);
/** Fades percent (at most 100) of the way toward color (null: back to the base gamma).
 *  @return as DT_DisplayFade */
TS_API TSError DT_DisplayFadeToColor(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                                     uint32_t durationMs, uint8_t linear);
/** As DT_DisplayFadeToColor, channels non-zero in color keeping their curve. */
TS_API TSError DT_DisplayFadeToHue(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                                   uint32_t durationMs, uint8_t linear);

/* ---------------------------------------------------------------------------
 * Printers
 * ------------------------------------------------------------------------- */

/** A print job's state. */
typedef struct DT_PrinterInfo {
    DT_Rect pageRect;    /**< the page's drawable rectangle in points (0, 0, 576, 756 on US Letter) */
    int32_t status;      /**< the job's first error, 0 while all is well */
    uint32_t pageCount;  /**< pages begun so far */
} DT_PrinterInfo;

/** The number of printers holding a print session (at most 1). Game thread only. */
TS_API extern int32_t gDT_Printers;

/** Runs the print dialog and starts a print job writing a PDF file (by default
 *  "<program>XXXX.pdf" in the documents folder, never replacing a file); its first page
 *  is begun. Draw on it with the context calls, the printer handle being a DT_Context.
 *  Game thread only, as every printer call.
 *  @param out  receives the printer, or null on failure
 *  @param info filled as by DT_PrinterGetInfo; may be null
 *  @return 0, -7353 while another printer exists, -7350 the session cannot be made,
 *          -7351 a step refused (the dialog's file cannot be created, say), -7007 the
 *          dialog was cancelled, -7300, -7004, -7001 for a null out */
TS_API TSError DT_PrinterCreate(DT_Printer* out, DT_PrinterInfo* info);
/** Ends the current page and begins the next (white again).
 *  @return 0, the job's error when it has one (nothing happens), -7351, -7300 */
TS_API TSError DT_PrinterNewPage(DT_Printer printer);
/** Fills out (cleared first) with the page rectangle, status and page count. */
TS_API void DT_PrinterGetInfo(DT_Printer printer, DT_PrinterInfo* out);
/** Ends the job (with cancel non-zero it is thrown away and no file is left; a job with
 *  an error leaves none either) and disposes the printer.
 *  @return the job's final status: 0, -7007 cancelled, -7352 ending failed, or its first
 *          error */
TS_API int32_t DT_PrinterDispose(DT_Printer printer, uint8_t cancel);

/** A new pixel map of the bounds and depth (1, 2, 4, 8, 16 or 32) with zeroed pixels,
 *  each row a multiple of 32 bytes. It takes over table (may be null: the system table
 *  for depths up to 8, else a two-entry white and black table). useTempMem is recorded
 *  only. @return the pixel map, or null for another depth, inverted bounds, more than
 *  kDTImageMaxPixels pixels or no memory (table is then not taken). Free it with
 *  DT_DisposeMacPixMap. */
TS_API PixMapHandle DT_CreateMacPixMap(const Rect* bounds, int32_t depth, CTabHandle table,
                                       uint8_t useTempMem);
/** Frees a pixel map with its pixels and colour table; null does nothing. */
TS_API void DT_DisposeMacPixMap(PixMapHandle pixMap);
/** The deepest screen that meets the rectangle (null: the whole desktop), or null. */
TS_API GDHandle DT_FindDeepestScreen(const DT_Rect* rect);
/** Sets gInTempMem; returns its old value. */
TS_API uint8_t DT_MacUseTempMem(uint8_t on);

/** The pixel map an off-screen world draws into. */
TS_API PixMapHandle GetGWorldPixMap(GWorldPtr world);
/** Frees an off-screen world, with its pixel map when the world owns it (as a world
 *  from DT_LoadMacGWorld does); null does nothing. */
TS_API void DisposeGWorld(GWorldPtr world);

/* ---------------------------------------------------------------------------
 * Image files
 * ------------------------------------------------------------------------- */

/** How a source's transparency is applied when it is drawn, and what transparency a
 *  file carries. */
typedef enum DT_AlphaMode {
    kDTAlphaIgnore = 0,    /**< opaque */
    kDTAlphaBitmap = 1,    /**< an 8-bit mask image gives each pixel's opacity */
    kDTAlphaInline = 2,    /**< the source's own alpha channel */
    kDTAlphaUniform = 3,   /**< one level for every pixel */
    kDTAlphaCombined = 4,  /**< mask times level */
    kDTAlphaColorKey = 5   /**< pixels of the key colour are transparent */
} DT_AlphaMode;

/** Transparency of a source; see DT_AlphaInfoDefaults. */
typedef struct DT_AlphaInfo {
    uint32_t mode;     /**< a DT_AlphaMode */
    uint8_t level;     /**< the uniform level (Uniform, Combined) or the key's palette index (ColorKey) */
    uint8_t keyRed;    /**< the key colour (ColorKey) */
    uint8_t keyGreen;  /**< the key colour (ColorKey) */
    uint8_t keyBlue;   /**< the key colour (ColorKey) */
} DT_AlphaInfo;

/** What a decoder found in a file and what an encoder is asked to write; see
 *  DT_FileInfoDefaults. */
typedef struct DT_FileInfo {
    uint32_t format;        /**< the file's format code; chooses the encoder on save */
    double gamma;           /**< the file's gamma, 0 when it gives none */
    DT_Color background;    /**< the file's background colour */
    uint8_t hasBackground;  /**< 1 when the file carried a background colour */
    uint8_t interlaced;     /**< 1 when the file is, or is to be written, interlaced */
    uint8_t compression;    /**< 0 for the best quality; JPEG quality is (255 - it) x 100 / 255 */
} DT_FileInfo;

/** Image file format codes. The recogniser gives the first name of each format; loading
 *  and saving also take the second. */
enum {
    kDTFileBMP = TS_FOURCC('B', 'M', 'P', 'f'),   /**< BMP; also 'BMP ' */
    kDTFileGIF = TS_FOURCC('G', 'I', 'F', 'f'),   /**< GIF; also 'GIF ' */
    kDTFileJPEG = TS_FOURCC('J', 'P', 'E', 'G'),  /**< JPEG; also 'JFIF' */
    kDTFilePNG = TS_FOURCC('P', 'N', 'G', 'f'),   /**< PNG; also 'PNG ' */
    kDTFilePICT = TS_FOURCC('P', 'I', 'C', 'T'),  /**< PICT */
    kDTFilePPAT = TS_FOURCC('p', 'p', 'a', 't'),  /**< pixel pattern */
    kDTFileTGA = TS_FOURCC('T', 'P', 'I', 'C')    /**< TGA; also 'TGA ' */
};

/** A byte cursor over an Indirect buffer: decoders read from it, encoders append to it. */
typedef struct DT_Buffer {
    Indirect data;      /**< the bytes (owned by a buffer from DT_BufferCreate) */
    uint32_t size;      /**< bytes held */
    uint32_t position;  /**< the next byte to read */
} DT_Buffer;

/** A new empty buffer (its Indirect of size 0), or null when memory runs out. */
TS_API DT_Buffer* DT_BufferCreate(void);
/** Frees the buffer's Indirect (when it still holds one) and the buffer; null does
 *  nothing. */
TS_API void DT_BufferDispose(DT_Buffer* buffer);
/** Empties the buffer: size and position 0, its Indirect resized to 0. @return 0, or the
 *  resize's error. */
TS_API TSError DT_BufferReset(DT_Buffer* buffer);
/** Copies count bytes from the position to dest and advances the position.
 *  @return 0, or -7302 when fewer than count bytes remain (nothing is copied). */
TS_API TSError DT_BufferRead(DT_Buffer* buffer, void* dest, uint32_t count);
/** Appends count bytes to the buffer; count 0 does nothing. @return 0, or -7004 (the
 *  buffer unchanged) when memory runs out or the size would pass 32 bits. */
TS_API TSError DT_BufferWrite(DT_Buffer* buffer, const void* src, uint32_t count);

/** Sets the defaults: mode Ignore, level 255, key colour 0. */
TS_API void DT_AlphaInfoDefaults(DT_AlphaInfo* alpha);
/** Sets the defaults: every field 0, the background gDT_ColorWhite. */
TS_API void DT_FileInfoDefaults(DT_FileInfo* info);

/** The format of the image file in data, from its first bytes (BMP, GIF, JPEG and PNG from
 *  16 bytes, then PICT from 612 or 16, the pixel pattern from 78, TGA from 18); 0 when no
 *  codec recognises it or data is null. */
TS_API uint32_t DT_ImageFileFormat(Indirect data);
/** Decodes the image file in data into a new image, and a new 8-bit mask image when the
 *  file carries one and mask is not null. alpha and info (each may be null) are reset to
 *  their defaults and then describe the file. A colour-key file's key entry is made
 *  unique in the image's colour table.
 *  @return 0; -7301 for data of no known format or one without a codec; -7302 for data
 *  that ends early or is corrupt; -7004 out of memory; or the codec's own error. On
 *  failure *image and *mask are null. */
TS_API TSError DT_ImageFileLoad(Indirect data, DT_Image* image, DT_Image* mask,
                                DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Encodes the image (and mask, may be null) as info's format into a new Indirect in *out
 *  (null on failure), which the caller frees. The images are locked for the call.
 *  @return 0; -7001 without info; -7301 for a format without an encoder; -7004 out of
 *  memory; the lock's or the encoder's error. */
TS_API TSError DT_ImageFileSave(DT_Image image, DT_Image mask, const DT_AlphaInfo* alpha,
                                const DT_FileInfo* info, Indirect* out);

/** Reads and decodes the file and hands back the image's pixel map (and the mask's when
 *  maskPixMap is given), owned by the caller and freed with DT_DisposeMacPixMap. Storage
 *  is recorded as temporary when useTempMem is set. Call with the file tool open.
 *  @return 0, a file tool error, or an error of DT_ImageFileLoad; the outputs are null on
 *  failure. */
TS_API TSError DT_LoadMacPixMap(const FSSpec* file, PixMapHandle* pixMap, PixMapHandle* maskPixMap,
                                DT_AlphaInfo* alpha, DT_FileInfo* info, uint8_t useTempMem);
/** As DT_LoadMacPixMap, with the image's pixel map inside a new off-screen world that owns
 *  it (free it with DisposeGWorld). @return as DT_LoadMacPixMap; -7004 when the world
 *  cannot be made. */
TS_API TSError DT_LoadMacGWorld(const FSSpec* file, GWorldPtr* world, PixMapHandle* maskPixMap,
                                DT_AlphaInfo* alpha, DT_FileInfo* info, uint8_t useTempMem);
/** Encodes the pixel map (8, 16 or 32 bits; and the mask's, may be null) as info's format
 *  and writes the file, replacing one that exists only once the new bytes are safely
 *  written. creator 0 chooses by fileType: 'ogle' for the BMP, GIF, JPEG, PNG and TGA
 *  codes, 'ttxt' for 'PICT', '????' otherwise. Call with the file tool open.
 *  @return 0, -7001 for a pixel map of another depth, an error of DT_ImageFileSave or a
 *  file tool error. */
TS_API TSError DT_SaveMacPixMap(PixMapHandle pixMap, PixMapHandle maskPixMap,
                                const DT_AlphaInfo* alpha, const DT_FileInfo* info,
                                uint32_t creator, uint32_t fileType, const FSSpec* file);

/* ---------------------------------------------------------------------------
 * Drawing contexts and primitives
 * ------------------------------------------------------------------------- */

/** Font information cached by a context at each change of its text attributes, in
 *  pixels. */
typedef struct DT_TextInfo {
    int32_t ascent;     /**< above the baseline */
    int32_t descent;    /**< below the baseline */
    int32_t leading;    /**< between lines */
    int32_t lineHeight; /**< ascent + descent + leading */
    int32_t widMax;     /**< the widest character */
} DT_TextInfo;

/** Text alignments of a context (any other value draws left-aligned). */
enum { kDTAlignLeft = -1, kDTAlignCenter = 0, kDTAlignRight = 1 };

/** The port that draws into an off-screen world. */
TS_API CGrafPtr GetGWorldPort(GWorldPtr world);

/** A new context drawing into the window's port; saveState non-zero saves the port's
 *  colours, pen and text settings to be put back by DT_ContextDispose (the clip is
 *  always saved). A new context draws text centred (alignment 0) with the port's own
 *  colours, pen and font. @return the context, or null when memory runs out or the
 *  window has no port. Every function of this section runs on the caller's thread,
 *  one caller at a time per context, and does not check its context handle. */
TS_API DT_Context DT_ContextCreate(WindowRef window, uint8_t saveState);
/** As DT_ContextCreate for a port without a window (an off-screen world's port, see
 *  GetGWorldPort). */
TS_API DT_Context DT_ContextCreateRaw(CGrafPtr port, uint8_t saveState);
/** Disposes the whole surface (as DT_SurfaceDispose), putting back the port state a
 *  saving context saved. @return the printer status, 0 without a printer. */
TS_API int32_t DT_ContextDispose(DT_Context context);
/** Shows what was drawn into a window's port; nothing for other ports. @return 0. */
TS_API TSError DT_ContextFlush(DT_Context context);

/** Sets the port's fore colour, back colour and pen pattern, each only when given (the
 *  fill, line and text colours are the one fore colour). @return 0. */
TS_API TSError DT_SetFillAttributes(DT_Context context, const DT_Color* fore,
                                    const DT_Color* back, const DT_Pattern* pattern);
/** DT_SetFillAttributes with the fore colour only. */
TS_API TSError DT_SetFillColor(DT_Context context, const DT_Color* color);
/** DT_SetFillAttributes with the back colour only. */
TS_API TSError DT_SetFillBackColor(DT_Context context, const DT_Color* color);
/** DT_SetFillAttributes with the pattern only. */
TS_API TSError DT_SetFillPattern(DT_Context context, const DT_Pattern* pattern);
/** The port's fore colour (alpha 255). @return 0. */
TS_API TSError DT_GetFillColor(DT_Context context, DT_Color* out);
/** The port's back colour (alpha 255). @return 0. */
TS_API TSError DT_GetFillBackColor(DT_Context context, DT_Color* out);
/** The pen pattern. @return 0. */
TS_API TSError DT_GetFillPattern(DT_Context context, DT_Pattern* out);
/** The pen pattern. @return 0. */
TS_API TSError DT_GetLinePattern(DT_Context context, DT_Pattern* out);
/** As DT_SetFillAttributes, then the pen: width -1 leaves it, 0 makes it 1 x 1, w
 *  makes it w x w (w's low 16 bits). @return 0. */
TS_API TSError DT_SetLineAttributes(DT_Context context, const DT_Color* fore,
                                    const DT_Color* back, const DT_Pattern* pattern,
                                    int32_t width);
/** DT_SetLineAttributes with the fore colour only. */
TS_API TSError DT_SetLineColor(DT_Context context, const DT_Color* color);
/** DT_SetLineAttributes with the back colour only. */
TS_API TSError DT_SetLineBackColor(DT_Context context, const DT_Color* color);
/** DT_SetLineAttributes with the pattern only. */
TS_API TSError DT_SetLinePattern(DT_Context context, const DT_Pattern* pattern);
/** DT_SetLineAttributes with the width only. */
TS_API TSError DT_SetLineWidth(DT_Context context, int32_t width);
/** The port's fore colour. @return 0. */
TS_API TSError DT_GetLineColor(DT_Context context, DT_Color* out);
/** The port's back colour. @return 0. */
TS_API TSError DT_GetLineBackColor(DT_Context context, DT_Color* out);
/** (pen width + pen height) / 2, toward zero. @return 0. */
TS_API TSError DT_GetLineWidth(DT_Context context, int32_t* out);

/** Sets the text attributes: the colour when given; the font by the first installed
 *  font of fontList when given and it names one (see _DT_GetFontByNameList), else by
 *  fontNumber; size (0: 12 pixels), face (bold 1, italic 2, underline 4, condense 0x20,
 *  extend 0x40) and alignment (kDTAlignLeft, kDTAlignCenter, kDTAlignRight); text is
 *  drawn in mode srcOr. Refreshes the font name and the DT_TextInfo. @return 0. */
TS_API TSError DT_SetTextAttributes(DT_Context context, const DT_Color* color,
                                    const char* fontList, int32_t fontNumber, int16_t size,
                                    int16_t face, int32_t align);
/** Sets the fore colour (color is required). @return 0. */
TS_API TSError DT_SetTextColor(DT_Context context, const DT_Color* color);
/** The fore colour. @return 0. */
TS_API TSError DT_GetTextColor(DT_Context context, DT_Color* out);
/** Selects the first installed font of the list, keeping size, face and alignment; a
 *  list naming nothing installed selects the system font (0). @return 0. */
TS_API TSError DT_SetTextFontName(DT_Context context, const char* fontList);
/** Sets the font number (low 16 bits); nothing when it is the current one. @return 0. */
TS_API TSError DT_SetTextFont(DT_Context context, int32_t font);
/** Sets the size in pixels (low 16 bits); nothing when it is the current one. @return 0. */
TS_API TSError DT_SetTextSize(DT_Context context, int32_t size);
/** Sets the face (low 8 bits); nothing when it is the current one. @return 0. */
TS_API TSError DT_SetTextFace(DT_Context context, int32_t face);
/** Sets the alignment only. @return 0. */
TS_API TSError DT_SetTextAlign(DT_Context context, int32_t align);
/** The font number. @return 0. */
TS_API TSError DT_GetTextFont(DT_Context context, int32_t* out);
/** The size (0: the default, 12 pixels). @return 0. */
TS_API TSError DT_GetTextSize(DT_Context context, int32_t* out);
/** The face, low 8 bits. @return 0. */
TS_API TSError DT_GetTextFace(DT_Context context, uint32_t* out);
/** The alignment. @return 0. */
TS_API TSError DT_GetTextAlign(DT_Context context, int32_t* out);
/** The current font's name (out holds 256 bytes; "" before text attributes were set).
 *  @return 0. */
TS_API TSError DT_GetTextFontName(DT_Context context, char* out);
/** The font information cached at the last text-attribute change (all zero before).
 *  @return 0. */
TS_API TSError DT_GetTextInfo(DT_Context context, DT_TextInfo* out);

/** Resets what the flags name: colors or pen (either resets both) to fore black, back
 *  white and a 1 x 1 patCopy solid pen; text to font 1, size 0, plain, left-aligned;
 *  clip to the clip the context was created with; origin to (0, 0). @return 0. */
TS_API TSError DT_ResetAttributes(DT_Context context, uint8_t colors, uint8_t pen, uint8_t text,
                                  uint8_t clip, uint8_t origin);

/** A new region holding the port's clip, or null when memory runs out; the caller
 *  disposes it. */
TS_API DT_Region DT_GetClipRegion(DT_Context context);
/** The clip becomes a copy of the region. @return 0, -7004 when memory runs out. */
TS_API TSError DT_SetClipRegion(DT_Context context, DT_Region region);
/** The clip becomes the rectangle (clamped to -32000..32000). @return 0 or -7004. */
TS_API TSError DT_SetClipRect(DT_Context context, const DT_Rect* rect);
/** The clip becomes (-32000, -32000, 32000, 32000). @return 0 or -7004. */
TS_API TSError DT_ResetClipRegion(DT_Context context);
/** The clip becomes its intersection with the region. @return 0 or -7004. */
TS_API TSError DT_AddClipRegion(DT_Context context, DT_Region region);
/** The clip becomes its intersection with the rectangle. @return 0 or -7004. */
TS_API TSError DT_AddClipRect(DT_Context context, const DT_Rect* rect);
/** A new region holding the window's update region; null without a window or memory. */
TS_API DT_Region DT_GetInvalidRegion(DT_Context context);
/** Nothing of the window is left to update. @return 0, -7002 without a window. */
TS_API TSError DT_ResetInvalidRegion(DT_Context context);
/** Adds the region to the window's update region. @return 0, -7002 without a window. */
TS_API TSError DT_AddInvalidRegion(DT_Context context, DT_Region region);
/** Adds the rectangle to the window's update region. @return 0, -7002 without a window,
 *  -7004 when memory runs out. */
TS_API TSError DT_AddInvalidRect(DT_Context context, const DT_Rect* rect);
/** Removes the region from the window's update region. @return 0, -7002 without a
 *  window. */
TS_API TSError DT_AddValidRegion(DT_Context context, DT_Region region);
/** Removes the rectangle from the window's update region. @return 0, -7002 without a
 *  window, -7004 when memory runs out. */
TS_API TSError DT_AddValidRect(DT_Context context, const DT_Rect* rect);
/** Moves the origin: the port's top-left becomes (h, v) (low 16 bits); the clip and
 *  the pen stay where they are. @param oldOrigin the previous origin, may be null.
 *  @return 0. */
TS_API TSError DT_SetOrigin(DT_Context context, int32_t h, int32_t v, DT_Point* oldOrigin);

/** Copies the source rectangle of the image (null: its bounds, clipped to them) into
 *  the destination rectangle (null: the port's bounds), scaling to the nearest pixel;
 *  through the 8-bit mask when given (weight 255 minus the mask's grey), else with
 *  the alpha info's key colour in ColorKey mode, else opaque. @return 0 or the lock
 *  error of the context, the image or the mask (nothing drawn). */
TS_API TSError DT_DrawImage(DT_Context context, const DT_Rect* destRect, DT_Image image,
                            DT_Image mask, const DT_AlphaInfo* alphaInfo, const DT_Rect* srcRect);
/** Repeats the source rectangle (clipped to the image) over the area (null: the port's
 *  bounds), clipped to it, on a grid anchored at the port's (0, 0), after moving the
 *  origin to origin when given (put back after). @return 0, -7001 for a source without
 *  extent, -7004 when memory runs out (the clip is restored), or a lock error. */
TS_API TSError DT_DrawImageTile(DT_Context context, const DT_Rect* area, const DT_Point* origin,
                                DT_Image image, DT_Image mask, const DT_AlphaInfo* alphaInfo,
                                const DT_Rect* srcRect);

/** The colour of a pixel (alpha 255; black outside the pixels). @return 0, or the lock
 *  error with out cleared to zero bytes. */
TS_API TSError DT_GetPixel(DT_Context context, int32_t x, int32_t y, DT_Color* out);
/** Sets one pixel (clipped). @return 0 or the lock error. */
TS_API TSError DT_SetPixel(DT_Context context, int32_t x, int32_t y, const DT_Color* color);
/** The pen location. @return 0. */
TS_API TSError DT_GetPenLocation(DT_Context context, DT_Point* out);
/** Moves the pen to (x, y). @return 0. */
TS_API TSError DT_SetPenLocation(DT_Context context, int32_t x, int32_t y);
/** Moves the pen by (dx, dy). @return 0. */
TS_API TSError DT_MovePenLocation(DT_Context context, int32_t dx, int32_t dy);
/** Draws a line with the pen (hanging right and down, in patOr) from (x1, y1) to
 *  (x2, y2), where the pen stays. @return 0 or the lock error. */
TS_API TSError DT_DrawLine(DT_Context context, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/** Draws a line from the pen to (x, y). @return 0 or the lock error. */
TS_API TSError DT_DrawLineTo(DT_Context context, int32_t x, int32_t y);

/** Outlines the rectangle with the pen: with w = (pen width + pen height) / 2, lines
 *  join (left + w/2, bottom - (w+1)/2), (left + w/2, top + w/2), (right - (w+1)/2,
 *  top + w/2) and (right - (w+1)/2, bottom - (w+1)/2), so a 1-pixel pen draws the
 *  outermost ring. @return 0 or the lock error. */
TS_API TSError DT_FrameRect(DT_Context context, const DT_Rect* rect);
/** Fills with the pen pattern in the fore colour. @return 0 or the lock error. */
TS_API TSError DT_PaintRect(DT_Context context, const DT_Rect* rect);
/** Fills with the back colour. @return 0 or the lock error. */
TS_API TSError DT_EraseRect(DT_Context context, const DT_Rect* rect);
/** Mixes the colour over the rectangle by its alpha (d + (c - d) * alpha / 255,
 *  rounded); alpha 0 or an empty rectangle draws nothing. @return 0 or the lock error. */
TS_API TSError DT_BlendRect(DT_Context context, const DT_Rect* rect, const DT_Color* color);
/** Complements the pixels. @return 0 or the lock error. */
TS_API TSError DT_InvertRect(DT_Context context, const DT_Rect* rect);
/** Starts a highlight: erases the rectangle when erase is non-zero. @return 0 or the
 *  lock error. */
TS_API TSError DT_HiliteRectBegin(DT_Context context, const DT_Rect* rect, uint8_t erase);
/** Ends a highlight: pixels of the back colour take the highlight colour (RGB B0 D0 FF)
 *  and pixels of the highlight colour the back colour. @return 0 or the lock error. */
TS_API TSError DT_HiliteRectEnd(DT_Context context, const DT_Rect* rect);
/** Paints the inner ring of the region as wide as the pen. @return 0 or the lock error. */
TS_API TSError DT_FrameRegion(DT_Context context, DT_Region region);
/** As DT_PaintRect over the region. */
TS_API TSError DT_PaintRegion(DT_Context context, DT_Region region);
/** As DT_EraseRect over the region. */
TS_API TSError DT_EraseRegion(DT_Context context, DT_Region region);
/** As DT_InvertRect over the region. */
TS_API TSError DT_InvertRegion(DT_Context context, DT_Region region);
/** As DT_HiliteRectBegin over the region. */
TS_API TSError DT_HiliteRegionBegin(DT_Context context, DT_Region region, uint8_t erase);
/** As DT_HiliteRectEnd over the region. */
TS_API TSError DT_HiliteRegionEnd(DT_Context context, DT_Region region);
/** Empties the region and starts recording: lines and frames drawn until
 *  DT_DefineRegionEnd are not drawn but make up the region's outline. @return 0 or
 *  the lock error. */
TS_API TSError DT_DefineRegionBegin(DT_Context context, DT_Region region);
/** Ends the recording: the region becomes what the outline encloses (even-odd).
 *  @return 0, -7004 when memory ran out while recording. */
TS_API TSError DT_DefineRegionEnd(DT_Context context, DT_Region region);

/** The width in pixels of length Mac Roman bytes in the port's font (a negative length
 *  is empty text): the function result. */
TS_API int32_t DT_GetTextWidth(DT_Context context, const char* text, int32_t length);
/** Draws text with its baseline at y, aligned on x by the context's alignment: centred
 *  text leaves the pen at (x, y), right-aligned text at its left end, left-aligned text
 *  after its end. @return 0 or the lock error. */
TS_API TSError DT_DrawTextAt(DT_Context context, int32_t x, int32_t y, const char* text,
                             int32_t length);
/** DT_DrawTextAt at the pen location. */
TS_API TSError DT_DrawText(DT_Context context, const char* text, int32_t length);
/** The width of UTF-16 text in pixels, 0 when it cannot be measured (as now, until the
 *  Unicode text layer is built); a leading U+FEFF is skipped. */
TS_API int32_t DT_GetUnicodeWidth(DT_Context context, const UString* text, int32_t length);
/** Draws UTF-16 text as DT_DrawTextAt draws bytes; a leading U+FEFF is skipped.
 *  @return -7003: the Unicode text layer is not built yet. */
TS_API TSError DT_DrawUnicodeAt(DT_Context context, int32_t x, int32_t y, const UString* text,
                                int32_t length);
/** DT_DrawUnicodeAt at the pen location. */
TS_API TSError DT_DrawUnicode(DT_Context context, const UString* text, int32_t length);

/* ---------------------------------------------------------------------------
 * Image copy, tiling and image operations
 * ------------------------------------------------------------------------- */

/** Copies the source rectangle of source onto the destination rectangle of
 *  destination, scaling it when the sizes differ (nearest pixel), converting between
 *  pixel formats and applying the source's transparency.
 *  @param destinationRect null: the destination's bounds
 *  @param copyAlpha 1: the destination's alpha channel receives the source's coverage
 *  (mask, or own alpha); 0: it keeps its values where it has one
 *  @param mask an 8-bit image at least the source's size whose bytes are coverage 0 to
 *  255, or null
 *  @param alpha how the source's transparency applies, or null: the mask when given,
 *  else the source's alpha channel when it has one
 *  @param sourceRect null: the source's bounds
 *  @return 0, also when nothing is drawn (rectangles that miss the images or have no
 *  extent, a uniform level of 0); -7001 for a null image, or a transparency that reads
 *  a mask without one covering the source; a lock error. Game thread. */
TS_API TSError DT_ImageCopy(DT_Image destination, const DT_Rect* destinationRect, uint8_t copyAlpha,
                            DT_Image source, DT_Image mask, const DT_AlphaInfo* alpha,
                            const DT_Rect* sourceRect);
/** Fills rect (null: the destination's bounds) with copies of the whole source laid edge
 *  to edge, one copy's top-left corner at origin (null: 0, 0). Without alpha info or
 *  mask an alpha channel of the source is not applied (the copies are opaque).
 *  @return as DT_ImageCopy; a source without width or height draws nothing. */
TS_API TSError DT_ImageTile(DT_Image destination, const DT_Rect* rect, const DT_Point* origin,
                            uint8_t copyAlpha, DT_Image source, DT_Image mask,
                            const DT_AlphaInfo* alpha);
/** Gives the image (and its mask) new pixels of the new bounds, the old ones scaled into
 *  them; bounds of the same size only move the image (the mask keeps its bounds).
 *  @return 0; -7305 for a locked image; -7001 for moved bounds outside -32768..32767;
 *  -7004 when new pixels cannot be made; the copy's error (the image is then unchanged;
 *  a failure at the mask leaves the image resized). Game thread. */
TS_API TSError DT_ImageResize(DT_Image image, DT_Image mask, const DT_Rect* bounds);
/** Widens an image narrower or shorter than 128 pixels (and its mask) to the smallest
 *  whole multiple of its size that reaches 128, filled with copies of itself, so that
 *  tiling from it wraps rarely. Images of 128 x 128 or more, or without extent, stay.
 *  @return 0, -7305 for a locked image, -7004, or the tiling error. */
TS_API TSError DT_ImagePreflightTile(DT_Image image, DT_Image mask);
/** Tints the rectangle (null: the bounds) toward tint by tint's alpha (0 nothing, 255
 *  nearly all the way); every pixel keeps its alpha. @return 0, -7001, or a lock error. */
TS_API TSError DT_ImageBlend(DT_Image image, const DT_Rect* rect, const DT_Color* tint);
/** The image's opaque area as a new region the caller disposes: by the alpha info's
 *  kind (mask bytes at least its level, the own alpha channel at least threshold, pixels
 *  other than the key), the mask's bytes against threshold when there is no alpha info
 *  but a mask, else the whole bounds. @return the region, or null when none can be
 *  made, the lock fails, or the kind reads a mask without one covering the image. */
TS_API DT_Region DT_ImageGetMask(DT_Image image, DT_Image mask, const DT_AlphaInfo* alpha,
                                 uint8_t threshold);
/** Reads the palette index at (x, y), offsets from the image's top-left pixel: an 8-bit
 *  image's own index, else the nearest entry of palette (the image's inverse table then
 *  holds palette's until the image's next first lock). Unlocked images are locked for the
 *  call. Nothing is checked: x and y must lie inside the image. */
TS_API void DT_ImageGetRawPixel(DT_Image image, DT_Image mask, const DT_Palette* palette,
                                int32_t x, int32_t y, uint8_t* out);
/** Reads the colour at (x, y) (offsets from the top-left pixel); alpha 255 for images
 *  without an alpha channel. Nothing is checked. */
TS_API void DT_ImageGetRawColor(DT_Image image, DT_Image mask, int32_t x, int32_t y,
                                DT_Color* out);
/** Writes one row (y from the top) of an 8-bit image from as many indices as the image is
 *  wide; with a mask, its row gets each index's palette alpha. Nothing is checked. */
TS_API void DT_ImageSetRawPixels(DT_Image image, DT_Image mask, int32_t y,
                                 const uint8_t* indices);
/** Writes one row (y from the top) of a direct image from as many colours as it is wide,
 *  opaque; with a mask, its row gets each colour's alpha. Nothing is checked. */
TS_API void DT_ImageSetRawColors(DT_Image image, DT_Image mask, int32_t y,
                                 const DT_Color* colors);
/** Converts the image in place to format (a DT_ImageFormat) and palette (null with
 *  format 8: gDT_DefaultPalette). An 8-bit image going to format 8 keeps its pixels'
 *  colours as near as the new palette allows; a ColorKey alpha info is updated to the
 *  converted key. A format of the image's own layout changes nothing.
 *  @return 0, -7305 for a locked image, -7004, or the copy's or lock's error. */
TS_API TSError DT_ImageRemap(DT_Image image, DT_Image mask, DT_AlphaInfo* alpha, int32_t format,
                             const DT_Palette* palette);
/** Converts the image to model's format and palette and gives it model's stamp, so the
 *  two copy between each other by the fast paths. @return as DT_ImageRemap. */
TS_API TSError DT_ImageRemapLike(DT_Image image, DT_Image mask, DT_AlphaInfo* alpha,
                                 DT_Image model);
/** Rotates the colours of entries [first, first + count) of an 8-bit image's palette by
 *  steps (negative: the other way); each entry keeps its alpha. @return 0, -7305 for a
 *  locked image, -7001 for another image or a range outside the colour table. */
TS_API TSError DT_ImageCyclePalette(DT_Image image, int32_t first, int32_t count, int32_t steps);

/* ---------------------------------------------------------------------------
 * Image file codecs
 *
 * Each format has three functions. P_CheckFileType(head, length) answers 1 when the
 * length leading bytes begin a file of the format. P_Decode(cursor, image, mask, alpha,
 * info) reads the file from the cursor's position: it first sets *image (and *mask) to
 * null and resets alpha and info (each may be null) to their defaults; on success *image
 * is a new image the caller owns, *mask a new 8-bit mask image when the file carries
 * transparency and mask was given, and alpha and info describe the file. On failure the
 * images are null and nothing is kept. P_Encode(out, image, mask, alpha, info) appends
 * the whole file to out (left empty on failure). Decoding errors: -7301 not a file the
 * codec can take (or larger than DT_ImageCreate allows), -7302 data that ends early or
 * is corrupt, -7004 out of memory, or DT_ImageLock's error. Any thread, one call per
 * image at a time; the codecs keep no state between calls.
 * ------------------------------------------------------------------------- */

/** 1 for a Windows or OS/2 bitmap: "BM" with a file size above 54, or an array header
 *  "BA" with a size above 39, and a non-zero data offset; needs 14 bytes. */
TS_API uint8_t BMP_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes a BMP (1 to 32 bits per pixel, RLE4, RLE8 and bit fields, headers up to 56
 *  bytes, one leading "BA" header) into an 8-bit image (up to 8 bits per pixel) or a
 *  direct image of the file's depth; no mask, alpha stays opaque, info gamma 2.2.
 *  @return 0, -7301 (not a BMP or too large), -7302, -7004 or the lock's error. */
TS_API TSError BMP_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                          DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends an uncompressed bottom-up BMP: 8 bits with the palette for 8-bit images,
 *  else 24 bits. mask, alpha and info are ignored. @return 0, the lock's or the
 *  buffer's error. */
TS_API TSError BMP_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                          const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 for a TGA header (colour-mapped, true-colour or grey, raw or run-length) whose
 *  fields agree with one another; needs 18 bytes. */
TS_API uint8_t TGA_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes a TGA of type 1, 2, 3, 9, 10 or 11 with its footer and extension area into an
 *  image of the rectangle (x origin, y origin, x origin + width, y origin + height): 8-bit
 *  for 8-bit files, else of the file's depth. The file's alpha goes to a mask when mask
 *  is given (alpha then Bitmap); the extension area's key colour gives a colour key and
 *  its gamma the info's gamma (else 2.2). @return 0, -7301 for a header the check
 *  refuses or too large an image, -7302, -7004 or the lock's error. */
TS_API TSError TGA_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                          DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends an uncompressed top-down TGA: colour-mapped for 8-bit images, else 24-bit
 *  true colour; the origin is the image's top-left corner. mask, alpha and info are
 *  ignored. @return 0, the lock's or the buffer's error. */
TS_API TSError TGA_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                          const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 when length is at least 6 and head begins "GIF87a" or "GIF89a" (case counts). Any
 *  thread. */
TS_API uint8_t GIF_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes the first image of a GIF at the cursor's position into a new 8-bit image of
 *  the rectangle (left, top, left + width, top + height) with the image's colour table
 *  (local, else global). *mask (when given) is set to null: transparency is a colour key.
 *  alpha and info (each may be null) are reset; then info gets format 'GIFf' and the
 *  interlace flag, and alpha, for a transparent image, mode ColorKey with the index as
 *  level (that palette entry has alpha 0). A GIF89a with a global table counts as
 *  transparent at its background index unless a control extension names another. Rows
 *  the data never reaches stay 0. Any thread.
 *  @return 0; -7301 for a wrong signature, no colour table, a zero or out-of-range
 *  rectangle, a minimum code size outside 2..9 or codes never defined; -7302 for data
 *  that ends early (also a zero-length sub-block before the end code while rows are
 *  missing) or holds more pixels than the image; -7004 out of memory; the lock's error.
 *  *image is null on failure. */
TS_API TSError GIF_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                          DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends a single-image GIF of the image to out: 8-bit images with their palette, direct
 *  images mapped onto gDT_DefaultPalette (whose nearest-colour table the image then keeps).
 *  alpha (may be null) with mode ColorKey writes a GIF89a whose transparent index is its
 *  level; info (may be null) with interlaced set writes the interlaced row order. A
 *  negative left or top is written as 0. mask is ignored. Any thread.
 *  @return 0; -7302 for an empty image, a side above 65534 or bounds outside
 *  -32768..32767; -7004 out of memory; the lock's error. out is left empty on failure. */
TS_API TSError GIF_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                          const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 when length is above 10 and the bytes begin with a JFIF marker segment. */
TS_API uint8_t JPEG_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes any JPEG the library reads (JFIF or not) into an opaque 32-bit image; no
 *  mask, info gamma 1.0. A file cut short decodes as if it ended there.
 *  @return 0, -7301 for an image larger than DT_ImageCreate allows, -7302 for data the
 *  library refuses (an empty cursor among them) or more than 1000 scans, -7004, -7300
 *  when the library delivers no rows, or the lock's error. */
TS_API TSError JPEG_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                           DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends a baseline RGB JPEG. info (may be null: the library's default quality) gives
 *  the quality, (255 - compression) x 100 / 255, and a non-zero gamma as the input
 *  gamma. @return 0, -7004, -7300 for another library failure, or the lock's error. */
TS_API TSError JPEG_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                           const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 when length is at least 4 and the bytes begin with 0x89 "PNG". */
TS_API uint8_t PNG_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes a PNG: grey and palette files to 8-bit images (a palette of 2^depth entries
 *  carrying tRNS alphas, reported as a colour key), the others to 0x8888 images, with a
 *  mask for files with alpha when mask is given (alpha then Bitmap). bKGD, gAMA/sRGB
 *  (screen gamma 1.7 unless sRGB), pHYs (scaling to 72 dpi or square pixels) and oFFs
 *  (moving the image) are applied. @return 0, -7301 for more than 32767 pixels a side or
 *  kDTImageMaxPixels, -7302 for corrupt or short data, -7300 for a palette file without
 *  PLTE, -7004, or the error of DT_ImageLock or DT_ImageResize; on failure alpha and info
 *  are back at their defaults. */
TS_API TSError PNG_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                          DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends a PNG: palette-based (bit depth from the palette size and the highest index
 *  used) for 8-bit images, 8-bit RGB with an sBIT chunk otherwise; Adam7 when info asks
 *  for interlacing; a gAMA of 1 / gamma when info's gamma is neither 0 nor 1. No
 *  transparency is written. @return 0, -7004, -7302 for a library failure, or the lock's
 *  error. */
TS_API TSError PNG_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                          const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 for a QuickDraw picture, version 1 or 2, at offset 0 or after a 512-byte file
 *  header (tried when length is above 512): a frame whose corners are in order, zero
 *  bytes, then the version opcode. Needs 16 bytes. Any thread. */
TS_API uint8_t PICT_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes the pixels of a picture's bitmap operations (plain, packed and direct, 1 to
 *  32 bits) into one image of the picture frame: 8-bit with the bitmap's colour table
 *  for up to 8 bits, else 16- or 32-bit. State opcodes are passed over; a picture
 *  without bitmaps is a white 32-bit image; a bitmap whose source rectangle or depth
 *  differs from the one before starts a new image, so the last one wins (and alpha and
 *  info are then cleared to zero before info is set again); a source rectangle other
 *  than the frame is scaled to it. *mask is set to null; info gets format 'PICT' and
 *  gamma 1.7. Any thread.
 *  @return 0; -7301 for a missing version, a frame or source rectangle larger than
 *  DT_ImageCreate allows, an unknown pixel size or packing; -7003 for drawing opcodes,
 *  QuickTime data or full pixel patterns; -7302 for data that ends early or is corrupt
 *  (an empty source rectangle, a bitmap narrower than it or than its pixels, rows that
 *  expand to the wrong length); -7002 for damaged packed rows; -7004; the lock's or
 *  DT_ImageResize's error. On failure alpha and info are back at their defaults. */
TS_API TSError PICT_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                           DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends a version 2 picture after a zeroed 512-byte header: one packed bitmap
 *  operation of the whole image, indexed with the palette for 8-bit images, 16-bit
 *  pixels for 16-bit images, else 32-bit pixels as red, green and blue planes. Rows
 *  shorter than 8 bytes are written unpacked. mask is locked with the image; alpha and
 *  info are ignored. Any thread.
 *  @return 0; -7302 for an empty image, a side above 32766 or a row above 0x3FFF bytes;
 *  -7004; the lock's error. out is left empty on failure. */
TS_API TSError PICT_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                           const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** 1 for a pixel-pattern record: pattern type 1, the pixel map at 28, the pixels at 78
 *  or later, 72 dpi both ways and a pixel size of 1, 2, 4, 8, 16 or 32. Needs 78 bytes.
 *  Any thread. */
TS_API uint8_t PPAT_CheckFileType(const uint8_t* head, uint32_t length);
/** Decodes a pixel pattern with unpacked rows into an image of (0, 0, width, height):
 *  8-bit with a palette of 2^size entries from its colour table for up to 8 bits, else
 *  16- or 32-bit. No mask; info gets format 'ppat' and gamma 1.7. Any thread.
 *  @return 0; -7301 for a record the check refuses or one larger than DT_ImageCreate
 *  allows; -7302 for empty bounds, a row length that is not a multiple of 4, has bit 14
 *  set or cannot hold a row's pixels, offsets or rows beyond the data, packed rows or a
 *  colour table of more than 256 entries; -7004. */
TS_API TSError PPAT_Decode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask,
                           DT_AlphaInfo* alpha, DT_FileInfo* info);
/** Appends a pixel-pattern record of the image: unpacked rows of palette indices (8-bit
 *  images, followed by the palette), big-endian x-5-5-5 words (16-bit) or alpha, red,
 *  green, blue words (others, followed by a two-entry table). An 8-bit image 2 pixels
 *  wide is written although its row length of 2 reads back as corrupt. mask is locked
 *  with the image; alpha and info are ignored. Any thread.
 *  @return 0; -7302 unless both sides are powers of two of at least 2 and a row takes at
 *  most 16383 bytes; -7004; the lock's error. out is left empty on failure. */
TS_API TSError PPAT_Encode(DT_Buffer* out, DT_Image image, DT_Image mask,
                           const DT_AlphaInfo* alpha, const DT_FileInfo* info);

/** The JPEG library's message texts by code (code 0 the unknown-message text), ending
 *  with a null entry; the error manager formats its messages from it. */
TS_API extern const char* const jMsgTable[];

/* ---------------------------------------------------------------------------
 * Unicode text
 * ------------------------------------------------------------------------- */

/** A 16.16 fixed-point number. */
typedef int32_t Fixed;
/** A 2.30 fixed-point number (1.0 is 0x40000000). */
typedef int32_t Fract;
/** A point in Fixed coordinates. */
typedef struct FixedPoint {
    Fixed x; /**< column */
    Fixed y; /**< row */
} FixedPoint;
/** A font of the Unicode text service: a font family and the faces that the family's
 *  own files carry (0 is no font). */
typedef uint32_t ATSUFontID;
/** A style of the Unicode text service: character attributes by tag (opaque). */
typedef struct SysTextStyle* ATSUStyle;
/** A text layout of the Unicode text service: a range of the caller's UTF-16 text with
 *  style runs, layout and line controls and soft line breaks (opaque). */
typedef struct SysTextLayout* ATSUTextLayout;

/** The width and shrink limits of one justification priority. */
typedef struct DT_JustWidthDelta {
    Fixed beforeGrowLimit;   /**< most growth before the glyph */
    Fixed beforeShrinkLimit; /**< most shrinking before the glyph */
    Fixed afterGrowLimit;    /**< most growth after the glyph */
    Fixed afterShrinkLimit;  /**< most shrinking after the glyph */
    uint16_t growFlags;      /**< the growth flags */
    uint16_t shrinkFlags;    /**< the shrinking flags */
} DT_JustWidthDelta;
/** The priority justification override of a style (80 bytes, style attribute 275). */
typedef struct DT_JustPriorityOverride {
    DT_JustWidthDelta priorities[4]; /**< one per justification priority */
} DT_JustPriorityOverride;
/** The baseline values of a layout or line (128 bytes, control 6): the distance of
 *  each of 32 baseline classes from the roman baseline. */
typedef struct DT_BaselineValues {
    Fixed deltas[32]; /**< by baseline class */
} DT_BaselineValues;

/** Status codes of the Unicode text service. */
enum {
    kATSUInvalidTextLayoutErr = -8790, /**< not a layout */
    kATSUInvalidStyleErr = -8791,      /**< not a style */
    kATSUInvalidTextRangeErr = -8792,  /**< an offset or range outside the layout's text */
    kATSUFontsMatched = -8793,         /**< a substitute font can draw the changed range */
    kATSUFontsNotMatched = -8794,      /**< no font can draw the changed range */
    kATSUInvalidFontErr = -8795,       /**< not a font, or a family without fonts */
    kATSUInvalidAttributeSizeErr = -8798, /**< a value of the wrong size for its tag */
    kATSUNotSetErr = -8801,            /**< not set: the value given is the default */
    kATSULineBreakInWord = -8808       /**< a line had to end inside a word */
};

/** Style attribute tags the service knows, with their value types. Other tags are the
 *  caller's own (any size; unset, they read as zero bytes). */
enum {
    kATSUQDBoldfaceTag = 256,     /**< uint8_t: bold */
    kATSUQDItalicTag = 257,       /**< uint8_t: italic */
    kATSUQDUnderlineTag = 258,    /**< uint8_t: underlined */
    kATSUQDCondensedTag = 259,    /**< uint8_t: one pixel less between characters */
    kATSUQDExtendedTag = 260,     /**< uint8_t: one pixel more between characters */
    kATSUFontTag = 261,           /**< ATSUFontID; default the application font */
    kATSUSizeTag = 262,           /**< Fixed points (drawn in whole pixels); default 12 */
    kATSUColorTag = 263,          /**< RGBColor; default black */
    kATSUVerticalCharacterTag = 265, /**< uint16_t: 1 for vertical forms (stored only) */
    kATSUHangingInhibitFactorTag = 271, /**< Fract (stored only) */
    kATSUBaselineClassTag = 274,  /**< uint32_t (stored only) */
    kATSUPriorityJustOverrideTag = 275, /**< DT_JustPriorityOverride (stored only) */
    kATSUNoCaretAngleTag = 277    /**< uint8_t: the temporary styles of drawing and measuring */
};

/** Layout and line control tags, with their value types. */
enum {
    kATSULineWidthTag = 1,        /**< Fixed width for breaking and flushing; 0 none */
    kATSULineRotationTag = 2,     /**< Fixed degrees counterclockwise (-90 is 0xFFA60000) */
    kATSULineDirectionTag = 3,    /**< uint8_t: 0 left to right, else right to left */
    kATSULineJustificationFactorTag = 4, /**< Fract: 0 none to 1.0 full */
    kATSULineFlushFactorTag = 5,  /**< Fract: 0 start, 0.5 centre, 1.0 end */
    kATSULineBaselineValuesTag = 6, /**< DT_BaselineValues (stored only) */
    kATSULineLayoutOptionsTag = 7, /**< uint32_t options; 32: the last line not justified;
                                        0x100: a text box may end a line inside a word */
    kATSULineAscentTag = 8,       /**< Fixed; default 0x7FFFFFFF, the glyphs' own */
    kATSULineDescentTag = 9,      /**< Fixed; default 0x7FFFFFFF, the glyphs' own */
    kATSUCGContextTag = 32767     /**< a pointer: the context a layout draws into */
};

/** Makes port the current port, which drawing and measuring of Unicode text without a
 *  port of their own use (null: none). One current port per process. */
TS_API void SetPort(CGrafPtr port);
/** The current port (null when none) into *port. */
TS_API void GetPort(CGrafPtr* port);

/** A new style with no attribute set. @return 0, -50 for a null out, -108 when memory
 *  runs out. The caller disposes it with ATSUDisposeStyle. */
TS_API TSError ATSUCreateStyle(ATSUStyle* out);
/** Disposes a style; layouts that still use it keep it until they let go of it.
 *  @return 0, -8791 for a style that is not one. */
TS_API TSError ATSUDisposeStyle(ATSUStyle style);
/** A new layout over text[offset, offset + length) of a text of total units, read in place
 *  (the text must stay where it is while the layout is used), with runCount style runs
 *  of runLengths[i] units in styles[i] from offset (0xFFFFFFFF: to the range's end); a
 *  stretch without a run draws in the default style. @return 0; -50 for a null out, null
 *  text or runs past the range; -8792 for a range outside the text; -8791 for a style that
 *  is not one; -108. *out is null on failure. */
TS_API TSError ATSUCreateTextLayoutWithTextPtr(const UniChar* text, uint32_t offset,
                                               uint32_t length, uint32_t total,
                                               uint32_t runCount, const uint32_t* runLengths,
                                               const ATSUStyle* styles, ATSUTextLayout* out);
/** Disposes a layout (not its text nor its styles). @return 0, -8790. */
TS_API TSError ATSUDisposeTextLayout(ATSUTextLayout layout);
/** Applies style to [offset, offset + length) of the layout's text (0xFFFFFFFF: to the
 *  end). @return 0, -8790, -8791, -8792 outside the range, -108. */
TS_API TSError ATSUSetRunStyle(ATSUTextLayout layout, ATSUStyle style, uint32_t offset,
                               uint32_t length);
/** Turns transient font matching on or off: with it on, characters the style's font has
 *  no glyph for draw in the first installed font (by family number) that has them.
 *  @return 0, -8790. */
TS_API TSError ATSUSetTransientFontMatching(ATSUTextLayout layout, uint8_t on);

/** A new layout over no text yet (give it text with ATSUSetTextPointerLocation).
 *  @return 0, -50 for a null out, -108. The caller disposes it with ATSUDisposeTextLayout. */
TS_API TSError ATSUCreateTextLayout(ATSUTextLayout* out);
/** Puts the layout over text[offset, offset + length) of a text of total units, read in
 *  place: one style run in the style of the old first run, no soft breaks and no line
 *  controls; the layout controls stay. @return 0; -8790; -8792 for a range outside the
 *  text; -50 for null text with a non-zero total. */
TS_API TSError ATSUSetTextPointerLocation(ATSUTextLayout layout, const UniChar* text,
                                          uint32_t offset, uint32_t length, uint32_t total);
/** Tells the layout that length units were inserted into its text at offset (within its
 *  range or at its end): the range and the total grow, the new units take the style of
 *  the unit before them (the first run's at the range's start), the soft breaks go. The
 *  text itself must already hold them (at a new address: call ATSUTextMoved first).
 *  @return 0; -8790; -8792 for an offset outside the range; -108. */
TS_API TSError ATSUTextInserted(ATSUTextLayout layout, uint32_t offset, uint32_t length);
/** Tells the layout that its text, unchanged, now lives at text. @return 0; -8790; -50 for
 *  null text with a non-zero total. */
TS_API TSError ATSUTextMoved(ATSUTextLayout layout, const UniChar* text);

/** A caret of ATSUOffsetToPosition: its two ends, Fixed pixels relative to the origin of
 *  its line (the start of the baseline), y down. */
typedef struct ATSUCaret {
    Fixed fX;      /**< column of the end at the line's ascent */
    Fixed fY;      /**< row of that end (negative: above the baseline) */
    Fixed fDeltaX; /**< column of the end at the line's descent */
    Fixed fDeltaY; /**< row of that end */
} ATSUCaret;

/**
 * The character boundary nearest to a point on a line of the layout, over the glyph
 * clusters of its shaped text (a base letter with its marks, or a surrogate pair, is one
 * cluster and is never split). The lines are those of the last breaking (a text box's
 * drawing); without soft breaks the layout's range is one line.
 * @param layout        the layout
 * @param x             Fixed pixels along the line from its origin (the flush indent
 *                      included)
 * @param y             Fixed pixels across it; for unrotated lines not used (the line is
 *                      chosen by *primaryOffset), for turned lines the point is turned back
 *                      by the line's rotation first
 * @param primaryOffset in: an offset on the line to test (its start, say); out: the
 *                      boundary: a point in a cluster's left half gives its start, in its
 *                      right half its end; left of the first cluster the line's start, right
 *                      of the last its end before a closing line break
 * @param isLeading     out, may be null: 1 when the boundary is the leading edge of the
 *                      character after it
 * @param secondaryOffset out, may be null: the same boundary (carets are never split:
 *                      text is laid out left to right)
 * @return 0; -8790; -8792 for an offset outside the range; -50 for a null primaryOffset;
 *         -8795 when the line cannot be shaped. Game thread, one thread per layout.
 */
TS_API TSError ATSUPositionToOffset(ATSUTextLayout layout, Fixed x, Fixed y,
                                    uint32_t* primaryOffset, uint8_t* isLeading,
                                    uint32_t* secondaryOffset);
/**
 * The caret at a character boundary, relative to its line's origin (turned with the line).
 * @param layout     the layout
 * @param offset     the boundary, within the layout's range
 * @param isLeading  non-zero: the caret on the line that starts at or holds offset (the
 *                   leading edge of the character after it); 0: on the line it ends or lies
 *                   in (the trailing edge of the character before it)
 * @param mainCaret  out: the caret
 * @param secondCaret out, may be null: the same caret (carets are never split)
 * @param caretIsSplit out, may be null: always 0
 * @return 0; -8790; -8792 for an offset outside the range; -50 for a null mainCaret;
 *         -8795 when the line cannot be shaped. Game thread, one thread per layout.
 */
TS_API TSError ATSUOffsetToPosition(ATSUTextLayout layout, uint32_t offset, uint8_t isLeading,
                                    ATSUCaret* mainCaret, ATSUCaret* secondCaret,
                                    uint8_t* caretIsSplit);

/** Attribute setters: each sets one style attribute of the caller's tag to the value,
 *  passed with its own size (1, 4, 4, 4, 2 bytes and the size of a pointer). @return 0,
 *  -8791, -8798 when a known tag has values of another size. @{ */
TS_API TSError atsuSetBooleanAttribute(ATSUStyle style, uint8_t value, uint32_t tag);
TS_API TSError atsuSetFixedAttribute(ATSUStyle style, Fixed value, uint32_t tag);
TS_API TSError atsuSetFractAttribute(ATSUStyle style, Fract value, uint32_t tag);
TS_API TSError atsuSetIntAttribute(ATSUStyle style, int32_t value, uint32_t tag);
TS_API TSError atsuSetShortAttribute(ATSUStyle style, int16_t value, uint32_t tag);
TS_API TSError atsuSetPtrAttribute(ATSUStyle style, void* value, uint32_t tag);
/** @} */
/** Sets the style's colour (attribute 263). @return as the attribute setters. */
TS_API TSError atsuSetColor(ATSUStyle style, RGBColor color);
/** Sets the style's baseline class (attribute 274). @return as the attribute setters. */
TS_API TSError atsuSetBaselineClass(ATSUStyle style, uint32_t baselineClass);
/** Sets the style's priority justification override (attribute 275). @return as the
 *  attribute setters. */
TS_API TSError atsuSetPriorityJustOverride(ATSUStyle style, DT_JustPriorityOverride value);

/** Layout control setters: each sets one control of the caller's tag (1, 4, 4, 2 bytes
 *  and the size of a pointer). @return 0, -8790, -8798. @{ */
TS_API TSError atsuSetBooleanLayoutControl(ATSUTextLayout layout, uint8_t value, uint32_t tag);
TS_API TSError atsuSetFixedLayoutControl(ATSUTextLayout layout, Fixed value, uint32_t tag);
TS_API TSError atsuSetFractLayoutControl(ATSUTextLayout layout, Fract value, uint32_t tag);
TS_API TSError atsuSetShortLayoutControl(ATSUTextLayout layout, int16_t value, uint32_t tag);
TS_API TSError atsuSetPtrLayoutControl(ATSUTextLayout layout, void* value, uint32_t tag);
/** @} */
/** Sets the layout's baseline values (control 6). @return as the control setters. */
TS_API TSError atsuSetLayoutBaselineValues(ATSUTextLayout layout, DT_BaselineValues values);
/** Sets the layout's line layout options (control 7). @return as the control setters. */
TS_API TSError atsuSetLayoutOptions(ATSUTextLayout layout, uint32_t options);
/** Sets the layout's line ascent and descent (controls 8 and 9) in one call. @return as
 *  the control setters. */
TS_API TSError atsuSetLayoutLineSpan(ATSUTextLayout layout, Fixed ascent, Fixed descent);

/** Line control setters: set one control of the line that starts at lineStart (an offset
 *  in the layout's text range). @return 0, -8790, -8792 for an offset outside the range,
 *  -8798. @{ */
TS_API TSError atsuSetFixedLineControl(ATSUTextLayout layout, uint32_t lineStart, Fixed value,
                                       uint32_t tag);
TS_API TSError atsuSetFractLineControl(ATSUTextLayout layout, uint32_t lineStart, Fract value,
                                       uint32_t tag);
TS_API TSError atsuSetLineBaselineValues(ATSUTextLayout layout, uint32_t lineStart,
                                         DT_BaselineValues values);
TS_API TSError atsuSetLineOptions(ATSUTextLayout layout, uint32_t lineStart, uint32_t options);
TS_API TSError atsuSetLineSpan(ATSUTextLayout layout, uint32_t lineStart, Fixed ascent,
                               Fixed descent);
/** @} */

/** Reads one attribute of the style into value[0, size); an attribute the style does not
 *  set reads as its default (zero bytes for the caller's own tags) and counts as success.
 *  @return 0, -8791, -8798 for a size below a known tag's, -50 for a null value. */
TS_API TSError atsuGetOneAttribute(ATSUStyle style, uint32_t tag, uint32_t size, void* value);
/** Reads one layout control as atsuGetOneAttribute reads attributes. @return 0, -8790,
 *  -8798, -50. */
TS_API TSError atsuGetOneLayoutControl(ATSUTextLayout layout, uint32_t tag, uint32_t size,
                                       void* value);
/** Reads one control of the line that starts at lineStart; when the line does not set it,
 *  the layout's control (or its default). @return 0, -8790, -8792, -8798, -50. */
TS_API TSError atsuGetOneLineControl(ATSUTextLayout layout, uint32_t lineStart, uint32_t tag,
                                     uint32_t size, void* value);
/** The line's ascent and descent (line controls 8 and 9 as atsuGetOneLineControl reads
 *  them); the descent is read only when the ascent was. @return as that getter. */
TS_API TSError atsuGetLineSpan(ATSUTextLayout layout, uint32_t lineStart, Fixed* ascent,
                               Fixed* descent);
/** The layout's ascent and descent (controls 8 and 9); a failure reading the ascent is
 *  returned without reading the descent. @return as atsuGetOneLayoutControl. */
TS_API TSError atsuGetLayoutLineSpan(ATSUTextLayout layout, Fixed* ascent, Fixed* descent);

/** Sets the bold, italic, underline, condensed and extended attributes (256 to 260) in
 *  one call from bits 0, 1, 2, 5 and 6 of qdStyle; outline and shadow (bits 3 and 4)
 *  are ignored. @return 0, -8791. */
TS_API TSError atsuSetQDStyleBits(ATSUStyle style, int16_t qdStyle);
/** The style's attributes 256 to 260 as style bits (1, 2, 4, 0x20, 0x40) into *qdStyle,
 *  which is cleared first; unset attributes add nothing. @return 0, -8791, -50. */
TS_API TSError atsuGetQDStyleBits(ATSUStyle style, uint8_t* qdStyle);

/** The font of a family number in a style, and into *intrinsic the style bits (bold 1,
 *  italic 2) that the font itself carries (either out may be null). @return 0, -8795
 *  for a number that names no family. */
TS_API TSError atsuFONDtoFontID(int16_t family, int16_t qdStyle, ATSUFontID* font,
                                int16_t* intrinsic);
/** Sets the style's font, size, style bits and colour from the port's text settings and
 *  fore colour: the font of its text font and face, the face bits the font does not carry
 *  itself, size 0 as the script's preferred size (12). port null: the current port.
 *  clearFirst non-zero clears the style first. The current port is left as it was.
 *  @return 0, -8791, -8795 for a font number that names no family, -50 without a port. */
TS_API TSError atsuSetStyleFromGrafPtr(ATSUStyle style, CGrafPtr port, uint8_t clearFirst);
/** A drawing context of the host's small graphics layer: its own pixels with y growing
 *  upward, a text position and a stack of saved states (opaque). */
typedef struct SysCGContext* CGContextRef;

/** Draws text[offset, offset + length) (UTF-16, read in place) at the current port's pen
 *  in the port's text settings (atsuSetStyleFromGrafPtr), characters its font lacks in a
 *  font that has them, and moves the pen to the caret position after the text (its end
 *  for left-to-right text). @return 0; -50 without a current port, for null text or an
 *  offset + length past 32 bits; -8795 when the port's font cannot be drawn. */
TS_API TSError atsuDrawText(const UniChar* text, uint32_t offset, uint32_t length);
/** As atsuDrawText; with a context, the text is drawn into it at its text position (y up),
 *  which then moves by the caret position after the text, and the port's pen moves too.
 *  The context's graphics state is saved and put back. @return as atsuDrawText; -50 for
 *  a context that is not one. */
TS_API TSError atsuDrawText_CGContext(const UniChar* text, uint32_t offset, uint32_t length,
                                      CGContextRef context);
/** The width in pixels of text[offset, offset + length) in the current port's text
 *  settings: the caret position after it rounded to a whole pixel, at most 32767 (trailing
 *  blanks count). *width is 0 on failure. @return as atsuDrawText. */
TS_API TSError atsuTextWidth(const UniChar* text, uint32_t offset, uint32_t length, float* width);
/** As atsuTextWidth, measured for the context (null: as atsuTextWidth). */
TS_API TSError atsuTextWidth_CGContext(const UniChar* text, uint32_t offset, uint32_t length,
                                       CGContextRef context, float* width);
/** The corners of the image (the pixels its glyphs cover) of the layout's line
 *  [lineOffset, lineOffset + lineLength) drawn at (x, y) under the layout's rotation
 *  (control 2). Quarter turns measure the turned image; other angles turn the upright
 *  image's corners about the origin by the angle (x' = x cos + y sin + x0,
 *  y' = y cos - x sin + y0) and leave the rotation as it was. Each out may be null.
 *  @return 0; -8790, -8792; a failed measure returns its error and writes no corner. */
TS_API TSError atsuMeasureRotatedTextImage(ATSUTextLayout layout, uint32_t lineOffset,
                                           uint32_t lineLength, Fixed x, Fixed y,
                                           FixedPoint* topLeft, FixedPoint* topRight,
                                           FixedPoint* bottomRight, FixedPoint* bottomLeft);
/** One laid-out line of a text box, as atsuDrawTextInBoxAndRecordLineInfo records it
 *  (20 bytes, host byte order). */
typedef struct atsuLineInfo {
    uint32_t start;  /**< offset of the line's first unit in the layout's text */
    uint32_t end;    /**< offset just past its last unit */
    Fixed ascent;    /**< the line's ascent, from its glyph bounds */
    Fixed descent;   /**< the line's descent */
    Fixed baseline;  /**< the baseline's distance from the box's top edge (its right edge
                          for text turned by -90 degrees) */
} atsuLineInfo;

/** A new layout over part [start, start + length) of the source's text (0xFFFFFFFF: the
 *  source's own start or length), held to the source's range; wholeLines non-zero widens
 *  it to whole lines at the source's soft breaks. The clone has the source's style runs,
 *  soft breaks and line controls inside it and its layout controls, and reads the same
 *  text in place. @return 0; -8790; -108; *out is null on failure. */
TS_API TSError atsuCloneTextLayout(ATSUTextLayout source, uint32_t start, uint32_t length,
                                   uint8_t wholeLines, ATSUTextLayout* out);
/** Breaks the layout's text into lines that fit the box's width (the layout's line width
 *  when it sets one) and draws them into the current port, stacked from the box's top
 *  down, each line moved down by its ascent before and its descent after it is drawn;
 *  turned by -90 degrees the lines read downward, stacked leftward from the box's right
 *  edge, the box's height the width. Lines past the box's bottom still draw. Other
 *  rotations draw nothing. @return 0 (also for a null box, another rotation, or breaks
 *  that do not match the lines, which then draw nothing); -50 for a width of 0 or less;
 *  -8808 when a line had to end inside a word (with layout option 0x100 the line is drawn
 *  broken there instead); -8790. */
TS_API TSError atsuDrawTextInBox(ATSUTextLayout layout, const Rect* box);
/** As atsuDrawTextInBox for a layout that draws into a context (y up): lines stack from
 *  the box's bottom coordinate downward in y, and a line ending inside a word is not a
 *  failure. */
TS_API TSError atsuCompositedDrawTextInBox(ATSUTextLayout layout, const Rect* box);
/** As atsuDrawTextInBox, recording one atsuLineInfo per line in lineInfo (emptied first;
 *  null: none kept): the first line's baseline is its ascent, each further one adds its
 *  own ascent plus descent. Each line draws at (box left, box top + baseline), or turned
 *  at (box right - baseline, box top). @return as atsuDrawTextInBox, -108 when the
 *  handle cannot grow; on failure the handle is left empty. */
TS_API TSError atsuDrawTextInBoxAndRecordLineInfo(ATSUTextLayout layout, const Rect* box,
                                                  Indirect lineInfo);
/** Lays out text[0, length) in the current port's text settings and draws it in the box:
 *  justification -1 flushes lines to the end, 1 centres them, -2 to the start, any other
 *  value follows the system direction (left to right here); with a flush or justFactor
 *  (Fract, 1.0 full) the box's width (its height for orientation 1) is the line width and
 *  the last line is not justified. orientation 1 turns the text by -90 degrees.
 *  fontFallback non-zero gives characters the port's font lacks the first installed font
 *  that has them. A null box draws nothing. @return as atsuDrawTextInBox; -50 without a
 *  current port or for null text. */
TS_API TSError atsuTextBox(const UniChar* text, uint32_t length, const Rect* box,
                           int16_t justification, Fract justFactor, uint16_t orientation,
                           uint8_t fontFallback);
/** As atsuTextBox into a context, with the given font and size (no colour: black) in
 *  place of the port's settings, drawn by atsuCompositedDrawTextInBox. @return as
 *  atsuTextBox; -50 for a context that is not one. */
TS_API TSError atsuCompositedTextBox(const UniChar* text, uint32_t length, const Rect* box,
                                     int16_t justification, Fract justFactor,
                                     uint16_t orientation, uint8_t fontFallback,
                                     CGContextRef context, ATSUFontID font, Fixed size);

/* ---------------------------------------------------------------------------
 * Menus, font menus, font instances and font names
 * ------------------------------------------------------------------------- */

/** A Memory Manager handle: a pointer to the master pointer of relocatable bytes (the
 *  same blocks as the core's Indirect buffers). */
typedef char** Handle;
/** A menu's ID. */
typedef int16_t MenuID;
/** A menu in memory: an ID, a title and items (each with its text, the text encoding of
 *  that text and the ID of the submenu it opens). */
typedef struct SysMenu* MenuRef;

/** Makes an empty menu. @param id its ID @param title a length-prefixed title (null: empty)
 *  @return the menu (the caller disposes it), or null when memory runs out. Any thread;
 *  one menu is used on one thread at a time (this holds for every menu call). */
TS_API MenuRef NewMenu(MenuID id, const uint8_t* title);
/** Takes the menu out of the menu list and frees it; null does nothing. */
TS_API void DisposeMenu(MenuRef menu);
/** The menu of that ID in the menu list (hierarchical menus included), or null. */
TS_API MenuRef GetMenuHandle(MenuID id);
/** Takes the menu of that ID out of the menu list; the menu itself stays. */
TS_API void DeleteMenu(MenuID id);
/** The menu's ID; 0 for null. */
TS_API MenuID GetMenuID(MenuRef menu);
/** The number of the menu's items; 0 for null. */
TS_API uint16_t CountMenuItems(MenuRef menu);
/** The text of an item (numbered from 1) as a length-prefixed string of at most 255 bytes
 *  into text (256 bytes); an empty string for an item that does not exist. */
TS_API void GetMenuItemText(MenuRef menu, uint16_t item, uint8_t* text);
/** The text encoding (the script code) of an item's text. @return 0, or -50 for an item
 *  that does not exist or a null argument. */
TS_API int32_t GetMenuItemTextEncoding(MenuRef menu, uint16_t item, uint32_t* encoding);
/** The ID of the submenu an item opens (0: none). @return 0, or -50 for an item that does
 *  not exist or a null argument. */
TS_API int32_t GetMenuItemHierarchicalID(MenuRef menu, uint16_t item, MenuID* id);

/** Instance index of a font's default instance (every axis at its default value). */
#define kATSUDefaultFontInstance 32767
/** Instance index of variation values that match no named instance and are not the
 *  defaults (-1 as a signed 16-bit value). */
#define kATSUNoFontInstance 65535
/** Any platform, script or language for atsuFindBestFontName. @{ */
#define kFontNoPlatformCode 0xFFFFFFFFu
#define kFontNoScriptCode 0xFFFFFFFFu
#define kFontNoLanguageCode 0xFFFFFFFFu
/** @} */

/** Appends every installed font family to menu, sorted by name (ICU root collation at
 *  primary strength): a family with one style (or one named instance) as a plain item, a
 *  family with several as an item opening a new hierarchical menu (IDs firstSubmenuID,
 *  firstSubmenuID + 1, ... in the order made, inserted into the menu list) with one item
 *  per style. Families whose names start with "." or "%" are left out, and so are styles
 *  equal in both names to one listed. Items get their names as text (at most 255 bytes,
 *  never cut inside a character) and their script as text encoding.
 *  @param submenuCount receives the number of submenus made (may be null)
 *  @param lookupTable receives the table from items to fonts (null when nothing was
 *         appended); the caller disposes it with atsuDisposeFontMenuLookupCookie
 *  @return 0 once the menu is built (also with no fonts: then nothing is touched), -50 for
 *          a null menu or lookupTable, -108 when the table cannot be allocated. Caller's
 *          thread. */
TS_API int32_t atsuAppendFontMenu(MenuRef menu, int16_t firstSubmenuID, uint16_t* submenuCount,
                                  Handle* lookupTable);
/** The font of a menu item through the lookup table of atsuAppendFontMenu.
 *  @param instance receives the item's instance index (a named instance, or
 *         kATSUDefaultFontInstance); untouched when the item is not in the table; may be null
 *  @return the font ID, 0 when the table has no such item (or is null). */
TS_API ATSUFontID atsuGetFontForFontMenuItem(int16_t menuID, int16_t item, Handle lookupTable,
                                             uint16_t* instance);
/** Disposes a lookup table of atsuAppendFontMenu. @return 0 (also for null). */
TS_API int32_t atsuDisposeFontMenuLookupCookie(Handle lookupTable);

/** Finds the name of a font with that name code that best matches the wanted platform,
 *  script and language (each in and out; kFontNoPlatformCode and its kin for any): the exact name when all
 *  three are wanted and it exists; else the first name of the code, replaced by each later
 *  one that matches every wanted criterion when it does not, or that the preferences make
 *  better (Macintosh platform, then Unicode; the system script first; the system language
 *  first). Fonts that carry a name only on the Windows or Unicode platform also have a
 *  Macintosh Roman English copy of it (when it maps to Mac Roman), after their own names.
 *  @param maxLength the size of name in bytes
 *  @param name receives the name's bytes in its own encoding (no terminator; may be null)
 *  @param actualLength receives the name's full length (may be null)
 *  @param index receives the name's index among the font's names (may be null)
 *  @return 0; -50 for a wanted script without a wanted platform or a null argument; -8795
 *          for a font that is not installed; -8801 when the font has no name of the code
 *          (then nothing is written). Any thread. */
TS_API int32_t atsuFindBestFontName(ATSUFontID font, uint32_t nameCode, uint32_t* platform,
                                    uint32_t* script, uint32_t* language, uint32_t maxLength,
                                    char* name, uint32_t* actualLength, uint32_t* index);

/** Sets the style's font and the variation values of one of its instances: a named
 *  instance (0 up: its values, set only when the font has fewer than 32 axes, the style's
 *  other variations cleared), kATSUDefaultFontInstance (the variations cleared, then every
 *  axis at its default when there are 1 to 31), or a negative index (variations left).
 *  @return the status of setting the font (0, -8791); -8795 for a font that is not
 *          installed and -50 for a named instance it does not have (the font then stays).
 *          The style's thread. */
TS_API int32_t atsuSetStyleFontInstance(ATSUStyle style, ATSUFontID font, int16_t instance);
/** The style's font and which instance its variation values are: a named instance with
 *  exactly those values (axes the style leaves unset at their defaults), else
 *  kATSUDefaultFontInstance when they are the defaults (and for a font without axes),
 *  else kATSUNoFontInstance. Either out may be null.
 *  @return the status of reading the font attribute: 0 (also when unset: the default
 *          font), -8791. The style's thread. */
TS_API int32_t atsuGetStyleFontInstance(ATSUStyle style, ATSUFontID* font, uint16_t* instance);

/* ---------------------------------------------------------------------------
 * Styled-text conversion
 * ------------------------------------------------------------------------- */

/** The longest font name a style-run stream carries (longer names are cut to it). */
TS_API extern const uint32_t kMaximumNameLength;
/** The most script runs one style run is split into. */
TS_API extern const uint32_t kMaximumTextRunCount;
/** The size of a style-run stream's header. */
TS_API extern const uint32_t kATSUStyleStreamHeaderSize;

/** Converts UTF-16 text (host order) with its style-run stream to 8-bit text in the
 *  scripts' encodings and a TextEdit style table (count, then 20-byte entries, host order).
 *  Without outStyles the text is converted to UTF-8 instead; a null or empty styleStream
 *  stands for one run of the whole text in the default style. Each style run is split
 *  into runs of the installed scripts, each giving one style entry: the script's
 *  application font and size, black and plain, changed by the run's size, colour, face
 *  attributes and font (its unique name, when that font belongs to the run's script).
 *  @return 0; -50 for a null utf16Text or outText, a malformed stream (a header, run,
 *          block or attribute that does not fit, run lengths past the text, a run count
 *          that is not the runs'), or text past the limits (32000 bytes, 1600 entries);
 *          -108 when an output cannot grow. Caller's thread. */
TS_API int32_t ATSUConvertToTEStyledText(Handle utf16Text, Handle styleStream, Handle outText,
                                         Handle outStyles);
/** Converts 8-bit text with its TextEdit style table to UTF-16 text (host order) and a
 *  style-run stream: each entry's bytes, in its font's script, become one run whose style
 *  holds the entry's size, colour, font (by its unique name, empty when the family has no
 *  font) and face bits (bold, italic, underline, condense, extend). Without styles (null
 *  or empty) the text is taken as UTF-8 and the stream, when wanted, holds one run in the
 *  system script's application font and size.
 *  @param outStyleStream receives the stream (may be null)
 *  @return 0; -50 for a null text or outUtf16, or a style table larger than its handle,
 *          with a negative count, or with starts that decrease or lie past the text;
 *          -108 when an output cannot grow. Caller's thread. */
TS_API int32_t ATSUConvertFromTEStyledText(Handle text, Handle styles, Handle outUtf16,
                                           Handle outStyleStream);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_DISPLAY_H */
