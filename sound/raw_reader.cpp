// The raw sound file: the internal form with its four header words big-endian.
#include <cstring>

#include "sound/byte_order.h"
#include "tessera/internal/sound.h"

namespace {

constexpr uint32_t kLowestRate = 0x10000000u;   // 4096 Hz
constexpr uint32_t kHighestRate = 0xC0000000u;  // 49152 Hz

}  // namespace

uint8_t _ST_CheckRaw(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 16) return 0;
    if (sound::Load32(bytes, true) != kSTSoundMagic || sound::Load32(bytes + 12, true) != kSTSoundTag)
        return 0;
    const uint32_t rate = sound::Load32(bytes + 8, true);
    // Each byte after the 16-byte header holds two 4-bit codes: a file of 116 bytes may declare at
    // most 200. The 64-bit arithmetic keeps the doubling from overflowing.
    return uint64_t(sound::Load32(bytes + 4, true)) <= 2 * (uint64_t(size) - 16) && rate >= kLowestRate &&
           rate <= kHighestRate;
}

// Checks only that the header is present; the magic, tag, count and rate are left to _ST_CheckRaw,
// which the loader calls first. Layout 1 makes _ST_SoundRefCreate copy the codes unchanged.
TSError _ST_ParseRaw(uint8_t* bytes, uint32_t size, ST_SoundFormat* format) {
    if (!format) return kTSErrParam;
    std::memset(format, 0, sizeof *format);
    if (!bytes || size < 16) return kSTErrNotSoundFile;
    format->data = bytes + 16;
    format->rate = sound::Load32(bytes + 8, true);
    format->bits = 16;
    format->channels = 1;
    format->compression = kSTFormatIMA4;
    format->size = size - 16;
    format->layout = 1;
    return kTSNoError;
}
