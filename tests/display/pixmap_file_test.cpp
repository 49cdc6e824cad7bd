// Pixel maps loaded from and saved to files: outputs on failure, the world around a
// loaded map, creators chosen by type, and a failed save that keeps the old file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "display_fixtures.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

uint8_t AcceptT(const uint8_t* head, uint32_t) { return head[0] == 'T'; }

// The input is ignored: the test needs only an image of known size and depth. The mask pointer is
// null when the caller asked for none, so it is checked first.
TSError DecodeTwoByTwo(DT_Buffer*, DT_Image* image, DT_Image* mask, DT_AlphaInfo*, DT_FileInfo*) {
    const DT_Rect r = DT_GetRect(0, 0, 2, 2);
    *image = DT_ImageCreate(&r, 32, nullptr);
    if (mask) *mask = DT_ImageCreate(&r, 8, &gDT_AlphaPalette);
    return kTSNoError;
}

TSError EncodeMark(DT_Buffer* out, DT_Image, DT_Image, const DT_AlphaInfo*, const DT_FileInfo*) {
    return DT_BufferWrite(out, "PICTDATA", 8);
}

class PixMapFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::memcpy(saved_, gDT_ImageCodecs, sizeof saved_);
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessera-display-XXXXXX";
        // mkdtemp writes the final name over the X characters in place, so the string is read
        // again below.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Symbolic links are resolved, since the temporary folder may be reached through one.
        root_ = std::filesystem::canonical(pattern).string();
        ASSERT_EQ(FT_Open(), 0);
    }
    void TearDown() override {
        std::memcpy(gDT_ImageCodecs, saved_, sizeof saved_);
        FT_Close();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FSSpec Spec(const char* name) const {
        // Zeroing first matters: strncpy stops one byte short of each field, and that last zero
        // ends a name that fills it.
        FSSpec spec = {};
        spec.vRefNum = -1;
        std::strncpy(spec.parent, root_.c_str(), sizeof spec.parent - 1);
        std::strncpy(spec.name, name, sizeof spec.name - 1);
        return spec;
    }
    void Write(const char* name, const std::string& bytes) const {
        // The stream is a temporary, so the file is closed and complete when the statement ends.
        std::ofstream(root_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string Read(const char* name) const {
        std::ifstream in(root_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root_;
    DT_ImageCodec saved_[kDTCodecCount];
};

TEST_F(PixMapFile, LoadsHandBackPixelMapsAndWorlds) {
    const FSSpec missing = Spec("missing.tga");
    // Non-null start values show that a failed load clears both outputs.
    PixMapHandle map = reinterpret_cast<PixMapHandle>(1), mask = map;
    EXPECT_EQ(DT_LoadMacPixMap(&missing, &map, &mask, nullptr, nullptr, 0), kFTErrNotFound);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(mask, nullptr);

    Write("image.tga", "T" + std::string(40, 'x'));
    const FSSpec file = Spec("image.tga");
    // The file exists but no codec recognises it yet, which gives a different error from a missing
    // file.
    EXPECT_EQ(DT_LoadMacPixMap(&file, &map, nullptr, nullptr, nullptr, 0), kDTErrFormat);

    gDT_ImageCodecs[kDTCodecTGA].check = AcceptT;
    gDT_ImageCodecs[kDTCodecTGA].decode = DecodeTwoByTwo;
    DT_AlphaInfo alpha;
    // The last argument asks for temporary memory. It shows in the map's flag, and the global
    // switch must be back at 0 afterwards.
    ASSERT_EQ(DT_LoadMacPixMap(&file, &map, &mask, &alpha, nullptr, 1), 0);
    ASSERT_NE(map, nullptr);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(map->pixelSize, 32);
    EXPECT_EQ(map->tempMemory, 1);
    EXPECT_EQ(mask->pixelSize, 8);
    // The decoder never touches the alpha info, so this value is a default set by the loader.
    EXPECT_EQ(alpha.level, 255);
    EXPECT_EQ(gInTempMem, 0);  // restored
    DT_DisposeMacPixMap(map);
    DT_DisposeMacPixMap(mask);

    GWorldPtr world = nullptr;
    ASSERT_EQ(DT_LoadMacGWorld(&file, &world, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(GetGWorldPixMap(world)->bounds.right, 2);
    DisposeGWorld(world);  // frees the map it owns
}

TEST_F(PixMapFile, SavesChooseCreatorsAndFailuresKeepTheOldFile) {
    gDT_ImageCodecs[kDTCodecPICT].encode = EncodeMark;
    const Rect bounds = {0, 0, 4, 4};
    PixMapHandle map = DT_CreateMacPixMap(&bounds, 32, nullptr, 0);
    ASSERT_NE(map, nullptr);
    DT_FileInfo info;
    DT_FileInfoDefaults(&info);
    info.format = kDTFilePICT;
    // The old text is longer than the new data, 12 bytes against 8, so a leftover tail would show
    // in the comparison.
    Write("picture", "old contents");
    const FSSpec file = Spec("picture");
    // The 0 leaves the creator open, and the type then decides it.
    ASSERT_EQ(DT_SaveMacPixMap(map, nullptr, nullptr, &info, 0, kDTFilePICT, &file), 0);
    EXPECT_EQ(Read("picture"), "PICTDATA");
    FT_Path folder = nullptr;
    char name[256];
    ASSERT_EQ(FT_PathCreateFromMacFSSpec(&file, &folder, name), 0);
    FT_FileInfo flags;
    // Folder path and file name are passed as the two halves of the file's identity, hence the
    // casts.
    ASSERT_EQ(FT_FileGetFlags(reinterpret_cast<FT_PathID>(folder), reinterpret_cast<FT_PathID>(name),
                              &flags, 0), 0);
    EXPECT_EQ(flags.creator, TS_FOURCC('t', 't', 'x', 't'));
    EXPECT_EQ(flags.type, uint32_t(kDTFilePICT));
    FT_PathDispose(folder);

    gDT_ImageCodecs[kDTCodecBMP].encode = nullptr;
    info.format = kDTFileBMP;  // no encoder: nothing is written
    EXPECT_EQ(DT_SaveMacPixMap(map, nullptr, nullptr, &info, 0, kDTFileBMP, &file), kDTErrFormat);
    EXPECT_EQ(Read("picture"), "PICTDATA");

    const Rect small = {0, 0, 1, 1};
    PixMapHandle oneBit = DT_CreateMacPixMap(&small, 1, nullptr, 0);
    // The info still names BMP, which has no encoder now. Getting kTSErrParam instead of
    // kDTErrFormat shows that the map's depth is refused before a codec is looked for.
    EXPECT_EQ(DT_SaveMacPixMap(oneBit, nullptr, nullptr, &info, 0, kDTFilePICT, &file), kTSErrParam);
    DT_DisposeMacPixMap(oneBit);
    DT_DisposeMacPixMap(map);
}

}  // namespace
