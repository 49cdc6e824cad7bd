// Classic events converted into the input tool's records.
#include <cstring>

#include "platform/sys_host_window.h"
#include "tessera/input.h"

namespace {

// The mouse button is not mapped here, because the two converters set kInputButton by different
// rules.
InputModifiers ModifiersOf(uint16_t m) {
    InputModifiers out = 0;
    if (m & alphaLock) out |= kInputCapsLock;
    if (m & shiftKey) out |= kInputShift;
    if (m & controlKey) out |= kInputControl;
    if (m & optionKey) out |= kInputOption;
    if (m & cmdKey) out |= kInputCommand;
    return out;
}

}  // namespace

uint8_t MacEventToMouseEvent(const EventRecord* event, MouseEvent* out) {
    // The record is cleared and its modifiers filled before the event is judged, so they are valid
    // even when the result is 0.
    std::memset(out, 0, sizeof *out);
    out->modifiers = ModifiersOf(event->modifiers);
    if (event->what != mouseDown) return 0;
    out->global = DT_Point{event->where.h, event->where.v};
    // The local point stays global unless the click falls in a window's content.
    out->local = out->global;
    SysWindow* w = nullptr;
    if (SysFindWindow(event->where, &w) == kSysInContent) {
        const Point local = SysGlobalToLocal(w, event->where);
        out->local = DT_Point{local.h, local.v};
    }
    out->modifiers |= kInputButton;
    return 1;
}

uint8_t MacEventToKeyEvent(const EventRecord* event, KeyEvent* out) {
    std::memset(out, 0, sizeof *out);
    out->modifiers = ModifiersOf(event->modifiers);
    if (event->modifiers & btnState) out->modifiers |= kInputButton;
    if (event->what != keyDown && event->what != autoKey) return 0;
    // The low byte of the message is the character and the next one the key code: 0x0B62 gives
    // character 0x62 and key 0x0B.
    out->character = uint8_t(event->message & 0xFF);
    out->sysKey = uint8_t((event->message >> 8) & 0xFF);
    out->virtKey = gIT_SysKey2VirtKey[out->sysKey];
    // Sign-extended, so a character above 127 turns negative: 0xE9 becomes -23.
    out->sCharacter = int32_t(int8_t(out->character));
    if (event->what == autoKey) out->modifiers |= kInputAutoKey;
    return 1;
}
