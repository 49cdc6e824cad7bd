// The cursor shown over the game's windows: the arrow, the system's own cursors by the
// classic theme numbers (1 I-beam, 2 cross, 3 plus, 4 watch), or a 16 x 16 image with
// its mask (the classic rule: black where image and mask are set, white where only the
// mask is, the screen inverted where only the image is). While SDL shows windows the
// cursor is SDL's; the virtual back end only remembers it. Game thread.
#pragma once
#include <cstdint>

#include "platform/sys_cursor.h"

enum : int16_t { kSysCursorArrow = 0, kSysCursorIBeam = 1, kSysCursorCross = 2, kSysCursorPlus = 3, kSysCursorWatch = 4 };

// What is shown: a theme number, or -1 for an image.
struct SysCursorShown {
    int16_t theme = kSysCursorArrow;
    SysCursorImage image{};
    int32_t hidden = 0;  // hide calls not yet balanced by shows
    int32_t changes = 0; // how often the cursor was set (tests)
};

// The arrow, shown (the hide level is reset).
void SysInitCursor();
// A theme cursor (1-4; others give the arrow).
void SysSetThemeCursor(int16_t theme);
void SysSetCursorImage(const SysCursorImage& image);
// 'CURS' resource id through the resource chain, decoded; false when it is missing,
// shorter than 68 bytes or its hot spot lies outside the image.
bool SysGetCursor(int16_t id, SysCursorImage* out);
void SysHideCursor();
void SysShowCursor();
const SysCursorShown& SysCursorCurrent();
