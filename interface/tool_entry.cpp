// The interface tool's entry: opening and closing, idle time, the Mac events the game
// hands over, the cursor, and the erase procedures that keep controls off a view's
// background.
#include <cstdio>
#include <cstring>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"
#include "platform/sys_cursor_show.h"
#include "platform/sys_host_window.h"
#include "platform/sys_languages.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_resource.h"
#include "tessera/system.h"

uint8_t gIT_Open = 0;
uint8_t gIT_Appearance = 1;     // the host draws its controls with a theme
uint8_t gIT_InternetConfig = 0; // URLs go through the desktop's opener
SysPortProcs gIT_EraseProcs{};
int16_t gIT_CursorID = -1;
char** gIT_Cursor = nullptr;

namespace {

// Tick count when a null event last ran the idle work.
uint32_t gLastIdle = 0;

const uint16_t kHandImage[16] = {0x0380, 0x04C0, 0x04C0, 0x04C0, 0x04C0, 0x04C0, 0x74F8, 0x9CAE,
                                 0x4CAB, 0x240B, 0x2403, 0x1003, 0x0803, 0x0806, 0x0406, 0x0406};
const uint16_t kHandMask[16] = {0x0380, 0x07C0, 0x07C0, 0x07C0, 0x07C0, 0x07C0, 0x77F8, 0xFFFE,
                                0x7FFF, 0x3FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x0FFE, 0x07FE, 0x07FE};

void IdleProcedure() { IT_Idle(); }
void QuitProcedure() { IT_Close(); }

DT_Rect Bounds(SysWindow* w) {
    const SysBox& b = w->port.portRect;
    return {b.left, b.top, b.right, b.bottom};
}

}  // namespace

// Reports an erase as done without painting, so the view's background stays; other verbs get the
// standard drawing.
bool _IT_ViewEraseRect(SysPort* port, int16_t verb, const Rect& r) {
    _IT_CheckForMissingWindows();
    return verb == kSysErase ? true : SysStdRect(port, verb, r);
}

bool _IT_ViewEraseRgn(SysPort* port, int16_t verb, const SysRegion* region) {
    _IT_CheckForMissingWindows();
    return verb == kSysErase ? true : SysStdRgn(port, verb, region);
}

// Joins up to five languages with commas, each cut at its underscore: "en_US" and "fr" give
// "en,fr". The buffer must hold 256 bytes, and it is an empty string when the system has no list.
TSError IT_GetPreferredLanguage(char* out) {
    if (!out) return kTSErrParam;
    out[0] = '\0';
    char names[5][256];
    const uint32_t n = SysPreferredLanguages(names, 5);
    if (!n) return kITErrSystem;  // no list
    size_t length = 0;
    for (uint32_t i = 0; i < n && i < 5; ++i) {
        char* cut = std::strchr(names[i], '_');
        if (cut) *cut = '\0';
        const size_t add = std::strlen(names[i]);
        if (!add) continue;
        // Counts the comma and leaves the last byte for the terminator: at length 250 a name of 4
        // makes 255 and fits, one of 5 does not. Stopping here rather than trying shorter names
        // keeps the order of preference unbroken.
        if (length + 1 + add > 255) break;
        if (length) out[length++] = ',';
        // The extra byte copies the terminator, so the list is a complete string after each name.
        std::memcpy(out + length, names[i], add + 1);
        length += add;
    }
    return kTSNoError;
}

TSError IT_Open(void) {
    // Opening twice is harmless, but opens are not counted: a single IT_Close closes the tool.
    if (gIT_Open) return kTSNoError;
    TSError err = PlatformOpen();
    if (err == kTSNoError) err = FT_Open();
    if (err == kTSNoError) err = DT_Open();
    if (err != kTSNoError) {
        IT_Close();
        return err;
    }
    SystemSetIdleProc(IdleProcedure);
    SystemSetQuitProc(QuitProcedure);
    // Starting from the standard set leaves every drawing procedure but the rectangle and region
    // ones as it was.
    gIT_EraseProcs = SysStdProcs();
    gIT_EraseProcs.rectProc = _IT_ViewEraseRect;
    gIT_EraseProcs.rgnProc = _IT_ViewEraseRgn;
    // The result can be ignored: on failure the hint is left as an empty string.
    IT_GetPreferredLanguage(gIT_LanguageHint);
    gIT_Open = 1;
    // From here err carries the first failure: later installs are skipped, and IT_Close undoes the
    // opening at the end.
    err = IT_ItemHandlerInstall(nullptr, "BORDER", IT_BorderHandler);
    for (const char* tag : {"BUTTON", "IMAGE", "IMG"})
        if (err == kTSNoError) err = IT_ItemHandlerInstall(nullptr, tag, IT_ButtonHandler);
    if (err == kTSNoError) err = IT_ItemHandlerInstall(nullptr, "POPUP", IT_PopupHandler);
    if (err == kTSNoError) err = IT_ItemHandlerInstall(nullptr, "FRAME", IT_FrameHandler);
    if (err == kTSNoError) err = IT_ItemHandlerInstall(nullptr, "TEXTBOX", IT_TextHandler);
    gIT_FrameHandler = IT_FrameHandler;
    if (err != kTSNoError) IT_Close();
    return err;
}

