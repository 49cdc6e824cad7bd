// The check of a surface's backing store at its first lock: a window that was resized
// or moved to another screen, a screen of another size, a colour table that changed.
// A surface over the window's own buffer is updated in place; the others get a fresh
// store exchanged into them.
#include "display/window_surface.h"
#include "platform/sys_device.h"
#include "platform/sys_pixmap.h"
#include "platform/sys_video.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

using window_surface::RectOf;
using window_surface::SameRect;

int32_t FormatOfDepth(int32_t depth) { return depth == 8 ? 8 : depth == 16 ? 16 : 32; }

bool Has(uint32_t flags, int bit) { return (flags >> bit) & 1u; }

bool OnWindowBuffer(const DT_ImageRecord* r) { return r->kind == kDTImageWindowPort && r->window; }

// Holds gInTempMem and gDrawMethod at the values a replacement store must be made with.
class MakeLike {
public:
    MakeLike(const DT_ImageRecord* r, bool plain)
        : tempMem_(gInTempMem), method_(gDrawMethod) {
        gInTempMem = plain ? 0 : uint8_t(Has(r->flags, kDTImageTempMemory));
        gDrawMethod = r->kind;
    }
    ~MakeLike() {
        gInTempMem = tempMem_;
        gDrawMethod = method_;
    }
    MakeLike(const MakeLike&) = delete;
    MakeLike& operator=(const MakeLike&) = delete;

private:
    uint8_t tempMem_;
    int32_t method_;
};

// A fresh store of the same kind exchanged into the surface; the new surface, now
// holding the old store, is disposed.
TSError Replace(DT_Surface surface, const DT_Rect& bounds, int32_t depth) {
    DT_ImageRecord* r = surface->image;
    const bool follows = Has(r->flags, kDTImageFollowsBounds);
    DT_Surface fresh = nullptr;
    if (r->window) {
        MakeLike hold(r, false);
        fresh = DT_SurfaceCreateLikeWindow(r->window, follows ? nullptr : &r->bounds);
    } else if (r->device) {
        MakeLike hold(r, false);
        fresh = DT_SurfaceCreateLikeScreen(r->device, follows ? nullptr : &r->bounds);
    } else {
        MakeLike hold(r, true);
        DT_Palette palette{};
        if (depth == 8 && r->pixMap && r->pixMap->pmTable)
            _DT_MacCTabToPalette(&palette, r->pixMap->pmTable, 1);
        fresh = DT_ImageCreate(&bounds, FormatOfDepth(depth), &palette);
    }
    if (!fresh) return kTSErrMemory;
    if (r->window || r->device) {
        _DT_SurfaceReplace(surface, fresh);
    } else {
        _DT_ImageReplace(surface, fresh);
    }
    _DT_SurfaceDispose(fresh);
    return kTSNoError;
}

// A plain image whose colour table alone changed keeps its pixels: only the palette,
// the inverse table and the seed are read again.
void RecolourInPlace(DT_ImageRecord* r) {
    CTabHandle table = r->pixMap->pmTable;
    if (r->bytesPerPixel == 1) {
        _DT_MacCTabToPalette(&r->palette, table, 1);
        _DT_MacCTabToInverse(r->inverse, table);
    }
    r->colorSeed = table->seed;
}

TSError LockWindowBits(DT_ImageRecord* r) {
    PixMapHandle map = SysWindowLockBits(r->window);
    if (!map) return kDTErrSystem;
    r->port = &r->window->port;
    r->pixMap = map;
    r->rowBytes = map->rowBytes;
    return kTSNoError;
}

