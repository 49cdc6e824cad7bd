// GIF decoding side by side with giflib (the first image, rows of indices) and stb_image
// (which gives RGBA), on photo-like 256-colour images of 0.5 and 2 megapixels and on a
// flat-coloured animation frame; GIF encoding against giflib's writer. Making the 8-bit
// image that a decode fills (its pixels and nearest-colour table) is timed on its own.
#include <gif_lib.h>

#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "support/paired.h"
#include "tessera/internal/display.h"

namespace {

// A palette of smooth ramps, as quantised photographs have.
DT_Palette RampPalette() {
    DT_Palette p{};
    p.count = 256;
    // Red equals the index, so no two entries are the same colour. Green climbs three times as
    // fast and wraps: entry 100 has red 100, green 300 & 255 = 44 and blue 155.
    for (uint32_t i = 0; i < 256; i++)
        p.colors[i] = DT_Color{255, uint8_t(i), uint8_t((i * 3) & 255), uint8_t(255 - i)};
    return p;
}

// Photo-like indices: smooth gradients with noise (LZW sees few long repeats); flat has the
// large single-colour areas of an animation frame.
std::vector<uint8_t> MakeIndices(int32_t w, int32_t h, bool flat) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    // The fixed seed makes the noise, and so the test files, the same in each run of the program.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            seed = seed * 1103515245u + 12345u;
            // Takes three bits from the upper half of the generator's state, since the low bits of
            // such a generator repeat after short periods.
            const uint32_t noise = (seed >> 16) & 7;
            // Flat cells are 97 by 61 pixels: x = 200, y = 70 gives 2 * 31 + 1 * 17 = 79. In a
            // 1024 by 512 gradient, x = 512, y = 256 gives 127 + 64 = 191 plus noise of 0 to 7.
            // Sums above 255 wrap in the cast to a byte.
            const uint32_t v = flat ? ((x / 97) * 31 + (y / 61) * 17) : (x * 255 / w + y * 128 / h + noise);
            pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(v);
        }
    }
    return pixels;
}

// Builds an indexed image holding exactly the given indices, one row at a time between lock and
// unlock. The caller owns the result and disposes of it.
DT_Image MakeImage(int32_t w, int32_t h, const std::vector<uint8_t>& indices) {
    DT_Open();
    const DT_Rect r{0, 0, w, h};
    const DT_Palette palette = RampPalette();
    DT_Image image = DT_ImageCreate(&r, kDTFormat8, &palette);
    DT_ImageLock(image, nullptr, nullptr, nullptr);
    for (int32_t y = 0; y < h; y++) DT_ImageSetRawPixels(image, nullptr, y, &indices[size_t(y) * size_t(w)]);
    DT_ImageUnlock(image, nullptr);
    return image;
}

std::vector<uint8_t> Encode(DT_Image image) {
    DT_Buffer* out = DT_BufferCreate();
    GIF_Encode(out, image, nullptr, nullptr, nullptr);
    // data is a handle, a pointer to the pointer to the bytes, hence the extra star. The bytes are
    // copied out because the buffer is disposed of next.
    std::vector<uint8_t> bytes(*out->data, *out->data + out->size);
    DT_BufferDispose(out);
    return bytes;
}

struct MemoryReader {
    const std::vector<uint8_t>* file;
    size_t position;
};

// Reading callback for giflib: it hands out at most what is left of the file and returns that
// number, so at the end of the data giflib sees a count smaller than it asked for.
int ReadFromMemory(GifFileType* gif, GifByteType* dest, int count) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t n = std::min(size_t(count), r->file->size() - r->position);
    std::memcpy(dest, r->file->data() + r->position, n);
    r->position += n;
    return int(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* src, int count) {
    static_cast<std::vector<uint8_t>*>(gif->UserData)->insert(
        static_cast<std::vector<uint8_t>*>(gif->UserData)->end(), src, src + count);
    // giflib takes a return value other than count as a failed write; the vector accepts
    // everything, so count is returned unchanged.
    return count;
}

// giflib's reading of the first image into rows of indices (the files are not interlaced).
void GiflibDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
    MemoryReader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &error);
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE) {
        if (type == TERMINATE_RECORD_TYPE) break;
    }
    // Reads the image descriptor and fills gif->Image, so it has to come before the size is used
    // and before the first row is decoded.
    DGifGetImageDesc(gif);
    const int w = gif->Image.Width, h = gif->Image.Height;
    // The vector comes from the caller and keeps its memory, so after the first run this allocates
    // nothing.
    pixels.resize(size_t(w) * size_t(h));
    // The rows form one continuous LZW stream, so they have to be fetched in order, from the first
    // to the last.
    for (int y = 0; y < h; y++) DGifGetLine(gif, &pixels[size_t(y) * size_t(w)], w);
    DGifCloseFile(gif, &error);
    benchmark::DoNotOptimize(pixels.data());
}

