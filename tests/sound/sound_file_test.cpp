// Sound files into the internal form: the formats, the refusals, the coder, saving and
// 'snd ' data.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "file/file_scratch.h"
#include "support/sound_files.h"
#include "tessera/internal/sound.h"

namespace {

using tstest::Bytes;

// Loaded sounds are released with MemoryDeallocate, so a plain unique_ptr, which would call
// delete, does not fit.
struct SoundDeleter {
    void operator()(ST_Sound* s) const { MemoryDeallocate(s); }
};
using SoundPtr = std::unique_ptr<ST_Sound, SoundDeleter>;

// The result of one load. The tests expect a null sound whenever err is not 0.
struct Loaded {
    TSError err;
    SoundPtr sound;
};

// Loads a file image through a temporary handle. The handle is gone before the sound is looked at,
// so the sound must not depend on it.
Loaded Load(const Bytes& file) {
    Indirect h = IndirectInitialize(file.data(), uint32_t(file.size()));
    // Starts as a non-null value, so a null after a refused load shows that the loader itself
    // cleared it.
    ST_Sound* s = reinterpret_cast<ST_Sound*>(1);
    const TSError err = ST_LoadIndirect(h, &s);
    IndirectDeallocate(h);
    return {err, SoundPtr(s)};
}

// The codes lie directly behind the ST_Sound header, two samples to a byte: 1008 samples are 504
// bytes. The result is a copy, so it outlives the sound.
Bytes Codes(const ST_Sound* s) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s + 1);
    return Bytes(p, p + s->sampleCount / 2);
}

// What the coder makes of those samples, padded with zero samples to a multiple of 8.
Bytes Encoded(std::vector<int16_t> samples) {
    // Rounds up to the next multiple of 8 and leaves exact multiples alone: 1001 + 7 = 1008 stays
    // 1008, while 1000 + 7 = 1007 is cut back to 1000.
    samples.resize((samples.size() + 7) & ~size_t(7), 0);
    Bytes out(samples.size() / 2);
    // Each code depends on the ones before it, so the comparison with loaded codes only holds if
    // both start from value 0 and index 0.
    adpcm_state state{0, 0};
    adpcm_coder(samples.data(), out.data(), int32_t(samples.size()), &state);
    return out;
}

// One file image with its expected outcome. A refused file leaves no sound to inspect, so its
// count and rate are not compared.
struct FormatCase {
    const char* name;
    Bytes file;
    TSError err;
    uint32_t count;  // when err is 0
    uint32_t rate;
};

// Each packet is a two-byte header and 32 code bytes, that is 64 samples, so ten packets give 640.
// The code bytes count on from packet to packet, so a lost or misplaced one changes the result.
Bytes Ima4Packets(int packets) {
    Bytes b;
    for (int p = 0; p < packets; ++p) {
        b.push_back(0x12);
        b.push_back(0x34);
        for (int i = 0; i < 32; ++i) b.push_back(uint8_t(p * 32 + i));
    }
    return b;
}

// Takes the image by value, so the patch leaves the caller's bytes as they were and one image can
// serve several cases.
Bytes WithU32(Bytes b, size_t at, uint32_t big) {
    tstest::PutBig32(b, at, big);
    return b;
}

