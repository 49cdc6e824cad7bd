// The picker's texts and its failure alert.
#include "net/picker_panel.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_alert.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_resource.h"
#include "platform/sys_string_list.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"

namespace tessera::net {

namespace {

// Supplies the picker's strings and runs its failure alert, trying the application's resources
// first and built-in copies second. An alert is noted in two globals, then built from its items
// and run modally until it is answered. The note stays until PickerLastAlert reads and clears it,
// and a later alert overwrites it.
struct BuiltInString {
    int16_t id;
    uint16_t index;
    const char* text;
};

const BuiltInString kStrings[] = {
    {4250, 1, "TCP/IP"},
    {4260, 1, "AppleTalk"},
    {4201, 1, "Click OK to connect to the chosen host."},
    {4201, 2, "Type a host before clicking OK."},
    {4201, 3, "Click Cancel to connect to no one."},
    {4201, 4, "Choose the kind of network to look for hosts on."},
    {4201, 5, "Use the arrow keys or click to choose a kind of network."},
    {4251, 1, "Type the host's name or address; a port may follow after a colon, as in host.example:4000."},
    {4261, 1, "Choose the zone to look for hosts in."},
    {4261, 2, "Click the host to connect to."},
    {4261, 3, "No host of this kind was found in the zone."},
};

int16_t gAlertId = 0;
TSError gAlertError = 0;

}  // namespace

void PickerString(int16_t id, uint16_t index, unsigned char text[256]) {
    std::string s;
    // When neither the resource nor the table has the string, s stays empty and the result is a
    // text of length 0.
    if (!SysGetIndString(id, index, &s)) {
        for (const BuiltInString& b : kStrings)
            if (b.id == id && b.index == index) s = b.text;
    }
    const size_t length = s.size() < 255 ? s.size() : 255;
    text[0] = uint8_t(length);
    std::memcpy(text + 1, s.data(), length);
}

// The alert's rectangle and items from 'ALRT' id and its 'DITL', else the built-in copy.
void AlertItems(int16_t id, Rect* bounds, std::vector<SysDialogItem>* items) {
    SysAlertTemplate t;
    std::vector<uint8_t> bytes;
    constexpr uint32_t kItemList = 0x4449544C;  // 'DITL'
    // The template, its item list and a decoding that yields items must all succeed; otherwise the
    // whole built-in alert is used, never a mixture.
    if (SysGetAlertTemplate(id, &t) && SysResReadAll(kItemList, t.itemsId, &bytes) == 0 &&
        SysDialogItemsDecode(bytes.data(), bytes.size(), items) && !items->empty()) {
        *bounds = t.bounds;
        return;
    }
    *bounds = Rect{80, 80, 180, 420};
    // This replaces whatever a failed decoding left behind. The button goes first because items
    // count from 1 and RunAlert waits for item 1.
    items->assign(2, SysDialogItem{});
    (*items)[0] = {kSysButtonItem, Rect{68, 258, 88, 328}, "OK", 0};
    (*items)[1] = {kSysStaticTextItem | kSysItemDisabled, Rect{12, 12, 60, 328},
                   "The host could not be reached. Check its name or address and try again.", 0};
}

// Shows the alert until its OK item (1) is hit, or until no one is left to answer it.
void RunAlert(int16_t id) {
    Rect bounds;
    std::vector<SysDialogItem> items;
    AlertItems(id, &bounds, &items);
    SysDialog* alert = SysNewDialog(bounds, "", true, 1, false, 0, items);
    if (!alert) return;
    SysSelectWindow(alert->window);
    for (;;) {
        int16_t item = 0;
        SysModalDialog(alert, nullptr, &item);
        if (item == 1) break;
        // Item 0 means no item was hit. Without a display, and with neither script steps nor
        // events left, no hit can come, and the loop would otherwise run for ever.
        if (item == 0 && SysVideoChosenForNoDisplay() && SysVirtualScriptLeft() == 0 &&
            !SysVideoPending(0xFFFFFFFFu) && !SysMacEventPending(everyEvent))
            break;
    }
    SysDisposeDialog(alert);
}

void PickerAlert(int16_t id, TSError error) {
    // Noted before the alert runs, so the record exists even if the dialog cannot be created.
    gAlertId = id;
    gAlertError = error;
    RunAlert(id);
}

void PickerLastAlert(int16_t* id, TSError* error) {
    *id = gAlertId;
    *error = gAlertError;
    gAlertId = 0;
    gAlertError = 0;
}

}  // namespace tessera::net
