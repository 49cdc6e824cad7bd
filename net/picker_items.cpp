// Dialog item utilities of the address picker: one property of one item read or replaced,
// and the small drawing steps the picker and its panels share.
#include <cstring>
#include <string>

#include "platform/sys_cicn.h"
#include "platform/sys_clock.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_memory.h"
#include "platform/sys_port_procs.h"
#include "tessera/internal/picker.h"

namespace {

// Looks up one dialog item by number and reads, replaces or draws it. When the lookup finds
// nothing, the getters give zero, null or an empty value, and the setters and drawing calls do
// nothing. An item may be backed by a control, and the calls that read its text or handle then
// prefer what the control holds. Drawing goes straight into the port of the dialog's window, in
// the font set there at that moment.
SysDialogRecordItem* Item(DialogRef dialog, int16_t item) { return SysGetDialogItem(dialog, item); }

// Byte 0 holds the length, so the bytes 2, 'O', 'K' give a string of two characters; null gives an
// empty one.
std::string Text(const unsigned char* text) {
    return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

// Bit 7 is masked off before the test, so type 0x84 counts the same as 4.
bool IsControlItem(uint8_t type) {
    const uint8_t kind = type & 0x7F;
    return kind >= 4 && kind <= 7;
}

// Breaks text into lines at blanks that fit width pixels (a word wider than that is cut).
void DrawWrapped(SysPort* port, const Rect& r, const std::string& text, int16_t justification) {
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    const int32_t width = r.right - r.left;
    const int32_t lineHeight = info.ascent + info.descent + info.leading;
    int32_t baseline = r.top + info.ascent;
    size_t at = 0;
    // Baseline less ascent is the top of the line, so a line that starts above the bottom is still
    // drawn when it does not fit whole. With a height of 30 and lines of 16, the lines at 0 and 16
    // are drawn and the one at 32 is not.
    while (at < text.size() && baseline - info.ascent < r.bottom) {
        // Here end scans ahead one character at a time, while fit remembers the last break at
        // which the line was still narrow enough.
        size_t end = at, fit = at;
        while (end < text.size() && text[end] != '\r') {
            ++end;
            if (SysPortTextWidth(port, text.data() + at, int32_t(end - at)) > width) break;
            if (end == text.size() || text[end] == ' ' || text[end] == '\r') fit = end;
        }
        if (end == text.size() || text[end] == '\r') fit = end;
        // Without a break that fits, end stands just past the character that overflowed, so one is
        // taken back: an overflow at the sixth character cuts after five. A single character wider
        // than the line is kept, or the loop would never advance.
        if (fit == at) fit = end > at + 1 ? end - 1 : end;  // one long word: cut it
        const int32_t lineWidth = SysPortTextWidth(port, text.data() + at, int32_t(fit - at));
        int32_t h = r.left;
        // 1 centres, -1 aligns right and other values stay left. A line of 60 in a width of 100 is
        // centred 20 from the left.
        if (justification == 1) h += (width - lineWidth) / 2;
        else if (justification == -1) h = r.right - lineWidth;
        SysPortMoveTo(port, int16_t(h), int16_t(baseline));
        SysPortDrawText(port, text.data() + at, int32_t(fit - at));
        // The blanks and returns at the break are skipped together, so the next line starts with a
        // word and two returns in a row leave no empty line.
        at = fit;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\r')) ++at;
        baseline += lineHeight;
    }
}

}  // namespace

extern "C" {

int16_t _GetDialogItemType(DialogRef dialog, int16_t item) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    return entry ? entry->item.type : 0;
}

void* _GetDialogItemHandle(DialogRef dialog, int16_t item) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return nullptr;
    // While the item has a control, a handle stored by _SetDialogItemHandle is not what comes back
    // here.
    return entry->control ? static_cast<void*>(entry->control) : entry->handle;
}

ControlRef _GetDialogItemControl(DialogRef dialog, int16_t item) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    return entry ? entry->control : nullptr;
}

void _GetDialogItemRect(DialogRef dialog, int16_t item, Rect* rect) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    *rect = entry ? entry->item.bounds : Rect{};
}

void _GetDialogItemString(DialogRef dialog, int16_t item, unsigned char text[256]) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    // The control's title wins over the item's own text. The choice yields a temporary string,
    // which the reference keeps alive until the function ends.
    const std::string& s = entry && entry->control ? entry->control->title : entry ? entry->item.text : std::string();
    // The length must fit in one byte, so a title of 300 characters is cut to 255.
    const size_t length = s.size() < 255 ? s.size() : 255;
    text[0] = uint8_t(length);
    std::memcpy(text + 1, s.data(), length);
}

MenuRef _GetDialogItemMenu(DialogRef dialog, int16_t item) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    return entry && entry->control ? entry->control->menu : nullptr;
}

void _SetDialogItemType(DialogRef dialog, int16_t item, int16_t type) {
    if (SysDialogRecordItem* entry = Item(dialog, item)) entry->item.type = uint8_t(type);
}

void _SetDialogItemHandle(DialogRef dialog, int16_t item, void* handle) {
    if (SysDialogRecordItem* entry = Item(dialog, item)) entry->handle = handle;
}

void _SetDialogItemControl(DialogRef dialog, int16_t item, ControlRef control) {
    if (SysDialogRecordItem* entry = Item(dialog, item)) entry->control = control;
}

void _SetDialogItemRect(DialogRef dialog, int16_t item, const Rect* rect) {
    SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    entry->item.bounds = *rect;
    // The control has bounds of its own, which must follow the item's or the two would part.
    if (entry->control) SysSetControlBounds(entry->control, *rect);
}

