// WAVE files: a "RIFF" (little-endian) or "RIFX" (big-endian) container with fmt and data.
#include <cstring>

#include "sound/byte_order.h"
#include "sound/chunk_walk.h"
#include "tessera/internal/sound.h"

namespace {

// Recognises a WAVE file held in memory and describes its samples in an ST_SoundFormat. The check
// reads just the 12-byte header, while the parse also bounds the container, then finds the fmt
// chunk and the data chunk. The result points into the caller's buffer, which must outlive it and
// be writable, because big-endian 16-bit samples are swapped in place.
constexpr uint32_t kRIFF = TS_FOURCC('R', 'I', 'F', 'F');
constexpr uint32_t kRIFX = TS_FOURCC('R', 'I', 'F', 'X');
constexpr uint32_t kWAVE = TS_FOURCC('W', 'A', 'V', 'E');

}  // namespace

uint8_t _ST_CheckWAVE(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 12) return 0;
    // Tags are loaded big-endian for both containers; only sizes and number fields follow the
    // container's own order.
    const uint32_t magic = sound::Load32(bytes, true);
    return (magic == kRIFF || magic == kRIFX) && sound::Load32(bytes + 8, true) == kWAVE;
}

TSError _ST_ParseWAVE(uint8_t* bytes, uint32_t size, ST_SoundFormat* format) {
    if (!format) return kTSErrParam;
    std::memset(format, 0, sizeof *format);
    if (!bytes || size < 12) return kSTErrNotSoundFile;
    const uint32_t magic = sound::Load32(bytes, true);
    if (magic != kRIFF && magic != kRIFX) return kSTErrNotSoundFile;
    const bool big = magic == kRIFX;
    const uint32_t formSize = sound::Load32(bytes + 4, big);
    // The size is at least 12 here, so the subtraction cannot wrap. A 44-byte buffer allows a form
    // size of up to 36.
    if (uint64_t(formSize) > uint64_t(size) - 8 || sound::Load32(bytes + 8, true) != kWAVE)
        return kSTErrNotSoundFile;
    const uint64_t end = uint64_t(formSize) + 8;

    sound::Chunk fmt{};
    TSError err = sound::FindChunk(bytes, end, TS_FOURCC('f', 'm', 't', ' '), big, &fmt);
    if (err) return err;
    // The last field read is the 16-bit sample width at offset 14, so 16 bytes are the minimum.
    if (fmt.size < 16) return kSTErrBadChunks;
    const uint8_t* f = bytes + fmt.data;
    // Format tag 1 is plain PCM.
    if (sound::Load16(f, big) != 1) return kSTErrBadChunks;
    format->channels = sound::Load16(f + 2, big);
    format->rate = UInt32_To_UFix32(sound::Load32(f + 4, big));
    format->bits = sound::Load16(f + 14, big);

    sound::Chunk data{};
    err = sound::FindChunk(bytes, end, TS_FOURCC('d', 'a', 't', 'a'), big, &data);
    if (err) return err;
    if (data.size < 10) return kSTErrBadChunks;
    uint8_t* samples = bytes + data.data;
    format->data = samples;
    format->size = data.size;
    format->compression = kSTFormatNone;
    format->layout = format->bits != 8;
    if (big && format->bits == 16) sound::Swap16(samples, format->size);
    return kTSNoError;
}
