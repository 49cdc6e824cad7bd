// Window and screen surfaces: made over the window's own buffer or a private off-screen
// world, their records filled from that store, and two surfaces' stores exchanged.
#include <cstddef>
#include <cstring>

#include "display/context.h"
#include "display/window_surface.h"
#include "platform/sys_device.h"
#include "platform/sys_pixmap.h"
#include "platform/sys_video.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// Every depth other than 8 and 16 is treated as 32.
int32_t FormatOfDepth(int32_t depth) { return depth == 8 ? 8 : depth == 16 ? 16 : 32; }

Rect RectOfBox(const SysBox& b) {
    // Rect lists top before left, unlike SysBox, and its fields are 16-bit, so the order and the
    // casts both matter.
    return Rect{int16_t(b.top), int16_t(b.left), int16_t(b.bottom), int16_t(b.right)};
}

// A private off-screen world at depth (0: the store's own choice, 32 bits) over rect,
// made for the device; null when it cannot be made or has no pixels.
GWorldPtr NewWorld(int32_t depth, const Rect& rect, GDHandle device) {
    if (depth != 8 && depth != 16) depth = 32;
    PixMapHandle map = DT_CreateMacPixMap(&rect, depth, nullptr, gInTempMem);
    if (!map) return nullptr;
    // Until the world exists the map has to be disposed of here; afterwards only the world is.
    GWorldPtr world = SysGWorldNew(map, true, device);
    if (!world) {
        DT_DisposeMacPixMap(map);
        return nullptr;
    }
    if (!world->pixMap || !world->pixMap->baseAddr) {
        DisposeGWorld(world);
        return nullptr;
    }
    return world;
}

// Makes the surface's context on its image's port; false leaves the context unset.
bool MakeContext(DT_Surface surface) {
    DT_ContextRecord* context = surface->context;
    return _DT_ContextCreate(context, nullptr, surface->image->port, 0) == kTSNoError;
}

// Everything both create functions share once the store is chosen.
DT_Surface Finish(DT_Surface surface, GWorldPtr world, void* store, GDHandle device,
                  WindowRef window, uint32_t flags, int32_t kind) {
    // The order matters: the refresh fills in image->port, which MakeContext then uses.
    if (_DT_SurfaceRefresh(surface, store, device, window, flags, kind) != kTSNoError ||
        !MakeContext(surface)) {
        DT_ImageRecord* r = surface->image;
        // The refresh stores the world in the record only after its own checks pass. If it failed
        // before that, the world is released here; otherwise it is left to the surface's disposal.
        if (r->world != world) DisposeGWorld(world);  // never handed to the record
        _DT_SurfaceDispose(surface);
        return nullptr;
    }
    return surface;
}

DT_Surface NewSurface() {
    context::Register();
    DT_ContextRecord* context = nullptr;
    DT_ImageRecord* image = nullptr;
    return _DT_SurfaceCreate(&context, nullptr, &image);
}

uint32_t CreateFlags(const DT_Rect* bounds) {
    // A surface made without bounds is marked as following them. The temporary memory flag records
    // the same global that NewWorld passes on for the pixels.
    uint32_t flags = bounds ? 0 : 1u << kDTImageFollowsBounds;
    if (gInTempMem) flags |= 1u << kDTImageTempMemory;
    return flags;
}

}  // namespace

