// The address picker: a modal dialog with one panel per usable network family. Only one
// picker runs at a time (its state is static); it runs on the caller's thread and keeps the
// transport's idle work going before every dialog event.
#include <cstdio>
#include <cstring>
#include <string>

#include "net/picker_dialog.h"
#include "net/picker_panel.h"
#include "platform/sys_cursor_show.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "tessera/internal/picker.h"

using namespace tessera::net;

extern "C" {
// Lets the user choose an address: AddressPickerCapacity checks its arguments and builds the
// dialog, SetUp arranges it, and Run loops until OK resolves or the user cancels. Events pass
// through Filter, which hands clicks, keys and redraws to the family panel and then has
// _DispatchPickerIdle refresh the OK button and help line. They share gState, whose dialog pointer
// also marks a picker as running, so it is reset last.
TS_API uint16_t gFamilies[2] = {kPickerTCPIP, kPickerATalk};
TS_API uint16_t gPickerID = 4200;
}

namespace {

// Items 1 to 9 are the dialog's own. Tests for panel items use > kPanelBase, so those begin at 10.
constexpr int16_t kOK = 1, kCancel = 2, kHelp = 3, kFamilyArea = 4, kFamilyPart = 5, kListFocus = 6,
                  kPanelFrame = 7, kMessage = 8, kPanelBase = 9;
constexpr int16_t kHelpStrings = 4201;
constexpr int16_t kOutOfSight = 1000;
// 128 + 8: the 0x80 bit marks an item disabled and the low seven bits hold its type, here static
// text.
constexpr int16_t kStaticTextDisabled = 136;

PickerState gState;

void SetHelpLine(DialogRef dialog, const unsigned char* text) {
    // Length-prefixed strings: a 5-character text compares 6 bytes. Equal text is not redrawn,
    // which spares the line on repeated idle calls.
    if (std::memcmp(gState.desc, text, size_t(text[0]) + 1) == 0) return;
    std::memcpy(gState.desc, text, size_t(text[0]) + 1);
    _UseDialogFont(dialog, 1, 9);
    _DrawItemString(dialog, kHelp, gState.desc);
    _UseDialogFont(dialog, 0, 0);
}

// The help text for the item under local, with "^0" replaced by the family's name.
void DescribeItem(DialogRef dialog, int16_t item, unsigned char text[256]) {
    // Items without a case, such as 0 for no item, keep this empty string and so blank the help
    // line.
    text[0] = 0;
    if (item == kOK) PickerString(kHelpStrings, _DispatchPickerValidate() ? 1 : 2, text);
    else if (item == kCancel) PickerString(kHelpStrings, 3, text);
    else if (item == kHelp) PickerString(kHelpStrings, 4, text);
    else if (item >= kFamilyArea && item <= kListFocus) {
        PickerString(kHelpStrings, 6, text);
        PickerReplaceParameter(text, gState.data.name);
    } else if (item > kPanelBase) {
        PickerFamilyDescribe(gState.family, dialog, kPanelBase, text, item);
    }
}

int16_t ItemAt(DialogRef dialog, Point local) {
    // Searched from the last item down, so the higher number wins where items overlap. Left and
    // top edges count as inside, right and bottom as outside: a width of 10 to 20 accepts 10
    // through 19.
    for (int16_t n = int16_t(dialog->items.size()); n >= 1; --n) {
        Rect r{};
        _GetDialogItemRect(dialog, n, &r);
        if (local.h >= r.left && local.h < r.right && local.v >= r.top && local.v < r.bottom) return n;
    }
    return 0;
}

// The next (or previous) editable text item after the focus, wrapping round.
int16_t NextTextItem(DialogRef dialog, bool backwards) {
    const int16_t count = int16_t(dialog->items.size());
    int16_t n = dialog->focusItem;
    // At most one full round, so a dialog with no editable field ends the search and returns the
    // old focus.
    for (int16_t step = 0; step < count; ++step) {
        // With 12 items, forwards from 12 gives 1 and backwards from 1 gives 12; a focus of 0 also
        // enters at either end.
        n = backwards ? int16_t(n <= 1 ? count : n - 1) : int16_t(n >= count ? 1 : n + 1);
        const int16_t type = _GetDialogItemType(dialog, n);
        if ((type & 0x7F) == 16 && !(type & 0x80)) return n;
    }
    return dialog->focusItem;
}

void DrawFamily(DialogRef dialog) {
    Rect area{};
    _GetDialogItemRect(dialog, kFamilyArea, &area);
    PickerDrawFamily(dialog, area, gState.data);
}

bool FilterKey(DialogRef dialog, EventRecord* event, int16_t* item) {
    const uint8_t key = uint8_t(event->message & 0xFF);
    if (key == '\t') {
        const int16_t next = NextTextItem(dialog, (event->modifiers & shiftKey) != 0);
        if (next) {
            unsigned char text[256];
            // The text goes back unchanged; the call is made for its last argument, 1, which puts
            // the focus on the field.
            _GetDialogItemString(dialog, next, text);
            _SetDialogItemString(dialog, next, text, 1);
        }
        *item = 0;
        return true;
    }
    if (dialog->focusItem == kListFocus) return _DispatchPickerChange(key) != 0;
    if (dialog->focusItem > kPanelBase) return _DispatchPickerEvent(event, item) != 0;
    // False leaves the key to the dialog's normal handling.
    return false;
}

bool FilterUpdate(DialogRef dialog, EventRecord* event) {
    // Drawing must stay between the begin and end calls, which also settle the update region;
    // otherwise the same update event would keep returning.
    SysBeginUpdate(dialog->window);
    SysDrawDialog(dialog);
    DrawFamily(dialog);
    _DrawItemFrame(dialog, kPanelFrame, 0);
    _UseDialogFont(dialog, 1, 9);
    _DrawItemString(dialog, kHelp, gState.desc);
    _UseDialogFont(dialog, 0, 0);
    int16_t ignored = 0;
    _DispatchPickerEvent(event, &ignored);
    SysEndUpdate(dialog->window);
    return true;
}

uint8_t Filter(DialogRef dialog, EventRecord* event, int16_t* item) {
    bool handled = false;
    if (event->what == mouseDown) {
        SysWindow* w = nullptr;
        if (SysFindWindow(event->where, &w) == kSysInContent && w == dialog->window) {
            const int16_t hit = SysFindDialogItem(dialog, SysGlobalToLocal(w, event->where));
            // Done before the panel gets the click, so it already sees the new focus.
            if ((_GetDialogItemType(dialog, hit) & 0x7F) == 16) dialog->focusItem = hit;
            if (hit > kPanelBase) {
                *item = hit;
                handled = _DispatchPickerEvent(event, item) != 0;
            }
        }
    } else if ((event->what == keyDown || event->what == autoKey) && SysWindowFront() == dialog->window) {
        handled = FilterKey(dialog, event, item);
    } else if (event->what == updateEvt && event->message == reinterpret_cast<uintptr_t>(dialog->window)) {
        handled = FilterUpdate(dialog, event);
    }
    // Runs even for handled events. Real input forces a new help text though the mouse has not
    // moved, since it may have changed what is valid.
    _DispatchPickerIdle(event->what != nullEvent && event->what != updateEvt);
    return handled;
}

bool FilterThunk(SysDialog* dialog, EventRecord* event, int16_t* item) {
    return _PickerFilter(dialog, event, item) != 0;
}

// The one-family form: the family's icon and name in a shortened item 4, items 5 and 6 out
// of sight, the panel frame widened to even margins, the focus on the first text field.
void MakeOneFamilyForm(DialogRef dialog) {
    Rect area{}, frame{};
    _GetDialogItemRect(dialog, kFamilyArea, &area);
    // Keeps a quarter of the height: 20 to 100 becomes 20 to 40.
    area.bottom = int16_t(area.top + (area.bottom - area.top) / 4);
    _SetDialogItemRect(dialog, kFamilyArea, &area);
    for (int16_t n : {kFamilyPart, kListFocus}) {
        Rect r{};
        _GetDialogItemRect(dialog, n, &r);
        r.left = int16_t(r.left + 16384);
        r.right = int16_t(r.right + 16384);
        _SetDialogItemRect(dialog, n, &r);
    }
    _GetDialogItemRect(dialog, kPanelFrame, &frame);
    const int32_t portRight = dialog->window->port.portRect.right;
    // Copies the right margin to the left: in a port 400 wide, a right edge of 390 gives a left
    // edge of 10.
    frame.left = int16_t(portRight - frame.right);
    _SetDialogItemRect(dialog, kPanelFrame, &frame);
    // Must come before the search below, so that NextTextItem cannot stop on this hidden item.
    _SetDialogItemType(dialog, kListFocus, kStaticTextDisabled);
    dialog->focusItem = 0;
    const int16_t first = NextTextItem(dialog, false);
    if (first) {
        unsigned char text[256];
        _GetDialogItemString(dialog, first, text);
        _SetDialogItemString(dialog, first, text, 1);
    }
}

TSError SetUp(DialogRef dialog, const char* message, uint32_t stacks, const char* type) {
    // Set before the preflight, so code using PickerCurrent finds the dialog. If the preflight
    // fails, the caller still does the full clean-up.
    gState.dialog = dialog;
    if (TSError r = _PreflightPickerList(stacks, type)) return r;
    MakeOneFamilyForm(dialog);
    dialog->defaultItem = kOK;
    dialog->cancelItem = kCancel;
    Rect anchor{};
    _GetDialogItemRect(dialog, kPanelBase, &anchor);
    anchor.left = int16_t(anchor.left + kOutOfSight);
    anchor.right = int16_t(anchor.right + kOutOfSight);
    _SetDialogItemRect(dialog, kPanelBase, &anchor);
    if (message && *message) {
        const size_t length = std::strlen(message);
        // A length byte can count no more than 255, so longer messages are cut there.
        SysSetDialogItemText(dialog, kMessage, message, length < 255 ? length : 255);
    }
    return kTSNoError;
}

TSError Run(DialogRef dialog, Address* address, char name[256]) {
    SysShowHideWindow(dialog->window, true);
    SysSelectWindow(dialog->window);
    SysInitCursor();
    for (;;) {
        NetworkStackTickle();
        int16_t item = 0;
        SysModalDialog(dialog, FilterThunk, &item);
        _DispatchPickerIdle(1);
        if (item == kCancel) return kTSErrCancelled;
        // A failed resolve falls through and the dialog stays open for another try.
        if (item == kOK && _DispatchPickerResolve(address, name)) return kTSNoError;
        if (item > kPanelBase) _DispatchPickerItem(item);
        // A script that has run out leaves no one to answer.
        if (item == 0 && SysVideoChosenForNoDisplay() && SysVirtualScriptLeft() == 0 &&
            !SysVideoPending(0xFFFFFFFFu) && !SysMacEventPending(everyEvent))
            return kTSErrUnsupported;
    }
}

}  // namespace

