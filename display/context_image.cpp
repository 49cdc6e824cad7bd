// Images drawn and tiled through the port's copy kernel.
#include <algorithm>
#include <cstring>

#include "display/context.h"
#include "platform/sys_pixel_format.h"

namespace {

using context::PortOf;

// Alpha mode that switches ImageDraw from a plain source copy to a transparent one keyed on the
// port's back colour. It takes effect when no mask is given.
constexpr uint32_t kAlphaColorKey = 5;

SysBox BoxOf(const DT_Rect& r) {
    // The detour through the 16-bit Rect brings in the one-sided clamp of DT_2SysRect, so boxes
    // built here hold 16-bit values even though callers pass 32-bit rectangles.
    const Rect q = DT_2SysRect(&r);
    return SysBox{q.left, q.top, q.right, q.bottom};
}

// The view borrows the address and row length obtained from the image lock, so it may be used only
// while that lock is held.
SysPixels ViewOf(const DT_ImageRecord* record, void* base, int32_t rowBytes) {
    SysPixels view;
    view.base = static_cast<uint8_t*>(base);
    view.rowBytes = rowBytes;
    view.depth = record->depth;
    view.bounds = SysBox{record->bounds.left, record->bounds.top, record->bounds.right,
                         record->bounds.bottom};
    std::memcpy(view.bits, record->bits, 4);
    std::memcpy(view.shifts, record->shifts, 4);
    if (record->depth == 8) {
        view.colors = record->palette.colors;
        view.colorCount = int32_t(std::min<uint32_t>(record->palette.count, 256));
        view.inverse = record->inverse;
    }
    return view;
}

// Everything a copy of one image needs while the context, image and mask are locked,
// with the port's colours set to black on white so that copies do not colourise.
class ImageDraw {
public:
    // Locks come first, port colours second. An early return leaves locked_ false, so the
    // destructor then neither restores colours nor unlocks the image.
    ImageDraw(DT_Context context, DT_Image image, DT_Image mask, const DT_AlphaInfo* alpha)
        : lock_(context), port_(PortOf(context)), image_(image), mask_(mask) {
        error_ = lock_.error();
        if (error_) return;
        error_ = DT_ImageLock(image, mask, &info_, nullptr);
        if (error_) return;
        locked_ = true;
        src_ = ViewOf(_DT_ImageGetImage(image), info_.baseAddress, info_.rowBytes);
        if (mask) mask_view_ = ViewOf(_DT_ImageGetImage(mask), info_.maskBaseAddress, info_.maskRowBytes);
        fore_ = port_->fore;
        back_ = port_->back;
        port_->fore = RGBColor{0, 0, 0};
        port_->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        if (!mask && alpha && alpha->mode == kAlphaColorKey) {
            mode_ = kSysTransparent;
            DT_Color key{255, alpha->keyRed, alpha->keyGreen, alpha->keyBlue};
            // For an 8-bit image with a palette the key is the palette entry at alpha->level, and
            // the key components set above are discarded.
            if (info_.depth == 8 && info_.palette) key = info_.palette->colors[alpha->level];
            port_->back = context::SysColor(key);
        }
    }
    // Colours go back before the image is unlocked; the context lock is released last, when lock_
    // is destroyed after this body.
    ~ImageDraw() {
        if (!locked_) return;
        port_->fore = fore_;
        port_->back = back_;
        DT_ImageUnlock(image_, mask_);
    }
    ImageDraw(const ImageDraw&) = delete;
    ImageDraw& operator=(const ImageDraw&) = delete;

