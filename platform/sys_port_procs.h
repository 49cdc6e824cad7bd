// QuickDraw's bottleneck procedures: a port may carry its own rectangle and region
// procedures, through which the host UI's controls and dialogs draw their shapes, so
// that a caller can replace them (the interface tool drops erasing, so controls draw
// over a view's background). Without installed procedures a port draws with the
// standard ones. Game thread.
#pragma once
#include <cstdint>

#include "platform/sys_port.h"

// Drawing verbs.
enum : int16_t { kSysFrame = 0, kSysPaint = 1, kSysErase = 2, kSysInvert = 3, kSysFill = 4 };

struct SysPortProcs {
    bool (*rectProc)(SysPort* port, int16_t verb, const Rect& r);
    bool (*rgnProc)(SysPort* port, int16_t verb, const SysRegion* region);
};

// The standard procedures: frame with the pen, paint with the pen's pattern and mode
// (fill paints too), erase with the back colour, invert.
bool SysStdRect(SysPort* port, int16_t verb, const Rect& r);
bool SysStdRgn(SysPort* port, int16_t verb, const SysRegion* region);
// The standard procedures as a table.
SysPortProcs SysStdProcs();

// Installs procs on port (copied; null puts the standard ones back); the installed
// table, or null for the standard ones. The installation ends with the port's
// window.
void SysSetPortProcs(const SysPort* port, const SysPortProcs* procs);
const SysPortProcs* SysGetPortProcs(const SysPort* port);
void SysForgetPortProcs(const SysPort* port);

// Draws through the port's procedures.
bool SysPortRect(SysPort* port, int16_t verb, const Rect& r);
bool SysPortRgn(SysPort* port, int16_t verb, const SysRegion* region);