PickerState& tessera::net::PickerCurrent() { return gState; }

extern "C" {

uint8_t _PickerFilter(DialogRef dialog, EventRecord* event, int16_t* item) { return Filter(dialog, event, item) ? 1 : 0; }

void _DispatchPickerIdle(uint8_t force) {
    DialogRef dialog = gState.dialog;
    // Does nothing until both a dialog and a family are set.
    if (!dialog || !gState.family) return;
    EventRecord idle{};
    idle.what = nullEvent;
    idle.where = SysGetMouseGlobal();
    int16_t ignored = 0;
    _DispatchPickerEvent(&idle, &ignored);
    _EnableDialogButton(dialog, kOK, _DispatchPickerValidate());
    // Without force, a resting mouse ends the work here, after the panel's idle event and the OK
    // button have been served.
    if (!force && idle.where.h == gState.mouse.h && idle.where.v == gState.mouse.v) return;
    unsigned char text[256];
    DescribeItem(dialog, ItemAt(dialog, SysGlobalToLocal(dialog->window, idle.where)), text);
    SetHelpLine(dialog, text);
    gState.mouse = idle.where;
}

TSError AddressPickerCapacity(const char* message, const char* type, uint32_t stacks, Address* address, char* name,
                              size_t capacity) {
    // Outputs are emptied before any check, so early errors leave no stale result either.
    if (name && capacity) name[0] = '\0';
    if (address) AddressComposeEmpty(address);
    if (!address || !name || capacity == 0) return kTSErrParam;
    if (_CountPickerList(stacks) == 0) return kTSErrState;
    // Nobody can answer a dialog on the virtual screen unless a script speaks for them.
    if (SysVideoChosenForNoDisplay() && SysVirtualScriptLeft() == 0) return kTSErrUnsupported;
    if (gState.dialog) return kTSErrUnsupported;  // one picker at a time
    DialogRef dialog = PickerMakeDialog(gPickerID);
    if (!dialog) return kTSErrMemory;
    char found[256] = "";
    TSError result = SetUp(dialog, message, stacks, type);
    if (result == kTSNoError) result = Run(dialog, address, found);
    SysShowHideWindow(dialog->window, false);
    // Runs while the dialog and gState still exist; clearing gState afterwards lets the next
    // picker start.
    _PostflightPickerList();
    SysDisposeDialog(dialog);
    gState = PickerState{};
    // Cuts the name to fit and terminates it: a capacity of 16 keeps at most 15 bytes.
    std::snprintf(name, capacity < 256 ? capacity : 256, "%s", found);
    return result;
}

TSError AddressPicker(const char* message, const char* type, uint32_t stacks, Address* address, char* name) {
    // The name buffer must hold 256 bytes, as no size is passed in.
    return AddressPickerCapacity(message, type, stacks, address, name, 256);
}

}  // extern "C"
