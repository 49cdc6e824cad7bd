// The picker's lists and their drawing.
#include "net/picker_list.h"

#include <new>

#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_port_procs.h"

namespace tessera::net {

namespace {

// Keeps a column of text or data rows and draws them into a fixed view, through the list's
// definition or as plain text. Rows are placed from the top by index without scrolling. They are
// drawn only while the drawing flag is set, and a new list starts with it off. Adding or selecting
// redraws just the rows concerned, whereas clearing draws nothing, so PickerListDraw has to follow
// to remove the old rows from the screen.
Rect CellRect(ListRef list, size_t row) {
    const int16_t top = int16_t(list->view.top + int32_t(row) * list->cellHeight);
    return Rect{top, list->view.left, int16_t(top + list->cellHeight), list->view.right};
}

void DrawTextRow(ListRef list, size_t row) {
    SysPort* port = &list->dialog->window->port;
    const Rect cell = CellRect(list, row);
    SysPortRect(port, kSysErase, cell);
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    SysPortMoveTo(port, int16_t(cell.left + 4), int16_t(cell.top + info.ascent));
    SysPortDrawText(port, list->rows[row].data(), int32_t(list->rows[row].size()));
    // Inverting comes last because it acts on the finished cell, text included.
    if (int32_t(row) == list->selected) SysPortRect(port, kSysInvert, cell);
}

void DrawRow(ListRef list, size_t row) {
    // With a view from 10 to 50 and cells of 16, row 2 starts at 42 and is drawn, while row 3
    // would start at 58 and is skipped.
    if (!list->drawing || CellRect(list, row).top >= list->view.bottom) return;
    if (!list->definition) return DrawTextRow(list, row);
    const Rect cell = CellRect(list, row);
    const std::string& data = list->rows[row];
    // A changed selection also arrives as message 1, and the cell is not erased beforehand, so the
    // definition has to paint it fully in both states.
    list->definition(1, int32_t(row) == list->selected, &cell, data.data(), int16_t(data.size()), list);
}

}  // namespace

ListRef PickerListNew(DialogRef dialog, const Rect& view, int16_t cellHeight) {
    auto* list = new (std::nothrow) PickerListRecord;
    if (!list) return nullptr;
    list->dialog = dialog;
    list->view = view;
    // A height of zero would make PickerListRowAt divide by zero.
    list->cellHeight = cellHeight > 0 ? cellHeight : 16;
    return list;
}

void PickerListDispose(ListRef list) { delete list; }

void PickerListAddRow(ListRef list, const std::string& data) {
    list->rows.push_back(data);
    DrawRow(list, list->rows.size() - 1);
}

void PickerListClear(ListRef list) {
    list->rows.clear();
    list->selected = -1;
}

void PickerListSelect(ListRef list, int32_t row) {
    if (row < -1 || row >= int32_t(list->rows.size()) || row == list->selected) return;
    const int32_t old = list->selected;
    // Set before the redraws, since DrawRow reads it to tell which row is highlighted.
    list->selected = row;
    if (old >= 0) DrawRow(list, size_t(old));
    if (row >= 0) DrawRow(list, size_t(row));
}

void PickerListDraw(ListRef list) {
    if (!list->drawing) return;
    for (size_t row = 0; row < list->rows.size(); ++row) DrawRow(list, row);
    Rect below = list->view;
    // Three rows of 16 from a top of 10 leave the part from 58 down to erase.
    below.top = int16_t(list->view.top + int32_t(list->rows.size()) * list->cellHeight);
    if (below.top < below.bottom) SysPortRect(&list->dialog->window->port, kSysErase, below);
}

int32_t PickerListRowAt(ListRef list, Point local) {
    const Rect& v = list->view;
    if (local.h < v.left || local.h >= v.right || local.v < v.top || local.v >= v.bottom) return -1;
    // With a top of 10 and cells of 16, a point at 30 gives 20 / 16, row 1.
    const int32_t row = (local.v - v.top) / list->cellHeight;
    return row < int32_t(list->rows.size()) ? row : -1;
}

int32_t PickerListKeyTarget(ListRef list, uint8_t key) {
    // An empty list makes this -1, which the handled keys then return. The target stops at the
    // first and last rows instead of wrapping round.
    const int32_t last = int32_t(list->rows.size()) - 1;
    const int32_t at = list->selected;
    switch (key) {
        case 1: return last >= 0 ? 0 : -1;
        case 4: return last;
        case 28: case 30: return at < 0 ? (last >= 0 ? 0 : -1) : (at > 0 ? at - 1 : 0);
        case 29: case 31: return at < 0 ? last : (at < last ? at + 1 : last);
        default: return -2;
    }
}

}  // namespace tessera::net

using namespace tessera::net;

extern "C" {

void _DrawListFocus(DialogRef dialog, int16_t focusItem, ListRef list) {
    if (!dialog || !list) return;
    SysPort* port = &dialog->window->port;
    const Rect r{int16_t(list->view.top - 4), int16_t(list->view.left - 4), int16_t(list->view.bottom + 4),
                 int16_t(list->view.right + 15 + 4)};
    const SysPenState saved = port->pen;
    port->pen.size = Point{2, 2};
    const bool on = dialog->focusItem == focusItem && list->active;
    // White paints over the ring left from when the list had the focus.
    port->pen.pattern = on ? gDT_PatternBlack : gDT_PatternWhite;
    SysPortRect(port, kSysFrame, r);
    port->pen = saved;
}

void _DrawItemList(DialogRef dialog, int16_t item, ListRef list) {
    Rect r{};
    _GetDialogItemRect(dialog, item, &r);
    if (!list) return;
    // The frame lies one pixel outside the item, while the rows follow the list's own view, so the
    // two rectangles must agree.
    const Rect frame{int16_t(r.top - 1), int16_t(r.left - 1), int16_t(r.bottom + 1), int16_t(r.right + 1)};
    SysPortRect(&dialog->window->port, kSysFrame, frame);
    PickerListDraw(list);
}

}  // extern "C"
