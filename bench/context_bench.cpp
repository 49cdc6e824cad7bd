// Drawing through contexts against pixman and SDL on the same pixels: rectangle fills
// against pixman_fill, tiled image draws against a pixman REPEAT composite, and scaled
// image draws against SDL_BlitScaled.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "support/paired.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"

namespace {

// A 32-bit image with a context over it.
struct Target {
    // Declared before image because the constructor passes its address to DT_ImageCreate, and the
    // benchmarks reuse it as the rectangle to draw.
    DT_Rect bounds;
    DT_Image image;
    GWorldPtr world;
    DT_Context context;
    // Each step needs the one before it: the open tool, the image, a world over the image's
    // pixels, and a context on that world's port.
    explicit Target(int32_t w, int32_t h) : bounds(DT_GetRect(0, 0, w, h)) {
        DT_Open();
        image = DT_ImageCreate(&bounds, 32, nullptr);
        world = _DT_MacPixMapToMacGWorld(DT_PeekAtSysImage(image));
        context = DT_ContextCreateRaw(GetGWorldPort(world), 0);
    }
    // Takes things down in reverse, so the context goes before its world and the world before the
    // pixels it draws into.
    ~Target() {
        DT_ContextDispose(context);
        DisposeGWorld(world);
        DT_ImageDispose(image);
    }
};

void FillRect(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Target target(n, n);
    // Alpha comes first, so this is the same opaque red as the 0xFFFF0000 given to pixman.
    const DT_Color red = {255, 255, 0, 0};
    DT_SetFillColor(target.context, &red);
    // The reference fills a buffer of its own. pixman_fill counts its stride in 32-bit words,
    // hence n and not n * 4.
    std::vector<uint32_t> bits(size_t(n) * size_t(n));
    tsbench::Paired(
        state, [&] { DT_PaintRect(target.context, &target.bounds); },
        [&] { pixman_fill(bits.data(), n, 32, 0, 0, n, n, 0xFFFF0000); });
    // The leading 64-bit cast keeps the whole product in 64 bits. A side of 64 counts 16,384 bytes
    // per iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 4);
}
BENCHMARK(FillRect)->Arg(64)->Arg(512)->UseManualTime();

void TileImage(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Target target(n, n);
    Target tile(32, 32);
    // Pixman borrows these vectors, so they must live until both images are released below. The 32
    // x 32 source covers a 64 x 64 target in 4 tiles and a 512 x 512 one in 256.
    std::vector<uint32_t> dst(size_t(n) * size_t(n)), src(32 * 32, 0xFF336699);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, n, n, dst.data(), n * 4);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 32, 32, src.data(), 32 * 4);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NORMAL);
    tsbench::Paired(
        state,
        [&] {
            DT_DrawImageTile(target.context, &target.bounds, nullptr, tile.image, nullptr, nullptr,
                             nullptr);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, n, n); });
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 4);
}
BENCHMARK(TileImage)->Arg(64)->Arg(512)->UseManualTime();

void ScaleImage(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    Target target(n, n);
    Target source(128, 128);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
    // SDL turns blending on for surfaces with an alpha channel. Switching it off makes the
    // reference a plain scaled copy.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    // SDL may write the clipped rectangle back into this one. As it matches the destination
    // exactly, it stays the same from run to run.
    SDL_Rect whole = {0, 0, n, n};
    tsbench::Paired(
        state,
        [&] {
            DT_DrawImage(target.context, &target.bounds, source.image, nullptr, nullptr, nullptr);
        },
        [&] { SDL_BlitScaled(from, nullptr, to, &whole); });
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
    state.SetBytesProcessed(int64_t(state.iterations()) * n * n * 4);
}
// From a 128-pixel source, 96 shrinks to three quarters and 300 enlarges about 2.3 times, so
// neither size is a whole-number scale.
BENCHMARK(ScaleImage)->Arg(96)->Arg(300)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
