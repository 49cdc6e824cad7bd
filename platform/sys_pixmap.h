// Pixel maps and off-screen worlds of the 2-D drawing service. A pixel map is our own
// record: 32-bit bounds, row bytes kept in full (the marker bits of the old 16-bit field
// live apart in rowFlags), zeroed pixel memory aligned to 32 bytes, and the colour
// table it owns. Pixels are never purged, so locking them always succeeds.
#pragma once
#include <cstdint>

#include "platform/sys_color_table.h"
#include "platform/sys_region.h"

// The marker that tells a pixel map from a bitmap.
constexpr uint16_t kSysPixMapMarker = 0x8000;
// pixelType values.
constexpr int16_t kSysPixelsIndexed = 0;
constexpr int16_t kSysPixelsDirect = 16;
// 72 dots per inch in 16.16.
constexpr uint32_t kSysResolution72 = 0x480000;

struct SysPixMap {
    uint8_t* baseAddr;      // first pixel of the first row; null without pixels
    void* pixelBlock;       // the allocation behind baseAddr when the map owns its pixels
    int32_t rowBytes;       // bytes from one row to the next
    uint16_t rowFlags;      // kSysPixMapMarker
    SysBox bounds;
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    uint32_t hRes;
    uint32_t vRes;
    int16_t pixelType;
    int16_t pixelSize;      // bits per pixel
    int16_t cmpCount;       // components per pixel
    int16_t cmpSize;        // bits per component
    uint32_t pixelFormat;   // four-character code of the layout
    SysColorTable* pmTable; // owned
    uint8_t tempMemory;     // storage asked for from temporary memory
};

// A cleared record, or null when memory runs out (counted by SysMemoryFailAfter).
SysPixMap* SysPixMapNew();
// Gives the map bytes of zeroed pixel memory aligned to 32 bytes (replacing any it
// owned). False when the size is beyond 32 bits or memory runs out.
bool SysPixMapAllocatePixels(SysPixMap* map, uint64_t bytes);
// Frees the pixels the map owns, its colour table and the record; null does nothing.
void SysPixMapDispose(SysPixMap* map);

// An off-screen world: a port-sized view of one pixel map on one device. The port layer
// attaches its port record in `port`.
struct SysGWorld {
    SysPixMap* pixMap;      // what the world draws into
    uint8_t ownsPixMap;     // the world frees pixMap when disposed
    struct SysDevice* device;
    SysBox portBounds;
    struct SysPort* port;
};

// A world over the pixel map (bounds and device from it), or null when memory runs out.
SysGWorld* SysGWorldNew(SysPixMap* pixMap, bool adopt, struct SysDevice* device);
void SysGWorldDispose(SysGWorld* world);
