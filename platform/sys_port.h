// Host ports: the drawing state and the drawing operations of the 2-D service.
//
// A port draws into a pixel view (sys_pixels.h) in its own local coordinates, which
// are 16-bit like the service's: the view's storage lies at `bitsBounds` in local
// coordinates, and `portRect` is the port's own rectangle. Every operation takes its
// port explicitly; there is no current port. What a drawing operation changes is the
// intersection of its shape with the clip region, the visible region and the storage;
// empty or inverted rectangles and pens without area draw nothing.
//
// Pinned here, since the old service left them to the machine:
//   - patterns are aligned with local (0, 0): pixel (x, y) uses bit 7 - (x & 7) of
//     row y & 7;
//   - drawing writes opaque pixels (a view with alpha gets its full alpha), except
//     copies between two views that both have alpha, which carry it across;
//   - blend (mode 32) and the deep mask mix each channel as d + (s - d) * w / 255,
//     rounded to nearest, w being the op colour's high byte per channel (blend) or
//     255 minus the mask's channel (deep mask): weight 0 leaves the destination,
//     255 replaces it;
//   - inverting complements red, green and blue (8-bit pixels through their colours);
//   - the highlight colour is RGB 0xB0B0, 0xD0D0, 0xFFFF; a new port takes it;
//   - the default text size is 12 (sys_font.h), a new port draws font 1, size 0,
//     plain, in mode srcOr;
//   - scaling copies take the nearest source pixel: destination column x of the
//     requested rectangle D samples source column S.left + ((x - D.left) * sW + sW / 2)
//     / dW, rows alike.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_pixels.h"
#include "platform/sys_port_geometry.h"
#include "platform/sys_region.h"
#include "tessera/display.h"

// Transfer and pen modes.
enum : int16_t {
    kSysSrcCopy = 0,
    kSysSrcOr = 1,
    kSysSrcXor = 2,
    kSysSrcBic = 3,
    kSysPatCopy = 8,
    kSysPatOr = 9,
    kSysPatXor = 10,
    kSysPatBic = 11,
    kSysNotPatCopy = 12,
    kSysNotPatOr = 13,
    kSysNotPatXor = 14,
    kSysNotPatBic = 15,
    kSysBlend = 32,
    kSysTransparent = 36,
};

// The pen: where it is, how big, how it draws, with what pattern.
struct SysPenState {
    Point location{};
    Point size{};
    int16_t mode = kSysPatCopy;
    DT_Pattern pattern{};
};

struct SysPort {
    SysPixels pixels;       // where it draws
    const void* owner = nullptr;  // the pixel map or image the view came from
    SysBox portRect{};      // the port's rectangle, local coordinates
    SysBox bitsBounds{};    // where the storage lies, local coordinates
    SysRegion* clip = nullptr;
    SysRegion* vis = nullptr;
    SysRegion* dirty = nullptr;   // when set, every drawn area is added to it
    RGBColor fore{}, back{}, op{}, hilite{};
    SysPenState pen;
    int16_t penHidden = 0;        // above 0: lines and frames are not drawn
    int16_t txFont = 1;
    int16_t txSize = 0;
    uint8_t txFace = 0;
    int16_t txMode = kSysSrcOr;
    // Region recording: lines and frames drawn while open add their edges here.
    std::vector<SysEdge>* recording = nullptr;
    bool recordingFailed = false;
    SysRegion* scratch = nullptr;  // working area of the drawing operations
};

constexpr RGBColor kSysHiliteColor = {0xB0B0, 0xD0D0, 0xFFFF};

// Sets the port up over a view: portRect and bitsBounds the view's bounds, clip wide
// open (-32767 to 32767), visible region the port rectangle, fore black, back
// white, op black, pen normal at (0, 0), text as above. False (nothing kept) when
// memory runs out.
bool SysPortInit(SysPort* port, const SysPixels& pixels);
// Frees the port's regions and any recording; the pixels are the owner's.
void SysPortDispose(SysPort* port);
// Points the port at new storage of the same local placement (after the pixels moved
// or were rebuilt); bitsBounds keeps its top-left corner and takes the view's size.
void SysPortSetPixels(SysPort* port, const SysPixels& pixels);

// Moves the local coordinate system so that portRect's top-left becomes (h, v); the
// storage and the visible region move along, the clip region and the pen stay.
void SysPortSetOrigin(SysPort* port, int16_t h, int16_t v);
// The port rectangle becomes (0, 0, width, height) in the current origin.
void SysPortSetSize(SysPort* port, int16_t width, int16_t height);
void SysPortPenNormal(SysPort* port);

