// Helpers shared by the display tool's tests.
#pragma once
#include <gtest/gtest.h>

#include "tessera/display.h"

namespace tstest {

// Opens the display tool once for the whole test program (the palettes need it).
class OpenDisplay : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(DT_Open(), kTSNoError); }
};

// An image freed with the holder.
struct Image {
    DT_Image image;
    Image(DT_Rect bounds, int32_t format, const DT_Palette* palette = nullptr)
        : image(DT_ImageCreate(&bounds, format, palette)) {}
    explicit Image(DT_Image made) : image(made) {}
    ~Image() { DT_ImageDispose(image); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    operator DT_Image() const { return image; }
};

}  // namespace tstest
