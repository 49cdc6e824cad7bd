// The image file interface: recognition in its order and lengths, dispatch to decoders
// and encoders by code and alias, the colour-key repair after a load, and failures that
// leave every output null. Codecs are stood in for by small fakes in the codec table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixtures.h"
#include "platform/sys_memory.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// Replaces entries of the global codec table with fakes and checks how the file calls choose, call
// and clean up after them. Recognition hands leading bytes to each slot's check, load runs the
// decoder of the slot that accepted, and save picks an encoder from the format in the file info.
// The fakes report back through global counters and lengths, which the fixture resets before a
// test. It also restores the table afterwards, so the order of tests does not matter.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// Owns a memory handle holding a copy of the given bytes and frees it at the end of the scope.
struct Data {
    Indirect h;
    explicit Data(const std::string& bytes)
        : h(IndirectInitialize(bytes.data(), uint32_t(bytes.size()))) {}
    ~Data() { IndirectDeallocate(h); }
};

// What each fake check was given, and which slot accepts what: a fake accepts data whose
// first byte is its slot number + 'A'.
uint32_t gAskedLength[kDTCodecCount];
// The slot is a template argument because a plain function pointer cannot carry it. The length is
// noted before the answer, so slots that refuse are recorded too; a slot that was never asked
// keeps 0.
template <int Slot>
uint8_t FakeCheck(const uint8_t* head, uint32_t length) {
    gAskedLength[Slot] = length;
    return head[0] == 'A' + Slot;
}

// Counting calls lets a test tell an error that came from a codec from one raised before any codec
// ran.
int gDecodes = 0, gEncodes = 0;
uint32_t gEncodedFormat = 0;
bool gDecodeFails = false;

// Makes a 2 x 1 8-bit image whose entries 0 and 1 share a colour, keyed on entry 0.
TSError FakeDecode(DT_Buffer* cursor, DT_Image* image, DT_Image* mask, DT_AlphaInfo* alpha,
                   DT_FileInfo* info) {
    // Counted before anything can fail, so failed decodes are included.
    ++gDecodes;
    uint8_t first;
    if (TSError err = DT_BufferRead(cursor, &first, 1)) return err;
    DT_Palette p = {};
    p.count = 2;
    // With two entries of one colour, a key on that colour would also match pixels of entry 1.
    // This is the clash the loader has to remove.
    p.colors[0] = p.colors[1] = DT_GetColor(255, 10, 20, 30);
    const DT_Rect r = DT_GetRect(0, 0, 2, 1);
    *image = DT_ImageCreate(&r, 8, &p);
    if (!*image) return kTSErrMemory;
    // The mask is optional for the caller, and so are alpha and info below, so each is tested
    // before use.
    if (mask) *mask = DT_ImageCreate(&r, 8, &gDT_AlphaPalette);
    if (gDecodeFails) return kDTErrData;  // outputs left for the loader to clear
    if (alpha) {
        alpha->mode = kDTAlphaColorKey;
        alpha->level = 0;
    }
    if (info) info->format = kDTFileGIF;
    return kTSNoError;
}

TSError FakeEncode(DT_Buffer* out, DT_Image image, DT_Image, const DT_AlphaInfo*,
                   const DT_FileInfo* info) {
    ++gEncodes;
    gEncodedFormat = info->format;
    // Turns the lock into part of the contract: if save called an encoder without locking the
    // image first, the save would fail with this error.
    if (!DT_ImageIsLocked(image)) return kTSErrState;
    return DT_BufferWrite(out, "IMG", 3);
}

// Copies the whole codec table before each test and puts it back after, since tests overwrite
// entries that the rest of the program shares.
class ImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(saved_, gDT_ImageCodecs, sizeof saved_);
        std::memset(gAskedLength, 0, sizeof gAskedLength);
        gDecodes = gEncodes = 0;
        gDecodeFails = false;
    }
    void TearDown() override { std::memcpy(gDT_ImageCodecs, saved_, sizeof saved_); }

    // Installs checks only. Decoders and encoders stay as the table has them, so a test sets those
    // it needs after this call.
    static void InstallChecks() {
        gDT_ImageCodecs[0].check = FakeCheck<0>;
        gDT_ImageCodecs[1].check = FakeCheck<1>;
        gDT_ImageCodecs[2].check = FakeCheck<2>;
        gDT_ImageCodecs[3].check = FakeCheck<3>;
        gDT_ImageCodecs[4].check = FakeCheck<4>;
        gDT_ImageCodecs[5].check = FakeCheck<5>;
        gDT_ImageCodecs[6].check = FakeCheck<6>;
    }

    DT_ImageCodec saved_[kDTCodecCount];
};

