// Image decoding and encoding side by side with the reference libraries on the same files
// of 1 and 4 megapixels, counting image creation: PNG against libpng doing the same
// transforms, JPEG against libjpeg-turbo's tjDecompress2 and tjCompress2, BMP and TGA
// against stb_image. 8-bit files are reported apart: making an 8-bit image builds its
// nearest-colour table, a fixed cost that ImageCreate8 shows on its own.
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "support/paired.h"
#include "tessera/internal/display.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A gradient with a little noise, as photographs have, in the given format (8-bit images
// index a palette of ramps).
DT_Image MakeImage(int32_t side, int32_t format) {
    DT_Open();
    const DT_Rect r{0, 0, side, side};
    DT_Palette palette{};
    palette.count = 256;
    for (uint32_t i = 0; i < 256; i++) palette.colors[i] = DT_Color{255, uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
    DT_Image image = DT_ImageCreate(&r, format, &palette);
    DT_ImageLock(image, nullptr, nullptr, nullptr);
    // Both kinds of row are filled for each y, and the format then decides which one is written:
    // palette indices for 8-bit images, colours for the others.
    std::vector<DT_Color> row(static_cast<size_t>(side));
    std::vector<uint8_t> indices(static_cast<size_t>(side));
    // A fixed seed gives the same noise, and so the same files, in each run of the program.
    uint32_t seed = 7;
    for (int32_t y = 0; y < side; y++) {
        for (int32_t x = 0; x < side; x++) {
            seed = seed * 1103515245u + 12345u;
            const uint8_t noise = uint8_t((seed >> 16) & 7);
            // The first field falls slowly with x: at x = 2047 it is 255 - 255 = 0, so it never
            // wraps at the sizes used. x >> 2 already reaches 255 at x = 1023, and there the noise
            // carries the sum past a byte, so it wraps.
            row[size_t(x)] = DT_Color{uint8_t(255 - (x >> 3)), uint8_t((x >> 2) + noise), uint8_t((y >> 2) + noise), uint8_t((x ^ y) >> 3)};
            indices[size_t(x)] = uint8_t(((x + y) >> 3) + noise);
        }
        if (format == kDTFormat8)
            DT_ImageSetRawPixels(image, nullptr, y, indices.data());
        else
            DT_ImageSetRawColors(image, nullptr, y, row.data());
    }
    DT_ImageUnlock(image, nullptr);
    return image;
}

// The encoder is a parameter, so the PNG, JPEG, BMP and TGA files are all made this way. The bytes
// are copied out of the buffer's handle before the buffer is disposed of.
Bytes EncodeImage(DT_EncodeProc encode, DT_Image image) {
    DT_Buffer* out = DT_BufferCreate();
    encode(out, image, nullptr, nullptr, nullptr);
    Bytes bytes(*out->data, *out->data + out->size);
    DT_BufferDispose(out);
    return bytes;
}

// Makes a test file with our own encoder; the decoders on both sides then read these same bytes.
Bytes MakeFile(DT_EncodeProc encode, int32_t side, int32_t format) {
    DT_Image image = MakeImage(side, format);
    Bytes bytes = EncodeImage(encode, image);
    DT_ImageDispose(image);
    return bytes;
}

// The image's pixels as blue, green, red, alpha rows without padding.
Bytes Pixels(DT_Image image, int32_t side) {
    Bytes pixels(size_t(side) * size_t(side) * 4);
    for (int32_t y = 0; y < side; y++) {
        for (int32_t x = 0; x < side; x++) {
            DT_Color c;
            DT_ImageGetRawColor(image, nullptr, x, y, &c);
            // Rows follow each other without a gap: with a side of 1024, pixel x = 3, y = 2 starts
            // at (2 * 1024 + 3) * 4 = 8204.
            uint8_t* p = &pixels[(size_t(y) * size_t(side) + size_t(x)) * 4];
            p[0] = c.blue, p[1] = c.green, p[2] = c.red, p[3] = c.alpha;
        }
    }
    return pixels;
}

// Our side of the decoding benchmarks, whatever the format: the time includes putting the file
// into a handle and disposing of the image, not just the decoder itself.
void Ours(DT_DecodeProc decode, const Bytes& file) {
    Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
    DT_Buffer cursor{data, uint32_t(file.size()), 0};
    DT_Image image = nullptr;
    decode(&cursor, &image, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(image);
    DT_ImageDispose(image);
    IndirectDeallocate(data);
}

// ---- PNG --------------------------------------------------------------------------------

struct MemoryReader {
    const Bytes* file;
    size_t position;
};

void ReadFromMemory(png_structp png, png_bytep dest, png_size_t count) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    std::memcpy(dest, r->file->data() + r->position, count);
    r->position += count;
}

void WriteToMemory(png_structp png, png_bytep src, png_size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    // The io pointer is the output vector, which grows with each piece libpng writes; the caller
    // empties it before a new file.
    out->insert(out->end(), src, src + count);
}

// Does nothing, as the output is memory. It is still passed, because libpng replaces a null flush
// function with its stdio one, which would take the io pointer for a FILE.
void NoFlush(png_structp) {}

// libpng's reader with the transforms our decoder asks for: blue-green-red order, a
// filler or the file's alpha after them, screen gamma 1.7, rows into one buffer.
void LibpngDecode(const Bytes& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{&file, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // libpng leaves samples alone when the product of the two values is close to 1. Here it is 1.7
    // / 2.2, about 0.77, so gamma correction does take place and its cost is part of the
    // reference's time.
    png_set_gamma(png, 1.7, 1 / 2.2);
    size_t pixelBytes = 1;
    // Palette files stay at one index byte per pixel; the others are brought to four bytes, so RGB
    // and RGBA files end up in the same layout.
    if (colorType != PNG_COLOR_TYPE_PALETTE) {
        png_set_bgr(png);
        png_set_filler(png, 255, PNG_FILLER_AFTER);
        pixelBytes = 4;
    }
    // Has to follow the transform settings and precede the reading: it applies them to the row
    // layout that libpng will deliver.
    png_read_update_info(png, info);
    std::vector<uint8_t> pixels(size_t(width) * height * pixelBytes);
    std::vector<png_bytep> rows(height);
    // The row pointers lead into one block, so png_read_image fills the pixels without a copy for
    // each row.
    for (png_uint_32 y = 0; y < height; y++) rows[y] = &pixels[size_t(y) * width * pixelBytes];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
}

// libpng's writer with our encoder's settings: RGB from blue-green-red-x rows, or palette
// indices with the colour table.
void LibpngEncode(const Bytes& pixels, int32_t side, const DT_Palette* palette, Bytes& out) {
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The vector is handed to WriteToMemory as the io pointer, so the encoded file never touches a
    // disk.
    png_set_write_fn(png, &out, WriteToMemory, NoFlush);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    // A palette pointer selects the indexed form. The table has to be set before png_write_info,
    // which writes the chunks that precede the pixels.
    if (palette) {
        for (int i = 0; i < 256; i++) plte[i] = png_color{palette->colors[i].red, palette->colors[i].green, palette->colors[i].blue};
        png_set_PLTE(png, info, plte, 256);
    }
    png_write_info(png, info);
    const size_t rowBytes = palette ? size_t(side) : size_t(side) * 4;
    // The rows come in with four bytes per pixel and the file gets three: when writing, the filler
    // setting makes libpng drop the fourth byte, and the bgr setting swaps red and blue. Index
    // rows need neither.
    if (!palette) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(side));
    // libpng's row pointers are non-const, but writing only reads the rows, so the shared pixels
    // stay as they are.
    for (int32_t y = 0; y < side; y++) rows[size_t(y)] = const_cast<png_bytep>(&pixels[size_t(y) * rowBytes]);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
}

// An RGBA file: libpng's simplified writer from blue-green-red-alpha rows.
Bytes RgbaPng(int32_t side) {
    DT_Image image = MakeImage(side, kDTFormat32);
    const Bytes pixels = Pixels(image, side);
    DT_ImageDispose(image);
    // The fields not set below have to be zero, which the simplified interface expects of a new
    // png_image.
    png_image desc{};
    desc.version = PNG_IMAGE_VERSION;
    desc.width = png_uint_32(side);
    desc.height = png_uint_32(side);
    desc.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // Without a destination the call only works out the size needed; the second call writes into a
    // vector of that size. A row stride of 0 means that the rows are tightly packed.
    png_image_write_to_memory(&desc, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes file(size);
    png_image_write_to_memory(&desc, file.data(), &size, 0, pixels.data(), 0, nullptr);
    // size now holds the number of bytes actually written, so anything left over at the end is cut
    // off.
    file.resize(size);
    return file;
}

// Arg 1: 24 (RGB), 32 (RGBA) or 8 (palette).
void PngDecode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0)), bits = int32_t(state.range(1));
    // Files with alpha come from libpng; the other two kinds come from our encoder, which writes a
    // 32-bit image as RGB. That is why the 24-bit case also starts from kDTFormat32.
    const Bytes file = bits == 32 ? RgbaPng(side) : MakeFile(PNG_Encode, side, bits == 8 ? kDTFormat8 : kDTFormat32);
    tsbench::Paired(state, [&] { Ours(PNG_Decode, file); }, [&] { LibpngDecode(file); });
}
// Two sizes by three file kinds, six benchmarks: 1024 squared is about 1 megapixel and 2048
// squared about 4.
BENCHMARK(PngDecode)->ArgsProduct({{1024, 2048}, {24, 32, 8}})->UseManualTime();

