// The device volume: ALSA's "Master" simple control on the default card. A control
// without per-channel volumes answers for its one (mono) channel on both sides.
#pragma once
#include <cstdint>

// Drops ALSA's own messages (no card, no such control): the library writes no log.
void SysAlsaSilenceMessages();

int32_t SysAlsaMasterGet(float* left, float* right);
int32_t SysAlsaMasterSet(float left, float right);
bool SysAlsaMasterWritable();
int32_t SysAlsaMasterMuted(bool* muted);
