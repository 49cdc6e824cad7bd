// The voice list's shared helpers: reports to sound procedures and finding voices again
// after a procedure may have changed the list.
#pragma once
#include "tessera/internal/sound.h"

namespace sound {

// The report record of a voice.
ST_SoundSpec InfoOf(const ST_Voice& voice);
// Calls a sound procedure; meanwhile the global lock is only tried on this thread, so a
// procedure never waits for it while the sound lock is held.
void CallSoundProc(ST_SoundProc proc, uint32_t event, uintptr_t cookie, ST_SoundSpec* info);
// The list position of the voice with that serial, or -1.
int32_t FindSerial(uint32_t serial);
// True when which names the voice: 0, its cookie or its sound.
bool Names(const ST_Voice& voice, uintptr_t which);
// Drops every voice without reports, waiting at most that long for the sound lock (a
// thread stopped by a fatal signal may hold it). When the lock stays taken the voices
// keep playing, so from then on no sound is freed: the render thread may still read it.
void DropVoicesWithin(uint32_t milliseconds);

}  // namespace sound
