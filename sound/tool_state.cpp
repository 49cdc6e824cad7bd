// The sound tool's exported state that the output and the tool's life cycle own.
#include "tessera/internal/sound.h"

uint8_t gSoundToolOpen = 0;
uint32_t gSndMgrVersion = 0;
uint32_t gSampleRate = 0;
uint32_t gSampleBits = 0;
uint32_t gNumChannels = 0;
uint32_t gSamplesPerBuffer = 0;
uint32_t gBytesPerBuffer = 0;
uint32_t gDurationBuffer = 0;
const uint32_t gMixerBufferSize = 8192;
const uint32_t gOutputBufferSize = 8192;
uint8_t gPumpCreated = 0;
uint32_t gSaveLeftVolume = 0;
uint32_t gSaveRightVolume = 0;
uint32_t gSaveMaxVolume = 0;
uint8_t gRestoreSysVolume = 0;
