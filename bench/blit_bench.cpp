// Blitting against the libraries games use for the same work: memcpy for copies
// between images made alike, SDL2's surface blits and pixman's composites for
// format conversion, masked and alpha-channel blending, nearest scaling and tiling.
#include <SDL2/SDL.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/paired.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"

namespace {

// The constructor of gOpened runs DT_Open during static initialisation, before main, so the
// benchmarks below can create images without opening the display tool themselves.
struct Opened {
    Opened() { DT_Open(); }
} gOpened;

// Fills a new image with noise that depends only on the seed, so a run can be repeated with the
// same pixels. The noise goes into each byte of a pixel, including an alpha or unused byte. The
// bounds start at 0, 0, which SdlOver and PixmanOver rely on when they take right and bottom as
// the width and height.
DT_Image Make(int w, int h, int32_t format, uint32_t seed) {
    DT_Rect r = DT_GetRect(0, 0, w, h);
    DT_Image image = DT_ImageCreate(&r, format, nullptr);
    DT_ImageInfo info;
    DT_ImageLock(image, nullptr, &info, nullptr);
    std::mt19937 random(seed);
    auto* p = static_cast<uint8_t*>(info.baseAddress);
    // Rows are stepped by rowBytes because a row may be longer than its pixels. At 64 pixels of 4
    // bytes, 256 bytes are written per row and any padding after them is left alone.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * info.bytesPerPixel; ++x) p[y * info.rowBytes + x] = uint8_t(random());
    DT_ImageUnlock(image, nullptr);
    return image;
}

// A borrowed view of an image's pixels. It owns nothing and must not outlive the image.
struct Pixels {
    void* base;
    int rowBytes;
};

// Takes a lock and leaves it in place, so the raw address stays usable after the return. Wrapping
// one image for both SDL and pixman therefore locks it twice.
Pixels Base(DT_Image image) {
    const DT_ImageRecord* r = _DT_ImageGetImage(image);
    DT_ImageLock(image, nullptr, nullptr, nullptr);  // held for the benchmark's life
    return {r->baseAddress, r->rowBytes};
}

// Wraps the image's own pixels without copying them, so SDL and DT_ImageCopy work on the same
// memory. SDL_FreeSurface later releases just the wrapper, since SDL does not own pixels handed to
// it. The format must agree with the depth in the record.
SDL_Surface* SdlOver(DT_Image image, uint32_t format) {
    const DT_ImageRecord* r = _DT_ImageGetImage(image);
    Pixels p = Base(image);
    return SDL_CreateRGBSurfaceWithFormatFrom(p.base, r->bounds.right, r->bounds.bottom, r->depth, p.rowBytes,
                                              format);
}

// The pixman counterpart of SdlOver. Pixman takes the stride in bytes here and needs it to be a
// multiple of 4, even for 8-bit and 16-bit formats. Dropping the last reference leaves the pixels
// alone.
pixman_image_t* PixmanOver(DT_Image image, pixman_format_code_t format) {
    const DT_ImageRecord* r = _DT_ImageGetImage(image);
    Pixels p = Base(image);
    return pixman_image_create_bits(format, r->bounds.right, r->bounds.bottom, static_cast<uint32_t*>(p.base),
                                    p.rowBytes);
}

// The benchmark argument is the width of the destination. Heights are three quarters of it, so 64
// gives 64 x 48 and 1024 gives 1024 x 768.
int Side(benchmark::State& state) { return int(state.range(0)); }

// A raw copy between images made alike, against memcpy of the same rows.
void CopyAlike(benchmark::State& state, int32_t format) {
    const int n = Side(state);
    DT_Image src = Make(n, n * 3 / 4, format, 1), dst = Make(n, n * 3 / 4, format, 2);
    DT_AlphaInfo ignore;
    DT_AlphaInfoDefaults(&ignore);
    Pixels s = Base(src), d = Base(dst);
    // The byte count knows two cases, 4 bytes for kDTFormat32 and 2 for anything else, so another
    // 4-byte format would need its own case. A 1024-pixel row is 4096 bytes in the first case and
    // 2048 in the second.
    const int h = n * 3 / 4, bytes = n * (format == kDTFormat32 ? 4 : 2);
    tsbench::Paired(
        state, [&] { DT_ImageCopy(dst, nullptr, 0, src, nullptr, &ignore, nullptr); },
        [&] {
            // Copying row by row lets the two strides differ and skips padding.
            for (int y = 0; y < h; ++y)
                std::memcpy(static_cast<uint8_t*>(d.base) + y * d.rowBytes,
                            static_cast<uint8_t*>(s.base) + y * s.rowBytes, size_t(bytes));
            // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy
            // calls.
            benchmark::ClobberMemory();
        });
}
void CopyAlike32(benchmark::State& state) { CopyAlike(state, kDTFormat32); }
void CopyAlike16(benchmark::State& state) { CopyAlike(state, kDTFormat16); }
// At 4 bytes a pixel the small size is 12,288 bytes per image and the large one 3 MiB, so the two
// show the copy with little and with much memory traffic.
BENCHMARK(CopyAlike32)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyAlike16)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 32 to 16 bits and back: against SDL's blit and pixman's SRC composite.
void Convert(benchmark::State& state, bool pixman, bool down) {
    const int n = Side(state), h = n * 3 / 4;
    DT_Image wide = Make(n, h, kDTFormat24, 1), narrow = Make(n, h, kDTFormat15, 2);
    DT_Image src = down ? wide : narrow, dst = down ? narrow : wide;
    DT_AlphaInfo ignore;
    DT_AlphaInfoDefaults(&ignore);
    // SDL's RGB888 and pixman's x8r8g8b8 both describe 32-bit pixels with an unused top byte. With
    // no alpha channel, SDL does not turn on blending for the surface, so its blit is a pure
    // conversion.
    SDL_Surface* sw = SdlOver(wide, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* sn = SdlOver(narrow, SDL_PIXELFORMAT_RGB555);
    pixman_image_t* pw = PixmanOver(wide, PIXMAN_x8r8g8b8);
    pixman_image_t* pn = PixmanOver(narrow, PIXMAN_x1r5g5b5);
    // The direction is applied to the wrappers just as to src and dst above. The two must agree,
    // or the libraries would convert opposite ways.
    SDL_Surface *ss = down ? sw : sn, *sd = down ? sn : sw;
    pixman_image_t *ps = down ? pw : pn, *pd = down ? pn : pw;
    auto ours = [&] { DT_ImageCopy(dst, nullptr, 0, src, nullptr, &ignore, nullptr); };
    // The SRC operator replaces the destination. The six zeros are the source, mask and
    // destination origins, followed by the width and height.
    if (pixman)
        tsbench::Paired(state, ours, [&] { pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, n, h); });
    else
        tsbench::Paired(state, ours, [&] { SDL_BlitSurface(ss, nullptr, sd, nullptr); });
    SDL_FreeSurface(sw);
    SDL_FreeSurface(sn);
    pixman_image_unref(pw);
    pixman_image_unref(pn);
}
void Convert32To16VsSDL(benchmark::State& state) { Convert(state, false, true); }
void Convert32To16VsPixman(benchmark::State& state) { Convert(state, true, true); }
void Convert16To32VsSDL(benchmark::State& state) { Convert(state, false, false); }
void Convert16To32VsPixman(benchmark::State& state) { Convert(state, true, false); }
BENCHMARK(Convert32To16VsSDL)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Convert32To16VsPixman)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Convert16To32VsSDL)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Convert16To32VsPixman)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A source's own alpha channel over a 32-bit destination, against pixman OVER from an
// a8r8g8b8 source (premultiplied there; the work is the same).
void AlphaBlend(benchmark::State& state) {
    const int n = Side(state), h = n * 3 / 4;
    // Random alpha leaves few pixels for shortcuts: about 2 in 256 are fully transparent or fully
    // opaque, so nearly all need real blending.
    DT_Image src = Make(n, h, kDTFormat32, 1), dst = Make(n, h, kDTFormat24, 2);
    pixman_image_t* ps = PixmanOver(src, PIXMAN_a8r8g8b8);
    pixman_image_t* pd = PixmanOver(dst, PIXMAN_x8r8g8b8);
    // The last but one argument is null here, where the plain copies pass default alpha info. That
    // is what sets this blend apart from them.
    tsbench::Paired(
        state, [&] { DT_ImageCopy(dst, nullptr, 0, src, nullptr, nullptr, nullptr); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, n, h); });
    pixman_image_unref(ps);
    pixman_image_unref(pd);
}
BENCHMARK(AlphaBlend)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

