// The classic event queue over the one event source: the source's events become
// EventRecords with the classic kinds, taken in the classic order (activates first,
// then mouse, key, system and high-level events as they came, then updates of windows
// whose update region is not empty, then null events). Key events carry the character
// in the low byte of the message (translated through the keyboard layout, sys_keymap)
// and the Mac key code above it. A change of the front process gives a suspend or
// resume event; the window manager's close button a mouse-down in the close box (only
// for windows that have one); a quit request the high-level event 'aevt' 'quit'.
// Game thread.
#pragma once
#include <cstdint>

#include "tessera/system.h"

// Takes the first event that mask admits (bit 1 << what; high-level events bit 0x0400)
// into out. False when there is none: out then holds a null event with the mouse and
// the modifiers.
bool SysGetMacEvent(uint16_t mask, EventRecord* out);
// As SysGetMacEvent, waiting up to timeoutMilliseconds; the idle pump runs meanwhile.
bool SysWaitMacEvent(uint16_t mask, EventRecord* out, uint32_t timeoutMilliseconds);
// Whether an event of a kind in mask (1 << what) waits in the classic queue.
bool SysMacEventPending(uint16_t mask);
// Puts an event at the end of the classic queue.
void SysPostMacEvent(const EventRecord& event);
// Drops every event waiting in the classic queue (tests, closing).
void SysFlushMacEvents();

// High-level events: the quit event goes to the installed handler (-1708 when none or
// for any other event, which is not handled).
TSError SysProcessAppleEvent(const EventRecord* event);
void SysSetQuitEventHandler(SYS_QuitEventHandler handler);
