// The idle pump: stands in for the event-loop timer that ran idle work every 0.1 s
// while the game sat in a modal loop. The host's own blocking loops call
// SysPumpTick about every 0.1 s on the game's thread; it runs the installed procedure.
#pragma once
#include <cstdint>

using SysPumpProc = void (*)();

// Installs the pump procedure (one at a time); returns a non-null reference, or null
// when a procedure is already installed or proc is null.
void* SysPumpInstall(SysPumpProc proc);
// Removes the installation that reference names; other references are ignored.
void SysPumpRemove(void* reference);
// Runs the installed procedure, if any.
void SysPumpTick();
// Sleeps until the monotonic clock reaches the deadline (microseconds), running
// the pump first and then at least every 0.1 s.
void SysPumpSleepUntil(uint64_t deadlineMicroseconds);
