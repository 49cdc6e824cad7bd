// The SDL2 audio back end: SDL's audio thread pulls signed 16-bit stereo frames in host
// order at the tool's rate; SDL converts them to the device's own format and rate. The
// device volume is ALSA's "Master" control.
#include <SDL.h>
#include <signal.h>

#include "platform/sys_audio.h"
#include "platform/sys_audio_alsa.h"
#include "platform/sys_signals.h"

namespace {

SDL_AudioDeviceID gDevice = 0;

void SDLCALL Callback(void*, Uint8* stream, int length) {
    SysAudioRender(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
}

bool Available() { return true; }

int32_t Open(const SysAudioFormat& format, const char*) {
    // SDL's thread must leave the library's signals to the game's threads, and SDL must
    // not take over SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SysAlsaSilenceMessages();  // SDL's ALSA driver would report a missing card on stderr
    sigset_t saved;
    pthread_sigmask(SIG_SETMASK, nullptr, &saved);
    SysBlockLibrarySignals();
    int32_t result = kSysAudioErrNoDevice;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = int(format.rate);
        want.format = AUDIO_S16SYS;
        want.channels = uint8_t(format.channels);
        want.samples = uint16_t(format.framesPerBuffer);
        want.callback = Callback;
        SDL_AudioSpec have{};
        gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (gDevice != 0) {
            result = 0;
        } else {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}

int32_t Start() {
    if (!gDevice) return kSysAudioErrStart;
    SDL_PauseAudioDevice(gDevice, 0);
    return 0;
}

void Close() {
    if (!gDevice) return;
    SDL_CloseAudioDevice(gDevice);  // waits for the audio thread
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

extern const SysAudioBackend kSysAudioSDL = {
    "sdl", "SDL2 audio, device volume through ALSA's Master control", Available, Open, Start, Close,
    SysAlsaMasterGet, SysAlsaMasterSet, SysAlsaMasterWritable, SysAlsaMasterMuted};