void IT_Close(void) {
    // The view loop reads the list head afresh each time instead of holding a next pointer, which
    // disposing a view could leave dangling.
    _IT_CheckForMissingWindows();
    while (gIT_ViewList) IT_ViewDispose(_IT_ViewGetTop(gIT_ViewList));
    _IT_HandlerListDispose(&gIT_HandlerList);
    if (gIT_DefaultHash) HashDispose(gIT_DefaultHash);
    gIT_DefaultHash = nullptr;
    _IT_SoundDispose(1);
    SysInitCursor();
    // The copy is freed after the standard cursor has taken its place; the id then returns to -1,
    // so that the next IT_SetCursor is not skipped as a repeat.
    if (gIT_Cursor) IndirectDeallocate(gIT_Cursor);
    gIT_Cursor = nullptr;
    gIT_CursorID = -1;
    gIT_Open = 0;
}

uint8_t IT_IsOpen(void) { return gIT_Open; }

// With views A, B and C, if serving A disposes B, the walk restarts at the head, passes over A and
// serves C. One call serves at most 256 views.
void IT_Idle(void) {
    _IT_CheckForMissingWindows();
    _IT_SoundDispose(0);
    // A view procedure may dispose views meanwhile: start again whenever the list changes,
    // skipping the views already served.
    IT_View served[256];
    uint32_t count = 0;
    for (IT_View v = gIT_ViewList; v && count < 256;) {
        bool done = false;
        for (uint32_t i = 0; i < count && !done; ++i) done = served[i] == v;
        if (done) {
            v = v->next;
            continue;
        }
        served[count++] = v;
        // Fetched before any callback runs, because v itself may be gone afterwards.
        IT_View next = v->next;
        if (v->dirty) _IT_ViewValidate(v);
        _IT_ViewHandleIdle(v);
        bool listed = false;
        // next may be gone too, so its address is looked up in the live list and it is not
        // dereferenced unless found there.
        for (IT_View w = gIT_ViewList; w && !listed; w = w->next) listed = w == next;
        // A null next also goes back to the head, which picks up views added meanwhile; the loop
        // ends once a pass finds just served ones.
        v = next && listed ? next : gIT_ViewList;
    }
}

// Id -1 means leave the cursor alone, 0 is the standard one, 1 to 4 are theme cursors, 5 is the
// hand drawn above, and any other id is looked up by SysGetCursor. A failure returns before the
// recorded id and copy change.
TSError IT_SetCursor(int16_t id) {
    if (id == -1 || id == gIT_CursorID) return kTSNoError;
    char** copy = nullptr;
    if (id == 0) {
        SysInitCursor();
    } else if (id == 5) {
        SysCursorImage hand{};
        for (int row = 0; row < 16; ++row) {
            hand.data[row] = kHandImage[row];
            hand.mask[row] = kHandMask[row];
        }
        hand.hotV = 0;  // the fingertip
        hand.hotH = 7;
        SysSetCursorImage(hand);
    } else if (id >= 1 && id <= 4) {
        SysSetThemeCursor(id);
    } else {
        SysCursorImage image{};
        if (!SysGetCursor(id, &image)) return kTSErrNotFound;
        // Copied before it is shown, so that running out of memory leaves the old cursor on
        // screen.
        copy = IndirectInitialize(&image, sizeof image);
        if (!copy) return kTSErrFailed;
        SysSetCursorImage(image);
    }
    // copy is null for the built-in cursors, so gIT_Cursor holds a block just while a looked-up
    // cursor is set.
    if (gIT_Cursor) IndirectDeallocate(gIT_Cursor);
    gIT_Cursor = copy;
    gIT_CursorID = id;
    return kTSNoError;
}

