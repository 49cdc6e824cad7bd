// The audio output: one stream of 16-bit stereo frames at the tool's rate, mixed by the
// render callback.
#include "platform/sys_audio.h"
#include "tessera/internal/sound.h"

namespace {

constexpr uint32_t kDefaultHertz = 44100;
constexpr uint32_t kFramesPerBuffer = 1024;

}  // namespace

void _ST_CoreBufferCallBack(void*, int16_t* frames, uint32_t frameCount) { _ST_MixerDispatch(frames, frameCount); }

TSError _ST_GetCurrentSampleRate(uint32_t* rate) {
    if (!rate) return kTSErrParam;
    // The result is 16.16 fixed point, so its whole part holds at most 65535 Hz: 48000 becomes
    // 0xBB800000 and a higher rate is clamped. A rate of 0 falls back to the default.
    const uint32_t hertz = SysAudioLastRate();
    *rate = hertz == 0 ? kDefaultHertz << 16 : (hertz > 65535 ? 65535u : hertz) << 16;
    return kTSNoError;
}

TSError _ST_GetDefaultAU(const char** unit) {
    const SysAudioBackend* backend = SysAudioChoose();
    if (!backend) return kSTErrNoOutput;
    if (unit) *unit = backend->name;
    return kTSNoError;
}

TSError _ST_MatchAUFormats(const char**, const ST_StreamFormat* format, uint32_t) {
    if (!format) return kTSErrParam;
    const SysAudioFormat f{format->rate, format->channels, format->bits, format->framesPerBuffer};
    return SysAudioOpen(f) == 0 ? TSError(kTSNoError) : TSError(kSTErrNoOutput);
}

TSError _ST_SetCallback(const char**, void (*proc)(void*, int16_t*, uint32_t), void* refcon, uint32_t) {
    return SysAudioStart(proc, refcon) == 0 ? TSError(kTSNoError) : TSError(kSTErrOutput);
}

// Chooses the backend, opens it, then starts the callback; each step runs only if the one before
// succeeded. ST_Open sets gSampleRate before calling this, and rendering may begin as soon as the
// callback is set.
TSError _ST_CreateSoundPump(void) {
    ST_StreamFormat format{};
    format.rate = gSampleRate ? UFix32_To_UInt32(gSampleRate) : kDefaultHertz;
    format.channels = 2;
    format.bits = 16;
    format.framesPerBuffer = kFramesPerBuffer;
    const char* unit = nullptr;
    TSError err = _ST_GetDefaultAU(&unit);
    if (!err) err = _ST_MatchAUFormats(&unit, &format, 0);
    if (!err) err = _ST_SetCallback(&unit, _ST_CoreBufferCallBack, nullptr, 0);
    if (err) {
        // A failure at any step closes the output here, so the caller has nothing to undo and
        // gPumpCreated is left alone.
        _ST_DisposeSoundPump();
        return err;
    }
    gPumpCreated = 1;
    return kTSNoError;
}

void _ST_DisposeSoundPump(void) { SysAudioClose(); }