// An 8-bit mask over a 32-bit destination, against pixman OVER with an a8 mask
// (pixman works premultiplied, so its pixels differ; the work is the same).
void MaskBlend(benchmark::State& state) {
    const int n = Side(state), h = n * 3 / 4;
    DT_Image src = Make(n, h, kDTFormat24, 1), dst = Make(n, h, kDTFormat24, 2);
    DT_Rect r = DT_GetRect(0, 0, n, h);
    // Built by hand because Make passes a null palette, and the mask needs gDT_AlphaPalette. The
    // separate seed keeps the mask unrelated to the colours of either image.
    DT_Image mask = DT_ImageCreate(&r, 8, &gDT_AlphaPalette);
    {
        DT_ImageInfo info;
        DT_ImageLock(mask, nullptr, &info, nullptr);
        std::mt19937 random(3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < n; ++x) static_cast<uint8_t*>(info.baseAddress)[y * info.rowBytes + x] = uint8_t(random());
        DT_ImageUnlock(mask, nullptr);
    }
    pixman_image_t* ps = PixmanOver(src, PIXMAN_x8r8g8b8);
    pixman_image_t* pd = PixmanOver(dst, PIXMAN_x8r8g8b8);
    pixman_image_t* pm = PixmanOver(mask, PIXMAN_a8);
    // The x8r8g8b8 source counts as opaque in pixman, so the mask alone sets the mix: a mask byte
    // of 128 gives about half source and half destination.
    tsbench::Paired(
        state, [&] { DT_ImageCopy(dst, nullptr, 0, src, mask, nullptr, nullptr); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, ps, pm, pd, 0, 0, 0, 0, 0, 0, n, h); });
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    pixman_image_unref(pm);
}
BENCHMARK(MaskBlend)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Nearest scaling to twice the size, against SDL_BlitScaled.
void ScaleNearest(benchmark::State& state) {
    // Halving the argument makes the destination, not the source, the stated size: 64 scales 32 x
    // 24 up to 64 x 48.
    const int n = Side(state) / 2, h = n * 3 / 4;
    DT_Image src = Make(n, h, kDTFormat24, 1), dst = Make(2 * n, 2 * h, kDTFormat24, 2);
    DT_AlphaInfo ignore;
    DT_AlphaInfoDefaults(&ignore);
    SDL_Surface* ss = SdlOver(src, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* sd = SdlOver(dst, SDL_PIXELFORMAT_RGB888);
    // No scale factor is passed. Null rectangles stand for the whole images on both sides, and the
    // difference in size calls for the scaling.
    tsbench::Paired(
        state, [&] { DT_ImageCopy(dst, nullptr, 0, src, nullptr, &ignore, nullptr); },
        [&] { SDL_BlitScaled(ss, nullptr, sd, nullptr); });
    SDL_FreeSurface(ss);
    SDL_FreeSurface(sd);
}
BENCHMARK(ScaleNearest)->Arg(64)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 64 x 64 tile over the destination, against pixman's REPEAT_NORMAL source.
void Tile(benchmark::State& state) {
    // The sizes start at 256 so that the tile repeats: 256 x 192 takes 4 x 3 tiles and 1024 x 768
    // takes 16 x 12. At 64 the destination would be smaller than one tile.
    const int n = Side(state), h = n * 3 / 4;
    DT_Image tile = Make(64, 64, kDTFormat24, 1), dst = Make(n, h, kDTFormat24, 2);
    DT_AlphaInfo ignore;
    DT_AlphaInfoDefaults(&ignore);
    pixman_image_t* ps = PixmanOver(tile, PIXMAN_x8r8g8b8);
    pixman_image_t* pd = PixmanOver(dst, PIXMAN_x8r8g8b8);
    // Without a repeat mode pixman treats pixels outside the source as transparent, and just the
    // first 64 x 64 corner would receive the tile.
    pixman_image_set_repeat(ps, PIXMAN_REPEAT_NORMAL);
    tsbench::Paired(
        state, [&] { DT_ImageTile(dst, nullptr, nullptr, 0, tile, nullptr, &ignore); },
        [&] { pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, n, h); });
    pixman_image_unref(ps);
    pixman_image_unref(pd);
}
BENCHMARK(Tile)->Arg(256)->Arg(1024)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs the registered benchmarks once gOpened has been constructed.
BENCHMARK_MAIN();