TSError Check(DT_Surface surface, uint8_t* changed) {
    if (changed) *changed = 0;
    if (!surface || !surface->image) return kTSErrParam;
    DT_ImageRecord* r = surface->image;
    const bool onBuffer = OnWindowBuffer(r);
    if (r->window && !SysWindowIsLive(r->window)) return kDTErrSystem;
    if (onBuffer) {
        if (TSError err = LockWindowBits(r)) return err;
    }
    if (!r->pixMap) {
        if (onBuffer) SysWindowUnlockBits(r->window);
        return kDTErrSystem;
    }

    const DT_Rect R = r->bounds;
    const DT_Rect mapBounds = RectOf(r->pixMap->bounds);
    bool sizeChanged = false;
    DT_Rect bounds = mapBounds;
    if (r->window) {
        // A surface on the window's own buffer always has the buffer's size.
        if (Has(r->flags, kDTImageFollowsBounds) || onBuffer) {
            bounds = RectOf(r->window->port.portRect);
            const DT_Rect portBounds = r->port ? RectOf(r->port->portRect) : bounds;
            sizeChanged = !SameRect(R, portBounds) || !SameRect(R, bounds) ||
                          (!onBuffer && !SameRect(R, mapBounds));
        }
    } else if (r->device) {
        if (Has(r->flags, kDTImageFollowsBounds)) {
            bounds = RectOf(r->device->rect);
            sizeChanged = !SameRect(R, mapBounds) || !SameRect(R, bounds);
        }
    } else {
        sizeChanged = !SameRect(R, mapBounds);
    }
    const int32_t depth = r->pixMap->pixelSize;
    GDHandle screen = r->window ? _DT_MacWindowToScreen(r->window) : r->device;
    const bool depthChanged = depth != r->depth || screen != r->device;
    const bool seedChanged = r->pixMap->pmTable && r->pixMap->pmTable->seed != r->colorSeed;

    TSError err = kTSNoError;
    if (sizeChanged || depthChanged || seedChanged) {
        if (r->lockCount > 0) {
            err = kDTErrLocked;  // the store may not move under a lock
        } else if (onBuffer) {
            err = _DT_SurfaceRefresh(surface, r->window, screen, r->window, r->flags,
                                     kDTImageWindowPort);
        } else if (!r->window && !r->device && !sizeChanged && !depthChanged) {
            RecolourInPlace(r);
        } else {
            err = Replace(surface, bounds, depth);
        }
    }
    if (onBuffer) {
        SysWindowUnlockBits(r->window);
        r->port = &r->window->port;
        r->pixMap = r->window->pixMap;
        r->rowBytes = r->pixMap->rowBytes;
    }
    if (err == kTSNoError && changed) *changed = sizeChanged || depthChanged || seedChanged;
    return err;
}

TSError CheckSlot(DT_Surface surface, uint8_t* changed) { return Check(surface, changed); }

// The check has already made the store match; the record only needs its pixel map.
TSError Rebuild(DT_ImageRecord* r) { return r->pixMap ? TSError(kTSNoError) : TSError(kDTErrSystem); }

TSError WindowLock(DT_ImageRecord* r) {
    if (TSError err = LockWindowBits(r)) return err;
    r->baseAddress = r->pixMap->baseAddr;
    return kTSNoError;
}

TSError WindowUnlock(DT_ImageRecord* r) {
    SysWindowUnlockBits(r->window);
    return kTSNoError;
}

}  // namespace

namespace window_surface {

void Register() {
    if (!gDT_SurfaceRoles.surfaceCheck) gDT_SurfaceRoles.surfaceCheck = CheckSlot;
    if (!gDT_SurfaceRoles.surfaceRebuild) gDT_SurfaceRoles.surfaceRebuild = Rebuild;
    if (!gDT_SurfaceRoles.windowLock) gDT_SurfaceRoles.windowLock = WindowLock;
    if (!gDT_SurfaceRoles.windowUnlock) gDT_SurfaceRoles.windowUnlock = WindowUnlock;
}

}  // namespace window_surface

extern "C" {

TSError DT_SurfaceCheck(DT_Surface surface, uint8_t* changed) { return Check(surface, changed); }

}  // extern "C"