// A whole decode as a caller would pay for it: putting the file into a handle, decoding, and
// disposing of the image and the handle. The cursor is new in each run, so decoding starts at the
// beginning of the file.
void OursDecode(const std::vector<uint8_t>& file) {
    Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
    DT_Buffer cursor{data, uint32_t(file.size()), 0};
    DT_Image image = nullptr;
    GIF_Decode(&cursor, &image, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(image);
    DT_ImageDispose(image);
    IndirectDeallocate(data);
}

void GifDecodeVsGiflib(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    DT_Image image = MakeImage(w, h, MakeIndices(w, h, state.range(2) != 0));
    const auto file = Encode(image);
    // Only the encoded bytes are needed from here on; the source image is gone before anything is
    // timed.
    DT_ImageDispose(image);
    std::vector<uint8_t> pixels;
    tsbench::Paired(state, [&] { OursDecode(file); }, [&] { GiflibDecode(file, pixels); });
}
// The arguments are width, height and whether the picture is flat: 1024 by 512 is 524,288 pixels
// and 1600 by 1250 is 2,000,000.
BENCHMARK(GifDecodeVsGiflib)->Args({1024, 512, 0})->Args({1600, 1250, 0})->Args({1600, 1250, 1})->UseManualTime();

void GifDecodeVsStb(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    DT_Image image = MakeImage(w, h, MakeIndices(w, h, state.range(2) != 0));
    const auto file = Encode(image);
    DT_ImageDispose(image);
    tsbench::Paired(state, [&] { OursDecode(file); }, [&] {
        int x, y, n;
        // The last argument asks for four channels whatever the file holds, while n receives the
        // file's own channel count. stb_image allocates the pixels, so they are freed inside the
        // timed part.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &x, &y, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    });
}
BENCHMARK(GifDecodeVsStb)->Args({1024, 512, 0})->Args({1600, 1250, 0})->Args({1600, 1250, 1})->UseManualTime();

// What a decode pays before its first row: the 8-bit image with its palette, reported
// as its share of our whole decode.
void GifImageCreation(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    DT_Image image = MakeImage(w, h, MakeIndices(w, h, false));
    const auto file = Encode(image);
    DT_ImageDispose(image);
    const DT_Rect r{0, 0, w, h};
    const DT_Palette palette = RampPalette();
    // Creation takes the place of our side and the full decode that of the reference, so a ratio
    // of 0.25 would mean that a quarter of the decode goes into making the image.
    tsbench::Paired(state, [&] {
        DT_Image made = DT_ImageCreate(&r, kDTFormat8, &palette);
        benchmark::DoNotOptimize(made);
        DT_ImageDispose(made);
    }, [&] { OursDecode(file); });
}
BENCHMARK(GifImageCreation)->Args({1024, 512})->Args({1600, 1250})->UseManualTime();

// giflib's writer of one image with a 256-entry colour map.
void GiflibEncode(int32_t w, int32_t h, const std::vector<uint8_t>& indices, const DT_Palette& p,
                  std::vector<uint8_t>& out) {
    out.clear();
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToMemory, &error);
    GifColorType colors[256];
    for (int i = 0; i < 256; i++) colors[i] = GifColorType{p.colors[i].red, p.colors[i].green, p.colors[i].blue};
    // giflib makes its own copy of the map when the screen descriptor is written, so this one
    // stays ours and is freed at the end.
    ColorMapObject* map = GifMakeMapObject(256, colors);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    // The null map means that the image has no colour table of its own and uses the one written
    // with the screen descriptor.
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; y++) {
        // EGifPutLine takes a non-const row, so it gets a copy and the indices shared by all runs
        // cannot be changed.
        std::memcpy(row.data(), &indices[size_t(y) * size_t(w)], size_t(w));
        EGifPutLine(gif, row.data(), w);
    }
    // Closing writes the end of the file through the callback, so out is complete only after this
    // call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    benchmark::DoNotOptimize(out.data());
}

void GifEncodeVsGiflib(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const auto indices = MakeIndices(w, h, state.range(2) != 0);
    DT_Image image = MakeImage(w, h, indices);
    const DT_Palette palette = RampPalette();
    std::vector<uint8_t> out;
    DT_Buffer* buffer = DT_BufferCreate();
    tsbench::Paired(state, [&] {
        // The buffer is emptied and used again, as the reference does with its vector; without
        // this, a run would not start from an empty output.
        DT_BufferReset(buffer);
        GIF_Encode(buffer, image, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(buffer->size);
    }, [&] { GiflibEncode(w, h, indices, palette, out); });
    // Sizes are taken from the last run of either side, so that a faster encoder can also be
    // judged by how well it compressed.
    state.counters["bytes_ours"] = double(buffer->size);
    state.counters["bytes_giflib"] = double(out.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h);
    DT_BufferDispose(buffer);
    DT_ImageDispose(image);
}
BENCHMARK(GifEncodeVsGiflib)->Args({1024, 512, 0})->Args({1600, 1250, 0})->Args({1600, 1250, 1})->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