// Filling: paint uses the pen's pattern and mode, erase the back colour (patCopy of
// an empty pattern), invert complements the pixels or, when the highlight mode asks
// for it (SysHiliteModeBegin), swaps the back and highlight colours. False only when
// memory ran out (nothing was drawn).
bool SysPortPaintRect(SysPort* port, const Rect& r);
bool SysPortEraseRect(SysPort* port, const Rect& r);
bool SysPortInvertRect(SysPort* port, const Rect& r);
bool SysPortPaintRegion(SysPort* port, const SysRegion* region);
bool SysPortEraseRegion(SysPort* port, const SysRegion* region);
bool SysPortInvertRegion(SysPort* port, const SysRegion* region);
// The inner ring of the region that the pen's width and height cover, painted with
// the pen; while a region is recorded, the region's outline is recorded instead.
bool SysPortFrameRegion(SysPort* port, const SysRegion* region);

void SysPortMoveTo(SysPort* port, int16_t h, int16_t v);
// Draws with the pen from its location to (h, v) and leaves it there; the pen's
// rectangle hangs right and down from each point of the line, both ends included.
// While a region is recorded the line is recorded and not drawn.
bool SysPortLineTo(SysPort* port, int16_t h, int16_t v);

// One pixel in local coordinates; outside the storage a read gives black and a write
// does nothing. Writes obey the clip and visible regions.
RGBColor SysPortGetPixel(const SysPort* port, int16_t h, int16_t v);
void SysPortSetPixel(SysPort* port, int16_t h, int16_t v, const RGBColor& color);

// Copies src's rectangle s (storage coordinates) to the port's rectangle d (local
// coordinates), scaling when the sizes differ. s is first clipped to the source's
// storage and d shrunk in proportion (d.top += dH * (SB.top - s.top) / sH and so on);
// a source clipped to nothing draws nothing. Modes: srcCopy, and transparent, in
// which source pixels of the port's back colour (compared at the source's precision)
// leave the destination. The fore and back colours do not colourise.
bool SysPortCopyBits(SysPort* port, const SysPixels& src, const SysBox& s, const SysBox& d,
                     int16_t mode);
// As srcCopy, each pixel mixed into the destination through the mask's pixel at the
// same place of maskRect (m, storage coordinates of the mask): the weight of a
// channel is 255 minus the mask's channel; mask pixels outside the mask's storage
// leave the destination.
bool SysPortCopyDeepMask(SysPort* port, const SysPixels& src, const SysPixels& mask,
                         const SysBox& s, const SysBox& m, const SysBox& d);

// Moves the pixels of r (local) by (dh, dv) within r, clipped as any drawing, and
// erases what was uncovered with the back colour; update (may be null) receives the
// uncovered area.
bool SysPortScrollRect(SysPort* port, const Rect& r, int16_t dh, int16_t dv, SysRegion* update);

// Region recording: open hides the pen and starts an outline; close ends it and sets
// region to the pixels the outline encloses by the even-odd rule. Close returns false
// when memory ran out at any point of the recording (the region is then empty).
bool SysPortOpenRegion(SysPort* port);
bool SysPortCloseRegion(SysPort* port, SysRegion* region);

// Byte-string (Mac Roman) text in the port's font, size, face and text mode at the
// pen, the pen's location being on the baseline; the pen moves by the width.
// Modes: srcOr (and every other) mixes the fore colour by the glyph's coverage,
// srcCopy first fills each character's cell (advance x ascent + descent) with the
// back colour. Underlined text gets a one-pixel line one row below the baseline.
void SysPortDrawText(SysPort* port, const char* text, int32_t length);
int32_t SysPortTextWidth(const SysPort* port, const char* text, int32_t length);
// Mixes color into the port by a coverage mask of width x height bytes (rows from the
// top, 0-255) whose top-left pixel lies at (left, top), local coordinates, clipped as any
// drawing. False when memory ran out (nothing drawn).
bool SysPortBlendMask(SysPort* port, int32_t left, int32_t top, int32_t width, int32_t height,
                      const uint8_t* coverage, const RGBColor& color);

// The highlight mode byte, one for the process: bit 7 clear asks the next invert to
// highlight, which then sets the bit again.
uint8_t SysHiliteModeGet();
// Clears bit 7.
void SysHiliteModeBegin();

// The current port, one for the process (null: none): what text drawing and measuring
// without a port of their own draw into. Any thread may set or read it.
void SysPortSetCurrent(SysPort* port);
SysPort* SysPortCurrent();
