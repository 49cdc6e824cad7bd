/*
 * Builds dialogs from item lists or resources, draws them and turns events into item numbers. A
 * dialog's record hangs on its window, which frees it on disposal, so the two live and die
 * together. SysGetNewDialog decodes the templates and hands them to SysNewDialog, which makes the
 * window first, since the controls are made in it. After that the caller calls SysModalDialog
 * repeatedly; each call takes one event and uses the drawing, editing and hit-testing functions on
 * it. Item numbers start at 1 and are turned into vector positions in SysGetDialogItem, so 0 or a
 * number past the end finds nothing.
 */
#include "platform/sys_dialog_window.h"

#include <new>

#include "platform/sys_font.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_resource.h"

namespace {

constexpr uint32_t kDLOG = 0x444C4F47, kDITL = 0x4449544C;
// The errors of SysGetNewDialog for a template that does not decode and for a dialog that cannot
// be made.
constexpr int32_t kResDamaged = -185, kNoMemory = -108;

// Given to the window as the disposer of its record. It does not touch the window, which is
// already being disposed.
void FreeDialog(void* record) { delete static_cast<SysDialog*>(record); }

// The disabled bit is masked off first. Callers ask IsControl before, so the default case is the
// push button.
int16_t ControlKind(uint8_t type) {
    switch (type & 0x7F) {
        case kSysCheckBoxItem:
            return kSysCheckBoxProc;
        case kSysRadioItem:
            return kSysRadioButtonProc;
        default:
            return kSysPushButtonProc;
    }
}

bool IsControl(uint8_t type) {
    const uint8_t t = type & 0x7F;
    return t == kSysButtonItem || t == kSysCheckBoxItem || t == kSysRadioItem;
}

void DrawText(SysPort* port, const SysDialogItem& item) {
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    // Erased first, so a shorter text leaves nothing of the longer one before it.
    SysPortRect(port, kSysErase, item.bounds);
    if ((item.type & 0x7F) == kSysEditTextItem) {
        // The frame lies 3 pixels outside the item: bounds of top 20, left 10, bottom 36, right
        // 110 are framed at 17, 7, 39, 113.
        const Rect frame{int16_t(item.bounds.top - 3), int16_t(item.bounds.left - 3),
                         int16_t(item.bounds.bottom + 3), int16_t(item.bounds.right + 3)};
        SysPortRect(port, kSysFrame, frame);
    }
    // Text is drawn from its baseline, which lies the font's ascent below the top of the item.
    SysPortMoveTo(port, item.bounds.left, int16_t(item.bounds.top + info.ascent));
    SysPortDrawText(port, item.text.data(), int32_t(item.text.size()));
}

bool IsKey(const EventRecord& e) { return e.what == keyDown || e.what == autoKey; }

// Edits the focused text item with one typed character; false when there is none.
bool EditFocus(SysDialog* d, const EventRecord& e) {
    SysDialogRecordItem* entry = SysGetDialogItem(d, d->focusItem);
    if (!entry || (entry->item.type & 0x7F) != kSysEditTextItem) return false;
    const uint8_t c = uint8_t(e.message & 0xFF);
    // Control characters other than Backspace are left alone, so Tab or an arrow key reports no
    // hit.
    if (c != 0x08 && c < 0x20) return false;
    std::string text = entry->item.text;
    // Only a selection of the whole text is honoured. With "hello" selected from 0 to 5, typing x
    // gives "x", and Backspace leaves the text empty.
    if (d->selStart == 0 && size_t(d->selEnd) >= text.size() && !text.empty()) text.clear();
    if (c == 0x08) {
        if (!text.empty()) text.pop_back();
    } else if (text.size() < 255) {
        text.push_back(char(c));
    }
    SysSetDialogItemText(d, d->focusItem, text.data(), text.size());
    // The selection collapses to the end, so the next character is appended instead of replacing
    // the text.
    d->selStart = d->selEnd = int16_t(text.size());
    return true;
}

bool HitCancel(const EventRecord& e) { return IsKey(e) && uint8_t(e.message & 0xFF) == 0x1B; }

bool HitDefault(const EventRecord& e) {
    if (e.what != keyDown && e.what != autoKey) return false;
    const uint8_t c = uint8_t(e.message & 0xFF);
    return c == 0x0D || c == 0x03;
}

}  // namespace

