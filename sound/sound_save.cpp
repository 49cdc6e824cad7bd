// Saving a sound as a raw sound file: the internal form with its header big-endian.
#include "sound/byte_order.h"
#include "tessera/internal/sound.h"

namespace {

constexpr OSType kRawType = kSTSoundTag;
constexpr OSType kRawCreator = kSTSoundMagic;

}  // namespace

Indirect ST_SaveIndirect(const ST_Sound* sound) {
    if (!sound) return nullptr;
    // Two codes share a byte, so only whole pairs are saved: a count of 7 is written as 6 codes in
    // 3 bytes.
    const uint32_t count = sound->sampleCount & ~1u;
    Indirect image = IndirectInitialize(sound, uint32_t(sizeof(ST_Sound)) + count / 2);
    if (!image) return nullptr;
    // Only the four header words depend on byte order; the codes after them are single bytes and
    // stay as copied. The caller owns the returned image and must deallocate it.
    auto* header = reinterpret_cast<uint8_t*>(*image);
    sound::StoreBig32(header, sound->magic);
    sound::StoreBig32(header + 4, count);
    sound::StoreBig32(header + 8, sound->rate);
    sound::StoreBig32(header + 12, sound->tag);
    return image;
}

TSError ST_SaveFile(FT_PathID base, FT_PathID path, const ST_Sound* sound) {
    // Tested here so that a null image below can only mean that memory ran out.
    if (!sound) return kTSErrParam;
    Indirect image = ST_SaveIndirect(sound);
    if (!image) return kTSErrMemory;
    const TSError err = FT_FileSave(base, path, 1, kRawType, kRawCreator, image);
    IndirectDeallocate(image);
    return err;
}
