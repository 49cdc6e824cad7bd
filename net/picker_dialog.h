// The address picker's shared state, its dialog and its families, behind net/picker.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_dialog_items.h"

#include "tessera/internal/picker.h"

namespace tessera::net {

// Family identifiers (also the ids of their resources).
constexpr uint16_t kPickerTCPIP = 4250, kPickerATalk = 4260;

// A family as the dialog shows it: id, colour icon (0 when none) and name.
struct PickerFamilyRecord {
    uint16_t family = 0;
    int16_t icon = 0;
    unsigned char name[256] = {0};
};

// One dialog at a time.
struct PickerState {
    DialogRef dialog = nullptr;
    uint16_t family = 0;             // the loaded family, 0 for none
    PickerFamilyRecord data;         // the one-family form's family
    unsigned char desc[256] = {0};   // the help line shown
    Point mouse{-32768, -32768};     // where the mouse was at the last help update
};
PickerState& PickerCurrent();

// The dialog of 'DLOG' id from the application's resources, else the built-in copy (hidden).
DialogRef PickerMakeDialog(int16_t id);
// The panel of family: the items of its 'DITL', or the built-in copy.
bool PickerPanelItems(uint16_t family, std::vector<SysDialogItem>* items);
// Replaces "^0" in text (length-prefixed) with value, cutting at 255 bytes.
void PickerReplaceParameter(unsigned char text[256], const unsigned char* value);
// The family's icon centred in area with its name centred below (application font, 9 points).
void PickerDrawFamily(DialogRef dialog, const Rect& area, const PickerFamilyRecord& record);
// The family's describe operation.
void PickerFamilyDescribe(uint16_t family, DialogRef dialog, int16_t base, unsigned char text[256], int16_t item);

}  // namespace tessera::net