TEST_F(ImageFile, WithoutCodecsEveryFileIsUnknown) {
    for (DT_ImageCodec& codec : gDT_ImageCodecs) codec.check = nullptr, codec.decode = nullptr, codec.encode = nullptr;
    // These are the real PNG signature bytes with plenty of data behind them, so the refusal comes
    // from the empty table, not from the content or its length.
    Data png(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
    EXPECT_EQ(DT_ImageFileFormat(png.h), 0u);
    EXPECT_EQ(DT_ImageFileFormat(nullptr), 0u);
    // Outputs start as junk, here and in the 0xEE fills below, so the nulls and defaults checked
    // later can only have been written by the failing load.
    DT_Image image = reinterpret_cast<DT_Image>(1), mask = image;
    DT_AlphaInfo alpha;
    DT_FileInfo info;
    std::memset(&alpha, 0xEE, sizeof alpha);
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(DT_ImageFileLoad(png.h, &image, &mask, &alpha, &info), kDTErrFormat);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(alpha.mode, uint32_t(kDTAlphaIgnore));
    EXPECT_EQ(alpha.level, 255);
    EXPECT_EQ(alpha.keyRed, 0);
    EXPECT_EQ(info.format, 0u);
    EXPECT_EQ(info.gamma, 0.0);
    EXPECT_TRUE(DT_IsColorEqual(&info.background, &gDT_ColorWhite, 0));
    EXPECT_EQ(info.hasBackground, 0);

    tstest::Image source(DT_GetRect(0, 0, 1, 1), 32);
    Indirect out = reinterpret_cast<Indirect>(1);
    info.format = kDTFilePNG;
    EXPECT_EQ(DT_ImageFileSave(source, nullptr, nullptr, &info, &out), kDTErrFormat);
    EXPECT_EQ(out, nullptr);
    // A refused save must not leave the image locked, or later calls such as a resize would fail.
    EXPECT_FALSE(DT_ImageIsLocked(source));
    EXPECT_EQ(DT_ImageFileSave(source, nullptr, nullptr, nullptr, &out), kTSErrParam);
}

TEST_F(ImageFile, RecognitionAsksInOrderWithItsLengths) {
    InstallChecks();
    // Slots are asked in ascending order and the first to accept ends the search, so the slots
    // after it stay at 0. A slot whose minimum length is not met is passed over: with 77 bytes
    // slot 5 is not asked, but slot 6 still gets its 18. Slot 4 is given 612 bytes when there are
    // that many and 16 otherwise.
    struct Case {
        char first;
        size_t size;
        uint32_t format;
        uint32_t asked[kDTCodecCount];  // length each check was given, 0 not asked
    };
    const uint32_t kNone = 0;
    const Case cases[] = {
        {'A', 15, 0, {0, 0, 0, 0, 0, 0, 0}},             // too short for all but none
        {'A', 16, kDTFileBMP, {16, 0, 0, 0, 0, 0, 0}},
        {'D', 16, kDTFilePNG, {16, 16, 16, 16, 0, 0, 0}},
        {'E', 17, kDTFilePICT, {16, 16, 16, 16, 16, 0, 0}},
        {'E', 611, kDTFilePICT, {16, 16, 16, 16, 16, 0, 0}},
        {'E', 612, kDTFilePICT, {16, 16, 16, 16, 612, 0, 0}},
        {'F', 77, kNone, {16, 16, 16, 16, 16, 0, 18}},
        {'F', 78, kDTFilePPAT, {16, 16, 16, 16, 16, 78, 0}},
        {'G', 17, kNone, {16, 16, 16, 16, 16, 0, 0}},
        {'G', 18, kDTFileTGA, {16, 16, 16, 16, 16, 0, 18}},
        {'Z', 700, kNone, {16, 16, 16, 16, 612, 78, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " x " << c.size);
        // Without this a slot that was not asked would still show the length from an earlier row.
        std::memset(gAskedLength, 0, sizeof gAskedLength);
        // The first letter selects the slot and the filler matches none, so format and length can
        // be varied separately.
        Data data(std::string(1, c.first) + std::string(c.size - 1, 'x'));
        EXPECT_EQ(DT_ImageFileFormat(data.h), c.format);
        for (int slot = 0; slot < kDTCodecCount; ++slot) {
            EXPECT_EQ(gAskedLength[slot], c.asked[slot]) << "slot " << slot;
        }
    }
}

TEST_F(ImageFile, LoadDispatchesAndMakesTheKeyColourUnique) {
    InstallChecks();
    gDT_ImageCodecs[kDTCodecGIF].decode = FakeDecode;
    // The letter B is what slot 1 accepts, and the decoder was installed there.
    Data gif("B" + std::string(20, 'x'));
    DT_Image image = nullptr, mask = nullptr;
    DT_AlphaInfo alpha;
    DT_FileInfo info;
    ASSERT_EQ(DT_ImageFileLoad(gif.h, &image, &mask, &alpha, &info), 0);
    tstest::Image own(image), ownMask(mask);
    EXPECT_EQ(info.format, uint32_t(kDTFileGIF));
    EXPECT_NE(mask, nullptr);
    const CTabHandle table = DT_PeekAtSysImage(image)->pmTable;
    const RGBColor key = table->table[0].rgb, other = table->table[1].rgb;
    // Both entries began as 10, 20, 30. One differing channel is enough to make the key select
    // entry 0 alone.
    EXPECT_FALSE(key.red == other.red && key.green == other.green && key.blue == other.blue);
    // Starts at 1 so that the 0 checked below must have been written by the lock.
    uint8_t rebuilt = 1;
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, &rebuilt), 0);
    EXPECT_EQ(rebuilt, 0);  // the renewed seed was taken into the record
    DT_ImageUnlock(image, nullptr);

    // Null mask, alpha and info decode the image alone, and no key repair is asked.
    DT_Image alone = nullptr;
    ASSERT_EQ(DT_ImageFileLoad(gif.h, &alone, nullptr, nullptr, nullptr), 0);
    tstest::Image ownAlone(alone);
    const CTabHandle aloneTable = DT_PeekAtSysImage(alone)->pmTable;
    // Without alpha info no key is reported, so the two entries keep their shared colour.
    EXPECT_EQ(aloneTable->table[0].rgb.red, aloneTable->table[1].rgb.red);
}

