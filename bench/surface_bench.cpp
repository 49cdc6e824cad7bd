// Blitting dirty rectangles of a 1280 x 800 backing store to a window: DT_SurfaceBlitRects
// on the SDL back end against SDL_BlitSurface and SDL_UpdateWindowSurfaceRects of the same
// rectangles from an SDL surface to an SDL window. Needs an X display; without one the
// program runs itself again under xvfb-run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/sys_video.h"
#include "support/paired.h"
#include "tessera/display.h"
#include "tessera/system.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800;

// count rectangles of size x size spread over the store.
std::vector<DT_Rect> Rects(int count, int size) {
    std::vector<DT_Rect> rects;
    const int columns = kWidth / size, rows = kHeight / size;
    for (int i = 0; i < count; ++i) {
        const int cell = (i * 7919) % (columns * rows);
        const int x = (cell % columns) * size, y = (cell / columns) * size;
        rects.push_back(DT_Rect{x, y, x + size, y + size});
    }
    return rects;
}

struct Reference {
    SDL_Window* window = nullptr;
    SDL_Surface* store = nullptr;
    Reference() {
        window = SDL_CreateWindow("reference", 0, 0, kWidth, kHeight, SDL_WINDOW_SHOWN);
        store = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(store, nullptr, 0xFF336699u);
        SDL_SetSurfaceBlendMode(store, SDL_BLENDMODE_NONE);
    }
    ~Reference() {
        SDL_FreeSurface(store);
        SDL_DestroyWindow(window);
    }
    void Blit(const std::vector<SDL_Rect>& rects) {
        SDL_Surface* target = SDL_GetWindowSurface(window);
        for (const SDL_Rect& r : rects) {
            SDL_Rect from = r, to = r;
            SDL_BlitSurface(store, &from, target, &to);
        }
        SDL_UpdateWindowSurfaceRects(window, rects.data(), int(rects.size()));
    }
};

void BlitRects(benchmark::State& state) {
    const int count = int(state.range(0)), size = int(state.range(1)), method = int(state.range(2));
    DT_Open();
    const Rect bounds{0, 0, kHeight, kWidth};
    WindowRef window = SYS_WindowCreate(&bounds, "ours");
    gDrawMethod = method;
    DT_Surface surface = window ? DT_SurfaceCreateFromWindow(window) : nullptr;
    Reference reference;
    if (!surface || !reference.window || !reference.store) {
        state.SkipWithError("no window");
        DT_SurfaceDispose(surface);
        SYS_WindowDispose(window);
        return;
    }
    const DT_Color fill{255, 0x33, 0x66, 0x99};
    const DT_Rect all{0, 0, kWidth, kHeight};
    DT_SetFillColor(surface, &fill);
    DT_PaintRect(surface, &all);
    const std::vector<DT_Rect> ours = Rects(count, size);
    std::vector<SDL_Rect> theirs;
    for (const DT_Rect& r : ours) theirs.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    tsbench::Paired(
        state, [&] { DT_SurfaceBlitRects(surface, int32_t(ours.size()), ours.data()); },
        [&] { reference.Blit(theirs); });
    state.SetItemsProcessed(state.iterations() * count);
    DT_SurfaceDispose(surface);
    SYS_WindowDispose(window);
}

// Rectangles, their side, the drawing method (0 a private store, 1 the window's buffer).
BENCHMARK(BlitRects)
    ->Args({16, 64, 0})
    ->Args({16, 64, 1})
    ->Args({256, 32, 0})
    ->Args({256, 32, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !std::getenv("TESSERA_BENCH_NO_XVFB")) {
        // Run again under a virtual X server.
        setenv("TESSERA_BENCH_NO_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
    }
    setenv("TESSERA_VIDEO", "sdl", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