SysDialog* SysNewDialog(const Rect& bounds, const char* title, bool visible, int16_t procId, bool goAway,
                        uintptr_t refCon, const std::vector<SysDialogItem>& items) {
    auto* d = new (std::nothrow) SysDialog;
    if (!d) return nullptr;
    d->window = SysNewWindow(bounds, title, visible, procId, goAway, refCon);
    // No window owns the record yet, so it is freed here.
    if (!d->window) {
        delete d;
        return nullptr;
    }
    // SysDialogOfWindow needs both the kind and the record. From the next call on the window owns
    // d, and it must not be deleted directly.
    SysSetWindowKind(d->window, kSysDialogKind);
    SysSetWindowDialog(d->window, d, FreeDialog);
    SysAppendDialogItems(d, items);
    // Item 1 is the default item of a new record, so its control is marked to match.
    if (!d->items.empty() && d->items[0].control) SysSetControlDefault(d->items[0].control, true);
    return d;
}

SysDialog* SysGetNewDialog(int16_t id, int32_t* error) {
    int32_t dummy;
    // Lets the code below set err without testing whether the caller wanted it.
    int32_t& err = error ? *error : dummy;
    std::vector<uint8_t> bytes;
    SysDialogTemplate t;
    if ((err = SysResReadAll(kDLOG, id, &bytes)) != 0) return nullptr;
    if (!SysDialogTemplateDecode(bytes.data(), bytes.size(), &t)) {
        err = kResDamaged;
        return nullptr;
    }
    std::vector<SysDialogItem> items;
    // The buffer is used again for the item list; the template holds its own copy of the title, so
    // nothing in it is lost.
    if ((err = SysResReadAll(kDITL, t.itemsId, &bytes)) != 0) return nullptr;
    if (!SysDialogItemsDecode(bytes.data(), bytes.size(), &items)) {
        err = kResDamaged;
        return nullptr;
    }
    SysDialog* d = SysNewDialog(t.bounds, t.title.c_str(), t.visible, t.procId, t.goAway, t.refCon, items);
    err = d ? 0 : kNoMemory;
    return d;
}

void SysAppendDialogItems(SysDialog* d, const std::vector<SysDialogItem>& items) {
    if (!d) return;
    for (const SysDialogItem& item : items) {
        SysDialogRecordItem entry;
        entry.item = item;
        if (IsControl(item.type)) {
            entry.control = SysNewControl(d->window, item.bounds, item.text.c_str(), true, 0, 0, 1,
                                          ControlKind(item.type), 0);
            if (entry.control && (item.type & kSysItemDisabled)) SysHiliteControl(entry.control, kSysHiliteDisabled);
        }
        // Appended even when its control could not be made, so the numbers of the items after it
        // still match the list.
        d->items.push_back(std::move(entry));
    }
}

void SysShortenDialogItems(SysDialog* d, int16_t count) {
    if (!d || count < 0) return;
    while (d->items.size() > size_t(count)) {
        // The control is disposed before its entry goes, as the entry holds the pointer to it.
        // Removing from the end keeps the numbers of the remaining items.
        if (SysControl* c = d->items.back().control) SysDisposeControl(c);
        d->items.pop_back();
    }
    // Numbers start at 1, so a focus equal to count is still there: shortened to 3, a focus on
    // item 3 stays and one on item 4 is cleared.
    if (d->focusItem > count) d->focusItem = 0;
}

void SysDisposeDialog(SysDialog* d) {
    if (d) SysWindowDispose(d->window);  // the window's disposal frees the record
}

SysDialog* SysDialogOfWindow(const SysWindow* w) {
    // The kind is tested before the cast, since the window's record is a SysDialog only for that
    // kind.
    return SysGetWindowKind(w) == kSysDialogKind ? static_cast<SysDialog*>(SysGetWindowDialog(w)) : nullptr;
}