void _SetDialogItemString(DialogRef dialog, int16_t item, const unsigned char* text, uint8_t select) {
    SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry || !text) return;
    SysSetDialogItemText(dialog, item, reinterpret_cast<const char*>(text + 1), text[0]);
    if (select) {
        dialog->focusItem = item;
        dialog->selStart = 0;
        // Texts set here have at most 255 characters, so an end of 32000 covers the whole text.
        dialog->selEnd = 32000;
    }
}

// Works in pairs: with activate 0 it stores one highlight byte per item in a new handle and dims
// the controls, and with activate set it puts the highlights back and frees the handle. The caller
// must keep saved between the two calls and must not deactivate twice in a row, since the second
// call would replace the handle.
void _ActivateDialog(DialogRef dialog, uint8_t activate, char*** saved) {
    if (!dialog || !saved) return;
    const size_t count = dialog->items.size();
    if (!activate) {
        *saved = SysHandleNew(uint32_t(count), true);
        if (!*saved) return;
        for (size_t i = 0; i < count; ++i) {
            SysDialogRecordItem& entry = dialog->items[i];
            if (!entry.control || !IsControlItem(entry.item.type)) continue;
            (**saved)[i] = char(SysGetControlHilite(entry.control));
            SysHiliteControl(entry.control, kSysHiliteInactive);
        }
        return;
    }
    // Null here means the handle could not be made; nothing was dimmed then, so nothing needs
    // restoring.
    if (!*saved) return;
    // The handle has one byte per item that existed at deactivation; items added since have no
    // byte to read.
    const size_t kept = SysHandleRecordOf(*saved)->size;
    for (size_t i = 0; i < count && i < kept; ++i) {
        SysDialogRecordItem& entry = dialog->items[i];
        // The cast undoes the storage as char: a highlight of 255 may be held as -1 and must come
        // back as 255.
        if (entry.control && IsControlItem(entry.item.type)) SysHiliteControl(entry.control, uint8_t((**saved)[i]));
    }
    SysHandleDispose(*saved);
    *saved = nullptr;
}

void _UseDialogFont(DialogRef dialog, int16_t font, int16_t size) {
    if (!dialog) return;
    dialog->window->port.txFont = font;
    dialog->window->port.txSize = size;
}

void _DrawItemStringAlign(DialogRef dialog, int16_t item, const unsigned char* text, int16_t justification) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    SysPort* port = &dialog->window->port;
    // Erasing first removes a longer text drawn here earlier.
    SysPortRect(port, kSysErase, entry->item.bounds);
    DrawWrapped(port, entry->item.bounds, Text(text), justification);
}

void _DrawItemString(DialogRef dialog, int16_t item, const unsigned char* text) {
    _DrawItemStringAlign(dialog, item, text, 0);
}

void _DrawItemIconID(DialogRef dialog, int16_t item, int16_t id) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    SysPort* port = &dialog->window->port;
    const Rect& r = entry->item.bounds;
    SysColorIcon icon;
    if (SysGetColorIcon(id, &icon) != 0) {  // no icon: its place is framed
        SysPortRect(port, kSysErase, r);
        SysPortRect(port, kSysFrame, r);
        return;
    }
    SysPlotColorIcon(port, r, icon);
}

void _DrawItemFrame(DialogRef dialog, int16_t item, uint8_t black) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    SysPort* port = &dialog->window->port;
    // The port is shared by the whole window, so the pattern is put back for whatever is drawn
    // next.
    const DT_Pattern saved = port->pen.pattern;
    port->pen.pattern = black ? gDT_PatternBlack : gDT_PatternMdGray;
    SysPortRect(port, kSysFrame, entry->item.bounds);
    port->pen.pattern = saved;
}

void _InvalDialogItem(DialogRef dialog, int16_t item, uint8_t erase) {
    const SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    // The erase happens at once, while the invalidated rectangle leaves the redrawing to a later
    // update.
    if (erase) SysPortRect(&dialog->window->port, kSysErase, entry->item.bounds);
    SysInvalWindowRect(dialog->window, entry->item.bounds);
}

// Changes the flag in the item's record and not the look of its control; _EnableDialogButton does
// that.
void _EnableDialogItem(DialogRef dialog, int16_t item, uint8_t enable) {
    SysDialogRecordItem* entry = Item(dialog, item);
    if (!entry) return;
    if (enable) entry->item.type &= uint8_t(~kSysItemDisabled);
    else entry->item.type |= kSysItemDisabled;
}

void _EnableDialogButton(DialogRef dialog, int16_t item, uint8_t enable) {
    ControlRef control = _GetDialogItemControl(dialog, item);
    if (!control) return;
    const uint8_t hilite = enable ? 0 : kSysHiliteInactive;
    // A control already in the wanted state is left alone, so repeated calls cost no redrawing.
    if (SysGetControlHilite(control) != hilite) SysHiliteControl(control, hilite);
}

uint8_t _HiliteDialogButton(DialogRef dialog, int16_t item) {
    ControlRef control = _GetDialogItemControl(dialog, item);
    if (!control || SysGetControlHilite(control) == kSysHiliteInactive) return 0;
    SysHiliteControl(control, 10);
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFE to 6 it is 8,
    // which ends the wait. The caller is held up until then.
    const uint32_t start = SysTickCount();
    while (SysTickCount() - start <= 7) SysSleepMicroseconds(2000);
    SysHiliteControl(control, 0);
    return 1;
}

}  // extern "C"