void PngEncode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const bool indexed = state.range(1) == 8;
    DT_Image image = MakeImage(side, indexed ? kDTFormat8 : kDTFormat32);
    Bytes pixels;
    DT_Palette palette;
    if (indexed) {
        // The palette and the indices are read back from our image, so libpng encodes exactly the
        // picture that our encoder gets. This happens before timing starts.
        DT_ImageGetPalette(image, &palette);
        pixels.resize(size_t(side) * size_t(side));
        for (int32_t y = 0; y < side; y++)
            for (int32_t x = 0; x < side; x++) DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &pixels[size_t(y) * size_t(side) + size_t(x)]);
    } else {
        pixels = Pixels(image, side);
    }
    DT_Buffer* out = DT_BufferCreate();
    Bytes reference;
    tsbench::Paired(state, [&] {
        // Emptying the buffer lets all runs write a complete file from the start; LibpngEncode
        // clears its vector for the same reason.
        DT_BufferReset(out);
        PNG_Encode(out, image, nullptr, nullptr, nullptr);
    }, [&] { LibpngEncode(pixels, side, indexed ? &palette : nullptr, reference); });
    // Read after the pair has finished, so these are the sizes from the last runs, to be weighed
    // against the times.
    state.counters["bytes_ours"] = double(out->size);
    state.counters["bytes_libpng"] = double(reference.size());
    DT_BufferDispose(out);
    DT_ImageDispose(image);
}
BENCHMARK(PngEncode)->ArgsProduct({{1024, 2048}, {24, 8}})->UseManualTime();

