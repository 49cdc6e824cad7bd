// The lock protocol: the first lock checks the backing store (rebuilding it when it
// changed) and pins the pixels; nested locks only count; the last unlock lets go.
#include "platform/sys_color_table.h"
#include "platform/sys_pixmap.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// Window and screen surfaces are checked and rebuilt by the window layer; a private
// pixel map never moves, so only its colours can have changed behind the record.
bool ManagedByWindowLayer(const DT_ImageRecord* r) { return r->window || r->device || r->world; }

TSError Check(DT_ImageRecord* r, uint8_t* changed) {
    *changed = 0;
    if (ManagedByWindowLayer(r)) {
        return gDT_SurfaceRoles.surfaceCheck ? gDT_SurfaceRoles.surfaceCheck(r->head.surface, changed)
                                             : kTSNoError;
    }
    const SysColorTable* table = r->pixMap ? r->pixMap->pmTable : nullptr;
    *changed = table && table->seed != r->colorSeed;
    return kTSNoError;
}

TSError Rebuild(DT_ImageRecord* r) {
    if (ManagedByWindowLayer(r)) {
        return gDT_SurfaceRoles.surfaceRebuild ? gDT_SurfaceRoles.surfaceRebuild(r) : kDTErrSystem;
    }
    CTabHandle table = r->pixMap->pmTable;
    if (r->bytesPerPixel == 1) {
        _DT_MacCTabToPalette(&r->palette, table, 0);
        _DT_MacCTabToInverse(r->inverse, table);
    }
    r->colorSeed = table->seed;
    return kTSNoError;
}

// The first lock of one record: its pixels become addressable.
TSError Pin(DT_ImageRecord* r, uint8_t* rebuilt) {
    uint8_t changed = 0;
    TSError err = Check(r, &changed);
    if (err != kTSNoError) return err;
    if (changed && rebuilt) *rebuilt = 1;
    _DT_ImageRestoreInverse(r);
    if (r->kind == kDTImageScreenWorld && r->window) AtomicMaskApply(&r->flags, kDTImageToScreen);
    if (r->kind == kDTImageWindowPort && r->window) {
        return gDT_SurfaceRoles.windowLock ? gDT_SurfaceRoles.windowLock(r) : kDTErrSystem;
    }
    if (changed) {
        err = Rebuild(r);
        if (err != kTSNoError) return err;
    }
    if (!r->pixMap) return kDTErrSystem;
    r->baseAddress = r->pixMap->baseAddr;
    return kTSNoError;
}

// The last unlock of one record.
void Release(DT_ImageRecord* r) {
    r->baseAddress = nullptr;
    _DT_ImageRestoreInverse(r);
    if (r->kind == kDTImageWindowPort && r->window && gDT_SurfaceRoles.windowUnlock) {
        gDT_SurfaceRoles.windowUnlock(r);
    }
}

void UnlockOne(DT_ImageRecord* r) {
    // An unlock without a lock leaves the count at 0 instead of going negative.
    if (r->lockCount <= 0) return;
    if (AtomicIncrement(&r->lockCount, -1) == 1) Release(r);
}

}  // namespace

extern "C" {

TSError _DT_ImageLock(DT_Image image, DT_Image mask, uint8_t* rebuilt) {
    DT_ImageRecord* r = image->image;
    DT_ImageRecord* m = _DT_ImageGetAlpha(mask);
    const bool pinImage = r->lockCount == 0;
    if (pinImage) {
        const TSError err = Pin(r, rebuilt);
        if (err != kTSNoError) {
            r->baseAddress = nullptr;
            return err;
        }
    }
    if (m && m != r && m->lockCount == 0) {
        const TSError err = Pin(m, rebuilt);
        if (err != kTSNoError) {
            m->baseAddress = nullptr;
            if (pinImage) Release(r);
            return err;
        }
    }
    AtomicIncrement(&r->lockCount, 1);
    if (m) AtomicIncrement(&m->lockCount, 1);
    return kTSNoError;
}

void _DT_ImageUnlock(DT_Image image, DT_Image mask) {
    if (DT_ImageRecord* m = _DT_ImageGetAlpha(mask)) UnlockOne(m);
    UnlockOne(image->image);
}

TSError DT_ImageLock(DT_Image image, DT_Image mask, DT_ImageInfo* info, uint8_t* rebuilt) {
    if (rebuilt) *rebuilt = 0;
    const TSError err = _DT_ImageLock(image, mask, rebuilt);
    if (err != kTSNoError) return err;
    DT_ImageRecord* r = image->image;
    r->flags = (r->flags & ~(1u << kDTImagePortDrawing)) | (1u << kDTImageDirectAccess);
    if (info) DT_ImageGetInfo(image, mask, info);
    return kTSNoError;
}

void DT_ImageUnlock(DT_Image image, DT_Image mask) {
    image->image->flags |= 1u << kDTImageDirectAccess;
    _DT_ImageUnlock(image, mask);
}

}  // extern "C"
