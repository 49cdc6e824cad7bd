// The address picker's families and the dispatch to the loaded one: counting, preflighting
// and closing the usable families, loading and unloading the panel.
#include <cstring>
#include <vector>

#include "net/picker_dialog.h"
#include "net/picker_panel.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_port_procs.h"

using namespace tessera::net;

// Chooses a network family and forwards the picker's calls to it through a table of function
// pointers. Preflight walks this array in order, takes the first family that is usable and starts
// up, and loads its panel. The chosen family is kept in state.data and the loaded one in
// state.family. Loading compares the two, and the later calls go to the loaded one. Postflight
// unloads the panel before it closes the family.
extern "C" uint16_t gFamilies[2];

namespace {

// The dialog's own items are 1 to 9, so a panel's first item is number 10.
constexpr int16_t kPanelBase = 9;
constexpr uint32_t kOutOfSight = 1000;

// One family's operations.
struct Family {
    uint16_t id;
    // Tested against the caller's mask: 1 admits TCP/IP only, 3 admits both families.
    uint32_t stackBit;
    uint8_t (*available)();
    TSError (*preflight)(const char* type);
    void (*postflight)();
    TSError (*load)(DialogRef, int16_t, uint16_t);
    void (*unload)(DialogRef, int16_t);
    uint8_t (*validate)(DialogRef, int16_t);
    uint8_t (*event)(DialogRef, int16_t, EventRecord*, int16_t*);
    void (*item)(DialogRef, int16_t, int16_t);
    void (*describe)(DialogRef, int16_t, unsigned char*, int16_t);
    uint8_t (*resolve)(DialogRef, int16_t, Address*, char*);
};

const Family kFamilies[] = {
    {kPickerTCPIP, 1, _PickerTCPIPAvailable, _PickerTCPIPPreflight, _PickerTCPIPPostflight, _PickerTCPIPLoad,
     _PickerTCPIPUnload, _PickerTCPIPValidate, _PickerTCPIPEvent, _PickerTCPIPItem, _PickerTCPIPDesc,
     _PickerTCPIPResolve},
    {kPickerATalk, 2, _PickerATalkAvailable, _PickerATalkPreflight, _PickerATalkPostflight, _PickerATalkLoad,
     _PickerATalkUnload, _PickerATalkValidate, _PickerATalkEvent, _PickerATalkItem, _PickerATalkDesc,
     _PickerATalkResolve},
};

// An id outside the table, such as 0, gives null, and callers skip it.
const Family* Find(uint16_t id) {
    for (const Family& f : kFamilies)
        if (f.id == id) return &f;
    return nullptr;
}

// Null while nothing is loaded, which makes the dispatchers below answer 0 or do nothing.
const Family* Loaded() {
    const Family* f = Find(PickerCurrent().family);
    return f && f->load ? f : nullptr;
}

// The mask is tested before the availability call, so a stack the caller excluded is not queried.
bool Usable(const Family* f, uint32_t stacks) { return f && (stacks & f->stackBit) && f->available && f->available(); }

}  // namespace

void tessera::net::PickerFamilyDescribe(uint16_t family, DialogRef dialog, int16_t base, unsigned char text[256],
                                        int16_t item) {
    const Family* f = Find(family);
    if (f && f->describe) f->describe(dialog, base, text, item);
}

extern "C" {

// Counts without preflighting, so a family counted here may still fail to start.
uint32_t _CountPickerList(uint32_t stacks) {
    uint32_t count = 0;
    for (uint16_t id : gFamilies)
        if (Usable(Find(id), stacks) && Find(id)->load) ++count;
    return count;
}

TSError _PreflightPickerList(uint32_t stacks, const char* type) {
    PickerState& state = PickerCurrent();
    for (uint16_t id : gFamilies) {
        const Family* f = Find(id);
        // A family that fails to start is passed over for the next one. A load that fails later is
        // returned as it is, with no second try.
        if (!Usable(f, stacks) || !f->preflight || f->preflight(type) != kTSNoError) continue;
        state.data = PickerFamilyRecord{};
        state.data.family = id;
        // The family id doubles as the id of its icon and of the string list holding its name.
        state.data.icon = int16_t(id);
        PickerString(int16_t(id), 1, state.data.name);
        return _DispatchPickerLoad();
    }
    return kTSErrState;
}

// The panel is unloaded while the family's services are still up. state.data is cleared last
// because it tells which family to close.
void _PostflightPickerList(void) {
    PickerState& state = PickerCurrent();
    _DispatchPickerUnload();
    const Family* f = Find(state.data.family);
    if (f && f->postflight && f->available()) f->postflight();
    state.data = PickerFamilyRecord{};
}

// Does nothing without a dialog or a chosen family, or when that family is already loaded, so
// repeated calls are harmless.
TSError _DispatchPickerLoad(void) {
    PickerState& state = PickerCurrent();
    DialogRef dialog = state.dialog;
    if (!dialog || state.data.family == 0 || state.data.family == state.family) return kTSNoError;
    _DispatchPickerUnload();
    // Set before Loaded is called, since that looks the family up from this field.
    state.family = state.data.family;
    const Family* f = Loaded();
    if (!f) return kTSNoError;
    Rect panel{};
    _GetDialogItemRect(dialog, kPanelBase, &panel);
    // A panel area parked out of sight is brought back before use: a left edge of 1112 becomes
    // 112.
    if (panel.left >= int16_t(kOutOfSight)) {
        panel.left = int16_t(panel.left - kOutOfSight);
        panel.right = int16_t(panel.right - kOutOfSight);
    }
    SysPortRect(&dialog->window->port, kSysErase, panel);
    SysInvalWindowRect(dialog->window, panel);
    std::vector<SysDialogItem> items;
    if (!PickerPanelItems(state.family, &items)) return kTSErrMemory;
    // The items have to be in the dialog before load runs, because load finds its controls by item
    // number.
    SysAppendDialogItems(dialog, items);
    return f->load(dialog, kPanelBase, state.family);
}

// The family's unload runs while its items still exist. Then the dialog is cut back to its first
// nine items, and the cleared id makes a second call skip the family.
void _DispatchPickerUnload(void) {
    PickerState& state = PickerCurrent();
    if (const Family* f = Loaded()) f->unload(state.dialog, kPanelBase);
    if (state.dialog) SysShortenDialogItems(state.dialog, kPanelBase);
    state.family = 0;
}

uint8_t _DispatchPickerValidate(void) {
    const Family* f = Loaded();
    return f ? f->validate(PickerCurrent().dialog, kPanelBase) : 0;
}

uint8_t _DispatchPickerEvent(EventRecord* event, int16_t* item) {
    const Family* f = Loaded();
    return f ? f->event(PickerCurrent().dialog, kPanelBase, event, item) : 0;
}

void _DispatchPickerItem(int16_t item) {
    if (const Family* f = Loaded()) f->item(PickerCurrent().dialog, kPanelBase, item);
}

uint8_t _DispatchPickerResolve(Address* address, char* name) {
    const Family* f = Loaded();
    return f ? f->resolve(PickerCurrent().dialog, kPanelBase, address, name) : 0;
}

uint8_t _DispatchPickerChange(uint8_t key) {
    // The one-family form has no family list to move through; the keys still count as its own.
    switch (key) {
        case 1: case 4: case 28: case 29: case 30: case 31:
            // With the chosen family already loaded this returns at once, so the key changes
            // nothing but is still reported as used.
            _DispatchPickerLoad();
            return 1;
        default:
            return 0;
    }
}

}  // extern "C"
