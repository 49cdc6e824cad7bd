// Internal access to the quit list and the idle pump procedure.
#pragma once
#include "tessera/core.h"

// Takes the last quit procedure off the list: false when the list is empty; the
// procedure may be null (a null slot).
bool TakeLastQuitProc(QuitProc* proc);

// The pump procedure: runs the idle procedures when the game has not for 6 ticks.
void _MacOSEventLoopTimer();