// An event the tool has used is turned into a null event, so the caller can pass the record on to
// its own handling without acting twice. The cursor argument may be null when no cursor is wanted.
TSError IT_HandleMacEvent(EventRecord* event, int16_t editItem, int16_t* cursor) {
    if (!event) return kTSErrParam;
    IT_ActionRecord record{};
    _IT_CheckForMissingWindows();
    bool handled = false;
    TSError err = kTSNoError;
    if (gIT_Open) {
        switch (event->what) {
        case nullEvent:
            // A difference of 5 ticks still waits and 6 runs, however fast null events arrive.
            if (TimerGetTicks() - gLastIdle > 5) {
                gLastIdle = TimerGetTicks();
                SystemIdle();
            }
            break;
        case mouseDown: {
            SysShowCursor();
            SysWindow* window = nullptr;
            const int16_t part = SysFindWindow(event->where, &window);
            IT_View view = window ? IT_WindowFindView(window) : nullptr;
            if (part == kSysInMenuBar) {
                // A menu bar click belongs to no view's window, so the edit item goes to the view
                // of the front window.
                IT_View front = IT_WindowFindView(SYS_FrontWindow());
                if (front) err = _IT_ViewHandleEdit(front, editItem, &record);
            } else if (view && part == kSysInContent) {
                MouseEvent mouse{};
                MacEventToMouseEvent(event, &mouse);
                err = _IT_ViewHandleClick(view, &mouse, &record);
            } else if (view && part == kSysInDrag && view->ownsWindow) {
                // Just windows that the view owns are dragged here; for others the event is left
                // unclaimed.
                SysDragWindow(window, event->where);
                handled = true;
            } else if (view && part == kSysInGoAway) {
                // Tracking has already consumed the press, so the event counts as handled even
                // when the button is released outside the box and the view stays.
                if (SysTrackGoAway(window, event->where)) IT_ViewDispose(view);
                handled = true;
            } else if (view && part == kSysInGrow) {
                SysBeep(7);
            }
            break;
        }
        case keyDown:
        case autoKey: {
            IT_View view = IT_WindowFindView(SYS_FrontWindow());
            if (!view) break;
            // Auto-repeats skip the edit step, so holding a command key does not repeat the edit.
            // The edit may dispose the view, hence the existence test before the key is delivered.
            if (event->what == keyDown && (event->modifiers & cmdKey))
                err = _IT_ViewHandleEdit(view, editItem, &record);
            // No menu bar here claims command keys: the key goes to the view.
            if (err == kTSNoError && !record.handled && IT_ViewExists(view)) {
                KeyEvent key{};
                MacEventToKeyEvent(event, &key);
                err = _IT_ViewHandleKey(view, &key, &record);
            }
            break;
        }
        case updateEvt: {
            // For update and activate events the message field carries the window's pointer.
            auto* window = reinterpret_cast<SysWindow*>(event->message);
            IT_View view = IT_WindowFindView(window);
            if (!view) break;
            SysPort* saved = SysGetPort();
            SysSetPort(&window->port);
            const DT_Rect all = Bounds(window);
            // Marking the whole window before the update begins keeps the full redraw below from
            // being clipped to the part the system reported.
            SysInvalWindowRect(window, Rect{int16_t(all.top), int16_t(all.left),
                                            int16_t(all.bottom), int16_t(all.right)});
            SysBeginUpdate(window);
            err = _IT_ViewHandleDraw(view, nullptr, 0);
            // Runs whatever the draw returned, since each begin must be matched by an end and the
            // caller's port restored.
            SysEndUpdate(window);
            SysSetPort(saved);
            handled = true;
            break;
        }
        case activateEvt: {
            auto* window = reinterpret_cast<SysWindow*>(event->message);
            IT_View view = IT_WindowFindView(window);
            if (!view) break;
            SysPort* saved = SysGetPort();
            SysSetPort(&window->port);
            err = _IT_ViewHandleActivate(view, (event->modifiers & activeFlag) ? 1 : 0);
            SysSetPort(saved);
            handled = true;
            break;
        }
        case osEvt:
            // The top byte tells the kind of event: 0x01 is suspend or resume, while 0xFA, a
            // mouse-moved event, has that bit clear and is left alone. The resume flag in the low
            // bits then chooses between activating and deactivating.
            if (((event->message >> 24) & 0xFF) & suspendResumeMessage) {
                IT_View view = IT_WindowFindView(SYS_FrontWindow());
                if (view) err = _IT_ViewHandleActivate(view, (event->message & resumeFlag) ? 1 : 0);
                handled = true;
            }
            break;
        default:  // high-level events are left to the game
            break;
        }
    }
    if (err != kTSNoError) {
        if (record.handled) event->what = nullEvent;
        return err;
    }
    // The answer starts as 0, the standard cursor, and a view is asked just when the pointer is
    // over the content of the front window.
    if (cursor) {
        *cursor = 0;
        SysWindow* window = nullptr;
        WindowRef front = SYS_FrontWindow();
        if (SysFindWindow(event->where, &window) == kSysInContent && window == front) {
            IT_View view = IT_WindowFindView(front);
            MouseEvent mouse{};
            InputReadMouseState(front, &mouse);
            if (view) err = _IT_ViewHandleCursor(view, &mouse, cursor);
        }
    }
    if (record.handled || handled) event->what = nullEvent;
    return err;
}
