// Pixel-format codes: the channel layout of each code and the stamps that tell when two
// images can exchange raw pixels.
#include <atomic>

#include "platform/sys_pixel_format.h"
#include "tessera/internal/display.h"

namespace {

struct FormatRow {
    uint32_t code;
    uint32_t alias;
    int32_t bytesPerPixel;
    uint8_t bits[4];    // alpha, red, green, blue
    uint8_t shifts[4];
};

constexpr FormatRow kFormats[] = {
    {8, 8, 1, {8, 8, 8, 8}, {0, 8, 16, 24}},
    {15, 0x555, 2, {0, 5, 5, 5}, {15, 10, 5, 0}},
    {16, 0x1555, 2, {1, 5, 5, 5}, {15, 10, 5, 0}},
    {0x4444, 0x4444, 2, {4, 4, 4, 4}, {12, 8, 4, 0}},
    {0x80004444, 0x80004444, 2, {4, 4, 4, 4}, {0, 12, 8, 4}},
    {24, 0x888, 4, {0, 8, 8, 8}, {24, 16, 8, 0}},
    {32, 0x8888, 4, {8, 8, 8, 8}, {24, 16, 8, 0}},
    {0x80008888, 0x80008888, 4, {8, 8, 8, 8}, {0, 24, 16, 8}},
};

// 0x8889 marks masks made with the alpha palette; every other 8-bit image counts up.
std::atomic<uint32_t> gNextPaletteStamp{0x888A};

}  // namespace

extern "C" {

int32_t _DT_ImageCalcFormat(int32_t format, uint8_t* reserved, uint8_t bits[4],
                            uint8_t shifts[4], uint8_t masks[4], uint16_t multipliers[4]) {
    const auto code = static_cast<uint32_t>(format);
    for (const FormatRow& row : kFormats) {
        if (code != row.code && code != row.alias) continue;
        for (int c = 0; c < 4; ++c) {
            bits[c] = row.bits[c];
            shifts[c] = row.shifts[c];
            masks[c] = static_cast<uint8_t>((1u << row.bits[c]) - 1);
            multipliers[c] = SysChannelMultiplier(row.bits[c]);
        }
        if (reserved) *reserved = 0;
        return row.bytesPerPixel;
    }
    return -1;
}

uint32_t _DT_ImageCalcStamp(const DT_ImageRecord* image) {
    if (image->depth == 8) return gNextPaletteStamp.fetch_add(1, std::memory_order_relaxed);
    const uint8_t* b = image->bits;
    const uint8_t* s = image->shifts;
    uint32_t stamp = (uint32_t(b[kSysAlpha]) << 12) | (uint32_t(b[kSysRed]) << 8) |
                     (uint32_t(b[kSysGreen]) << 4) | b[kSysBlue];
    if (s[kSysRed] > s[kSysGreen] && s[kSysGreen] > s[kSysBlue] && s[kSysBlue] > s[kSysAlpha]) {
        stamp |= 0x80000000u;
    }
    return stamp;
}

}  // extern "C"
