// The address picker's AppleTalk panel: the zones in a pop-up (base + 1), or a text in its
// place (base + 2) on a network without zones; the entities of the caller's type in the
// chosen zone in a list (base + 3, its focus held by base + 5). Name parts are cut to the
// 32 characters that the name binding protocol allows, and a browse gives up after a while.
// This system has no AppleTalk: the panel is never usable here.
#include <cstdio>
#include <cstring>
#include <string>

#include "net/picker_list.h"
#include "net/picker_panel.h"
#include "platform/sys_clock.h"
#include "platform/sys_control.h"
#include "platform/sys_cursor_show.h"
#include "platform/sys_dialog_window.h"
#include "tessera/internal/net.h"

using namespace tessera::net;

namespace {

// Looks up the entities that answer to a type in a zone and turns the selected one into an
// address. Preflight stores the type and creates two queues, Load fills the zones, makes the list
// and runs the first lookup, and a new zone choice runs it again. Resolver elements circulate: a
// request is taken from the free queue, answers arrive on the done queue, and TakeAnswers returns
// them to the free queue. All state is file-wide, so one panel can be open at a time. Unload has
// to precede Postflight, because idling touches the queues for as long as the list exists.
constexpr int16_t kZonePopup = 1, kNoZones = 2, kNames = 3, kNamesLast = 5, kNamesFocus = 5;
constexpr int16_t kHelpStrings = 4261, kFailureAlert = 4269;
constexpr uint32_t kZonesSelector = 0x20001, kAnswerLimitSelector = 0x4000;
constexpr uint32_t kLookupDoneBit = 1u << 9;
constexpr size_t kNamePart = 32;            // longest object, type or zone name
constexpr uint64_t kBrowseMicroseconds = 10'000'000;
constexpr int16_t kWatchCursor = 4;

char gTypeBuff[256];
ListRef gNameList = nullptr;
uint16_t gFamily = 0;
// Zone names as consecutive zero-terminated strings, closed by an empty one. Both blocks stay
// cached across panel loads until Postflight frees them.
char* gMyZoneData = nullptr;
char* gAllZoneData = nullptr;
bool gZonesDone = false;
Queue gDoneQueue, gFreeQueue;
Endpoint* gATalkRef = nullptr;
// The resolver is created with this variable's address and Browse polls it, so it has to outlive
// the resolver.
uint32_t gEventWord = 0;
uint32_t gLastClickTicks = 0;
// Starts at -1, which no clicked row equals, so a first click never counts as a double click.
int32_t gLastClickRow = -1;

std::string Cut(const std::string& s) { return s.substr(0, kNamePart); }

// Shifts an item sideways and keeps its width. A large shift takes it out of view while its number
// stays valid.
void Move(DialogRef dialog, int16_t item, int16_t dh) {
    Rect r{};
    _GetDialogItemRect(dialog, item, &r);
    r.left = int16_t(r.left + dh);
    r.right = int16_t(r.right + dh);
    _SetDialogItemRect(dialog, item, &r);
}

// Gives "*", the name binding protocol's own-zone name, when the pop-up is missing or hidden.
// _ATalkPopulateZones hides it when there are no zones.
std::string Zone(DialogRef dialog, int16_t base) {
    ControlRef popup = _GetDialogItemControl(dialog, int16_t(base + kZonePopup));
    MenuRef menu = _GetDialogItemMenu(dialog, int16_t(base + kZonePopup));
    if (!popup || !menu || !SysIsControlVisible(popup)) return "*";
    return SysGetMenuItemText(menu, SysGetControlValue(popup));
}

// Does nothing without a resolver, so it can be called after any outcome, including an open that
// failed halfway through Browse.
void CloseResolver() {
    if (!gATalkRef) return;
    ResolverClose(gATalkRef);
    ResolverDispose(gATalkRef);
    gATalkRef = nullptr;
}

bool InNames(int16_t base, int16_t item) { return item >= base + kNames && item <= base + kNamesLast; }

// Moves the answers waiting into the list: each Address found adds the entity's object name.
void TakeAnswers() {
    // Drains the done queue completely. An element with an empty address adds no row but is still
    // recycled.
    while (auto* e = reinterpret_cast<ResolverElement*>(QueueRemove(&gDoneQueue))) {
        if (!AddressIsEmpty(&e->address) && gNameList) {
            // "Printer:LaserWriter@*" adds "Printer". Without a colon the whole name is taken, up
            // to 255 bytes.
            const char* colon = std::strchr(e->name, ':');
            PickerListAddRow(gNameList, std::string(e->name, colon ? size_t(colon - e->name) : strnlen(e->name, 255)));
        }
        // The old address is wiped so that it does not travel with the element into its next use.
        std::memset(&e->address, 0, sizeof e->address);
        QueueInsert(&gFreeQueue, &e->element.header);
    }
}

// Blocks until the lookup finishes or time runs out. Running out of time is no error: the rows
// found so far stand. Early returns leave the resolver and its elements for the caller to clean
// up.
TSError Browse(DialogRef dialog, int16_t base) {
    // A done bit left from the previous lookup would end the wait below at once.
    gEventWord = 0;
    TSError r = kTSNoError;
    if (!gATalkRef) {
        if ((r = NetworkQueueFill(&gFreeQueue, kEndpointResolver, 25, 0))) return r;
        gATalkRef = ResolverCreate(kNetworkStackATalk, uintptr_t(&gEventWord), kEndpointCallbackBits, &gDoneQueue,
                                   &gFreeQueue);
        if (!gATalkRef) return kTSErrMemory;
        if ((r = ResolverOpen(gATalkRef))) return r;
        if ((r = ResolverControl(gATalkRef, nullptr, kAnswerLimitSelector, 10))) return r;
    }
    auto* request = reinterpret_cast<ResolverElement*>(QueueRemove(&gFreeQueue));
    if (!request) return kNetErrService;
    // "=" matches any object name, so type "LaserWriter" in zone "*" asks for "=:LaserWriter@*".
    // The text is at most 2 + 32 + 1 + 32 = 67 bytes.
    const std::string name = "=:" + Cut(gTypeBuff) + "@" + Cut(Zone(dialog, base));
    std::snprintf(request->name, sizeof request->name, "%s", name.c_str());
    AddressComposeEmpty(&request->address);
    // A request that was not accepted goes back to the free queue, or its element would be lost.
    if ((r = ResolveName(gATalkRef, request))) {
        QueueInsert(&gFreeQueue, &request->element.header);
        return r;
    }
    const uint64_t deadline = SysClockMicroseconds() + kBrowseMicroseconds;
    // Taking answers on every pass also refills the free queue while the lookup is still running.
    while (!(gEventWord & kLookupDoneBit) && SysClockMicroseconds() < deadline) {
        ResolverTickle(gATalkRef);
        TakeAnswers();
        SysSleepMicroseconds(1000);
    }
    // Collects answers that arrived after the last pass of the loop.
    TakeAnswers();
    return kTSNoError;
}

}  // namespace

