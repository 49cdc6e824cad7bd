// Key codes: the host's keys carry the classic Mac virtual key codes (A is
// 0x00, Return 0x24, Command 0x37 ...), which the input tool's tables are built
// on. These map the codes of the Linux input layer (what xkb keycodes are, less
// 8) and of SDL's scancodes to them.
#pragma once
#include <cstdint>

// The key code with no key.
constexpr uint8_t kSysNoKey = 0x7F;

// Mac key code of a Linux input-layer key code (KEY_A ...), or kSysNoKey.
uint8_t SysMacKeyFromEvdev(uint32_t evdev);
// Linux input-layer key code of a Mac key code, or 0 when none.
uint32_t SysEvdevFromMacKey(uint8_t mac);
// Mac key code of an SDL scancode, or kSysNoKey.
uint8_t SysMacKeyFromScancode(uint32_t scancode);
