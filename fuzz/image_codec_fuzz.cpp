// Untrusted image files through the loader's recognition and dispatch, and through every
// codec's decoder directly; whatever a decoder accepts is encoded again by the same codec,
// and that file must decode.
// Input: the file itself.
#include <cstdlib>

#include "tessera/internal/display.h"

namespace {

struct Codec {
    DT_DecodeProc decode;
    DT_EncodeProc encode;
    bool (*unreadable)(DT_Image image);  // images whose file the codec's reader refuses, or null
};

// The pattern writer writes an 8-bit image 2 pixels wide with a row length of 2, which
// its reader refuses (rows must take a multiple of 4 bytes).
bool TwoWideIndexedPattern(DT_Image image) {
    DT_Rect r;
    DT_ImageGetRect(image, &r);
    return DT_ImageIsPalette(image) && r.right - r.left == 2;
}

// One row per codec.
const Codec kCodecs[] = {
    {BMP_Decode, BMP_Encode, nullptr},
    {GIF_Decode, GIF_Encode, nullptr},
    {TGA_Decode, TGA_Encode, nullptr},
    {PNG_Decode, PNG_Encode, nullptr},
    {JPEG_Decode, JPEG_Encode, nullptr},
    {PICT_Decode, PICT_Encode, nullptr},
    {PPAT_Decode, PPAT_Encode, TwoWideIndexedPattern},
};

void Dispose(DT_Image& image, DT_Image& mask) {
    DT_ImageDispose(image);
    DT_ImageDispose(mask);
    image = mask = nullptr;
}

void RoundTrip(const Codec& codec, DT_Image image) {
    DT_Buffer* out = DT_BufferCreate();
    if (!out) return;
    if (DT_ImageLock(image, nullptr, nullptr, nullptr) == 0) {
        const TSError encoded = codec.encode(out, image, nullptr, nullptr, nullptr);
        DT_ImageUnlock(image, nullptr);
        if (encoded == 0 && !(codec.unreadable && codec.unreadable(image))) {
            DT_Buffer cursor{out->data, out->size, 0};
            DT_Image again = nullptr, mask = nullptr;
            if (codec.decode(&cursor, &again, &mask, nullptr, nullptr) != 0) abort();
            Dispose(again, mask);
        }
    }
    DT_BufferDispose(out);
}

// Frames above a million pixels: a picture's frame sets the size of the image it decodes
// to even without pixel data, and such runs are only slow. The decoder reads the frame at
// 0 when the picture starts there, else after the 512-byte header.
bool HugeFrameAt(const uint8_t* data, size_t size, size_t at) {
    if (size < at + 10) return false;
    const uint8_t* f = data + at + 2;
    const int32_t h = int16_t(f[4] << 8 | f[5]) - int16_t(f[0] << 8 | f[1]);
    const int32_t w = int16_t(f[6] << 8 | f[7]) - int16_t(f[2] << 8 | f[3]);
    return int64_t(w) * h > (1 << 20);
}

bool HugePicture(const uint8_t* data, size_t size) {
    const bool atStart = size >= 16 && PICT_CheckFileType(data, uint32_t(size < 512 ? size : 512));
    return atStart ? HugeFrameAt(data, size, 0) : HugeFrameAt(data, size, 512);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = DT_Open() == 0;
    if (!opened || size > (1u << 20)) return 0;
    const bool hugePicture = HugePicture(data, size);
    Indirect file = IndirectInitialize(data, uint32_t(size));
    if (!file) return 0;
    DT_Image image = nullptr, mask = nullptr;
    DT_AlphaInfo alpha;
    DT_FileInfo info;
    if (!hugePicture) DT_ImageFileLoad(file, &image, &mask, &alpha, &info);
    Dispose(image, mask);
    for (const Codec& codec : kCodecs) {
        if (hugePicture && codec.decode == PICT_Decode) continue;
        DT_Buffer cursor{file, uint32_t(size), 0};
        if (codec.decode(&cursor, &image, &mask, &alpha, &info) == 0) RoundTrip(codec, image);
        Dispose(image, mask);
    }
    IndirectDeallocate(file);
    return 0;
}
