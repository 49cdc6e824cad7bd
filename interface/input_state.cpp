// Polling the mouse and the keys.
#include <cstring>

#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "tessera/input.h"

namespace {

constexpr InputModifiers kButtonBits = 0x70000u;

// The modifier keys of the key map, the button and the hardware mark.
InputModifiers ReadModifiers() {
    const uint16_t m = SysCurrentModifiers();
    InputModifiers out = kInputHardware;
    if (m & kSysModCapsLock) out |= kInputCapsLock;
    if (m & kSysModShift) out |= kInputShift;
    if (m & kSysModControl) out |= kInputControl;
    if (m & kSysModOption) out |= kInputOption;
    if (m & kSysModCommand) out |= kInputCommand;
    if (SysButton()) out |= kInputButton;
    if (SysStillDown()) out |= kInputStillDown;
    return out;
}

}  // namespace

uint8_t InputReadMouseState(WindowRef window, MouseEvent* out) {
    std::memset(out, 0, sizeof *out);
    const Point global = SysGetMouseGlobal();
    out->global = DT_Point{global.h, global.v};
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
    out->modifiers = ReadModifiers();
    return (out->modifiers & kButtonBits) != 0;
}

uint8_t InputReadKeyState(WindowRef, KeyState* out) {
    std::memset(out, 0, sizeof *out);
    uint8_t map[16];
    SysGetKeys(map);
    int n = 0;
    for (int byte = 0; byte < 16 && n < 16; ++byte)
        for (int bit = 7; bit >= 0 && n < 16; --bit) {
            if (!((map[byte] >> bit) & 1)) continue;
            const VirtKey key = gIT_SysKey2VirtKey[byte * 8 + bit];
            if (key) out->keys[n++] = key;
        }
    out->modifiers = ReadModifiers();
    for (uint8_t b : map)
        if (b) return 1;
    return 0;
}
