// The display list: one record per active screen, refreshed by every display call; the
// set-up that finds the full-screen procedures; looking screens up and describing them.
#include <cstring>

#include "display/display_host.h"
#include "platform/sys_device.h"
#include "platform/sys_display.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

extern "C" {
// Head of a linked list whose records keep their address while their screen stays active. A
// refresh frees the records of screens that are gone, so a pointer held across one must be checked
// again.
DT_Display* gDT_DisplayList = nullptr;
// Set only after the symbols have loaded, so a failed set-up is tried again by the next call.
uint8_t gDT_Preflighted = 0;
DT_BeginFullScreenProc gMyBeginFullScreen = nullptr;
DT_EndFullScreenProc gMyEndFullScreen = nullptr;
}

namespace {

// Caps the records kept and the entries DT_DisplayList writes; arrays passed to that function need
// room for this many, or for the number of active screens if smaller.
constexpr uint32_t kMaxDisplays = 16;

uint32_t gTotalDisplays = 0;  // every active screen at the last refresh, beyond 16 too

// Gamma tables and saved states hang off the record, so they go first. The caller must already
// have unlinked it from the list.
void FreeRecord(DT_Display* d) {
    _DT_GammaDisposeTable(d->baseGamma);
    _DT_GammaDisposeTable(d->startGamma);
    _DT_GammaDisposeTable(d->targetGamma);
    _DT_GammaDisposeTable(d->workGamma);
    _DT_DisplayDisposeState(d, &d->savedWindowed);
    _DT_DisplayDisposeState(d, &d->savedSuspended);
    MemoryDeallocate(d);
}

SystemProcPtr Lookup(const char* name) {
    // 19 is the length of the framework name. Both strings are created here and released once the
    // lookup is done.
    CFStringRef framework = CFStringCreateFromString("QuickTime.framework", 19);
    CFStringRef function = CFStringCreateFromString(name, uint32_t(std::strlen(name)));
    SystemProcPtr found = SystemLoadMachOSymbol(framework, function);
    CFRelease(framework);
    CFRelease(function);
    return found;
}

bool SameBox(const SysBox& a, const SysBox& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

namespace display_host {

DT_Rect Bounds(const DT_Display* d) {
    SysBox b{};
    // The box starts zeroed, so a host call that writes nothing yields an empty rectangle.
    SysDisplays()->bounds(d->displayID, &b);
    return DT_Rect{b.left, b.top, b.right, b.bottom};
}

void SnapshotRecords(std::vector<DT_Display*>* out) {
    out->clear();
    for (DT_Display* d = gDT_DisplayList; d; d = d->next) out->push_back(d);
}

// Compares addresses and does not read through the argument, so it can be asked about a record
// that has already been freed.
bool IsLive(const DT_Display* record) {
    for (const DT_Display* d = gDT_DisplayList; d; d = d->next)
        if (d == record) return true;
    return false;
}

}  // namespace display_host

extern "C" {

TSError _DT_DisplayLoadSymbols(void) {
    gMyBeginFullScreen = reinterpret_cast<DT_BeginFullScreenProc>(Lookup("BeginFullScreen"));
    gMyEndFullScreen = reinterpret_cast<DT_EndFullScreenProc>(Lookup("EndFullScreen"));
    // Both procedures are required; one missing symbol fails the whole load.
    return gMyBeginFullScreen && gMyEndFullScreen ? kTSNoError : kTSErrMemory;
}

// Symbol loading and quit registration happen once, while the list is refreshed on each call.
// Public entry points go through here before they touch a record.
TSError _DT_DisplayPreflight(void) {
    if (!gDT_Preflighted) {
        if (TSError err = _DT_DisplayLoadSymbols()) return err;
        SystemSetQuitProc(_DT_DisplayCleanup);
        gDT_Preflighted = 1;
    }
    return _DT_DisplayLoadDisplays();
}

// Marks records absent, marks or adds those the host lists, frees the rest, then matches each
// survivor to a device.
TSError _DT_DisplayLoadDisplays(void) {
    if (!SysDisplaysRefresh()) return kDTErrSystem;
    const SysDisplayBackend* host = SysDisplays();
    uint32_t ids[kMaxDisplays];
    const int32_t total = host->list(ids, int32_t(kMaxDisplays));
    if (total < 0) return kDTErrSystem;
    gTotalDisplays = uint32_t(total);
    // The host may report more screens than ids can hold: with 20 active, the total is remembered
    // as 20 but 16 are processed.
    const uint32_t count = gTotalDisplays < kMaxDisplays ? gTotalDisplays : kMaxDisplays;

    for (DT_Display* d = gDT_DisplayList; d; d = d->next) d->present = 0;
    for (uint32_t i = 0; i < count; ++i) {
        DT_Display* found = nullptr;
        for (DT_Display* d = gDT_DisplayList; d && !found; d = d->next)
            if (d->displayID == ids[i]) found = d;
        // Existing records are reused so that their gamma tables and saved states survive the
        // refresh; only an unknown ID gets a new, zeroed record.
        if (!found) {
            found = static_cast<DT_Display*>(MemoryAllocateClear(sizeof(DT_Display)));
            if (!found) return kTSErrMemory;
            found->displayID = ids[i];
            found->next = gDT_DisplayList;
            gDT_DisplayList = found;
        }
        found->present = 1;
    }
    // link points at the pointer leading to the current record, so the head needs no special case.
    // After a removal it stays put, because it already leads to the next record.
    for (DT_Display** link = &gDT_DisplayList; *link;) {
        DT_Display* d = *link;
        if (d->present) {
            link = &d->next;
            continue;
        }
        *link = d->next;
        FreeRecord(d);
    }
    for (DT_Display* d = gDT_DisplayList; d; d = d->next) {
        SysBox bounds{};
        if (!host->bounds(d->displayID, &bounds)) return kDTErrSystem;
        int32_t bits = host->bitsPerPixel(d->displayID);
        // A 24-bit mode is treated as 32 so that it can match the device depth; _DT_DisplayGetInfo
        // reports it the same way.
        if (bits == 24) bits = 32;
        // Matched afresh on each refresh, since depth or bounds may have changed. The first device
        // with equal depth and bounds wins, and a screen without one fails the refresh.
        d->device = nullptr;
        for (int32_t i = 0; SysDevice* device = SysDeviceAt(i); ++i)
            if (!d->device && device->depth == bits && SameBox(device->rect, bounds)) d->device = device;
        if (!d->device) return kDTErrSystem;
    }
    return kTSNoError;
}

// Accepts a record pointer, a device or a display ID. Zero stands for the main device and -1
// matches nothing; the first record in list order that fits is returned.
DT_Display* _DT_DisplayLookup(DT_DisplayRef display) {
    if (display == DT_DisplayRef(-1)) return nullptr;
    const DT_DisplayRef key = display == 0 ? DT_DisplayRef(SysDeviceMain()) : display;
    for (DT_Display* d = gDT_DisplayList; d; d = d->next)
        if (DT_DisplayRef(d) == key || DT_DisplayRef(d->device) == key || d->displayID == key) return d;
    return nullptr;
}

TSError _DT_DisplayGetInfo(DT_Display* record, DT_DisplayInfo* info) {
    // Zeroed first, so fields that are not reached, such as the palette of a deeper mode, read as
    // 0. A failure midway leaves the earlier fields filled in.
    std::memset(info, 0, sizeof *info);
    const SysDisplayBackend* host = SysDisplays();
    SysDisplayMode mode;
    if (!host->currentMode(record->displayID, &mode)) return kTSErrMemory;
    info->modeID = mode.modeID;
    info->bitsPerPixel = mode.bitsPerPixel == 24 ? 32 : mode.bitsPerPixel;
    // Stored as 16.16 fixed point: 60 Hz becomes 3932160.
    info->refresh = uint32_t(mode.refresh * 65536.0);
    info->bounds = display_host::Bounds(record);
    info->device = record->device;
    info->display = record;
    if (record->device == SysDeviceMain()) info->flags |= kDTDisplayMain;
    if (host->openGL(record->displayID)) info->flags |= kDTDisplayOpenGL;
    if (host->canSetPalette(record->displayID)) info->flags |= kDTDisplayPalette;
    if (_DT_DisplayCanSetGamma(record)) info->flags |= kDTDisplayGamma;
    if (info->bitsPerPixel <= 8) {
        SysDisplayPalette palette;
        if (!host->getPalette(record->displayID, &palette)) return kTSErrMemory;
        display_host::ToPalette(palette, &info->palette);
    }
    return kTSNoError;
}

uint8_t _DT_DisplayCanSetGamma(DT_Display* record) {
    // A null record or one without a device answers 0, so callers need not check first.
    return record && record->device && record->device->type != kSysDeviceFixed;
}

// Either array may be null. The return value counts active screens, not entries written: with 20
// screens, 16 entries are filled and 20 is returned. A failed refresh returns 0.
uint32_t DT_DisplayList(DT_Display** displays, DT_DisplayInfo* infos) {
    if (_DT_DisplayPreflight() != kTSNoError) return 0;
    uint32_t i = 0;
    for (DT_Display* d = gDT_DisplayList; d && i < kMaxDisplays; d = d->next, ++i) {
        if (displays) displays[i] = d;
        if (infos) _DT_DisplayGetInfo(d, &infos[i]);
    }
    return gTotalDisplays;
}

TSError DT_DisplayGetInfo(DT_DisplayRef display, DT_DisplayInfo* info) {
    if (!info) return kTSErrParam;
    // Cleared before the refresh, so the caller sees zeros rather than old data if that or the
    // lookup fails.
    std::memset(info, 0, sizeof *info);
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    return _DT_DisplayGetInfo(record, info);
}

// Null covers both a failed refresh and an unknown display. The handle is the one matched by the
// refresh just made.
GDHandle DT_DisplayGetSysScreen(DT_DisplayRef display) {
    if (_DT_DisplayPreflight() != kTSNoError) return nullptr;
    DT_Display* record = _DT_DisplayLookup(display);
    return record ? record->device : nullptr;
}

}  // extern "C"
