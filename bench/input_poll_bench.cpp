// Polling the mouse and the keys, each read pumping the host's events first: ours
// (InputReadMouseState, then InputReadKeyState, over the SDL back end) against SDL's own
// (SDL_PumpEvents with SDL_GetMouseState, then SDL_PumpEvents with SDL_GetKeyboardState).
// Runs on the X display when there is one, else on SDL's dummy video driver; run it under
// xvfb-run for a real server.
#include <SDL2/SDL.h>
#include <stdlib.h>

#include "platform/sys_video.h"
#include "support/paired.h"
#include "tessera/input.h"

namespace {

bool OpenVideo() {
    static const bool ok = [] {
        const char* display = getenv("DISPLAY");
        if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("TESSERA_VIDEO", "sdl", 1);
        return PlatformOpen() == kTSNoError && SysVideoOpen();
    }();
    return ok;
}

void BM_PollMouseAndKeys(benchmark::State& state) {
    if (!OpenVideo()) {
        state.SkipWithError("no video");
        return;
    }
    constexpr int kReads = 200;
    uint64_t sink = 0;
    tsbench::Paired(
        state,
        [&] {
            for (int i = 0; i < kReads; ++i) {
                MouseEvent m;
                KeyState k;
                sink += InputReadMouseState(nullptr, &m);
                sink += InputReadKeyState(nullptr, &k);
            }
        },
        [&] {
            for (int i = 0; i < kReads; ++i) {
                int x = 0, y = 0;
                SDL_PumpEvents();
                sink += SDL_GetMouseState(&x, &y);
                SDL_PumpEvents();
                int n = 0;
                sink += SDL_GetKeyboardState(&n)[SDL_SCANCODE_A];
            }
        });
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_PollMouseAndKeys)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