TEST(SoundFormats, RecognisedAndRefused) {
    const Bytes pcm1001 = tstest::Samples16(tstest::Sine(1001), true);
    const Bytes pcm64 = tstest::Samples16(tstest::Sine(64), true);
    // A 16-byte header followed by 12 bytes of codes, which makes 24 samples whatever the header's
    // count says.
    const Bytes raw = [] {
        Bytes b;
        tstest::PutId(b, "asnd");
        tstest::Put32(b, 4, true);  // smaller than the data: the data counts
        tstest::Put32(b, 22050u << 16, true);
        tstest::PutId(b, "mIMA");
        b.resize(16 + 12, 0x5A);
        return b;
    }();
    // Sample counts are rounded up to 8: 9 become 16 and 100 become 104. Rates are 16.16 fixed
    // point, so 65536 Hz does not fit into 32 bits and is held at the largest value. The 64
    // samples take 128 bytes, so an SSND offset of 129 is the first one past them, and 0xFFFFFFF8
    // would look small again if it were added up in 32 bits.
    const std::vector<FormatCase> cases = {
        {"aiff 1001 frames", tstest::Aiff({}, pcm1001), 0, 1008, 22050u << 16},
        {"aifc none", tstest::Aiff({.compression = "NONE"}, pcm64), 0, 64, 22050u << 16},
        {"aifc ima4 10 packets", tstest::Aiff({.compression = "ima4"}, Ima4Packets(10)), 0, 640,
         22050u << 16},
        {"aiff 8-bit", tstest::Aiff({.bits = 8, .hertz = 11025}, Bytes(9, 1)), 0, 16, 11025u << 16},
        {"wave 16-bit", tstest::Wave({}, tstest::Samples16(tstest::Sine(100), false)), 0, 104,
         22050u << 16},
        {"rifx 16-bit", tstest::Wave({.big = true}, pcm64), 0, 64, 22050u << 16},
        {"wave 65536 Hz saturates", tstest::Wave({.hertz = 65536}, pcm64), 0, 64, 0xFFFFFFFFu},
        {"raw", raw, 0, 24, 22050u << 16},
        {"raw rate too low", WithU32(raw, 8, 0x0FFFFFFF), kSTErrNotSoundFile, 0, 0},
        {"11 bytes", Bytes(11, 0), kSTErrNotSoundFile, 0, 0},
        {"stereo aiff", tstest::Aiff({.channels = 2}, pcm64), kTSErrUnsupported, 0, 0},
        {"stereo wave", tstest::Wave({.channels = 2}, pcm64), kTSErrUnsupported, 0, 0},
        {"24-bit aiff", tstest::Aiff({.bits = 24}, Bytes(48, 0)), kTSErrUnsupported, 0, 0},
        {"aifc other compression", tstest::Aiff({.compression = "ulaw"}, pcm64), kTSErrUnsupported, 0,
         0},
        {"wave float", tstest::Wave({.tag = 3}, pcm64), kSTErrBadChunks, 0, 0},
        {"wave size past the end", WithU32(tstest::Wave({.big = true}, pcm64), 4, 1000),
         kSTErrNotSoundFile, 0, 0},
        {"ssnd offset past its chunk", tstest::Aiff({.ssndOffset = 129}, pcm64), kSTErrBadChunks, 0, 0},
        {"ssnd offset wraps", tstest::Aiff({.ssndOffset = 0xFFFFFFF8u}, pcm64), kSTErrBadChunks, 0, 0},
        // COMM's size claims all but the last bytes of a 4 GiB form: no wrap, no over-read.
        {"chunk size wraps", WithU32(tstest::Aiff({}, pcm64), 16, 0xFFFFFFF0u), kSTErrBadChunks, 0, 0},
        {"no SSND", tstest::Container("FORM", "AIFF", Bytes(8, 0), true), kSTErrBadChunks, 0, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l = Load(c.file);
        // The error is asserted, not just expected, because the checks below rely on a sound being
        // there when it is 0.
        ASSERT_EQ(l.err, c.err);
        if (c.err) {
            EXPECT_EQ(l.sound, nullptr);
            continue;
        }
        ASSERT_NE(l.sound, nullptr);
        EXPECT_EQ(l.sound->magic, kSTSoundMagic);
        EXPECT_EQ(l.sound->tag, kSTSoundTag);
        EXPECT_EQ(l.sound->sampleCount, c.count);
        EXPECT_EQ(l.sound->rate, c.rate);
        // The block must start at an even address.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(l.sound.get()) & 1, 0u);
    }
}

TEST(SoundFormats, SamplesBecomeTheCodesOfTheirValues) {
    // 1001 frames: the last 7 codes come from zero samples.
    const std::vector<int16_t> sine = tstest::Sine(1001);
    // The temporary Loaded owns the sound until the whole expression ends, so the pointer stays
    // valid while Codes copies from it.
    EXPECT_EQ(Codes(Load(tstest::Aiff({}, tstest::Samples16(sine, true))).sound.get()), Encoded(sine));
    // 8-bit WAVE is unsigned, 8-bit AIFF signed: 0x80 and 0x00 are both silence, 0xFF is 0x7F7F.
    const Bytes wave8 = {0x80, 0xFF, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // A WAVE byte has its top bit flipped and is then used for both halves of the sample: 0xFF
    // becomes 0x7F and 0x7F7F, 0x00 becomes 0x80 and 0x8080. The ten samples are padded to 16.
    EXPECT_EQ(Codes(Load(tstest::Wave({.bits = 8}, wave8)).sound.get()),
              Encoded({0, 0x7F7F, int16_t(0x8080), 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Codes(Load(tstest::Aiff({.bits = 8}, Bytes(8, 0x00))).sound.get()), Bytes(4, 0));
    // IMA 4:1 packets lose their headers and get their nibbles in the internal order.
    Loaded ima = Load(tstest::Aiff({.compression = "ima4"}, Ima4Packets(1)));
    Bytes expected;
    // Swaps the two nibbles of a byte: 0x1F becomes 0x1F1 before the mask and 0xF1 after it.
    for (int i = 0; i < 32; ++i) expected.push_back(uint8_t((i << 4 | i >> 4) & 0xFF));
    EXPECT_EQ(Codes(ima.sound.get()), expected);
}

// The first load swaps the samples inside the handle's own block, so the second one swaps them
// back to the wrong order and encodes other values. A caller that needs a file image twice must
// keep a copy.
TEST(SoundFormats, BigEndianSamplesAreSwappedInTheCallersBuffer) {
    const Bytes file = tstest::Aiff({}, tstest::Samples16(tstest::Sine(64), true));
    Indirect h = IndirectInitialize(file.data(), uint32_t(file.size()));
    ST_Sound *first = nullptr, *second = nullptr;
    ASSERT_EQ(ST_LoadIndirect(h, &first), 0);
    // The loader has to leave the handle unlocked, or the caller could not go on using it
    // normally.
    EXPECT_FALSE(IndirectGetLock(h));
    ASSERT_EQ(ST_LoadIndirect(h, &second), 0);
    EXPECT_NE(Codes(first), Codes(second));
    MemoryDeallocate(first);
    MemoryDeallocate(second);
    IndirectDeallocate(h);
}

// While the step is small, 1000 is out of reach and each sample gets the largest code, 7, so the
// value climbs through 11, 41 and 104 to 240. The step is 157 by then, and the last sample, 0,
// gets code 0xE: 254 down, to -14.
TEST(SoundCoder, FixedVector) {
    const int16_t in[5] = {1000, 1000, 1000, 1000, 0};
    uint8_t out[3] = {};
    adpcm_state state{0, 0};
    adpcm_coder(in, out, 5, &state);
    EXPECT_EQ(out[0], 0x77);
    EXPECT_EQ(out[1], 0x77);
    // The first code of a byte is in its high nibble. With an odd count the low nibble of the last
    // byte stays 0.
    EXPECT_EQ(out[2], 0xE0);
    EXPECT_EQ(state.valprev, -14);
    // Each code 7 raises the index by 8, which makes 32 after four, and code 0xE adds 6.
    EXPECT_EQ(state.index, 38);

    int16_t decoded[5];
    // The decoder starts from a fresh state and must end in the coder's state, since both follow
    // the same predicted values.
    adpcm_state back{0, 0};
    adpcm_decoder(out, decoded, 5, &back);
    const int16_t expected[5] = {11, 41, 104, 240, -14};
    EXPECT_EQ(std::memcmp(decoded, expected, sizeof decoded), 0);
    EXPECT_EQ(back.valprev, state.valprev);
    EXPECT_EQ(back.index, state.index);
}

TEST(SoundCoder, ExtendedNumbers) {
    // The exponent 0x400E is 15 above the bias 0x3FFF, and the mantissa starts with its explicit
    // top bit: 0xAC44 is 44100 itself.
    const uint8_t hz44100[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ConvertFromIeeeExtended(hz44100), 44100.0);
    // The 64-bit mantissa holds every bit of a double's, so the values must return exactly and can
    // be compared with ==.
    for (double v : {44100.0, 0.5, -3.25, 1e-300, 0.0}) {
        uint8_t bytes[10];
        ConvertToIeeeExtended(v, bytes);
        EXPECT_EQ(ConvertFromIeeeExtended(bytes), v);
    }
    uint8_t bytes[10];
    ConvertToIeeeExtended(44100.0, bytes);
    EXPECT_EQ(std::memcmp(bytes, hz44100, 10), 0);
}

class SoundSave : public fttest::Scratch {
protected:
    FT_PathID Path(const char* name) { return Id(name); }
};

TEST_F(SoundSave, SavedSoundsLoadAgainWithTheirCodesAndRate) {
    Loaded l = Load(tstest::Aiff({.hertz = 11025}, tstest::Samples16(tstest::Sine(300), true)));
    ASSERT_EQ(l.err, 0);
    Indirect image = ST_SaveIndirect(l.sound.get());
    ASSERT_NE(image, nullptr);
    // 300 samples are padded to 304, two to a byte, behind a 16-byte header: 168 bytes in all.
    ASSERT_EQ(IndirectGetSize(image), 16 + 304 / 2);
    // The header is big-endian: 0x130 is the 304 samples, not their bytes, and 0x2B110000 is 11025
    // Hz in 16.16. It contains zero bytes, so it is compared by length.
    EXPECT_EQ(std::memcmp(*image, "asnd\0\0\x01\x30\x2B\x11\0\0mIMA", 16), 0);
    IndirectDeallocate(image);

    ASSERT_EQ(ST_SaveFile(ScratchId(), Path("tone.snd"), l.sound.get()), 0);
    ST_Sound* again = nullptr;
    ASSERT_EQ(ST_LoadFile(ScratchId(), Path("tone.snd"), &again), 0);
    EXPECT_EQ(again->rate, l.sound->rate);
    EXPECT_EQ(Codes(again), Codes(l.sound.get()));
    MemoryDeallocate(again);

    ST_Sound* missing = reinterpret_cast<ST_Sound*>(1);
    EXPECT_NE(ST_LoadFile(ScratchId(), Path("none.snd"), &missing), 0);
    EXPECT_EQ(missing, nullptr);
}

// 96000 Hz is held at the largest 16.16 value. Saving accepts that rate, but the loader refuses
// the file, so a successful save does not promise a readable file.
TEST_F(SoundSave, SaturatedRatesSaveButDoNotLoad) {
    Loaded l = Load(tstest::Wave({.hertz = 96000}, tstest::Samples16(tstest::Sine(16), false)));
    ASSERT_EQ(l.err, 0);
    ASSERT_EQ(ST_SaveFile(ScratchId(), Path("fast.snd"), l.sound.get()), 0);
    ST_Sound* again = nullptr;
    EXPECT_EQ(ST_LoadFile(ScratchId(), Path("fast.snd"), &again), kSTErrNotSoundFile);
}

// bare is 1 when the data begins at the sound header itself, without the resource header and
// commands. The lock is checked for refused data too, so an early return must also unlock.
ST_Sound* FromSnd(const Bytes& data, uint8_t bare, uint8_t host) {
    Indirect h = IndirectInitialize(data.data(), uint32_t(data.size()));
    ST_Sound* s = ST_LoadSndResourceIndirect(h, bare, host);
    EXPECT_FALSE(IndirectGetLock(h));
    IndirectDeallocate(h);
    return s;
}

TEST(SoundSnd, HeadersAndRefusals) {
    // Unsigned 8-bit samples behind a buffer command.
    SoundPtr s8(FromSnd(tstest::SndResource(11025u << 16, 8, Bytes(10, 0x80)), 0, 0));
    ASSERT_NE(s8, nullptr);
    EXPECT_EQ(s8->sampleCount, 16u);
    EXPECT_EQ(s8->rate, 11025u << 16);
    EXPECT_EQ(Codes(s8.get()), Bytes(8, 0));

    const std::vector<int16_t> sine = tstest::Sine(40);
    SoundPtr s16(FromSnd(tstest::SndResource(22050u << 16, 16, tstest::Samples16(sine, true)), 0, 0));
    ASSERT_NE(s16, nullptr);
    EXPECT_EQ(Codes(s16.get()), Encoded(sine));

    Bytes stereo = tstest::SndResource(22050u << 16, 16, Bytes(8, 0));
    // The resource header and its one command take 20 bytes, so the sound header starts at 20,
    // with the channel count 4 bytes into it.
    tstest::PutBig32(stereo, 20 + 4, 2);
    EXPECT_EQ(FromSnd(stereo, 0, 0), nullptr);
    Bytes past = tstest::SndResource(22050u << 16, 8, Bytes(8, 0));
    tstest::PutBig32(past, 16, 0x7FFFFFF0);  // the command's offset
    EXPECT_EQ(FromSnd(past, 0, 0), nullptr);
    tstest::PutBig32(past, 16, 0xFFFFFFFF);  // negative
    EXPECT_EQ(FromSnd(past, 0, 0), nullptr);
    Bytes manyCommands = tstest::SndResource(22050u << 16, 8, Bytes(8, 0));
    // The command count is at offset 10. At 8 bytes each, 65535 commands would run far past the
    // data, so the count must be checked before they are walked.
    tstest::PutBig16(manyCommands, 10, 0xFFFF);
    EXPECT_EQ(FromSnd(manyCommands, 0, 0), nullptr);
    // A standard sound header takes 22 bytes, so 21 are one too few.
    EXPECT_EQ(FromSnd(Bytes(21, 0), 1, 0), nullptr);
    Bytes odd = tstest::SndResource(22050u << 16, 16, Bytes(8, 0));
    tstest::PutBig16(odd, 20 + 48, 12);  // 12-bit samples
    EXPECT_EQ(FromSnd(odd, 0, 0), nullptr);

    // A bare header: signed samples, so 0x00 is silence.
    const Bytes withResourceHeader = tstest::SndResource(22050u << 16, 8, Bytes(8, 0x00));
    // Cutting the first 20 bytes leaves the sound header at the start.
    const Bytes bare(withResourceHeader.begin() + 20, withResourceHeader.end());
    SoundPtr sb(FromSnd(bare, 1, 0));
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(Codes(sb.get()), Bytes(4, 0));
}

// Unlike a second load from one file handle, a second load of a resource must give the same codes,
// so no swapped samples may stay behind in the loaded resource.
TEST(SoundSnd, ResourcesLoadTheSameTwice) {
    const std::vector<int16_t> sine = tstest::Sine(64);
    const Bytes fork = tstest::WriteResourceFork(
        {{TS_FOURCC('s', 'n', 'd', ' '), 128,
          tstest::SndResource(22050u << 16, 16, tstest::Samples16(sine, true))}});
    const int16_t file = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(file, 0);
    SoundPtr first(ST_LoadSndResource(128)), second(ST_LoadSndResource(128));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Codes(first.get()), Encoded(sine));
    EXPECT_EQ(Codes(second.get()), Codes(first.get()));
    // An ID that is not in the file gives null.
    EXPECT_EQ(ST_LoadSndResource(129), nullptr);
    SysResClose(file);
}

}  // namespace
