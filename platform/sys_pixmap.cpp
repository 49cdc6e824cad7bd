/*
 * Creates and frees pixel maps, their aligned pixel memory and the off-screen worlds that draw
 * into them. A world is built over an existing map and frees it only if it adopted it.
 */
#include "platform/sys_pixmap.h"
#include "platform/sys_port_world.h"

#include <cstddef>

#include "platform/sys_memory.h"

namespace {

constexpr uint64_t kPixelAlignment = 32;

void FreePixels(SysPixMap* map) {
    SysBlockDispose(map->pixelBlock);
    map->pixelBlock = nullptr;
    map->baseAddr = nullptr;
}

}  // namespace

SysPixMap* SysPixMapNew() { return static_cast<SysPixMap*>(SysBlockNew(sizeof(SysPixMap), true)); }

bool SysPixMapAllocatePixels(SysPixMap* map, uint64_t bytes) {
    const uint64_t total = bytes + kPixelAlignment;
    // The block allocator takes a 32-bit size.
    if (total > UINT32_MAX) return false;
    void* block = SysBlockNew(static_cast<uint32_t>(total), true);
    if (!block) return false;
    // The old pixels go only once the new block exists, so a failure leaves the map unchanged.
    FreePixels(map);
    const auto address = reinterpret_cast<uintptr_t>(block);
    map->pixelBlock = block;
    // Rounds up to a multiple of 32, as 0x1008 to 0x1020; the spare 32 bytes cover the skip.
    map->baseAddr = reinterpret_cast<uint8_t*>((address + kPixelAlignment - 1) &
                                               ~static_cast<uintptr_t>(kPixelAlignment - 1));
    return true;
}

void SysPixMapDispose(SysPixMap* map) {
    if (!map) return;
    FreePixels(map);
    SysColorTableDispose(map->pmTable);
    SysBlockDispose(map);
}

SysGWorld* SysGWorldNew(SysPixMap* pixMap, bool adopt, SysDevice* device) {
    auto* world = static_cast<SysGWorld*>(SysBlockNew(sizeof(SysGWorld), true));
    if (!world) return nullptr;
    world->pixMap = pixMap;
    world->ownsPixMap = adopt;
    world->device = device;
    world->portBounds = pixMap->bounds;
    world->port = SysPortNewForPixMap(pixMap, world->portBounds);
    // On failure the map stays the caller's, even with adopt set.
    if (!world->port) {
        SysBlockDispose(world);
        return nullptr;
    }
    return world;
}

void SysGWorldDispose(SysGWorld* world) {
    if (!world) return;
    SysPortDelete(world->port);
    if (world->ownsPixMap) SysPixMapDispose(world->pixMap);
    SysBlockDispose(world);
}
