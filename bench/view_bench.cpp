// Drawing a page into its off-screen surface and showing it in the window: a 400 x 300 view
// with a tiled background and BORDER items, on the virtual back end, against pixman's
// REPEAT composite of the same tile, pixman fills standing in for the borders, and
// SDL_BlitSurface of the area to a window-sized surface.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/interface.h"
#include "tessera/system.h"

namespace {

constexpr int kWidth = 400, kHeight = 300, kTile = 64;

struct VirtualVideo {
    VirtualVideo() { setenv("TESSERA_VIDEO", "virtual", 0); }
} gVirtual;

// Border rectangles of the page, in a grid.
std::vector<DT_Rect> Borders(int count) {
    std::vector<DT_Rect> out;
    for (int i = 0; i < count; ++i) {
        const int x = 10 + (i % 4) * 95, y = 10 + (i / 4) * 70;
        out.push_back(DT_Rect{x, y, x + 85, y + 60});
    }
    return out;
}

void DrawPage(benchmark::State& state) {
    const int count = int(state.range(0));
    if (IT_Open() != 0) {
        state.SkipWithError("no tool");
        return;
    }
    const Rect bounds{0, 0, kHeight, kWidth};
    WindowRef window = SYS_WindowCreate(&bounds, "bench");
    std::string markup = "<INTERFACE><PAGE>";
    for (const DT_Rect& r : Borders(count))
        markup += "<BORDER RECT=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                  std::to_string(r.right) + "," + std::to_string(r.bottom) +
                  " TITLE=Border INDENT=2 BGCOLOR=#C0C0C0></BORDER>";
    markup += "</PAGE></INTERFACE>";
    Indirect bytes = IndirectInitialize(markup.data(), uint32_t(markup.size()));
    IT_View view = nullptr;
    const bool ready = window && bytes &&
                       FT_FileSave(kFTPathTemporary, FT_PathID("bench.iml"), 1, 0, 0, bytes) == 0 &&
                       IT_ViewCreate(window, nullptr, nullptr, 0, 0, &view) == 0 &&
                       IT_ViewChange(view, kFTPathTemporary, FT_PathID("bench.iml"), nullptr, nullptr) == 0;
    IndirectDeallocate(bytes);
    if (!ready) {
        state.SkipWithError("no view");
        IT_Close();
        if (window) SYS_WindowDispose(window);
        return;
    }
    const DT_Rect tileBounds{0, 0, kTile, kTile};
    view->backgroundImage = DT_ImageCreate(&tileBounds, kDTFormat24, nullptr);
    DT_AlphaInfoDefaults(&view->backgroundAlpha);
    DT_ImageInfo info{};
    DT_ImageLock(view->backgroundImage, nullptr, &info, nullptr);
    for (int y = 0; y < kTile; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(info.baseAddress) + y * info.rowBytes);
        for (int x = 0; x < kTile; ++x) row[x] = x < kTile / 2 ? 0xFF336699u : 0xFFFFFFFFu;
    }
    DT_ImageUnlock(view->backgroundImage, nullptr);
    DT_ImagePreflightTile(view->backgroundImage, nullptr);

    // The reference: the same tile repeated, the borders filled, the area blitted.
    std::vector<uint32_t> tilePixels(kTile * kTile, 0xFFFFFFFFu), page(kWidth * kHeight);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile / 2; ++x) tilePixels[y * kTile + x] = 0xFF336699u;
    pixman_image_t* tile = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTile, kTile, tilePixels.data(), kTile * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, page.data(), kWidth * 4);
    pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
    std::vector<pixman_rectangle16_t> fills, lines;
    for (const DT_Rect& r : Borders(count)) {
        fills.push_back({int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left), uint16_t(r.bottom - r.top)});
        lines.push_back({int16_t(r.left), int16_t(r.top), uint16_t(r.right - r.left), 1});
        lines.push_back({int16_t(r.left), int16_t(r.bottom - 1), uint16_t(r.right - r.left), 1});
        lines.push_back({int16_t(r.left), int16_t(r.top), 1, uint16_t(r.bottom - r.top)});
        lines.push_back({int16_t(r.right - 1), int16_t(r.top), 1, uint16_t(r.bottom - r.top)});
    }
    const pixman_color_t grey{0xC0C0, 0xC0C0, 0xC0C0, 0xFFFF}, black{0, 0, 0, 0xFFFF};
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(page.data(), kWidth, kHeight, 32, kWidth * 4,
                                                             SDL_PIXELFORMAT_XRGB8888);
    SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    tsbench::Paired(
        state, [&] { _IT_ViewHandleDraw(view, nullptr, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, tile, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &grey, int(fills.size()), fills.data());
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &black, int(lines.size()), lines.data());
            SDL_Rect all{0, 0, kWidth, kHeight};
            SDL_BlitSurface(source, &all, screen, &all);
        });
    state.SetItemsProcessed(state.iterations() * count);
    SDL_FreeSurface(source);
    SDL_FreeSurface(screen);
    pixman_image_unref(tile);
    pixman_image_unref(target);
    IT_Close();
    SYS_WindowDispose(window);
}

// Borders on the page.
BENCHMARK(DrawPage)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
