// Sound Manager 'snd ' data: a resource header and command list that point at a sound
// header, or a bare sound header; the samples run from the header's end to the data's end.
#include <cstring>

#include "sound/byte_order.h"
#include "tessera/internal/sound.h"

namespace {

constexpr uint16_t kSoundCommand = 0x8050;   // with the data-offset bit
constexpr uint16_t kBufferCommand = 0x8051;
constexpr uint8_t kStandardHeader = 0x00;
constexpr uint8_t kExtendedHeader = 0xFF;
constexpr uint8_t kCompressedHeader = 0xFE;

// Bounded reads over the data, in the byte order the flags say.
struct Reader {
    const uint8_t* bytes;
    uint64_t size;
    bool big;
    bool Has(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
    uint16_t U16(uint64_t at) const { return sound::Load16(bytes + at, big); }
    uint32_t U32(uint64_t at) const { return sound::Load32(bytes + at, big); }
};

// Offset of the sound header named by the first sound or buffer command; 0 without one.
// -1 when the resource header or its lists run past the data, or the offset is negative.
int64_t HeaderOffset(const Reader& r) {
    if (!r.Has(0, 2)) return -1;
    const uint16_t format = r.U16(0);
    uint64_t list;
    if (format == 1) {
        if (!r.Has(2, 2)) return -1;
        list = 4 + 6 * uint64_t(r.U16(2));
    } else if (format == 2) {
        list = 4;
    } else {
        return 0;
    }
    if (!r.Has(list, 2)) return -1;
    const uint16_t count = r.U16(list);
    if (!r.Has(list + 2, 8 * uint64_t(count))) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = list + 2 + 8 * uint64_t(i);
        const uint16_t command = r.U16(at);
        if (command == kSoundCommand || command == kBufferCommand) {
            const int32_t offset = int32_t(r.U32(at + 4));
            return offset < 0 ? -1 : offset;
        }
    }
    return 0;
}

}  // namespace

TSError _ST_ParseSnd(uint8_t* bytes, uint32_t size, uint8_t bareHeader, uint8_t hostOrder,
                     ST_SoundFormat* format) {
    if (!format) return kTSErrParam;
    std::memset(format, 0, sizeof *format);
    if (!bytes) return kTSErrParam;
    const Reader r{bytes, size, !hostOrder};
    const int64_t header = bareHeader ? 0 : HeaderOffset(r);
    if (header < 0 || !r.Has(uint64_t(header), 22)) return kTSErrFailed;
    const uint64_t h = uint64_t(header);
    uint64_t headerSize = 22;
    format->rate = r.U32(h + 8);
    format->compression = kSTFormatNone;
    switch (bytes[h + 20]) {
    case kStandardHeader:
        format->bits = 8;
        format->channels = 1;
        break;
    case kExtendedHeader:
    case kCompressedHeader: {
        headerSize = 64;
        if (!r.Has(h, headerSize)) return kTSErrFailed;
        const uint32_t channels = r.U32(h + 4);
        if (channels > 1) return kTSErrUnsupported;
        format->channels = uint16_t(channels);
        if (bytes[h + 20] == kExtendedHeader) {
            format->bits = r.U16(h + 48);
        } else {
            // The format code is a four-character code, stored like every other field.
            format->compression = r.U32(h + 40);
            format->bits = r.U16(h + 62);
        }
        break;
    }
    default:
        return kTSErrUnsupported;
    }
    uint8_t* samples = bytes + h + headerSize;
    format->data = samples;
    format->size = uint32_t(size - (h + headerSize));
    format->layout = bareHeader != 0;
    TSError err = _ST_CheckFormat(format);
    if (err) return err;
    if (!hostOrder && format->compression == kSTFormatNone && format->bits == 16)
        sound::Swap16(samples, format->size);
    return kTSNoError;
}
