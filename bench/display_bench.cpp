// The display tool's regions and image creation, side by side with pixman doing the same
// work directly.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "platform/sys_region.h"
#include "support/paired.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"

namespace {

// The fixed seed gives the same rectangles on each call. Corners lie from 0 to 2000 and extents
// from 1 to 200, so no rectangle is empty and no edge passes 2200.
std::vector<DT_Rect> RandomRects(size_t count) {
    std::mt19937 random(1000);
    std::uniform_int_distribution<int> coordinate(0, 2000), extent(1, 200);
    std::vector<DT_Rect> rects(count);
    for (DT_Rect& r : rects) {
        const int x = coordinate(random), y = coordinate(random);
        r = DT_GetRect(x, y, x + extent(random), y + extent(random));
    }
    return rects;
}

void RegionUnion(benchmark::State& state) {
    const std::vector<DT_Rect> rects = RandomRects(1000);
    DT_Region acc = DT_RegionCreate(), piece = DT_RegionCreate();
    pixman_region32_t pacc, ppiece;
    // Both regions start out empty but valid, so the first pass may finish them before setting
    // them up again.
    pixman_region32_init(&pacc);
    pixman_region32_init(&ppiece);
    tsbench::Paired(
        state,
        [&] {
            // Starts each pass from nothing. Otherwise later passes would add rectangles to a
            // union that already contains them.
            DT_SetRegionEmpty(acc);
            for (const DT_Rect& r : rects) {
                DT_SetRegionRect(piece, &r);
                DT_RegionUnion(acc, acc, piece);
            }
            benchmark::DoNotOptimize(acc);
        },
        [&] {
            // Pixman's way to empty a region: fini releases any box storage, and init makes it
            // valid again. Calling init alone would lose that storage.
            pixman_region32_fini(&pacc);
            pixman_region32_init(&pacc);
            for (const DT_Rect& r : rects) {
                pixman_region32_fini(&ppiece);
                // Pixman wants a width and height where our call takes the edges, hence the
                // subtractions. A rectangle from 10 to 50 is passed as 10 with a width of 40.
                pixman_region32_init_rect(&ppiece, r.left, r.top, unsigned(r.right - r.left),
                                          unsigned(r.bottom - r.top));
                pixman_region32_union(&pacc, &pacc, &ppiece);
            }
            benchmark::DoNotOptimize(pacc);
        });
    DT_RegionDispose(acc);
    DT_RegionDispose(piece);
    pixman_region32_fini(&pacc);
    pixman_region32_fini(&ppiece);
}
BENCHMARK(RegionUnion)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Intersects the union of 1,000 rectangles with each of 1,000 others.
void RegionIntersect(benchmark::State& state) {
    // The first 1,000 rectangles form the area and the rest are the probes, so the two sets come
    // from different draws.
    const std::vector<DT_Rect> rects = RandomRects(2000);
    DT_Region area = DT_RegionCreate(), piece = DT_RegionCreate(), out = DT_RegionCreate();
    for (size_t i = 0; i < 1000; ++i) {
        DT_SetRegionRect(piece, &rects[i]);
        DT_RegionUnion(area, area, piece);
    }
    pixman_region32_t parea, ppiece, pout;
    pixman_region32_init(&parea);
    pixman_region32_init(&ppiece);
    pixman_region32_init(&pout);
    int count = 0;
    // The boxes are read straight from our region's inner pixman region, so both sides intersect
    // an identical area. The pointer is borrowed from area, and the next call copies the boxes.
    const pixman_box32_t* boxes = pixman_region32_rectangles(&area->area, &count);
    // parea has been nothing but empty so far and owns no storage, so it can be set up again
    // without a fini.
    pixman_region32_init_rects(&parea, boxes, count);
    tsbench::Paired(
        state,
        [&] {
            for (size_t i = 1000; i < 2000; ++i) {
                DT_SetRegionRect(piece, &rects[i]);
                // The result goes to a separate region, so area keeps its shape and the passes
                // need no reset.
                DT_RegionIntersect(out, area, piece);
            }
            benchmark::DoNotOptimize(out);
        },
        [&] {
            for (size_t i = 1000; i < 2000; ++i) {
                const DT_Rect& r = rects[i];
                // piece gets the same treatment on our side: a new rectangle for each probe, with
                // the old one released first.
                pixman_region32_fini(&ppiece);
                pixman_region32_init_rect(&ppiece, r.left, r.top, unsigned(r.right - r.left),
                                          unsigned(r.bottom - r.top));
                pixman_region32_intersect(&pout, &parea, &ppiece);
            }
            benchmark::DoNotOptimize(pout);
        });
    DT_RegionDispose(area);
    DT_RegionDispose(piece);
    DT_RegionDispose(out);
    pixman_region32_fini(&parea);
    pixman_region32_fini(&ppiece);
    pixman_region32_fini(&pout);
}
BENCHMARK(RegionIntersect)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A direct image against a pixman image of the same size; both zero their pixels.
void ImageCreate32(benchmark::State& state) {
    const int side = int(state.range(0));
    const DT_Rect bounds = DT_GetRect(0, 0, side, side);
    tsbench::Paired(
        state,
        [&] {
            // Creation and disposal are timed together, so images do not pile up over the
            // iterations.
            DT_Image image = DT_ImageCreate(&bounds, 32, nullptr);
            benchmark::DoNotOptimize(image);
            DT_ImageDispose(image);
        },
        [&] {
            // With null bits and a zero stride, pixman allocates the pixels itself and frees them
            // on the last unref, which matches what our side does.
            pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, nullptr, 0);
            benchmark::DoNotOptimize(image);
            pixman_image_unref(image);
        });
}
// At 4 bytes a pixel the sizes are 16 KiB and 1 MiB, which shows how the cost of clearing grows
// beside the fixed cost of creation.
BENCHMARK(ImageCreate32)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

// An 8-bit image builds its 4096-entry nearest-colour table from the palette; pixman's a8
// image has none, so the ratio shows that cost, and InverseTable shows it alone.
void ImageCreate8(benchmark::State& state) {
    DT_Open();
    const int side = int(state.range(0));
    const DT_Rect bounds = DT_GetRect(0, 0, side, side);
    tsbench::Paired(
        state,
        [&] {
            // The null palette leaves the choice of colours to the library.
            DT_Image image = DT_ImageCreate(&bounds, 8, nullptr);
            benchmark::DoNotOptimize(image);
            DT_ImageDispose(image);
        },
        [&] {
            pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8, side, side, nullptr, 0);
            benchmark::DoNotOptimize(image);
            pixman_image_unref(image);
        });
}
// The table has the same number of entries at either size, so it should weigh more on the 64-pixel
// image than on the 512-pixel one.
BENCHMARK(ImageCreate8)->Arg(64)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

void InverseTable(benchmark::State& state) {
    DT_Open();
    uint8_t inverse[4096];
    // There is no reference here, so this is an ordinary benchmark loop with the library's own
    // timing instead of a pair.
    for (auto _ : state) {
        // Rebuilds the whole table in the same buffer each time. The next call marks it as used,
        // so the work cannot be optimised away.
        _DT_PaletteToInverse(inverse, &gDT_DefaultPalette);
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(InverseTable)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
