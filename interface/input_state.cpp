// Polling the mouse and the keys.
#include <cstring>

#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "tessera/input.h"

namespace {

constexpr InputModifiers kButtonBits = 0x70000u;

// The modifier keys of the key map, the button and the hardware mark.
InputModifiers ModifiersOf(const SysInputSnapshot& state) {
    const uint16_t m = state.modifiers;
    InputModifiers out = kInputHardware;
    if (m & kSysModCapsLock) out |= kInputCapsLock;
    if (m & kSysModShift) out |= kInputShift;
    if (m & kSysModControl) out |= kInputControl;
    if (m & kSysModOption) out |= kInputOption;
    if (m & kSysModCommand) out |= kInputCommand;
    if (state.button) out |= kInputButton;
    if (state.stillDown) out |= kInputStillDown;
    return out;
}

}  // namespace

// Position and modifiers come from one snapshot, so they belong to the same moment. A given window
// decides both the local point and the reported window, even when the mouse is outside it.
uint8_t InputReadMouseState(WindowRef window, MouseEvent* out) {
    std::memset(out, 0, sizeof *out);
    const SysInputSnapshot state = SysInputRead();
    const Point global = state.mouse;
    out->global = DT_Point{global.h, global.v};
    // Stays global when there is no live window to measure in, for example with a null window and
    // the mouse over a part other than content.
    out->local = out->global;
    SysWindow* under = nullptr;
    const int16_t part = SysFindWindow(global, &under);
    SysWindow* measure = window ? window : part == kSysInContent ? under : nullptr;
    if (measure && SysWindowIsLive(measure)) {
        // The conversion runs in the window's port, which is current meanwhile.
        SysPort* saved = SysGetPort();
        SysSetPort(&measure->port);
        const Point local = SysGlobalToLocal(measure, global);
        SysSetPort(saved);
        out->local = DT_Point{local.h, local.v};
    }
    out->window = window ? window : under;
    out->modifiers = ModifiersOf(state);
    return (out->modifiers & kButtonBits) != 0;
}

uint8_t InputReadKeyState(WindowRef, KeyState* out) {
    std::memset(out, 0, sizeof *out);
    const SysInputSnapshot state = SysInputRead();
    const uint8_t* map = state.keys;
    int n = 0;
    // Bits run from 7 down to 0 in each byte, so byte 1, bit 3 looks up entry 11. Codes that
    // translate to 0 take no slot, and at most 16 keys are stored.
    for (int byte = 0; byte < 16 && n < 16; ++byte)
        for (int bit = 7; bit >= 0 && n < 16; --bit) {
            if (!((map[byte] >> bit) & 1)) continue;
            const VirtKey key = gIT_SysKey2VirtKey[byte * 8 + bit];
            if (key) out->keys[n++] = key;
        }
    out->modifiers = ModifiersOf(state);
    // Tests the raw map, so the result can be 1 while keys stays empty, when the held keys have no
    // virtual key.
    for (int i = 0; i < 16; ++i)
        if (map[i]) return 1;
    return 0;
}
