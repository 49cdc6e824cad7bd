// Helpers shared by the codec tests: files built byte by byte, decoded through a codec,
// and images encoded back.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_fixtures.h"
#include "tessera/display.h"

namespace tstest {

using Bytes = std::vector<uint8_t>;

inline void PutLE16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void PutLE32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// A decoded file: the result code and the images, freed with the holder.
struct Decoded {
    TSError err = 0;
    DT_Image image = nullptr;
    DT_Image mask = nullptr;
    DT_AlphaInfo alpha{};
    DT_FileInfo info{};
    ~Decoded() {
        DT_ImageDispose(image);
        DT_ImageDispose(mask);
    }
    DT_Rect Rect() const {
        DT_Rect r;
        DT_ImageGetRect(image, &r);
        return r;
    }
    // The colour at (x, y) from the image's top-left pixel.
    DT_Color At(int32_t x, int32_t y) const {
        DT_Color c;
        DT_ImageGetRawColor(image, nullptr, x, y, &c);
        return c;
    }
    uint8_t Index(int32_t x, int32_t y) const {
        uint8_t i;
        DT_ImageGetRawPixel(image, nullptr, nullptr, x, y, &i);
        return i;
    }
    uint8_t MaskAt(int32_t x, int32_t y) const {
        uint8_t i;
        DT_ImageGetRawPixel(mask, nullptr, nullptr, x, y, &i);
        return i;
    }
};

using DecodeFn = TSError (*)(DT_Buffer*, DT_Image*, DT_Image*, DT_AlphaInfo*, DT_FileInfo*);
using EncodeFn = TSError (*)(DT_Buffer*, DT_Image, DT_Image, const DT_AlphaInfo*, const DT_FileInfo*);

// Decodes bytes with the codec; withMask asks for a mask image.
inline void DecodeWith(DecodeFn decode, const Bytes& bytes, Decoded& out, bool withMask = false) {
    Indirect data = IndirectInitialize(bytes.data(), uint32_t(bytes.size()));
    DT_Buffer cursor{data, uint32_t(bytes.size()), 0};
    out.err = decode(&cursor, &out.image, withMask ? &out.mask : nullptr, &out.alpha, &out.info);
    IndirectDeallocate(data);
    if (out.err) {
        EXPECT_EQ(out.image, nullptr);
        EXPECT_EQ(out.mask, nullptr);
    }
}

// The file the encoder writes for image, or an empty vector on failure.
inline Bytes EncodeWith(EncodeFn encode, DT_Image image, const DT_FileInfo* info = nullptr,
                        TSError* result = nullptr) {
    DT_Buffer* out = DT_BufferCreate();
    const TSError err = encode(out, image, nullptr, nullptr, info);
    if (result) *result = err;
    Bytes bytes;
    if (!err) bytes.assign(*out->data, *out->data + out->size);
    DT_BufferDispose(out);
    return bytes;
}

inline bool SameColor(DT_Color a, DT_Color b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace tstest
