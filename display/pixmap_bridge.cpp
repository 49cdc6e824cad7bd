// The bridge to the drawing service's pixel maps, off-screen worlds and screens.
#include <cstring>

#include "platform/sys_color_table.h"
#include "platform/sys_device.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// Creates pixel maps, lays image records over existing ones and takes them back out. An image
// stuffed from a map shares its pixels and colour table, and its record keeps the table's seed so
// that a lock can notice later colour changes. Stripping goes the other way: the image is disposed
// of and its map handed to the caller. The component count and size written at creation are what
// stuffing later uses to find the format.
constexpr uint32_t kFormatL555 = TS_FOURCC('L', '5', '5', '5');
constexpr uint32_t kFormatBGRA = TS_FOURCC('B', 'G', 'R', 'A');

bool DepthSupported(int32_t depth) {
    return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// The two-entry table (white, then black) of a direct pixel map.
CTabHandle DirectTable(int32_t depth) {
    CTabHandle table = SysColorTableNew();
    if (!table) return nullptr;
    table->seed = depth == 16 ? kSysSeedDirect16 : kSysSeedDirect32;
    // Holds the last index, not the count: 1 for two entries.
    table->size = 1;
    table->table[0] = SysColorSpec{0, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}};
    table->table[1] = SysColorSpec{1, RGBColor{0, 0, 0}};
    return table;
}

}  // namespace

extern "C" {

// Returns null for an unsupported depth, a negative or too large size, or a failed allocation. A
// given table is attached to the map itself, not duplicated; without one the map gets a table made
// here.
PixMapHandle DT_CreateMacPixMap(const Rect* bounds, int32_t depth, CTabHandle table,
                                uint8_t useTempMem) {
    if (!DepthSupported(depth)) return nullptr;
    // Widened so that neither the differences nor their product can overflow before the size
    // check.
    const int64_t width = int64_t(bounds->right) - bounds->left;
    const int64_t height = int64_t(bounds->bottom) - bounds->top;
    if (width < 0 || height < 0 || uint64_t(width * height) > kDTImageMaxPixels) return nullptr;
    // Whole bytes per row (rounded up for depths below 8), then a multiple of 32.
    const int64_t rowBytes = ((width * depth + 7) / 8 + 31) & ~int64_t(31);

    PixMapHandle map = SysPixMapNew();
    if (!map) return nullptr;
    // Kept apart from the caller's table so that a failure disposes only of a table made here.
    CTabHandle ownTable = nullptr;
    if (!table) {
        ownTable = depth <= 8 ? SysColorTableForDepth(depth) : DirectTable(depth);
        if (!ownTable) {
            SysPixMapDispose(map);
            return nullptr;
        }
    }
    // At depth 8 a row of 100 pixels takes 128 bytes; at depth 1 its 13 bytes become 32.
    if (!SysPixMapAllocatePixels(map, uint64_t(rowBytes) * uint64_t(height))) {
        SysColorTableDispose(ownTable);
        SysPixMapDispose(map);
        return nullptr;
    }
    map->rowBytes = static_cast<int32_t>(rowBytes);
    map->rowFlags = kSysPixMapMarker;
    map->bounds = SysBox{bounds->left, bounds->top, bounds->right, bounds->bottom};
    map->pmVersion = 2;
    map->hRes = kSysResolution72;
    map->vRes = kSysResolution72;
    map->pixelType = depth <= 8 ? kSysPixelsIndexed : kSysPixelsDirect;
    map->pixelSize = static_cast<int16_t>(depth);
    // Three components of 5 or 8 bits give stuffing the codes 0x555 and 0x888; an indexed map has
    // one component of the full depth.
    map->cmpCount = depth <= 8 ? 1 : 3;
    map->cmpSize = static_cast<int16_t>(depth <= 8 ? depth : depth == 16 ? 5 : 8);
    map->pixelFormat = depth == 16 ? kFormatL555 : depth == 32 ? kFormatBGRA : uint32_t(depth);
    map->pmTable = table ? table : ownTable;
    map->tempMemory = useTempMem;
    return map;
}

void DT_DisposeMacPixMap(PixMapHandle pixMap) { SysPixMapDispose(pixMap); }

GDHandle DT_FindDeepestScreen(const DT_Rect* rect) {
    // Stands in for a null rect, so that every screen within these coordinates is considered.
    const SysBox desktop{-32000, -32000, 32000, 32000};
    if (!rect) return SysDeviceDeepest(desktop);
    const Rect r = DT_2SysRect(rect);
    return SysDeviceDeepest(SysBox{r.left, r.top, r.right, r.bottom});
}

// Returns the previous setting so that the caller can put it back.
uint8_t DT_MacUseTempMem(uint8_t on) {
    const uint8_t old = gInTempMem;
    gInTempMem = on;
    return old;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world->pixMap; }

void DisposeGWorld(GWorldPtr world) { SysGWorldDispose(world); }

GWorldPtr _DT_MacPixMapToMacGWorld(PixMapHandle pixMap) {
    return SysGWorldNew(pixMap, false, SysDeviceMain());
}

// Builds the image inside block without copying pixels, so block and pixMap must both outlive its
// use. The returned handle points into block; null means a layout that has no format code.
DT_Image _DT_StuffMacPixMap(PixMapHandle pixMap, DT_StuffedImage* block) {
    std::memset(block, 0, sizeof *block);
    DT_SurfaceHeader* surface = &block->header;
    DT_ImageRecord* r = &block->image;
    surface->imageOwner = surface;
    surface->image = r;
    r->head = DT_RecordHead{surface, surface, surface};

    // The component size once per component, in successive nibbles: 8, 0x555, 0x888.
    int32_t format = 0;
    for (int i = 0; i < pixMap->cmpCount; ++i) format = (format << 4) | pixMap->cmpSize;
    r->bytesPerPixel =
        _DT_ImageCalcFormat(format, &r->reserved, r->bits, r->shifts, r->masks, r->multipliers);
    // Depths 1, 2 and 4 stop here, as their codes are not in the format table. The second test
    // rejects a map whose pixel size disagrees with its components, such as three 8-bit components
    // in 24 bits.
    if (r->bytesPerPixel < 0 || r->bytesPerPixel * 8 != pixMap->pixelSize) return nullptr;
    r->depth = pixMap->pixelSize;
    r->bounds = DT_Rect{pixMap->bounds.left, pixMap->bounds.top, pixMap->bounds.right,
                        pixMap->bounds.bottom};
    r->rowBytes = pixMap->rowBytes;
    r->pixMap = pixMap;
    if (r->depth <= 8 && pixMap->pmTable) {
        _DT_MacCTabToPalette(&r->palette, pixMap->pmTable, 0);
        _DT_MacCTabToInverse(r->inverse, pixMap->pmTable);
    }
    r->colorSeed = pixMap->pmTable ? pixMap->pmTable->seed : 0;
    // Needs depth, bits and shifts set above. An 8-bit map gets a new stamp on each call, even
    // with the same table.
    r->stamp = _DT_ImageCalcStamp(r);
    return surface;
}

// Disposes of the image but returns its pixel map, which then belongs to the caller.
PixMapHandle _DT_StripMacPixMap(DT_Image image) {
    DT_ImageRecord* r = image->image;
    PixMapHandle map = r->pixMap;
    if (r->world) {
        // The world lets go of the pixel map before it is freed with the surface.
        r->world->ownsPixMap = 0;
    }
    // Cleared before the disposal so that the record no longer leads to the map being returned.
    r->pixMap = nullptr;
    _DT_SurfaceDispose(image);
    return map;
}

}  // extern "C"