extern "C" {

DT_Surface DT_SurfaceCreateLikeWindow(WindowRef window, const DT_Rect* bounds) {
    if (!SysWindowIsLive(window)) return nullptr;
    int32_t method = gDrawMethod;
    // Any unknown method falls back to a private world.
    if (method != kDTImageWindowPort && method != kDTImageScreenWorld) method = kDTImagePrivate;
    GDHandle device = _DT_MacWindowToScreen(window);
    // A screen of fewer than 8 bits gives 0, which NewWorld turns into 32: a 4-bit screen gets a
    // 32-bit world.
    const int32_t depth = device && device->depth > 7 ? device->depth : 0;
    const Rect rect = bounds ? DT_2SysRect(bounds) : RectOfBox(window->port.portRect);

    DT_Surface surface = NewSurface();
    if (!surface) return nullptr;
    GWorldPtr world = nullptr;
    // The store must match the method, since the refresh casts it by kind: the window itself for
    // kDTImageWindowPort, otherwise the new world.
    void* store = window;
    if (method != kDTImageWindowPort) {
        world = NewWorld(depth, rect, device);
        if (!world) {
            _DT_SurfaceDispose(surface);
            return nullptr;
        }
        store = world;
    }
    return Finish(surface, world, store, device, window, CreateFlags(bounds), method);
}

DT_Surface DT_SurfaceCreateFromWindow(WindowRef window) {
    return DT_SurfaceCreateLikeWindow(window, nullptr);
}

DT_Surface DT_SurfaceCreateLikeScreen(GDHandle device, const DT_Rect* bounds) {
    // A null device means the main screen, and null bounds mean the device's whole rectangle.
    if (!device) device = SysDeviceMain();
    const Rect rect = bounds ? DT_2SysRect(bounds) : RectOfBox(device->rect);
    DT_Surface surface = NewSurface();
    if (!surface) return nullptr;
    GWorldPtr world = NewWorld(device->depth, rect, device);
    if (!world) {
        _DT_SurfaceDispose(surface);
        return nullptr;
    }
    return Finish(surface, world, world, device, nullptr, CreateFlags(bounds), kDTImagePrivate);
}

DT_Surface DT_SurfaceCreateFromScreen(GDHandle device) {
    return DT_SurfaceCreateLikeScreen(device, nullptr);
}

TSError _DT_SurfaceRefresh(DT_Surface surface, void* store, GDHandle device, WindowRef window,
                           uint32_t flags, int32_t kind) {
    // The record is left untouched until the store has given both a port and a pixel map. A world
    // that the record held before is overwritten, not disposed of, so a caller replacing one must
    // keep track of it.
    DT_ImageRecord* r = surface->image;
    CGrafPtr port = nullptr;
    PixMapHandle pixMap = nullptr;
    GWorldPtr world = nullptr;
    if (kind == kDTImageWindowPort) {
        auto* w = static_cast<WindowRef>(store);
        if (!SysWindowIsLive(w)) return kDTErrSystem;
        port = &w->port;
        pixMap = w->pixMap;
    } else {
        world = static_cast<GWorldPtr>(store);
        port = world ? world->port : nullptr;
        pixMap = world ? GetGWorldPixMap(world) : nullptr;
    }
    if (!port || !pixMap) return kDTErrSystem;

    // The store's own depth: window buffers are 32-bit whatever the screen.
    const int32_t depth = pixMap->pixelSize;
    // The format is always 8, 16 or 32, and the record's depth is then worked out from the bytes
    // per pixel: 4 bytes give 32.
    r->bytesPerPixel = _DT_ImageCalcFormat(FormatOfDepth(depth), &r->reserved, r->bits,
                                           r->shifts, r->masks, r->multipliers);
    r->depth = r->bytesPerPixel * 8;
    // Both bits are cleared first because they are decided anew from device and kind; flags taken
    // from an older record could carry stale ones.
    r->flags = flags & ~((1u << kDTImageFixedDevice) | (1u << kDTImageToScreen));
    if (device && device->type == kSysDeviceFixed) r->flags |= 1u << kDTImageFixedDevice;
    if (kind == kDTImageScreenWorld) r->flags |= 1u << kDTImageToScreen;
    r->bounds = window_surface::RectOf(port->portRect);
    // The record starts again as unlocked, with the base address cleared below, so a lock count
    // held before the call is lost.
    r->lockCount = 0;
    r->device = device;
    r->window = window;
    r->world = world;
    r->port = port;
    r->pixMap = pixMap;
    r->rowBytes = pixMap->rowBytes;
    r->baseAddress = nullptr;
    r->kind = kind;
    // Only images of up to 8 bits with a color table get a palette and an inverse table. For the
    // others the palette is emptied and the inverse table left as it was.
    if (r->depth <= 8 && pixMap->pmTable) {
        _DT_MacCTabToPalette(&r->palette, pixMap->pmTable, 1);
        _DT_MacCTabToInverse(r->inverse, pixMap->pmTable);
    } else {
        r->palette.count = 0;
    }
    r->colorSeed = pixMap->pmTable ? pixMap->pmTable->seed : 0;
    // The stamp is computed from the record, so this has to stay after the fields are set.
    r->stamp = _DT_ImageCalcStamp(r);
    return kTSNoError;
}

void _DT_SurfaceReplace(DT_Surface a, DT_Surface b) {
    // The images are exchanged in any case; the contexts follow only if both surfaces have one.
    _DT_ImageReplace(a, b);
    DT_ContextRecord* ca = a->context;
    DT_ContextRecord* cb = b->context;
    if (ca && cb) {
        // Everything after the head travels: port, window and drawing state.
        constexpr size_t from = offsetof(DT_ContextRecord, port);
        // The size is that of ContextState, not of DT_ContextRecord, so both contexts must really
        // have been allocated as a ContextState.
        const size_t count = sizeof(ContextState) - from;
        auto* pa = reinterpret_cast<unsigned char*>(ca) + from;
        auto* pb = reinterpret_cast<unsigned char*>(cb) + from;
        unsigned char chunk[256];
        // Swaps through a small buffer, 256 bytes at a time: 600 bytes go as 256, 256 and 88. The
        // bytes are moved raw, so the state must not contain pointers into itself.
        for (size_t done = 0; done < count; done += sizeof chunk) {
            const size_t n = count - done < sizeof chunk ? count - done : sizeof chunk;
            std::memcpy(chunk, pa + done, n);
            std::memcpy(pa + done, pb + done, n);
            std::memcpy(pb + done, chunk, n);
        }
        // The ports have just changed places with the contexts, so each image takes its port from
        // its own context again and the two agree.
        a->image->port = ca->port;
        b->image->port = cb->port;
    }
}

}  // extern "C"
