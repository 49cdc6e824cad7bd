// Opening and closing the sound tool.
#include "platform/sys_signals.h"
#include "sound/voice_list.h"
#include "tessera/internal/sound.h"

namespace {

// What the sound service reports as its version: a constant here.
constexpr uint32_t kSoundServiceVersion = 0x03800000;
constexpr uint32_t kLowestRate = 0x8000;  // 0.5 Hz: below it a buffer has no duration
// How long a close on the way out of a signal waits for the render thread to finish a block.
constexpr uint32_t kDyingLockMilliseconds = 100;

void CloseAtQuit() { ST_Close(); }

}  // namespace

TSError ST_Open(uint16_t maxVoices, uint32_t rate) {
    if (gSoundToolOpen) return kTSNoError;
    if (rate != 0 && rate < kLowestRate) return kTSErrParam;
    TSError err = PlatformOpen();
    if (!err) err = FT_Open();
    if (!err) err = CriticalCreate(&gCriticalSection);
    if (err) return err;
    SystemSetQuitProc(CloseAtQuit);
    gSndMgrVersion = kSoundServiceVersion;
    _ST_VoicesOpen(maxVoices);
    gSampleBits = 16;
    gNumChannels = 2;
    if (rate == 0) _ST_GetCurrentSampleRate(&rate);
    gSampleRate = rate;
    gSamplesPerBuffer = 1024;
    gBytesPerBuffer = 2 * 1024 * 16 / 8;
    gDurationBuffer = 1024000 / UFix32_To_UInt32(rate);
    err = _ST_CreateSoundPump();
    if (err) {
        CriticalDispose(&gCriticalSection);
        return err;
    }
    gSoundToolOpen = 1;
    ST_HaltSound(0);
    if (_ST_SupportsSystemVolume()) return _ST_GetSystemVolume(&gSaveLeftVolume, &gSaveRightVolume, &gSaveMaxVolume);
    return kTSNoError;
}

TSError ST_Close(void) {
    if (!gSoundToolOpen) return kTSNoError;
    // The output cannot be stopped from its own render thread, nor the list torn down
    // under a procedure that is walking it.
    if (_ST_InSoundProc()) return kTSErrState;
    // On the way out of a fatal signal another thread may be stopped holding the sound lock
    // or inside the render callback: nothing here may wait for it.
    const bool dying = SysSignalPathActive();
    // The output keeps rendering on the way out, so the voices go at once, unreported:
    // callers free their sounds and the records their procedures point at next.
    if (dying) sound::DropVoicesWithin(kDyingLockMilliseconds);
    else ST_HaltSound(0);
    if (gSaveMaxVolume != 0 && gRestoreSysVolume) {
        if (_ST_SupportsSystemVolume()) _ST_SetSystemVolume(gSaveLeftVolume, gSaveRightVolume);
        gRestoreSysVolume = 0;
        gSaveMaxVolume = 0;
    }
    gSoundToolOpen = 0;
    if (dying) return kTSNoError;
    _ST_DisposeSoundPump();
    CriticalDispose(&gCriticalSection);
    return kTSNoError;
}

uint8_t ST_IsOpen(void) { return gSoundToolOpen; }
