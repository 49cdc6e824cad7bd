// Full screen: screens captured with their windowed state saved, suspended and resumed,
// left; the menu bar.
#include <new>
#include <vector>

#include "display/display_host.h"
#include "platform/sys_device.h"
#include "platform/sys_display.h"
#include "platform/sys_full_screen.h"
#include "platform/sys_video.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

extern "C" {
// Set once the screens have been captured and cleared on leaving; the quit procedure reads it to
// know whether there is anything to leave.
uint8_t gDT_Fullscreen = 0;
// Captured screens keep their captured mark while suspended, and this flag alone tells the two
// states apart. It makes a second suspend or resume do nothing.
uint8_t gDT_Suspended = 0;
}

namespace {

bool IsMain(const DT_Display* d) { return d->device == SysDeviceMain(); }

void Capture(DT_Display* d) {
    // A second capture would overwrite the saved windowed state with the full-screen one, and
    // leaving could no longer bring the old mode back.
    if (d->captured) return;
    _DT_DisplayCaptureState(d, &d->savedWindowed);
    d->captured = 1;
    if (IsMain(d)) _DT_HideMenuBar();
}

// Callers switch modes while they go through the screens, which can reload the display list. They
// therefore walk this copy and test each pointer with IsLive before using it.
std::vector<DT_Display*> Captured() {
    std::vector<DT_Display*> all, captured;
    display_host::SnapshotRecords(&all);
    for (DT_Display* d : all)
        if (d->captured) captured.push_back(d);
    return captured;
}

}  // namespace

