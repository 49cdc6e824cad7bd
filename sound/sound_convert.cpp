// Conversion of parsed samples into the internal form: IMA ADPCM codes behind a 16-byte header.
#include <cstring>

#include "tessera/internal/sound.h"

namespace {

constexpr uint64_t RoundUp8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

ST_Sound* NewSound(uint64_t count, uint32_t rate) {
    if (count > kSTMaxSampleCount) return nullptr;
    auto* sound = static_cast<ST_Sound*>(MemoryAllocateClear(uint32_t(sizeof(ST_Sound) + count / 2)));
    if (!sound) return nullptr;
    sound->magic = kSTSoundMagic;
    sound->sampleCount = uint32_t(count);
    sound->rate = rate;
    sound->tag = kSTSoundTag;
    return sound;
}

// Codes already in the internal layout, copied as they are.
ST_Sound* FromCodes(const ST_SoundFormat* f) {
    ST_Sound* sound = NewSound(RoundUp8(2 * uint64_t(f->size)), f->rate);
    if (sound && f->size) std::memcpy(_ST_SoundCodes(sound), f->data, f->size);
    return sound;
}

// IMA 4:1 packets: 17 words each, a header word (not used) then 64 codes whose earlier code
// sits in the low nibble of each byte.
ST_Sound* FromPackets(const ST_SoundFormat* f) {
    const uint64_t words = f->size / 2;
    const uint64_t copied = words - (words + 16) / 17;
    ST_Sound* sound = NewSound(RoundUp8(4 * copied), f->rate);
    if (!sound) return nullptr;
    uint8_t* out = _ST_SoundCodes(sound);
    for (uint64_t w = 0; w < words; ++w) {
        if (w % 17 == 0) continue;
        for (int i = 0; i < 2; ++i) {
            const uint8_t b = f->data[2 * w + i];
            *out++ = uint8_t(b << 4 | b >> 4);
        }
    }
    return sound;
}

ST_Sound* Encode(const int16_t* samples, uint64_t count, uint32_t rate) {
    ST_Sound* sound = NewSound(count, rate);
    if (!sound) return nullptr;
    adpcm_state state{0, 0};
    adpcm_coder(samples, _ST_SoundCodes(sound), int32_t(count), &state);
    return sound;
}

// 8-bit samples widened so that the byte fills both halves of the 16-bit sample.
ST_Sound* From8Bit(const ST_SoundFormat* f) {
    const uint64_t count = RoundUp8(f->size);
    if (count > kSTMaxSampleCount) return nullptr;
    auto* samples = static_cast<int16_t*>(MemoryAllocateClear(uint32_t(count ? count * 2 : 2)));
    if (!samples) return nullptr;
    const uint8_t flip = f->layout ? 0 : 0x80;
    for (uint32_t i = 0; i < f->size; ++i) {
        const uint8_t b = uint8_t(f->data[i] ^ flip);
        samples[i] = int16_t(uint16_t(b << 8 | b));
    }
    ST_Sound* sound = Encode(samples, count, f->rate);
    MemoryDeallocate(samples);
    return sound;
}

// 16-bit samples in host order, encoded where they lie when they fill whole groups of 8.
ST_Sound* From16Bit(const ST_SoundFormat* f) {
    const uint64_t count = RoundUp8(f->size / 2);
    if (count > kSTMaxSampleCount) return nullptr;
    const bool aligned = (reinterpret_cast<uintptr_t>(f->data) & 1) == 0;
    if (f->size == count * 2 && aligned)
        return Encode(reinterpret_cast<const int16_t*>(f->data), count, f->rate);
    auto* samples = static_cast<int16_t*>(MemoryAllocateClear(uint32_t(count ? count * 2 : 2)));
    if (!samples) return nullptr;
    if (f->size) std::memcpy(samples, f->data, size_t(f->size < count * 2 ? f->size & ~1u : count * 2));
    ST_Sound* sound = Encode(samples, count, f->rate);
    MemoryDeallocate(samples);
    return sound;
}

}  // namespace

TSError _ST_CheckFormat(const ST_SoundFormat* format) {
    if (!format) return kTSErrParam;
    if (format->channels > 1) return kTSErrUnsupported;
    if (format->compression == kSTFormatIMA4) return format->bits == 16 ? kTSNoError : kTSErrUnsupported;
    if (format->compression != kSTFormatNone) return kTSErrUnsupported;
    return format->bits == 8 || format->bits == 16 ? kTSNoError : kTSErrUnsupported;
}

ST_Sound* _ST_SoundRefCreate(const ST_SoundFormat* format) {
    if (!format || (format->size && !format->data)) return nullptr;
    if (format->compression == kSTFormatIMA4 && format->bits == 16)
        return format->layout ? FromCodes(format) : FromPackets(format);
    if (format->bits == 8) return From8Bit(format);
    return From16Bit(format);
}
