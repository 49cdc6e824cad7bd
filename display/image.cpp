// Image records: creation in every pixel format, description, queries, disposal and the
// exchange of backing stores.
#include <cstddef>
#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_pixmap.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// Builds image records around a system pixel map and keeps the record's cached layout, palette and
// inverse table in step with it. Creation checks the request, makes the surface, attaches the
// pixel map and then derives the palette data and stamp from the result. Queries read those cached
// fields, while disposal releases the backing store according to who owns it. A caller's inverse
// table may temporarily replace the image's own, and disposal puts the original back first.
constexpr uint32_t kAlphaPaletteStamp = 0x8889;

bool Fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Bounds the pixel map can hold exactly: 16-bit coordinates, no inverted axis, and
// no more than the pixel cap.
bool BoundsFit(const DT_Rect& b) {
    if (!Fits16(b.left) || !Fits16(b.top) || !Fits16(b.right) || !Fits16(b.bottom)) return false;
    // The order of the tests matters: with 16-bit edges the subtractions cannot overflow, and with
    // inverted edges refused no negative size is cast to a huge unsigned one. Zero width or height
    // passes.
    if (b.right < b.left || b.bottom < b.top) return false;
    return uint64_t(b.right - b.left) * uint64_t(b.bottom - b.top) <= kDTImageMaxPixels;
}

void SetFlag(uint32_t& flags, int bit, bool on) {
    flags = on ? (flags | (1u << bit)) : (flags & ~(1u << bit));
}

}  // namespace