    TSError error() const { return error_; }
    SysPort* port() const { return port_; }
    DT_Rect bounds() const { return info_.bounds; }
    void Copy(const SysBox& s, const SysBox& d) {
        if (mask_) {
            // The same box s serves image and mask, so the mask is read in the image's
            // coordinates.
            SysPortCopyDeepMask(port_, src_, mask_view_, s, s, d);
        } else {
            SysPortCopyBits(port_, src_, s, d, mode_);
        }
    }

private:
    // Declared first so that it is constructed before, and destroyed after, everything that relies
    // on the context being locked.
    context::Lock lock_;
    SysPort* port_;
    DT_Image image_, mask_;
    TSError error_ = 0;
    bool locked_ = false;
    DT_ImageInfo info_{};
    SysPixels src_, mask_view_;
    RGBColor fore_{}, back_{};
    int16_t mode_ = kSysSrcCopy;
};

// floor(v / n) for n > 0, and the exclusive bound ceil-toward-zero of the tile grid.
int64_t FirstCell(int64_t v, int64_t n) { return v >= 0 ? v / n : (v + 1) / n - 1; }
// With n = 10, 25 gives 3, so cells 0 to 2 are visited. For negative v the result can lie one past
// the ceiling: -25 gives -1.
int64_t CellBound(int64_t v, int64_t n) { return (v + n - 1) / n; }

// Boxes that do not overlap give an inverted result, so callers must test left < right and top <
// bottom before using it.
SysBox Intersect(const SysBox& a, const SysBox& b) {
    return SysBox{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

}  // namespace

extern "C" {

TSError DT_DrawImage(DT_Context context, const DT_Rect* destRect, DT_Image image, DT_Image mask,
                     const DT_AlphaInfo* alphaInfo, const DT_Rect* srcRect) {
    ImageDraw draw(context, image, mask, alphaInfo);
    if (draw.error()) return draw.error();
    const SysBox d = destRect ? BoxOf(*destRect) : draw.port()->portRect;
    const DT_Rect bounds = draw.bounds();
    draw.Copy(BoxOf(srcRect ? *srcRect : bounds), d);
    return kTSNoError;
}

// Tiles lie on a grid anchored at coordinate (0, 0), not at the corner of the area; passing an
// origin is what shifts the pattern.
TSError DT_DrawImageTile(DT_Context context, const DT_Rect* area, const DT_Point* origin,
                         DT_Image image, DT_Image mask, const DT_AlphaInfo* alphaInfo,
                         const DT_Rect* srcRect) {
    SysPort* port = PortOf(context);
    TSError error = kTSNoError;
    DT_Region savedClip = nullptr;
    DT_Point previousOrigin{};
    bool originMoved = false;
    SysBox d{};
    {
        ImageDraw draw(context, image, mask, alphaInfo);
        if (draw.error()) return draw.error();
        if (area) {
            // A copy is needed because DT_AddClipRect changes the port's clip. Without an area it
            // stays null and the clip is left alone at the end.
            savedClip = DT_RegionClone(port->clip);
            if (!savedClip) return kTSErrMemory;
            const SysBox clipBounds = SysRegionBounds(savedClip);
            error = DT_AddClipRect(context, area);
            d = Intersect(BoxOf(*area), clipBounds);
        }
        if (error == 0 && origin) {
            DT_SetOrigin(context, origin->x, origin->y, &previousOrigin);
            originMoved = true;
        }
        // Read after the origin change, so it is the rectangle the port has while the tiles are
        // drawn.
        if (!area) d = port->portRect;
        // Only the port's own rectangle can show tiles: an open clip over a tiny source
        // would otherwise mean billions of copies.
        d = Intersect(d, port->portRect);

        const DT_Rect bounds = draw.bounds();
        const SysBox s = Intersect(BoxOf(srcRect ? *srcRect : bounds), BoxOf(bounds));
        const int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
        // Also keeps zero out of the divisions below: a source rectangle wholly outside the image
        // has no positive width or height here.
        if (error == 0 && (w <= 0 || h <= 0)) error = kTSErrParam;
        if (error == 0 && d.left < d.right && d.top < d.bottom) {
            // Cells are computed in 64 bits. A destination from 5 to 25 with tiles 10 wide visits
            // columns 0, 1 and 2.
            const int64_t firstRow = FirstCell(d.top, h), rowEnd = CellBound(d.bottom, h);
            const int64_t firstColumn = FirstCell(d.left, w), columnEnd = CellBound(d.right, w);
            for (int64_t j = firstRow; j < rowEnd; ++j) {
                for (int64_t i = firstColumn; i < columnEnd; ++i) {
                    // Tile rectangles are 16-bit; one that wraps comes out inverted and
                    // draws nothing.
                    const SysBox tile{SysLow16(int32_t(i * w)), SysLow16(int32_t(j * h)),
                                      SysLow16(int32_t((i + 1) * w)), SysLow16(int32_t((j + 1) * h))};
                    draw.Copy(s, tile);
                }
            }
        }
    }
    // Runs after draw has gone out of scope, and also when an error was recorded above, so clip
    // and origin are put back on both paths.
    if (savedClip) {
        SysRegionCopy(port->clip, savedClip);
        DT_RegionDispose(savedClip);
    }
    if (originMoved) DT_SetOrigin(context, previousOrigin.x, previousOrigin.y, nullptr);
    return error;
}

}  // extern "C"
