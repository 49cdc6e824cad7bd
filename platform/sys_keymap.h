// The keyboard layout: keys with modifiers translated to Mac Roman characters
// through xkbcommon, with dead keys composed through the locale's Compose table,
// as the classic key translation does (a dead key gives 0 and waits for the next
// key). The layout is the XKB default (or what XKB_DEFAULT_* name) until a
// host back end or a test installs another.
#pragma once
#include <cstdint>

#include "tessera/core.h"

// Mac modifier flags of a key code passed to SysKeyTranslate, above its 7-bit key.
constexpr uint16_t kSysKeyCommand = 0x0100;
constexpr uint16_t kSysKeyShift = 0x0200;
constexpr uint16_t kSysKeyCapsLock = 0x0400;
constexpr uint16_t kSysKeyOption = 0x0800;
constexpr uint16_t kSysKeyControl = 0x1000;

// Installs the layout named by XKB rule names (any may be null: the default);
// 0, -7003 when xkb has no such layout (the old one stays), -7004.
TSError SysKeymapUseNames(const char* layout, const char* variant, const char* options);
// Installs a layout from keymap text, as an X server hands it out; same results.
TSError SysKeymapUseText(const char* text);
// A number that changes whenever another layout is installed; 0 before the first.
uint32_t SysKeymapGeneration();

// Translates key (a Mac key code or'ed with kSysKey* flags) with the dead-key
// state *deadKey (the caller's, 0 at first) into a Mac Roman character: the
// control codes of the classic special keys, the substitute for characters Mac
// Roman lacks, 0 for a dead key (kept in *deadKey) or a key without a character.
// Game thread.
uint8_t SysKeyTranslate(uint16_t key, uint32_t* deadKey);