extern "C" {

DT_Image DT_ImageCreate(const DT_Rect* bounds, int32_t format, const DT_Palette* palette) {
    if (!BoundsFit(*bounds)) return nullptr;
    uint8_t reserved = 0, bits[4], shifts[4], masks[4];
    uint16_t multipliers[4];
    // The layout goes into locals, so an unsupported format is refused before there is anything to
    // release.
    const int32_t bytesPerPixel =
        _DT_ImageCalcFormat(format, &reserved, bits, shifts, masks, multipliers);
    if (bytesPerPixel < 0) return nullptr;
    // Only 8-bit images need a palette; for other depths the argument is never read and may be
    // null.
    if (bytesPerPixel == 1 && !palette) palette = &gDT_DefaultPalette;

    DT_ImageRecord* record = nullptr;
    DT_Surface surface = _DT_SurfaceCreate(nullptr, nullptr, &record);
    if (!surface) return nullptr;
    record->bytesPerPixel = bytesPerPixel;
    record->depth = bytesPerPixel * 8;
    record->reserved = reserved;
    std::memcpy(record->bits, bits, 4);
    std::memcpy(record->shifts, shifts, 4);
    std::memcpy(record->masks, masks, 4);
    std::memcpy(record->multipliers, multipliers, sizeof multipliers);
    record->flags = gInTempMem ? (1u << kDTImageTempMemory) : 0;
    record->bounds = *bounds;
    record->kind = kDTImagePrivate;

    CTabHandle table = nullptr;
    if (bytesPerPixel == 1) {
        table = SysColorTableNew();
        if (!table) {
            _DT_SurfaceDispose(surface);
            return nullptr;
        }
        _DT_PaletteToMacCTab(table, palette);
    }
    const Rect qdBounds = DT_2SysRect(bounds);
    record->pixMap = DT_CreateMacPixMap(&qdBounds, record->depth, table, gInTempMem);
    if (!record->pixMap) {
        // Until the pixel map exists the colour table still belongs to this function, so a failure
        // has to release it as well as the surface.
        SysColorTableDispose(table);
        _DT_SurfaceDispose(surface);
        return nullptr;
    }
    record->rowBytes = record->pixMap->rowBytes;
    if (bytesPerPixel == 1) {
        // Read back through the table as the pixel map holds it; the given alpha values
        // have no place there and are copied over afterwards.
        _DT_MacCTabToPalette(&record->palette, table, 1);
        // The inverse comes from the same table as the palette, so both match the indices the
        // pixel map uses.
        _DT_MacCTabToInverse(record->inverse, table);
        for (uint32_t i = 0; i < record->palette.count; ++i) {
            record->palette.colors[i].alpha = palette->colors[i].alpha;
        }
    }
    // Remembering the table's seed lets a later lock tell whether the colours were changed behind
    // the record.
    record->colorSeed = record->pixMap->pmTable->seed;
    // The palette is recognised by address, so a copy with equal colours gets a calculated stamp.
    // The calculation takes the record, hence its place after the fields are filled.
    record->stamp = bytesPerPixel == 1 && palette == &gDT_AlphaPalette ? kAlphaPaletteStamp
                                                                       : _DT_ImageCalcStamp(record);
    return surface;
}

// Releases the backing store but not the record itself. Window pixels are left alone, a world is
// disposed as a whole, and otherwise the pixel map is this image's own. The pointers are then
// cleared so the record no longer refers to released storage.
void _DT_ImageDispose(DT_ImageRecord* image) {
    // Frees the saved inverse table if a caller's one is in use; otherwise that allocation would
    // be lost.
    _DT_ImageRestoreInverse(image);
    if (image->kind == kDTImageWindowPort && image->window) {
        // The pixels belong to the window's port.
    } else if (image->world) {
        DisposeGWorld(image->world);
    } else {
        DT_DisposeMacPixMap(image->pixMap);
    }
    image->device = nullptr;
    image->window = nullptr;
    image->world = nullptr;
    image->port = nullptr;
    image->pixMap = nullptr;
    image->baseAddress = nullptr;
}

// Swaps the records' contents, not the DT_Image handles, so callers' handles stay valid but show
// the other store. Fields ahead of bytesPerPixel stay where they are.
void _DT_ImageReplace(DT_Image a, DT_Image b) {
    // Everything after the head describes the backing store, palette and inverse tables
    // included, so an 8-bit image and a direct one can trade places.
    constexpr size_t from = offsetof(DT_ImageRecord, bytesPerPixel);
    constexpr size_t count = sizeof(DT_ImageRecord) - from;
    auto* pa = reinterpret_cast<unsigned char*>(a->image) + from;
    auto* pb = reinterpret_cast<unsigned char*>(b->image) + from;
    unsigned char chunk[512];
    // Swapping through a small buffer keeps a whole record off the stack. The last round takes the
    // remainder: 1300 bytes would go as 512, 512 and 276.
    for (size_t done = 0; done < count; done += sizeof chunk) {
        const size_t n = count - done < sizeof chunk ? count - done : sizeof chunk;
        std::memcpy(chunk, pa + done, n);
        std::memcpy(pa + done, pb + done, n);
        std::memcpy(pb + done, chunk, n);
    }
}

// Clears info first, so whatever does not apply, such as the palette of a direct image, stays
// null. The palette and inverse pointers refer to the record's own storage, not to copies. The
// result tells whether the image is locked.
uint8_t DT_ImageGetInfo(DT_Image image, DT_Image mask, DT_ImageInfo* info) {
    *info = DT_ImageInfo{};
    const DT_ImageRecord* r = image->image;
    info->bytesPerPixel = r->bytesPerPixel;
    info->depth = r->depth;
    info->rowBytes = r->rowBytes;
    info->bounds = r->bounds;
    info->baseAddress = r->baseAddress;
    info->pixMap = r->pixMap;
    info->image = image;
    if (image->context) {
        info->port = image->context->port;
        info->context = image;
    }
    if (r->bytesPerPixel == 1) {
        info->palette = &image->image->palette;
        info->inverse = image->image->inverse;
    }
    info->stamp = r->stamp;
    std::memcpy(info->bits, r->bits, 4);
    std::memcpy(info->shifts, r->shifts, 4);
    std::memcpy(info->masks, r->masks, 4);
    std::memcpy(info->multipliers, r->multipliers, sizeof info->multipliers);
    info->reserved = r->reserved;
    if (const DT_ImageRecord* m = _DT_ImageGetAlpha(mask)) {
        info->maskRowBytes = m->rowBytes;
        info->maskBaseAddress = m->baseAddress;
    }
    return r->lockCount != 0;
}

uint8_t DT_ImageIsLocked(DT_Image image) { return image->image && image->image->lockCount != 0; }

uint8_t DT_ImageIsDirect(DT_Image image) {
    return image->image && image->image->bytesPerPixel >= 2 && image->image->bytesPerPixel <= 4;
}

uint8_t DT_ImageIsPalette(DT_Image image) {
    return image->image && image->image->bytesPerPixel == 1;
}

uint32_t DT_ImageGetStamp(DT_Image image) { return image->image ? image->image->stamp : 0; }

DT_Rect* DT_ImageGetRect(DT_Image image, DT_Rect* out) {
    *out = image->image->bounds;
    return out;
}

// For an image that is not 8-bit, out is zeroed and the result is null, so test the result before
// using the colours.
DT_Palette* DT_ImageGetPalette(DT_Image image, DT_Palette* out) {
    if (!DT_ImageIsPalette(image)) {
        std::memset(out, 0, sizeof *out);
        return nullptr;
    }
    *out = image->image->palette;
    return out;
}

PixMapHandle DT_PeekAtSysImage(DT_Image image) {
    DT_ImageRecord* r = image->image;
    // The caller can now reach the pixels without going through the port, so an image with a
    // context is marked for direct access instead of port drawing.
    if (image->context) {
        SetFlag(r->flags, kDTImagePortDrawing, false);
        SetFlag(r->flags, kDTImageDirectAccess, true);
    }
    return r->pixMap;
}

GDHandle DT_PeekAtSysScreen(DT_Image image) { return image->image->device; }

WindowRef DT_PeekAtSysWindow(DT_Image image) { return image->image->window; }

TSError _DT_ImageUseCallerInverse(DT_ImageRecord* image, const DT_Palette* palette) {
    // The original table is saved only on the first call; a second palette replaces the first
    // without overwriting that backup. The flag is set once the backup exists, so a failed
    // allocation leaves the image unchanged.
    if (!AtomicMaskTest(&image->flags, kDTImageCallerInverse)) {
        image->ownInverse = static_cast<uint8_t*>(MemoryAllocate(sizeof image->inverse));
        if (!image->ownInverse) return kTSErrMemory;
        std::memcpy(image->ownInverse, image->inverse, sizeof image->inverse);
        AtomicMaskApply(&image->flags, kDTImageCallerInverse);
    }
    _DT_PaletteToInverse(image->inverse, palette);
    return kTSNoError;
}

void _DT_ImageRestoreInverse(DT_ImageRecord* image) {
    // Clearing the flag also decides whether there is a backup to restore, so a repeated call does
    // nothing and cannot free it twice.
    if (AtomicMaskClear(&image->flags, kDTImageCallerInverse)) {
        std::memcpy(image->inverse, image->ownInverse, sizeof image->inverse);
        MemoryDeallocate(image->ownInverse);
        image->ownInverse = nullptr;
    }
}

}  // extern "C"
