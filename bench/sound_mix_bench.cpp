// Mixing voices: ours against SDL_mixer on the same sound, both pulled by SDL's disk driver
// (writing to /dev/null without delay), timed from the end of one output callback to the end
// of the next (SDL_mixer's through Mix_SetPostMix); and how many voices one core mixes in
// real time.
#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/sound.h"
#include "../tests/support/sound_files.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kFrames = 1024;
constexpr uint32_t kCallbacks = 40;  // timed callbacks an iteration

// Counts callbacks and keeps the time of the first and the last counted one.
struct CallbackClock {
    std::mutex mutex;
    std::condition_variable done;
    uint32_t count = 0, wanted = 0;
    Clock::time_point first, last;

    void Tick() {
        std::lock_guard<std::mutex> lock(mutex);
        if (count >= wanted) return;
        const Clock::time_point now = Clock::now();
        if (count == 0) first = now;
        last = now;
        if (++count == wanted) done.notify_one();
    }
    // Lets the callbacks run until wanted + 1 have ended; the seconds between the first and
    // the last of them.
    template <class Run, class Stop>
    double Measure(Run run, Stop stop) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            count = 0;
            wanted = kCallbacks + 1;
        }
        run();
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return count >= wanted; });
        lock.unlock();
        stop();
        return std::chrono::duration<double>(last - first).count();
    }
};

CallbackClock gOurs, gReference;

void SDLCALL OurCallback(void*, Uint8* stream, int length) {
    _ST_MixerDispatch(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
    gOurs.Tick();
}

void SDLCALL ReferencePostMix(void*, Uint8*, int) { gReference.Tick(); }

// Ten seconds of a 22050 Hz mono 16-bit sine, as a WAVE file.
tstest::Bytes ToneFile() { return tstest::Wave({}, tstest::Samples16(tstest::Sine(220500), false)); }

// Both mixers, open once for the whole run.
struct Mixers {
    SDL_AudioDeviceID ours = 0;
    ST_Sound* sound = nullptr;
    Mix_Chunk* chunk = nullptr;
    bool ready = false;

    Mixers() {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        setenv("TESSERA_AUDIO", "null", 1);  // our voice list, mixed by our own SDL device below
        if (ST_Open(32, uint32_t(kRate) << 16) != 0 || SDL_Init(SDL_INIT_AUDIO) != 0) return;
        const tstest::Bytes file = ToneFile();
        Indirect h = IndirectInitialize(file.data(), uint32_t(file.size()));
        ST_LoadIndirect(h, &sound);
        IndirectDeallocate(h);
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kFrames;
        want.callback = OurCallback;
        ours = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (!sound || !ours || Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, kFrames) != 0) return;
        Mix_AllocateChannels(32);
        chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(file.data(), int(file.size())), 1);
        if (!chunk) return;
        Mix_SetPostMix(ReferencePostMix, nullptr);
        ready = true;
    }
};

Mixers& TheMixers() {
    static Mixers m;
    return m;
}

void BM_MixVoicesVsSDLMixer(benchmark::State& state) {
    Mixers& m = TheMixers();
    if (!m.ready) {
        state.SkipWithError("no SDL disk audio");
        return;
    }
    const int voices = int(state.range(0));
    auto ours = [&] {
        ST_HaltSound(0);
        for (int v = 0; v < voices; ++v) ST_PlaySound(m.sound, 1, 64);
        return gOurs.Measure([&] { SDL_PauseAudioDevice(m.ours, 0); }, [&] { SDL_PauseAudioDevice(m.ours, 1); });
    };
    auto reference = [&] {
        for (int v = 0; v < voices; ++v) {
            Mix_Volume(v, MIX_MAX_VOLUME / 2);
            Mix_PlayChannel(v, m.chunk, -1);
        }
        // Between measurements SDL_mixer's device runs with no channel playing.
        return gReference.Measure([] {}, [] { Mix_HaltChannel(-1); });
    };
    tsbench::Paired(state, ours, reference);
    state.counters["voices"] = voices;
}
BENCHMARK(BM_MixVoicesVsSDLMixer)->Arg(8)->Arg(16)->Arg(32)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The mixer alone on this thread: voices that one core mixes in real time at 44100 Hz.
void BM_RealTimeVoices(benchmark::State& state) {
    Mixers& m = TheMixers();
    if (!m.ready) {
        state.SkipWithError("no SDL disk audio");
        return;
    }
    SDL_PauseAudioDevice(m.ours, 1);
    ST_HaltSound(0);
    for (int v = 0; v < 32; ++v) ST_PlaySound(m.sound, 1, 64);
    std::vector<int16_t> frames(2 * kFrames);
    double seconds = 0;
    uint64_t buffers = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        _ST_MixerDispatch(frames.data(), kFrames);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++buffers;
        benchmark::DoNotOptimize(frames.data());
        if (gNumVoices < 32) {  // keep 32 playing
            state.PauseTiming();
            ST_HaltSound(0);
            for (int v = 0; v < 32; ++v) ST_PlaySound(m.sound, 1, 64);
            state.ResumeTiming();
        }
    }
    const double perBuffer = seconds / double(buffers ? buffers : 1);
    state.counters["realtime_voices"] = perBuffer > 0 ? 32.0 * (double(kFrames) / kRate) / perBuffer : 0;
}
BENCHMARK(BM_RealTimeVoices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