extern "C" {

// Records the mode, the depth and, for screens of 8 bits or less, the palette. The state owns the
// palette until _DT_DisplayDisposeState deletes it.
TSError _DT_DisplayCaptureState(DT_Display* record, DT_DisplayState* state) {
    _DT_DisplayDisposeState(record, state);  // a state saved before is replaced, not leaked
    const SysDisplayBackend* host = SysDisplays();
    SysDisplayMode mode;
    if (!host->currentMode(record->displayID, &mode)) return kTSErrMemory;
    state->modeID = mode.modeID;
    const int32_t bits = host->bitsPerPixel(record->displayID);
    // A depth of 24 is stored as 32, so a later restore asks for a 32-bit mode.
    state->bitsPerPixel = uint32_t(bits == 24 ? 32 : bits);
    if (state->bitsPerPixel <= 8) {
        auto* palette = new (std::nothrow) SysDisplayPalette;
        if (!palette || !host->getPalette(record->displayID, palette)) {
            delete palette;
            return kTSErrMemory;
        }
        state->palette = palette;
    }
    return kTSNoError;
}

// Sets the mode first and then the palette, and returns the first error of the two. The state is
// not disposed of here: suspending restores the windowed state but needs it again on leaving.
TSError _DT_DisplayRestoreState(DT_Display* record, DT_DisplayState* state) {
    // Both are read before the mode switch, because the switch may reload the display records and
    // this one may not outlive it.
    const uint32_t id = record->displayID;
    SysDisplayPalette* palette = state->palette;
    TSError err = DT_DisplaySetMode(DT_DisplayRef(record), state->modeID, 1, state->bitsPerPixel, 1);
    if (palette && !SysDisplays()->setPalette(id, *palette) && err == kTSNoError) err = kDTErrSystem;
    _DT_BlankingUpdate();
    return err;
}

void _DT_DisplayDisposeState(DT_Display*, DT_DisplayState* state) {
    delete state->palette;
    *state = DT_DisplayState{};
}

// With a record only that screen is captured, and the menu bar goes only if it is the main one.
// Without one all screens are captured and the menu bar is hidden in any case.
TSError _DT_FullscreenEnter(DT_Display* record) {
    if (record) {
        Capture(record);
        return kTSNoError;
    }
    std::vector<DT_Display*> all;
    display_host::SnapshotRecords(&all);
    for (DT_Display* d : all) Capture(d);
    _DT_HideMenuBar();
    return kTSNoError;
}

// A display that is not found means all screens. The order counts: gamma is saved first, so a
// failure there leaves no screen captured, and the screens are captured before the blanking window
// is made, because it is sized to cover them.
TSError DT_FullscreenEnter(DT_DisplayRef display, WindowRef* window, const DT_Color* color) {
    if (window) *window = nullptr;
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    std::vector<DT_Display*> screens;
    if (record) {
        screens.push_back(record);
    } else {
        display_host::SnapshotRecords(&screens);
    }
    for (DT_Display* d : screens) {
        // A base table that is already there is kept: it may date from before a fade, while the
        // present gamma may be the faded one.
        if (!_DT_DisplayCanSetGamma(d) || d->baseGamma) continue;
        d->baseGamma = _DT_GammaGetTable(d);
        if (!d->baseGamma) return kTSErrMemory;
    }
    _DT_FullscreenEnter(record);
    // From here the screens are captured: leaving (or the quit procedure) restores them
    // even when the blanking window cannot be made.
    gDT_Fullscreen = 1;
    if (window) {
        if (TSError err = _DT_BlankingCreate(record, window, color)) return err;
    }
    _DT_BlankingUpdate();
    return kTSNoError;
}

TSError _DT_FullscreenSuspend(void) {
    if (gDT_Suspended) return kTSNoError;
    if (SysWindowIsLive(gDT_BlankingWindow)) SysWindowShow(gDT_BlankingWindow, false);
    for (DT_Display* d : Captured()) {
        if (!display_host::IsLive(d)) continue;
        // The full-screen state has to be saved before the windowed one is put back, since
        // resuming returns to it.
        _DT_DisplayCaptureState(d, &d->savedSuspended);
        if (!display_host::IsLive(d)) continue;
        _DT_DisplayRestoreState(d, &d->savedWindowed);
        if (display_host::IsLive(d) && IsMain(d)) _DT_ShowMenuBar();
    }
    _DT_BlankingUpdate();
    gDT_Suspended = 1;
    return kTSNoError;
}

// Undoes a suspend screen by screen. A failure on one screen does not stop the others; the first
// error is returned at the end.
TSError _DT_FullscreenResume(void) {
    if (!gDT_Suspended) return kTSNoError;
    TSError first = kTSNoError;
    for (DT_Display* d : Captured()) {
        if (!display_host::IsLive(d)) continue;
        const TSError err = _DT_DisplayRestoreState(d, &d->savedSuspended);
        if (first == kTSNoError) first = err;
        if (!display_host::IsLive(d)) continue;
        // The saved palette is released once used; the windowed state stays, as leaving still
        // needs it.
        _DT_DisplayDisposeState(d, &d->savedSuspended);
        if (IsMain(d)) _DT_HideMenuBar();
    }
    // The window is shown and fitted only after the modes are back, so that it covers the
    // rectangles the screens have now.
    if (SysWindowIsLive(gDT_BlankingWindow)) SysWindowShow(gDT_BlankingWindow, true);
    _DT_BlankingResize();
    _DT_BlankingUpdate();
    gDT_Suspended = 0;
    return first;
}

// Works from the suspended state too, because the captured marks and the windowed states are still
// there. The blanking window goes first, so the mode switches below have no window left to fit.
TSError _DT_FullscreenLeave(void) {
    _DT_BlankingDispose();
    _DT_ShowMenuBar();
    for (DT_Display* d : Captured()) {
        if (!display_host::IsLive(d)) continue;
        _DT_DisplayRestoreState(d, &d->savedWindowed);
        if (!display_host::IsLive(d)) continue;
        // The mark is cleared after the restore, which makes the screen ready for a new capture.
        d->captured = 0;
        _DT_DisplayDisposeState(d, &d->savedWindowed);
        _DT_DisplayDisposeState(d, &d->savedSuspended);
    }
    gDT_Fullscreen = 0;
    gDT_Suspended = 0;
    return kTSNoError;
}

TSError DT_FullscreenSuspend(void) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    return _DT_FullscreenSuspend();
}

TSError DT_FullscreenResume(void) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    return _DT_FullscreenResume();
}

TSError DT_FullscreenLeave(void) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    return _DT_FullscreenLeave();
}

TSError _DT_ShowMenuBar(void) {
    // The blanking window's level keeps it under the menu bar: no group to change.
    SysMenuBarShow(true);
    return kTSNoError;
}

TSError _DT_HideMenuBar(void) {
    SysMenuBarShow(false);
    return kTSNoError;
}

uint8_t _DT_IsMenuBarVisible(void) { return SysMenuBarHeight() > 0 ? 1 : 0; }

TSError DT_ShowMenuBar(void) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    return _DT_ShowMenuBar();
}

TSError DT_HideMenuBar(void) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    return _DT_HideMenuBar();
}

uint8_t DT_IsMenuBarVisible(void) {
    // When the display code is not ready, the menu bar is reported as visible.
    if (_DT_DisplayPreflight() != kTSNoError) return 1;
    return _DT_IsMenuBarVisible();
}

}  // extern "C"