// The pointer leads into the item vector and goes stale when items are appended or removed.
SysDialogRecordItem* SysGetDialogItem(SysDialog* d, int16_t n) {
    if (!d || n < 1 || size_t(n) > d->items.size()) return nullptr;
    return &d->items[size_t(n) - 1];
}

void SysSetDialogItemText(SysDialog* d, int16_t n, const char* text, size_t length) {
    SysDialogRecordItem* entry = SysGetDialogItem(d, n);
    if (!entry || !text) return;
    entry->item.text.assign(text, length);
    // A control is given its new title; other items only have their area invalidated and are
    // redrawn with the next update.
    if (entry->control) SysSetControlTitle(entry->control, text, length);
    else SysInvalWindowRect(d->window, entry->item.bounds);
}

void SysDrawDialog(SysDialog* d) {
    if (!d) return;
    for (SysDialogRecordItem& entry : d->items) {
        if (entry.control) {
            SysDrawControl(entry.control);
            continue;
        }
        const uint8_t t = entry.item.type & 0x7F;
        // User, icon and picture items, and controls left to a resource, are not drawn here.
        if (t == kSysStaticTextItem || t == kSysEditTextItem) DrawText(&d->window->port, entry.item);
    }
}

// Right and bottom edges lie outside an item. Where items overlap, the lower number wins; a
// disabled one is passed over, so an enabled item beneath it can be hit.
int16_t SysFindDialogItem(const SysDialog* d, Point local) {
    if (!d) return 0;
    for (size_t i = 0; i < d->items.size(); ++i) {
        const SysDialogItem& item = d->items[i].item;
        if (item.type & kSysItemDisabled) continue;
        const Rect& r = item.bounds;
        if (local.h >= r.left && local.h < r.right && local.v >= r.top && local.v < r.bottom) return int16_t(i + 1);
    }
    return 0;
}

void SysModalDialog(SysDialog* d, SysModalFilter filter, int16_t* item) {
    int16_t hit = 0;
    EventRecord e;
    SysGetMacEvent(everyEvent, &e);
    // When the filter takes the event nothing below runs, not even an update, so a filter that
    // claims an update must draw the dialog itself.
    if (d && filter && filter(d, &e, &hit)) {
        if (item) *item = hit;
        return;
    }
    // The event's message names the window to update; updates for other windows are taken but not
    // drawn here.
    if (d && e.what == updateEvt && e.message == reinterpret_cast<uintptr_t>(d->window)) {
        SysBeginUpdate(d->window);
        SysDrawDialog(d);
        SysEndUpdate(d->window);
    } else if (d && HitDefault(e)) {
        SysDialogRecordItem* entry = SysGetDialogItem(d, d->defaultItem);
        // A default item that is missing, disabled or has an inactive control gives no hit. The
        // key is used up all the same and does not reach the text item.
        if (entry && !(entry->item.type & kSysItemDisabled) &&
            (!entry->control || SysGetControlHilite(entry->control) != kSysHiliteInactive))
            hit = d->defaultItem;
    } else if (d && HitCancel(e) && SysGetDialogItem(d, d->cancelItem)) {
        hit = d->cancelItem;
    } else if (d && IsKey(e) && EditFocus(d, e)) {
        hit = d->focusItem;
    } else if (d && e.what == mouseDown) {
        SysWindow* w = nullptr;
        // Clicks on other windows, or outside this window's content, are taken from the queue and
        // dropped.
        if (SysFindWindow(e.where, &w) == kSysInContent && w == d->window) {
            const Point local = SysGlobalToLocal(w, e.where);
            const int16_t n = SysFindDialogItem(d, local);
            SysDialogRecordItem* entry = SysGetDialogItem(d, n);
            // The focus moves with the press, with the insertion point at the end of the text
            // wherever the click fell.
            if (entry && (entry->item.type & 0x7F) == kSysEditTextItem) {
                d->focusItem = n;
                d->selStart = d->selEnd = int16_t(entry->item.text.size());
            }
            // A control counts as hit only when tracking says so; an item without one is hit by
            // the press itself. Tracking needs the same local point as the search.
            if (entry && (!entry->control || SysTrackControl(entry->control, local))) hit = n;
        }
    }
    if (item) *item = hit;
}
