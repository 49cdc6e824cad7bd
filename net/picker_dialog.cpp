// The address picker's dialog and panels: from the application's 'DLOG' and 'DITL'
// resources when it has them, else the built-in copies; and the family's drawing.
#include <cstring>
#include <string>
#include <vector>

#include "net/picker_dialog.h"
#include "net/picker_list.h"
#include "platform/sys_cicn.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_resource.h"

namespace tessera::net {

namespace {

// Builds the picker's dialog and its panel items and draws a family as an icon with its name
// below. Both builders try a resource first and fall back on tables in code, but only TCP/IP has a
// panel table, so another family without a usable resource gets no panel. The list definition
// procedure unpacks a cell's bytes into a family record and draws it with the same routine as the
// rest of the picker.
constexpr uint32_t kDITL = 0x4449544C;

// Items 1 to 9 of the picker (see net/picker.cpp for their roles).
std::vector<SysDialogItem> BuiltInDialogItems() {
    // Rectangles run top, left, bottom, right. Item 6 starts at 1014, far beyond the window's
    // width of 424, so it is out of sight. Item 9 marks the area where a family's panel goes.
    return {
        {kSysButtonItem, Rect{222, 340, 242, 410}, "OK", 0},
        {kSysButtonItem, Rect{222, 258, 242, 328}, "Cancel", 0},
        {kSysStaticTextItem | kSysItemDisabled, Rect{186, 14, 214, 410}, "", 0},
        {kSysUserItem | kSysItemDisabled, Rect{14, 14, 150, 94}, "", 0},
        {kSysUserItem | kSysItemDisabled, Rect{150, 14, 166, 94}, "", 0},
        {kSysEditTextItem, Rect{14, 1014, 30, 1080}, "", 0},
        {kSysUserItem | kSysItemDisabled, Rect{14, 104, 176, 410}, "", 0},
        {kSysStaticTextItem | kSysItemDisabled, Rect{20, 112, 50, 402}, "", 0},
        {kSysUserItem | kSysItemDisabled, Rect{54, 112, 170, 402}, "", 0},
    };
}

// The TCP/IP panel: a caption and the host field (base + 2).
std::vector<SysDialogItem> BuiltInTCPIPItems() {
    return {
        {kSysStaticTextItem | kSysItemDisabled, Rect{64, 120, 80, 396}, "Host name or address (port after a colon):", 0},
        {kSysEditTextItem, Rect{90, 124, 106, 392}, "", 0},
    };
}

}  // namespace

DialogRef PickerMakeDialog(int16_t id) {
    int32_t error = 0;
    if (DialogRef d = SysGetNewDialog(id, &error)) {
        if (d->items.size() >= 9) {
            // A resource may ask for a visible window. Hiding it gives callers the same starting
            // state as the built-in dialog.
            SysShowHideWindow(d->window, false);
            return d;
        }
        SysDisposeDialog(d);  // too few items for the picker: as if missing
    }
    return SysNewDialog(Rect{80, 80, 332, 504}, "", false, 1, false, 0, BuiltInDialogItems());
}

bool PickerPanelItems(uint16_t family, std::vector<SysDialogItem>* items) {
    std::vector<uint8_t> bytes;
    // A resource that can be read but not decoded is treated like a missing one.
    if (SysResReadAll(kDITL, int16_t(family), &bytes) == 0 && SysDialogItemsDecode(bytes.data(), bytes.size(), items))
        return true;
    if (family != kPickerTCPIP) return false;
    *items = BuiltInTCPIPItems();
    return true;
}

// Replaces the first "^0" only, and leaves the text alone when there is none. Both strings carry
// their length in the first byte.
void PickerReplaceParameter(unsigned char text[256], const unsigned char* value) {
    std::string s(reinterpret_cast<char*>(text + 1), text[0]);
    const size_t at = s.find("^0");
    if (at == std::string::npos) return;
    s.replace(at, 2, reinterpret_cast<const char*>(value + 1), value[0]);
    // The length has to fit one byte: 250 bytes of text with a 20-byte value come to 268 and are
    // cut to 255.
    const size_t length = s.size() < 255 ? s.size() : 255;
    text[0] = uint8_t(length);
    std::memcpy(text + 1, s.data(), length);
}

void PickerDrawFamily(DialogRef dialog, const Rect& area, const PickerFamilyRecord& record) {
    SysPort* port = &dialog->window->port;
    // The port is shared with the rest of the dialog, so its font and size are put back at the
    // end.
    const int16_t saveFont = port->txFont, saveSize = port->txSize;
    port->txFont = 1;
    port->txSize = 9;
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    const int16_t lineHeight = int16_t(info.ascent + info.descent + info.leading);
    const int16_t centre = int16_t((area.left + area.right) / 2);
    // Icon and name are centred as one block: an area 80 high with 12-pixel lines leaves 36, so
    // the icon starts 18 below the top.
    const int16_t iconTop = int16_t(area.top + ((area.bottom - area.top) - 32 - lineHeight) / 2);
    SysPortRect(port, kSysErase, area);
    const Rect iconRect{iconTop, int16_t(centre - 16), int16_t(iconTop + 32), int16_t(centre + 16)};
    SysColorIcon icon;
    if (SysGetColorIcon(record.icon, &icon) == 0) SysPlotColorIcon(port, iconRect, icon);
    else SysPortRect(port, kSysFrame, iconRect);  // no icon: its place is framed
    const char* name = reinterpret_cast<const char*>(record.name + 1);
    const int32_t width = SysPortTextWidth(port, name, record.name[0]);
    // Text is drawn from its baseline, hence the ascent is added below the icon.
    SysPortMoveTo(port, int16_t(centre - width / 2), int16_t(iconTop + 32 + info.ascent));
    SysPortDrawText(port, name, record.name[0]);
    port->txFont = saveFont;
    port->txSize = saveSize;
}

}  // namespace tessera::net

using namespace tessera::net;

// Message 1 draws the cell and inverts it if selected. Message 2 only inverts, so repeating it
// restores the cell. Data shorter than the three-byte header is ignored.
extern "C" void _PickerListDef(int16_t message, uint8_t selected, const Rect* cell, const void* data, int16_t length,
                               ListRef list) {
    if ((message != 1 && message != 2) || !cell || !list || !data || length < 3) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    PickerFamilyRecord record;
    // The id is stored low byte first: 0x9A, 0x10 gives 0x109A, which is 4250.
    record.family = uint16_t(bytes[0] | bytes[1] << 8);
    // The stored length is held to the bytes present: a 10-byte cell claiming 20 characters yields
    // 7.
    const size_t nameLength = bytes[2] < size_t(length - 3) ? bytes[2] : size_t(length - 3);
    record.name[0] = uint8_t(nameLength);
    std::memcpy(record.name + 1, bytes + 3, nameLength);
    if (message == 1) PickerDrawFamily(list->dialog, *cell, record);
    // Without an icon mask the highlight covers the whole cell.
    if (selected || message == 2) SysPortRect(&list->dialog->window->port, kSysInvert, *cell);
}