TEST_F(ImageFile, DecoderFailuresAndShortDataLeaveOutputsNull) {
    InstallChecks();
    gDT_ImageCodecs[kDTCodecGIF].decode = FakeDecode;
    Data gif("B" + std::string(20, 'x'));
    DT_Image image = nullptr, mask = nullptr;
    // The decoder now fails after it has made both images, so the loader has to take back outputs
    // that are already filled.
    gDecodeFails = true;
    EXPECT_EQ(DT_ImageFileLoad(gif.h, &image, &mask, nullptr, nullptr), kDTErrData);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mask, nullptr);
    // One call shows that the error came from the decoder and not from recognition.
    EXPECT_EQ(gDecodes, 1);
    // A recognised format whose decoder has not joined is unknown.
    Data tga("G" + std::string(20, 'x'));
    EXPECT_EQ(DT_ImageFileLoad(tga.h, &image, nullptr, nullptr, nullptr), kDTErrFormat);
}

TEST_F(ImageFile, SaveTakesBothCodesOfAFormat) {
    gDT_ImageCodecs[kDTCodecJPEG].encode = FakeEncode;
    gDT_ImageCodecs[kDTCodecPPAT].encode = FakeEncode;
    tstest::Image image(DT_GetRect(0, 0, 2, 2), 32);
    DT_FileInfo info;
    DT_FileInfoDefaults(&info);
    // The first two codes both lead to the JPEG slot, which is why three saves are counted
    // although only two encoders are installed.
    for (uint32_t format : {uint32_t(TS_FOURCC('J', 'F', 'I', 'F')), uint32_t(kDTFileJPEG),
                            uint32_t(kDTFilePPAT)}) {
        info.format = format;
        Indirect out = nullptr;
        ASSERT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &out), 0);
        ASSERT_NE(out, nullptr);
        // The handle's bytes have no terminating zero, so the string is built with the handle's
        // size.
        EXPECT_EQ(std::string(*out, IndirectGetSize(out)), "IMG");
        IndirectDeallocate(out);
        EXPECT_FALSE(DT_ImageIsLocked(image));
    }
    EXPECT_EQ(gEncodes, 3);
    // Format 0 stands for an unknown file when recognising, and a save must refuse it and clear
    // the output.
    info.format = 0;
    Indirect out = reinterpret_cast<Indirect>(1);
    EXPECT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &out), kDTErrFormat);
    EXPECT_EQ(out, nullptr);
    // No memory for the buffer: -7004, and the image is let go.
    info.format = kDTFileJPEG;
    // The first allocation inside save fails, after the info has been accepted. The lock must be
    // released on this path as well.
    SysMemoryFailAfter(1);
    EXPECT_EQ(DT_ImageFileSave(image, nullptr, nullptr, &info, &out), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(DT_ImageIsLocked(image));
}

}  // namespace
