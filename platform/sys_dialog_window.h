// The Dialog Manager over host windows: a dialog is a window of kind kSysDialogKind
// with its items; button, check box and radio items are host controls, static and edit
// texts are drawn by the dialog. Items are numbered from 1. The dialog's record goes
// with its window, however the window is disposed. Game thread.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_control.h"
#include "platform/sys_dialog_items.h"
#include "platform/sys_host_window.h"
#include "tessera/system.h"

struct SysDialogRecordItem {
    SysDialogItem item;
    SysControl* control = nullptr;
    void* handle = nullptr;  // user items: the caller's own word (a drawing procedure)
};

struct SysDialog {
    SysWindow* window = nullptr;
    std::vector<SysDialogRecordItem> items;
    int16_t defaultItem = 1;
    int16_t cancelItem = 0;             // hit by Escape, 0 none
    int16_t focusItem = 0;              // the editable text item with the keyboard focus, 0 none
    int16_t selStart = 0, selEnd = 0;   // its selection
};

// A dialog over the items; null when the window cannot be made.
SysDialog* SysNewDialog(const Rect& bounds, const char* title, bool visible, int16_t procId, bool goAway,
                        uintptr_t refCon, const std::vector<SysDialogItem>& items);
// The dialog of 'DLOG' id and its 'DITL', read through the resource chain; null with
// *error -192 when either is missing, -185 when either is malformed, -108 without memory.
SysDialog* SysGetNewDialog(int16_t id, int32_t* error);
// Disposes the dialog's window and with it the dialog.
void SysDisposeDialog(SysDialog* d);
// The dialog of a window, or null.
SysDialog* SysDialogOfWindow(const SysWindow* w);
// Item n (from 1), or null.
SysDialogRecordItem* SysGetDialogItem(SysDialog* d, int16_t n);
void SysSetDialogItemText(SysDialog* d, int16_t n, const char* text, size_t length);
// Appends items after the last one (control items get their controls); Rectangles as given.
void SysAppendDialogItems(SysDialog* d, const std::vector<SysDialogItem>& items);
// Removes every item after the first count (their controls go too).
void SysShortenDialogItems(SysDialog* d, int16_t count);
// Draws every item (the dialog's update).
void SysDrawDialog(SysDialog* d);
// The enabled item at the local point, or 0.
int16_t SysFindDialogItem(const SysDialog* d, Point local);

// The filter sees every event first; true means handled, with *item the item hit.
using SysModalFilter = bool (*)(SysDialog* d, EventRecord* event, int16_t* item);
// One step of the modal loop: takes one event (or a null event), offers it to the
// filter, else handles it: updates draw the dialog, Return and Enter hit the default
// item, Escape the cancel item, other characters edit the text item with the focus (a
// selection of all of it is replaced, Backspace takes the last character), a click gives
// an editable text item the focus or tracks the item under it. *item is the item hit, 0 when none, so
// callers loop until it is one they want. Never waits for the user.
void SysModalDialog(SysDialog* d, SysModalFilter filter, int16_t* item);
