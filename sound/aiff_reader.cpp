// AIFF and AIFC files: a big-endian "FORM" container with COMM and SSND chunks.
#include <cmath>
#include <cstring>

#include "sound/byte_order.h"
#include "sound/chunk_walk.h"
#include "tessera/internal/sound.h"

namespace {

// Checks the container and fills an ST_SoundFormat that points into the caller's buffer, without
// copying the samples. _ST_ParseAIFF relies on _ST_CheckAIFF for the header bounds, then reads
// COMM for the format and SSND for the data. The buffer must be writable and outlive the format,
// as 16-bit uncompressed samples are swapped in place.
constexpr uint32_t kForm = TS_FOURCC('F', 'O', 'R', 'M');
constexpr uint32_t kAIFF = TS_FOURCC('A', 'I', 'F', 'F');
constexpr uint32_t kAIFC = TS_FOURCC('A', 'I', 'F', 'C');

// Hz to unsigned 16.16, truncated: negative and NaN give 0, too large saturates.
uint32_t RateFromHertz(double hertz) {
    const double fixed = hertz * 65536.0;
    if (!(fixed > 0)) return 0;
    // Converting a double that does not fit is undefined, so the limit is tested first. 44100 Hz
    // gives 0xAC440000; 65536 Hz and above saturate.
    if (fixed >= 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(fixed);
}

}  // namespace

uint8_t _ST_CheckAIFF(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < 12) return 0;
    if (sound::Load32(bytes, true) != kForm) return 0;
    // The stored size leaves out the 8-byte chunk header. The size test above keeps the
    // subtraction from wrapping.
    if (uint64_t(sound::Load32(bytes + 4, true)) > uint64_t(size) - 8) return 0;
    const uint32_t type = sound::Load32(bytes + 8, true);
    return type == kAIFF || type == kAIFC;
}

TSError _ST_ParseAIFF(uint8_t* bytes, uint32_t size, ST_SoundFormat* format) {
    if (!format) return kTSErrParam;
    std::memset(format, 0, sizeof *format);
    if (!_ST_CheckAIFF(bytes, size)) return kSTErrNotSoundFile;
    // The walk ends where the form says, so extra bytes after it are ignored.
    const uint64_t end = uint64_t(sound::Load32(bytes + 4, true)) + 8;
    const bool compressed = sound::Load32(bytes + 8, true) == kAIFC;

    sound::Chunk comm{};
    TSError err = sound::FindChunk(bytes, end, TS_FOURCC('C', 'O', 'M', 'M'), true, &comm);
    if (err) return err;
    // Channels, frame count, bits and the 10-byte rate take 18 bytes; AIFC adds a 4-byte
    // compression code.
    if (comm.size < (compressed ? 22u : 18u)) return kSTErrBadChunks;
    const uint8_t* c = bytes + comm.data;
    format->channels = sound::Load16(c, true);
    format->bits = sound::Load16(c + 6, true);
    format->rate = RateFromHertz(ConvertFromIeeeExtended(c + 8));
    format->compression = compressed ? sound::Load32(c + 18, true) : kSTFormatNone;

    sound::Chunk ssnd{};
    err = sound::FindChunk(bytes, end, TS_FOURCC('S', 'S', 'N', 'D'), true, &ssnd);
    if (err) return err;
    // Eight bytes of offset and block size come before the samples, and at least one more must
    // follow. This also keeps the subtraction below from wrapping.
    if (ssnd.size < 9) return kSTErrBadChunks;
    // The data offset must leave the samples inside the chunk.
    const uint32_t offset = sound::Load32(bytes + ssnd.data, true);
    if (uint64_t(offset) > uint64_t(ssnd.size) - 8) return kSTErrBadChunks;
    // With a chunk of 108 bytes and an offset of 4, the samples start 12 bytes in and 96 remain.
    uint8_t* samples = bytes + ssnd.data + 8 + offset;
    format->data = samples;
    format->size = ssnd.size - 8 - offset;
    format->layout = format->compression == kSTFormatNone;
    if (format->compression == kSTFormatNone && format->bits == 16) sound::Swap16(samples, format->size);
    return kTSNoError;
}
