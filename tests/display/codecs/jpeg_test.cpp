// The JPEG codec: recognition, decoding of cut, empty, grey and non-JFIF files, the
// encoder's quality, round trips and allocation failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/codecs/codec_fixtures.h"
#include "platform/sys_memory.h"
#include "tessera/internal/display.h"

namespace {

using tstest::Bytes;
using tstest::Decoded;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

void Decode(const Bytes& b, Decoded& d) { tstest::DecodeWith(JPEG_Decode, b, d); }

// A smooth 16 x 8 image in the given format, encoded at the given compression.
Bytes Encoded(int32_t format, uint8_t compression) {
    tstest::Image image(DT_Rect{0, 0, 16, 8}, format);
    for (int y = 0; y < 8; y++) {
        DT_Color row[16];
        for (int x = 0; x < 16; x++) row[x] = DT_Color{255, uint8_t(200), uint8_t(x * 8), uint8_t(y * 16)};
        DT_ImageSetRawColors(image, nullptr, y, row);
    }
    DT_FileInfo info;
    DT_FileInfoDefaults(&info);
    info.compression = compression;
    return tstest::EncodeWith(JPEG_Encode, image, &info);
}

TEST(JpegCodec, RoundTripsInEveryDirectLayout) {
    for (int32_t format : {kDTFormat16, kDTFormat24, kDTFormat32, kDTFormat8888AlphaLow}) {
        const Bytes file = Encoded(format, 0);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(JPEG_CheckFileType(file.data(), uint32_t(file.size())), 1);
        Decoded d;
        Decode(file, d);
        ASSERT_EQ(d.err, 0) << format;
        EXPECT_EQ(d.Rect().right, 16);
        EXPECT_EQ(d.info.format, uint32_t(kDTFileJPEG));
        EXPECT_DOUBLE_EQ(d.info.gamma, 1.0);
        const DT_Color c = d.At(10, 4);
        EXPECT_EQ(c.alpha, 255);
        EXPECT_NEAR(c.red, 200, 12) << format;
        EXPECT_NEAR(c.green, 80, 12) << format;
        EXPECT_NEAR(c.blue, 64, 12) << format;
    }
    // Lower quality makes a smaller file.
    EXPECT_LT(Encoded(kDTFormat32, 255).size(), Encoded(kDTFormat32, 0).size());
}

TEST(JpegCodec, CutEmptyAndForeignFiles) {
    const Bytes file = Encoded(kDTFormat32, 0);
    Decoded cut;
    Decode(Bytes(file.begin(), file.end() - 8), cut);  // inside the entropy-coded data
    EXPECT_EQ(cut.err, 0);
    Decoded empty;
    Decode({}, empty);
    EXPECT_EQ(empty.err, kDTErrData);
    Decoded garbage;
    Decode(Bytes(100, 0x55), garbage);
    EXPECT_EQ(garbage.err, kDTErrData);
    // Without the JFIF segment the check says no, but the decoder reads it.
    Bytes bare = file;
    bare.erase(bare.begin() + 2, bare.begin() + 4 + ((bare[4] << 8) | bare[5]));
    EXPECT_EQ(JPEG_CheckFileType(bare.data(), uint32_t(bare.size())), 0);
    Decoded foreign;
    Decode(bare, foreign);
    EXPECT_EQ(foreign.err, 0);
    // A header claiming more pixels than an image may hold.
    Bytes huge = file;
    for (size_t i = 2; i + 9 < huge.size(); i++)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0x7F, huge[i + 6] = 0xFF, huge[i + 7] = 0x7F, huge[i + 8] = 0xFF;
            break;
        }
    Decoded tooBig;
    Decode(huge, tooBig);
    EXPECT_EQ(tooBig.err, kDTErrFormat);
}

TEST(JpegCodec, GreyFilesDecodeToEqualChannels) {
    // A grey JPEG from the library's own defaults: encode, then read back any pixel.
    const char* dir = std::getenv("TESSERA_SOURCE_DIR");
    if (!dir) GTEST_SKIP() << "no source directory";
    FILE* f = std::fopen((std::string(dir) + "/fuzz/corpus/image_codec_fuzz/magick_grey.jpg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    Bytes grey;
    for (int c; (c = std::fgetc(f)) != EOF;) grey.push_back(uint8_t(c));
    std::fclose(f);
    Decoded d;
    Decode(grey, d);
    ASSERT_EQ(d.err, 0);
    const DT_Color c = d.At(3, 2);
    EXPECT_EQ(c.red, c.green);
    EXPECT_EQ(c.green, c.blue);
    EXPECT_EQ(c.alpha, 255);
}

TEST(JpegCodec, AllocationFailuresLeaveNothing) {
    const Bytes file = Encoded(kDTFormat32, 0);
    Indirect data = IndirectInitialize(file.data(), uint32_t(file.size()));
    for (uint32_t n = 1; n < 20; n++) {
        DT_Buffer cursor{data, uint32_t(file.size()), 0};
        DT_Image image = nullptr;
        SysMemoryFailAfter(n);
        const TSError err = JPEG_Decode(&cursor, &image, nullptr, nullptr, nullptr);
        SysMemoryFailAfter(0);
        if (err) {
            EXPECT_EQ(err, kTSErrMemory);
            EXPECT_EQ(image, nullptr);
            continue;
        }
        DT_ImageDispose(image);
        break;
    }
    IndirectDeallocate(data);
}

}  // namespace