extern "C" {

uint8_t _PickerATalkAvailable(void) { return NetworkStackGetLoaded(kNetworkStackATalk); }

// A null type becomes an empty string. Both queues must exist before Browse fills one and hands
// them to the resolver.
TSError _PickerATalkPreflight(const char* type) {
    std::snprintf(gTypeBuff, sizeof gTypeBuff, "%s", type ? type : "");
    if (TSError r = QueueCreate(&gDoneQueue)) return r;
    return QueueCreate(&gFreeQueue);
}

// The resolver goes first because it was given both queues, which are then emptied before they are
// disposed of. Clearing the flag makes the next session fetch the zones again.
void _PickerATalkPostflight(void) {
    CloseResolver();
    NetworkQueueEmpty(&gDoneQueue);
    NetworkQueueEmpty(&gFreeQueue);
    QueueDispose(&gDoneQueue);
    QueueDispose(&gFreeQueue);
    MemoryDeallocate(gMyZoneData);
    MemoryDeallocate(gAllZoneData);
    gMyZoneData = gAllZoneData = nullptr;
    gZonesDone = false;
}

TSError _ATalkPopulateZones(DialogRef dialog, int16_t base) {
    if (!gZonesDone) {
        TSError r = NetworkStackControl(kNetworkStackATalk, &gMyZoneData, kZonesSelector, 0);
        if (r == kTSNoError) r = NetworkStackControl(kNetworkStackATalk, &gAllZoneData, kZonesSelector, 2);
        // Both blocks are kept or neither is. The flag stays false after a failure, so the next
        // load asks again.
        if (r != kTSNoError) {
            MemoryDeallocate(gMyZoneData);
            MemoryDeallocate(gAllZoneData);
            gMyZoneData = gAllZoneData = nullptr;
            return r;
        }
        gZonesDone = true;
    }
    ControlRef popup = _GetDialogItemControl(dialog, int16_t(base + kZonePopup));
    MenuRef menu = _GetDialogItemMenu(dialog, int16_t(base + kZonePopup));
    if (popup && menu && gMyZoneData && *gMyZoneData && gAllZoneData && *gAllZoneData) {
        // With zones to offer, the text shown in place of the pop-up is pushed far to the right.
        Move(dialog, int16_t(base + kNoZones), 16384);
        menu->items.clear();
        int16_t mine = 1, count = 0;
        // Steps over each string and its terminator: "A", "B" and an empty string give two menu
        // items.
        for (const char* z = gAllZoneData; *z; z += std::strlen(z) + 1) {
            SysAppendMenu(menu, "x", 1);
            ++count;
            SysSetMenuItemText(menu, count, z, std::strlen(z));  // plain text: no metacharacters
            // The machine's own zone is preselected. Without an exact match the first item stays
            // chosen.
            if (std::strcmp(z, gMyZoneData) == 0) mine = count;
        }
        SysSetControlMaximum(popup, count);
        SysSetControlValue(popup, mine);
    } else if (popup) {
        SysSetControlVisibility(popup, false, false);
    }
    return kTSNoError;
}

// Runs a complete lookup with its own resolver and tears it down on success and failure alike, so
// the next call starts with empty queues.
TSError _ATalkPopulateNames(DialogRef dialog, int16_t base) {
    if (!gNameList) return kTSErrState;
    SysSetThemeCursor(kWatchCursor);
    _DrawItemList(dialog, int16_t(base + kNames), gNameList);
    _DrawListFocus(dialog, int16_t(base + kNamesFocus), gNameList);
    PickerListClear(gNameList);
    // Drawing is held off while rows arrive, then the list is drawn once with its selection set.
    gNameList->drawing = false;
    const TSError r = Browse(dialog, base);
    if (!gNameList->rows.empty()) gNameList->selected = 0;
    gNameList->drawing = true;
    PickerListDraw(gNameList);
    CloseResolver();
    NetworkQueueEmpty(&gDoneQueue);
    NetworkQueueEmpty(&gFreeQueue);
    SysInitCursor();
    return r;
}

// -2 marks a key the list does not use, which is left to the caller. Other keys count as handled
// even when the selection stays where it is.
uint8_t _ATalkNavigateNames(uint8_t key) {
    if (!gNameList) return 0;
    const int32_t target = PickerListKeyTarget(gNameList, key);
    if (target == -2) return 0;
    if (target != gNameList->selected) PickerListSelect(gNameList, target);
    return 1;
}

void _ATalkIdleNames(DialogRef dialog) {
    (void)dialog;
    if (!gNameList) return;
    TakeAnswers();
    // Selects the first row only when nothing is selected, so the user's choice is not disturbed.
    if (!gNameList->rows.empty() && gNameList->selected < 0) gNameList->selected = 0;
    PickerListDraw(gNameList);
}

// Zones come before names because the lookup reads its zone from the pop-up.
TSError _PickerATalkLoad(DialogRef dialog, int16_t base, uint16_t family) {
    gFamily = family;
    if (TSError r = _ATalkPopulateZones(dialog, base)) return r;
    Move(dialog, int16_t(base + kNamesFocus), 1000);
    Rect view{};
    _GetDialogItemRect(dialog, int16_t(base + kNames), &view);
    gNameList = PickerListNew(dialog, view, 16);
    if (!gNameList) return kTSErrMemory;
    gNameList->drawing = true;
    return _ATalkPopulateNames(dialog, base);
}

// The null list is what makes the other entry points return early until the next load.
void _PickerATalkUnload(DialogRef dialog, int16_t base) {
    (void)dialog, (void)base;
    PickerListDispose(gNameList);
    gNameList = nullptr;
    gFamily = 0;
}

uint8_t _PickerATalkValidate(DialogRef dialog, int16_t base) {
    (void)dialog, (void)base;
    return gNameList && gNameList->selected >= 0;
}

// Returns 1 only for events it has used up. Idle and update events are drawn here but still
// reported as unhandled.
uint8_t _PickerATalkEvent(DialogRef dialog, int16_t base, EventRecord* event, int16_t* item) {
    if (!gNameList || !event) return 0;
    if (event->what == nullEvent) {
        _DrawListFocus(dialog, int16_t(base + kNamesFocus), gNameList);
        return 0;
    }
    if (event->what == updateEvt) {
        _DrawItemList(dialog, int16_t(base + kNames), gNameList);
        _DrawListFocus(dialog, int16_t(base + kNamesFocus), gNameList);
        return 0;
    }
    if (event->what == mouseDown) {
        if (!item || !InNames(base, *item)) return 0;
        dialog->focusItem = int16_t(base + kNamesFocus);
        _DrawListFocus(dialog, dialog->focusItem, gNameList);
        const int32_t row = PickerListRowAt(gNameList, SysGlobalToLocal(dialog->window, event->where));
        // A double click needs the same row within 30 ticks, half a second: ticks 100 and 125
        // qualify, 100 and 131 do not.
        const bool twice = row >= 0 && row == gLastClickRow && event->when - gLastClickTicks <= 30;
        // Recorded even when no row was hit, so a click on empty space between two clicks breaks
        // the pair.
        gLastClickRow = row;
        gLastClickTicks = uint32_t(event->when);
        if (row >= 0) PickerListSelect(gNameList, row);
        // The row is already selected here, so a double click can be reported as a press of the
        // default button.
        if (twice) {
            *item = dialog->defaultItem;
            _HiliteDialogButton(dialog, dialog->defaultItem);
        }
        return 1;
    }
    if ((event->what == keyDown || event->what == autoKey) && InNames(base, dialog->focusItem))
        return _ATalkNavigateNames(uint8_t(event->message & 0xFF));
    return 0;
}

void _PickerATalkItem(DialogRef dialog, int16_t base, int16_t item) {
    if (item != base + kZonePopup || !gNameList) return;
    dialog->focusItem = int16_t(base + kNamesFocus);
    _DrawListFocus(dialog, dialog->focusItem, gNameList);
    _ATalkPopulateNames(dialog, base);
}

// An existing but empty list gets string 3, other list states string 2. Items outside the panel
// leave the text unchanged.
void _PickerATalkDesc(DialogRef dialog, int16_t base, unsigned char text[256], int16_t item) {
    (void)dialog;
    if (item == base + kZonePopup) PickerString(kHelpStrings, 1, text);
    else if (InNames(base, item))
        PickerString(kHelpStrings, gNameList && gNameList->rows.empty() && gNameList->selected < 0 ? 3 : 2, text);
}

// The outputs are emptied first, so without a selection the name stays empty. That case raises the
// failure alert too, with kTSErrFailed.
uint8_t _PickerATalkResolve(DialogRef dialog, int16_t base, Address* address, char name[256]) {
    name[0] = '\0';
    AddressComposeEmpty(address);
    TSError r = kTSErrFailed;
    if (gNameList && gNameList->selected >= 0) {
        const std::string entity = Cut(gNameList->rows[size_t(gNameList->selected)]) + ":" + Cut(gTypeBuff) + "@" +
                                   Cut(Zone(dialog, base));
        // Three parts of at most 32 bytes and two separators make 98 bytes, well within the 256.
        std::snprintf(name, 256, "%s", entity.c_str());
        r = SimpleResolve(kNetworkStackATalk, name, address);
    }
    if (r == kTSNoError) return 1;
    PickerAlert(kFailureAlert, r);
    return 0;
}

}  // extern "C"
