// Views that own their window: a dialog window sized from the INTERFACE and centred, and
// the modal loop over the tool's own event handling.
#include <cstdio>
#include <cstring>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"
#include "platform/sys_device.h"
#include "platform/sys_host_window.h"
#include "platform/sys_video.h"

// Creates views that own a window, and runs a modal dialog until its view is gone.
// IT_ViewCreateParam makes a hidden window, loads the interface into it, sizes and centres it, and
// only then shows it. IT_ViewCreateModal builds on that and feeds events to _IT_ModalFilter, which
// ends the loop once the view no longer exists. A dialog's result comes back through
// view->modalResult, which the QUIT action fills.
TSError IT_ViewCreateParam(const char* title, uint8_t closeBox, uint8_t show, const DT_Rect* bounds,
                           uintptr_t reserved1, FT_PathID folder, FT_PathID file,
                           const char* interfaceName, const char* page, IT_ViewProc proc,
                           uintptr_t refcon, uintptr_t reserved2, IT_View* out) {
    (void)reserved1;
    if (!out) return kTSErrParam;
    *out = nullptr;
    _IT_CheckForMissingWindows();
    // Compares the pointer, not the text: only the IT_MODAL_TITLE constant itself asks for a modal
    // box.
    const bool modal = title == IT_MODAL_TITLE;
    const bool autoSize = !bounds;
    // Without bounds the window starts far off to the side until the interface's size is known.
    // The largest value, 32400, still fits the int16_t fields of Rect below.
    const DT_Rect place = bounds ? *bounds : DT_Rect{32000, 32000, 32300, 32400};
    int16_t definition = 4;
    const char* shown = "";
    if (modal) {
        definition = kSysDialogBoxProc;
    } else if (title && title[0]) {
        shown = title;
    } else if (!closeBox) {
        definition = kSysPlainBoxProc;
    }
    const Rect r{int16_t(place.top), int16_t(place.left), int16_t(place.bottom), int16_t(place.right)};
    SysWindow* window = SysNewWindow(r, shown, false, definition, closeBox && !modal, 0);
    if (!window) return kTSErrMemory;
    IT_View view = nullptr;
    TSError err = IT_ViewCreate(window, nullptr, proc, refcon, reserved2, &view);
    if (err != kTSNoError) {
        // No view owns the window yet, so it is disposed of here; once ownsWindow is set, the
        // failure path below disposes of the view only.
        SYS_WindowDispose(window);
        return err;
    }
    view->ownsWindow = 1;
    ViewHold hold(view);
    err = _IT_ViewChange(view, folder, file, interfaceName, page, nullptr);
    if (err == kTSNoError && !view->disposed && autoSize) {
        const SysBox screen = SysDeviceMain()->rect;
        const int32_t sw = screen.right - screen.left, sh = screen.bottom - screen.top;
        const int32_t w = view->interfaceRect.right - view->interfaceRect.left;
        const int32_t h = view->interfaceRect.bottom - view->interfaceRect.top;
        // On a 1200 by 900 screen a 400 by 300 interface gets left 600 - 200 = 400 and top 450 -
        // 150 = 300; a modal box moves up by 900 / 6 to 150.
        int32_t left = sw / 2 - w / 2, top = sh / 2 - h / 2;
        if (modal) top -= sh / 6;  // a modal box sits higher
        err = SYS_WindowSetSize(window, w, h);
        if (err == kTSNoError) {
            SysWindowMove(window, screen.left + left, screen.top + top);
            const SysBox& b = window->port.portRect;
            // The view's rectangle must follow the new window size before its surface is checked
            // and the first drawing uses it.
            view->rect = DT_Rect{b.left, b.top, b.right, b.bottom};
            if (view->surface) DT_SurfaceCheck(view->surface, nullptr);
        }
    }
    if (err == kTSNoError && !view->disposed && show) {
        SYS_WindowShow(window, 1);
        err = _IT_ViewHandleDraw(view, nullptr, 0);
    }
    // A handler may have disposed of the view while its page opened. The caller then gets an error
    // even if every step succeeded, as there is no view to return.
    if (view->disposed) return err != kTSNoError ? err : kTSErrState;
    if (err != kTSNoError) {
        IT_ViewDispose(view);
        return err;
    }
    *out = view;
    return kTSNoError;
}

// Handles one event and returns 1 when the view has gone, which ends the modal loop.
uint8_t _IT_ModalFilter(IT_View view, EventRecord* event) {
    if (!IT_ViewExists(view)) return 1;
    if (event->what == mouseDown) {
        SysWindow* window = nullptr;
        SysFindWindow(event->where, &window);
        if (window != view->window) {
            SysBeep(7);  // outside the dialog: refused, and not passed on
            return IT_ViewExists(view) ? 0 : 1;
        }
    }
    // -1 marks that no cursor was chosen; the cursor is changed only if the event handling stored
    // another value.
    int16_t cursor = -1;
    IT_HandleMacEvent(event, 0, &cursor);
    if (cursor != -1) IT_SetCursor(cursor);
    return IT_ViewExists(view) ? 0 : 1;
}

TSError IT_ViewCreateModal(FT_PathID folder, FT_PathID file, const char* interfaceName, IT_ViewProc proc,
                           uintptr_t refcon, char* result) {
    _IT_CheckForMissingWindows();
    if (result) result[0] = '\0';
    IT_SetCursor(0);
    IT_View view = nullptr;
    TSError err = IT_ViewCreateParam(IT_MODAL_TITLE, 0, 1, nullptr, 0, folder, file, interfaceName,
                                     nullptr, proc, refcon, 0, &view);
    if (err != kTSNoError) return err;
    view->modalResult = result;
    for (;;) {
        EventRecord event{};
        SYS_WaitMacEvent(0xFFFF, &event, 6);
        if (_IT_ModalFilter(view, &event)) break;
    }
    IT_SetCursor(0);
    if (IT_ViewExists(view)) IT_ViewDispose(view);
    return kTSNoError;
}