// ---- JPEG -------------------------------------------------------------------------------

void JpegDecode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const Bytes file = MakeFile(JPEG_Encode, side, kDTFormat32);
    // One decompressor serves all runs, so creating it is not part of the reference's time.
    tjhandle tj = tjInitDecompress();
    tsbench::Paired(state, [&] { Ours(JPEG_Decode, file); }, [&] {
        int w, h, subsamp, colorspace;
        // The header is read inside the timed part because the buffer's size comes from it, and
        // our decoder too gets nothing but the file.
        tjDecompressHeader3(tj, file.data(), static_cast<unsigned long>(file.size()), &w, &h, &subsamp, &colorspace);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        // A pitch of 0 stands for rows without padding, here w * 4 bytes, which matches the size
        // of the vector.
        tjDecompress2(tj, file.data(), static_cast<unsigned long>(file.size()), pixels.data(), w, 0, h, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(pixels.data());
    });
    tjDestroy(tj);
}
BENCHMARK(JpegDecode)->Arg(1024)->Arg(2048)->UseManualTime();

// Our encoder at its defaults (quality 75, 4:2:0) against tjCompress2 with the same.
void JpegEncode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    DT_Image image = MakeImage(side, kDTFormat32);
    const Bytes pixels = Pixels(image, side);
    tjhandle tj = tjInitCompress();
    DT_Buffer* out = DT_BufferCreate();
    // Declared outside the callback so that the size of the last JPEG is still there for the
    // counter.
    unsigned long size = 0;
    tsbench::Paired(state, [&] {
        DT_BufferReset(out);
        JPEG_Encode(out, image, nullptr, nullptr, nullptr);
    }, [&] {
        // Starting from null makes TurboJPEG allocate the output itself, so each run frees it with
        // tjFree and the allocation counts as part of the reference's time.
        unsigned char* jpeg = nullptr;
        // TJPF_BGRX fits the rows from Pixels: the fourth byte is skipped, since JPEG has no
        // alpha.
        tjCompress2(tj, pixels.data(), side, 0, side, TJPF_BGRX, &jpeg, &size, TJSAMP_420, 75, 0);
        benchmark::DoNotOptimize(jpeg);
        tjFree(jpeg);
    });
    state.counters["bytes_ours"] = double(out->size);
    state.counters["bytes_tj"] = double(size);
    DT_BufferDispose(out);
    tjDestroy(tj);
    DT_ImageDispose(image);
}
BENCHMARK(JpegEncode)->Arg(1024)->Arg(2048)->UseManualTime();

