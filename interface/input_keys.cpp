// Key names from the game's table, and keys translated to characters through
// the current layout with its dead-key state.
#include <cstring>

#include "platform/sys_keymap.h"
#include "tessera/input.h"

namespace {

constexpr uint32_t kNameTableSize = 256 * sizeof(uint32_t);

// The layout the dead-key state belongs to, and the state.
uint32_t gLayout = 0;
uint32_t gDeadKey = 0;

uint16_t SysModifiers(InputModifiers modifiers) {
    uint16_t flags = 0;
    if (modifiers & kInputCapsLock) flags |= kSysKeyCapsLock;
    if (modifiers & kInputShift) flags |= kSysKeyShift;
    if (modifiers & kInputControl) flags |= kSysKeyControl;
    if (modifiers & kInputOption) flags |= kSysKeyOption;
    if (modifiers & kInputCommand) flags |= kSysKeyCommand;
    return flags;
}

}  // namespace

char* KeyGetName(VirtKey key, char* name, KeyNameTable table) {
    if (!name) return name;
    std::strcpy(name, "<Unknown>");
    const uint32_t size = table ? IndirectGetSize(table) : 0;
    if (size < kNameTableSize) return name;
    uint32_t offset = 0;
    std::memcpy(&offset, *table + uint32_t(key) * sizeof(uint32_t), sizeof offset);
    if (offset == 0 || offset >= size) return name;
    const char* from = *table + offset;
    uint32_t n = 0;
    while (n < 255 && offset + n < size && from[n]) ++n;
    std::memcpy(name, from, n);
    name[n] = 0;
    return name;
}

int32_t KeyToAscii(VirtKey key, InputModifiers modifiers) {
    const uint32_t layout = SysKeymapGeneration();
    if (layout != gLayout) {
        gLayout = layout;
        gDeadKey = 0;
    }
    const uint16_t code = uint16_t(SysModifiers(modifiers) | gIT_VirtKey2SysKey[key]);
    const uint8_t c = SysKeyTranslate(code, &gDeadKey);
    // The first translation may install the default layout: keep its state.
    gLayout = SysKeymapGeneration();
    return int32_t(int8_t(c));
}

int32_t KeyToUnicode(VirtKey key, InputModifiers modifiers) { return KeyToAscii(key, modifiers); }
