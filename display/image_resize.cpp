// New pixel storage of another size for an image and its mask: scaled by a copy
// (resize) or filled with whole copies (tile preflight), then swapped in, so the
// caller's handles stay valid.
#include <cstdint>

#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// The format code of an image's own layout.
int32_t FormatOf(const DT_ImageRecord* image) {
    if (image->bytesPerPixel == 1) return kDTFormat8;
    return (int32_t(image->bits[0]) << 12) | (int32_t(image->bits[1]) << 8) | (int32_t(image->bits[2]) << 4) |
           int32_t(image->bits[3]);
}

// gInTempMem cleared for the images made here, restored on every return.
struct NoTempMemory {
    uint8_t saved = gInTempMem;
    NoTempMemory() { gInTempMem = 0; }
    ~NoTempMemory() { gInTempMem = saved; }
};

using Fill = TSError (*)(DT_Image into, DT_Image from);

TSError CopyInto(DT_Image into, DT_Image from) {
    return DT_ImageCopy(into, nullptr, 1, from, nullptr, nullptr, nullptr);
}

TSError TileInto(DT_Image into, DT_Image from) {
    return DT_ImageTile(into, nullptr, nullptr, 0, from, nullptr, nullptr);
}

// Gives image (and mask) storage of the new bounds filled by fill. A failed fill is
// returned with the image as it was; a failure at the mask leaves the image changed.
TSError Rebuild(DT_Image image, DT_Image mask, const DT_Rect& bounds, Fill fill) {
    NoTempMemory scope;
    DT_ImageRecord* record = _DT_ImageGetImage(image);
    DT_Image fresh = DT_ImageCreate(&bounds, FormatOf(record), record->bytesPerPixel == 1 ? &record->palette : nullptr);
    if (!fresh) return kTSErrMemory;
    TSError err = fill(fresh, image);
    if (err != kTSNoError) {
        DT_ImageDispose(fresh);
        return err;
    }
    _DT_ImageReplace(image, fresh);
    DT_ImageDispose(fresh);
    if (!mask) return kTSNoError;
    DT_Image freshMask = DT_ImageCreate(&bounds, kDTFormat8, &gDT_AlphaPalette);
    if (!freshMask) return kTSErrMemory;
    err = fill(freshMask, mask);
    if (err != kTSNoError) {
        DT_ImageDispose(freshMask);
        return err;
    }
    _DT_ImageReplace(mask, freshMask);
    DT_ImageDispose(freshMask);
    return kTSNoError;
}

bool Fits16(int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

TSError DT_ImageResize(DT_Image image, DT_Image mask, const DT_Rect* bounds) {
    DT_ImageRecord* record = _DT_ImageGetImage(image);
    if (!record || !bounds) return kTSErrParam;
    if (record->lockCount != 0) return kDTErrLocked;
    const DT_Rect& b = record->bounds;
    if (int64_t(bounds->right) - bounds->left == int64_t(b.right) - b.left &&
        int64_t(bounds->bottom) - bounds->top == int64_t(b.bottom) - b.top) {
        // A move: only the bounds change, which must stay 16-bit coordinates.
        if (!Fits16(bounds->left) || !Fits16(bounds->top) || !Fits16(bounds->right) || !Fits16(bounds->bottom))
            return kTSErrParam;
        record->bounds = *bounds;
        if (record->pixMap) record->pixMap->bounds = SysBox{bounds->left, bounds->top, bounds->right, bounds->bottom};
        return kTSNoError;
    }
    return Rebuild(image, mask, *bounds, CopyInto);
}

TSError DT_ImagePreflightTile(DT_Image image, DT_Image mask) {
    DT_ImageRecord* record = _DT_ImageGetImage(image);
    if (!record) return kTSErrParam;
    if (record->lockCount != 0) return kDTErrLocked;
    const int64_t width = int64_t(record->bounds.right) - record->bounds.left;
    const int64_t height = int64_t(record->bounds.bottom) - record->bounds.top;
    // Nothing to widen, and no multiple of an empty side ever reaches 128.
    if ((width >= 128 && height >= 128) || width <= 0 || height <= 0) return kTSNoError;
    const int64_t w = width >= 128 ? width : (127 / width + 1) * width;
    const int64_t h = height >= 128 ? height : (127 / height + 1) * height;
    const DT_Rect bounds{record->bounds.left, record->bounds.top, int32_t(record->bounds.left + w),
                         int32_t(record->bounds.top + h)};
    return Rebuild(image, mask, bounds, TileInto);
}