// ---- BMP and TGA ------------------------------------------------------------------------

void StbDecode(benchmark::State& state, DT_DecodeProc decode, const Bytes& file) {
    // The reference always asks stb_image for four channels, so files of 8, 24 and 32 bits all end
    // as RGBA there, while our side chooses its own image format.
    tsbench::Paired(state, [&] { Ours(decode, file); }, [&] {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    });
}

// A true-colour TGA of 32 bits, top-down, with its alpha.
Bytes Tga32(int32_t side) {
    DT_Image image = MakeImage(side, kDTFormat32);
    const Bytes pixels = Pixels(image, side);
    DT_ImageDispose(image);
    // The header has 18 bytes. Those left at zero say that there is no identification text and no
    // colour map, so the pixels follow directly.
    Bytes file(18, 0);
    // Type 2 is uncompressed true colour. TGA stores such pixels as blue, green, red, alpha, the
    // order that Pixels delivers, so they are appended as they are.
    file[2] = 2;
    // Width and height are stored low byte first: 1024 is 0x0400 and becomes 0, 4.
    file[12] = uint8_t(side), file[13] = uint8_t(side >> 8);
    file[14] = uint8_t(side), file[15] = uint8_t(side >> 8);
    file[16] = 32;
    file[17] = 0x28;  // top-down, 8 alpha bits
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// Arg 1: 24 or 8 bits.
void BmpDecode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    // The argument 24 selects a 32-bit image and names the depth meant for the file, not that of
    // the image in memory.
    StbDecode(state, BMP_Decode, MakeFile(BMP_Encode, side, state.range(1) == 8 ? kDTFormat8 : kDTFormat32));
}
BENCHMARK(BmpDecode)->ArgsProduct({{1024, 2048}, {24, 8}})->UseManualTime();

// Arg 1: 24, 32 or 8 bits.
void TgaDecode(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0)), bits = int32_t(state.range(1));
    // Only the file with alpha is assembled by hand; the 24-bit and 8-bit ones come from our own
    // encoder.
    const Bytes file = bits == 32 ? Tga32(side) : MakeFile(TGA_Encode, side, bits == 8 ? kDTFormat8 : kDTFormat32);
    StbDecode(state, TGA_Decode, file);
}
BENCHMARK(TgaDecode)->ArgsProduct({{1024, 2048}, {24, 32, 8}})->UseManualTime();

// The fixed cost of an 8-bit image (its pixels and nearest-colour table) against a
// 32-bit one of the same size.
void ImageCreate8(benchmark::State& state) {
    const int32_t side = int32_t(state.range(0));
    const DT_Rect r{0, 0, side, side};
    // No image is made by MakeImage here, so the library has to be opened explicitly before the
    // first DT_ImageCreate.
    DT_Open();
    // The 8-bit side stands in our place and the 32-bit one in the reference's. A ratio above 1
    // therefore means that the 8-bit image costs more to make, although its pixels take a quarter
    // of the memory.
    tsbench::Paired(state, [&] {
        DT_Image image = DT_ImageCreate(&r, kDTFormat8, &gDT_DefaultPalette);
        benchmark::DoNotOptimize(image);
        DT_ImageDispose(image);
    }, [&] {
        DT_Image image = DT_ImageCreate(&r, kDTFormat32, nullptr);
        benchmark::DoNotOptimize(image);
        DT_ImageDispose(image);
    });
}
BENCHMARK(ImageCreate8)->Arg(1024)->Arg(2048)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
