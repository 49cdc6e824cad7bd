// The user's keymap as the X server holds it: read over a connection of our own to the
// same display (the server and its keymap are the ones SDL's windows use) and installed
// as the keyboard layout (sys_keymap).
#pragma once
#include "tessera/core.h"

// Reads the core keyboard's keymap of display (null: DISPLAY) and installs it. 0; -7003
// when there is no X server or it lacks the keyboard extension; -7004.
TSError SysKeymapUseServer(const char* display);
