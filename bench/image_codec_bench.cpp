// Image decoding side by side with the reference decoders on the same files, counting
// image creation: PNG against libpng's own reader, BMP and TGA against stb_image.
#include <png.h>

#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "support/paired.h"
#include "tessera/internal/display.h"

namespace {

// One encoded file of a w x h gradient in the given format.
std::vector<uint8_t> MakeFile(DT_EncodeProc encode, int32_t side, int32_t format) {
    DT_Open();
    const DT_Rect r{0, 0, side, side};
    DT_Image image = DT_ImageCreate(&r, format, nullptr);
    std::vector<DT_Color> row(static_cast<size_t>(side));
    for (int32_t y = 0; y < side; y++) {
        for (int32_t x = 0; x < side; x++) row[size_t(x)] = DT_Color{255, uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
        DT_ImageSetRawColors(image, nullptr, y, row.data());
    }
    DT_Buffer* out = DT_BufferCreate();
    DT_ImageLock(image, nullptr, nullptr, nullptr);
    encode(out, image, nullptr, nullptr, nullptr);
    DT_ImageUnlock(image, nullptr);
    std::vector<uint8_t> bytes(*out->data, *out->data + out->size);
    DT_BufferDispose(out);
    DT_ImageDispose(image);
    return bytes;
}

void Ours(DT_DecodeProc decode, const std::vector<uint8_t>& file) {
    Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
    DT_Buffer cursor{data, uint32_t(file.size()), 0};
    DT_Image image = nullptr;
    decode(&cursor, &image, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(image);
    DT_ImageDispose(image);
    IndirectDeallocate(data);
}

void PngDecode(benchmark::State& state) {
    const auto file = MakeFile(PNG_Encode, int32_t(state.range(0)), kDTFormat32);
    tsbench::Paired(state, [&] { Ours(PNG_Decode, file); }, [&] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    });
}
BENCHMARK(PngDecode)->Arg(1024)->Arg(2048)->UseManualTime();

void StbDecode(benchmark::State& state, DT_DecodeProc decode, DT_EncodeProc encode) {
    const auto file = MakeFile(encode, int32_t(state.range(0)), kDTFormat32);
    tsbench::Paired(state, [&] { Ours(decode, file); }, [&] {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    });
}
void BmpDecode(benchmark::State& state) { StbDecode(state, BMP_Decode, BMP_Encode); }
void TgaDecode(benchmark::State& state) { StbDecode(state, TGA_Decode, TGA_Encode); }
BENCHMARK(BmpDecode)->Arg(1024)->UseManualTime();
BENCHMARK(TgaDecode)->Arg(1024)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
