// Feeds untrusted bytes to the GIF reader, directly and through the file interface; a file
// that decodes must encode and decode again to the same pixels.
#include <cstdlib>
#include <cstring>

#include "tessera/core.h"
#include "tessera/display.h"

// Each input takes two separate routes: a DT_Buffer handed straight to GIF_Decode, then an
// Indirect with the same bytes handed to DT_ImageFileLoad. Only an image from the first route goes
// on to CheckRoundTrip; the second checks loading alone. On both, a failure must leave the image
// pointers null, and abort() is how a broken rule reaches the fuzzer.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (DT_Open() != kTSNoError) abort();
    return 0;
}

static void CheckRoundTrip(DT_Image image) {
    DT_Buffer* out = DT_BufferCreate();
    if (!out) return;
    // An image the encoder refuses is skipped, but once encoding succeeds a failed decode aborts.
    if (GIF_Encode(out, image, nullptr, nullptr, nullptr) == kTSNoError) {
        DT_Image again = nullptr;
        if (GIF_Decode(out, &again, nullptr, nullptr, nullptr) != kTSNoError) abort();
        DT_ImageInfo a, b;
        DT_ImageGetInfo(image, nullptr, &a);
        DT_ImageGetInfo(again, nullptr, &b);
        // Only width and height must match; the origin of the bounds may differ.
        const int32_t width = a.bounds.right - a.bounds.left;
        const int32_t height = a.bounds.bottom - a.bounds.top;
        if (b.bounds.right - b.bounds.left != width || b.bounds.bottom - b.bounds.top != height) {
            abort();
        }
        for (int32_t y = 0; y < height; y++) {
            for (int32_t x = 0; x < width; x++) {
                uint8_t p, q;
                // Compares the raw byte of each pixel; the palettes are not compared.
                DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &p);
                DT_ImageGetRawPixel(again, nullptr, nullptr, x, y, &q);
                if (p != q) abort();
            }
        }
        DT_ImageDispose(again);
    }
    DT_BufferDispose(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 1 MiB cap also keeps the uint32_t casts of size below lossless.
    if (size > (1u << 20)) return 0;
    DT_Buffer* cursor = DT_BufferCreate();
    if (!cursor) return 0;
    DT_BufferWrite(cursor, data, uint32_t(size));
    DT_Image image = nullptr;
    DT_AlphaInfo alpha;
    DT_FileInfo info;
    const TSError err = GIF_Decode(cursor, &image, nullptr, &alpha, &info);
    if (err == kTSNoError) {
        // Keep the round trip cheap on large images.
        DT_ImageInfo ii;
        DT_ImageGetInfo(image, nullptr, &ii);
        // Widened before multiplying, since 65535 x 65535 overflows 32 bits. A 256 x 256 image is
        // still round-tripped, 256 x 257 is not.
        const int64_t pixels = int64_t(ii.bounds.right - ii.bounds.left) *
                               (ii.bounds.bottom - ii.bounds.top);
        if (pixels <= 65536) CheckRoundTrip(image);
        DT_ImageDispose(image);
    } else if (image) {
        abort();
    }
    DT_BufferDispose(cursor);

    Indirect whole = IndirectInitialize(data, uint32_t(size));
    if (whole) {
        DT_Image loaded = nullptr, mask = nullptr;
        if (DT_ImageFileLoad(whole, &loaded, &mask, nullptr, nullptr) == kTSNoError) {
            DT_ImageDispose(loaded);
            DT_ImageDispose(mask);
        } else if (loaded || mask) {
            abort();
        }
        IndirectDeallocate(whole);
    }
    return 0;
}
