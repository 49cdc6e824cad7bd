// The picker's lists (the family list and the AppleTalk entity list): one column of rows in a
// view rectangle of a dialog, at most one selected, drawn by a list definition.
#pragma once
#include <string>
#include <vector>

#include "tessera/internal/picker.h"

struct PickerListRecord {
    DialogRef dialog = nullptr;
    Rect view{};
    int16_t cellHeight = 16;
    std::vector<std::string> rows;  // each row's data
    int32_t selected = -1;          // the selected row, -1 for none
    bool drawing = false;
    bool active = true;
    // Draws one row (message 1 draw, 2 highlight); null for the standard text row.
    void (*definition)(int16_t message, uint8_t selected, const Rect* cell, const void* data, int16_t length,
                       ListRef list) = nullptr;
};

namespace tessera::net {

// A list over view in dialog; null without memory.
ListRef PickerListNew(DialogRef dialog, const Rect& view, int16_t cellHeight);
void PickerListDispose(ListRef list);
void PickerListAddRow(ListRef list, const std::string& data);
void PickerListClear(ListRef list);
// Selects row (or none for -1) and redraws the rows whose state changed.
void PickerListSelect(ListRef list, int32_t row);
// Draws every row in the view and erases below the last one.
void PickerListDraw(ListRef list);
// The row under local, or -1.
int32_t PickerListRowAt(ListRef list, Point local);
// The row key (Home 1, End 4, arrows 28 to 31) aims at, from the selected one; -2 for another key.
int32_t PickerListKeyTarget(ListRef list, uint8_t key);

}  // namespace tessera::net
