// Colours and patterns: the constants, constructors and colour arithmetic.
#include "tessera/display.h"

extern "C" {

// The fields run alpha, red, green, blue, so the leading 0xFF in each of these constants is a full
// alpha, not a red component.
const DT_Color gDT_ColorBlack = {0xFF, 0x00, 0x00, 0x00};
const DT_Color gDT_ColorDkGray = {0xFF, 0x40, 0x40, 0x40};
const DT_Color gDT_ColorMdGray = {0xFF, 0x80, 0x80, 0x80};
const DT_Color gDT_ColorLtGray = {0xFF, 0xC0, 0xC0, 0xC0};
const DT_Color gDT_ColorWhite = {0xFF, 0xFF, 0xFF, 0xFF};

const DT_Pattern gDT_PatternBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const DT_Pattern gDT_PatternDkGray = {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};
const DT_Pattern gDT_PatternMdGray = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const DT_Pattern gDT_PatternLtGray = {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const DT_Pattern gDT_PatternWhite = {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};

DT_Color DT_GetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
    return DT_Color{alpha, red, green, blue};
}

uint32_t DT_GetColorARGB(DT_Color color) {
    // Each byte is widened to 32 bits before its shift; otherwise an alpha of 0x80 or more would
    // be shifted into the sign bit of an int. Alpha 0xFF, red 0x40, green 0x80, blue 0xC0 packs to
    // 0xFF4080C0.
    return (static_cast<uint32_t>(color.alpha) << 24) | (static_cast<uint32_t>(color.red) << 16) |
           (static_cast<uint32_t>(color.green) << 8) | color.blue;
}

DT_Color* DT_SetColor(DT_Color* color, uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
    *color = DT_Color{alpha, red, green, blue};
    return color;
}

// Undoes DT_GetColorARGB: after each shift the cast keeps only the low byte, so 0x80FF4000 gives
// alpha 0x80, red 0xFF, green 0x40, blue 0.
DT_Color* DT_SetColorARGB(DT_Color* color, uint32_t argb) {
    *color = DT_Color{static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16),
                      static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
    return color;
}

uint8_t DT_IsColorEqual(const DT_Color* a, const DT_Color* b, uint8_t ignoreAlpha) {
    return a->red == b->red && a->green == b->green && a->blue == b->blue &&
           (ignoreAlpha || a->alpha == b->alpha);
}

}  // extern "C"

namespace {

// The limit keeps the sum from wrapping in 8 bits: 160 becomes 224, and 161 or more goes straight
// to 255.
uint8_t Lighten(uint8_t c) { return c <= 160 ? static_cast<uint8_t>(c + 64) : 255; }

// The two upper ranges meet at 96, where subtracting 48 and halving both give 48. Below that, 95
// gives 47 and 48 gives 24, while 47 and less drop to 0.
uint8_t Darken(uint8_t c) {
    if (c >= 96) return static_cast<uint8_t>(c - 48);
    if (c >= 48) return static_cast<uint8_t>(c / 2);
    return 0;
}

}  // namespace

extern "C" {

DT_Color* DT_ColorLighten(DT_Color* color) {
    color->red = Lighten(color->red);
    color->green = Lighten(color->green);
    color->blue = Lighten(color->blue);
    return color;
}

DT_Color* DT_ColorDarken(DT_Color* color) {
    color->red = Darken(color->red);
    color->green = Darken(color->green);
    color->blue = Darken(color->blue);
    return color;
}

// The sums are made as int, so 255 + 255 does not wrap, and halving rounds down: 255 and 0 give
// 127. The output may be one of the inputs. Its alpha is not written, so it keeps whatever it held
// before.
DT_Color* DT_ColorBlend(DT_Color* out, const DT_Color* a, const DT_Color* b) {
    const uint8_t red = static_cast<uint8_t>((a->red + b->red) / 2);
    const uint8_t green = static_cast<uint8_t>((a->green + b->green) / 2);
    const uint8_t blue = static_cast<uint8_t>((a->blue + b->blue) / 2);
    out->red = red;
    out->green = green;
    out->blue = blue;
    return out;
}

}  // extern "C"
