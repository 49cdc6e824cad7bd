// File objects over real files: sharing, the write upgrade, and the bounds of the mark and
// the end of file.
#include <unistd.h>

#include <cstring>
#include <string>

#include "tessera/internal/file.h"
#include "file_scratch.h"

namespace {

class FileObject : public fttest::Scratch {};

TEST_F(FileObject, SharingAndUpgradeKeepTheMark) {
    Write("f", "0123456789");
    FT_File a, b, c;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &a), 0);
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &b), 0);
    EXPECT_EQ(a, b);  // one object per file
    char bytes[4] = {};
    ASSERT_EQ(FT_FileRead(a, 3, bytes), 0);
    EXPECT_EQ(FT_FileWrite(a, 1, "x"), kFTErrLocked);  // read-only so far
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 1, &c), 0);
    EXPECT_EQ(c, a);  // upgraded in place
    uint32_t mark = 0;
    ASSERT_EQ(FT_FileGetMark(a, &mark), 0);
    EXPECT_EQ(mark, 3u);
    ASSERT_EQ(FT_FileWrite(a, 2, "AB"), 0);
    ASSERT_EQ(FT_FileFlush(a), 0);
    EXPECT_EQ(Read("f"), "012AB56789");
    // Three holders: the object lives until the last close.
    EXPECT_EQ(FT_FileClose(a), 0);
    EXPECT_EQ(FT_FileClose(b), 0);
    ASSERT_EQ(FT_FileGetMark(c, &mark), 0);
    EXPECT_EQ(FT_FileClose(c), 0);
    EXPECT_EQ(gFT_FileList, nullptr);
    EXPECT_EQ(FT_FileClose(c), kTSErrParam);  // a second close finds nothing to close
}

TEST_F(FileObject, UpgradeOfALockedFileFailsAndKeepsTheObject) {
    Write("f", "abc");
    FT_File a, b = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &a), 0);
    ASSERT_EQ(::chmod(Host("f").c_str(), 0444), 0);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("f"), 1, &b), kFTErrLocked);
    EXPECT_EQ(b, nullptr);
    char bytes[3];
    EXPECT_EQ(FT_FileRead(a, 3, bytes), 0);
    EXPECT_EQ(FT_FileClose(a), 0);
}

TEST_F(FileObject, ReadMarkAndEndOfFileBounds) {
    Write("f", std::string(10, 'z'));
    FT_File f;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 1, &f), 0);
    char buffer[16];
    struct Case {
        const char* what;
        uint32_t mark;   // the mark before the operation
        char op;         // 'r' read count, 'm' set mark to value, 'e' set end of file to value
        uint32_t value;
        TSError error;
        uint32_t markAfter, eofAfter;
    } cases[] = {
        {"read 0 at end", 10, 'r', 0, 0, 10, 10},
        {"read 1 at end", 10, 'r', 1, kFTErrPosition, 10, 10},
        {"read all", 0, 'r', 10, 0, 10, 10},
        {"read one past", 1, 'r', 10, kFTErrPosition, 1, 10},
        {"mark to end", 0, 'm', 10, 0, 10, 10},
        {"mark past end", 0, 'm', 11, kFTErrPosition, 0, 10},
        {"eof below mark", 8, 'e', 5, 0, 5, 5},
        {"eof above", 2, 'e', 12, 0, 2, 12},
        {"eof same", 4, 'e', 10, 0, 4, 10},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(FT_FileSetEOF(f, 10), 0);
        ASSERT_EQ(FT_FileSetMark(f, c.mark), 0);
        TSError e = c.op == 'r' ? FT_FileRead(f, c.value, buffer)
                    : c.op == 'm' ? FT_FileSetMark(f, c.value)
                                  : FT_FileSetEOF(f, c.value);
        uint32_t mark = 0, eof = 0;
        FT_FileGetMark(f, &mark);
        FT_FileGetEOF(f, &eof);
        EXPECT_EQ(e, c.error) << c.what;
        EXPECT_EQ(mark, c.markAfter) << c.what;
        EXPECT_EQ(eof, c.eofAfter) << c.what;
    }
    EXPECT_EQ(FT_FileClose(f), 0);
    EXPECT_EQ(std::filesystem::file_size(Host("f")), 10u);
}

// The end of file is 32-bit: a write that would pass 0xFFFFFFFF is refused before it wraps,
// and a file of 4 GiB or more is not opened at all. Both files are sparse.
TEST_F(FileObject, FourGigabyteLimits) {
    Write("big", "");
    std::filesystem::resize_file(Host("big"), 0xFFFFFFF0ull);
    FT_File f;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("big"), 1, &f), 0);
    ASSERT_EQ(FT_FileSetMark(f, 0xFFFFFFF0u), 0);
    char bytes[32] = {};
    EXPECT_EQ(FT_FileWrite(f, 16, bytes), kFTErrPosition);  // would end at 2^32
    EXPECT_EQ(FT_FileWrite(f, 15, bytes), 0);               // grows to the largest file
    uint32_t eof = 0, mark = 0;
    FT_FileGetEOF(f, &eof);
    FT_FileGetMark(f, &mark);
    EXPECT_EQ(eof, 0xFFFFFFFFu);
    EXPECT_EQ(mark, 0xFFFFFFFFu);
    EXPECT_EQ(FT_FileWrite(f, 1, bytes), kFTErrPosition);
    EXPECT_EQ(FT_FileClose(f), 0);
    Write("huge", "");
    std::filesystem::resize_file(Host("huge"), 0x100000000ull);
    FT_File g = reinterpret_cast<FT_File>(1);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("huge"), 0, &g), kFTErrPosition);
    EXPECT_EQ(g, nullptr);
}

// An object that its last close freed is refused by every call, not read.
TEST_F(FileObject, CallsOnAClosedObjectAreRefused) {
    Write("f", "0123456789");
    FT_File f = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 1, &f), 0);
    ASSERT_EQ(FT_FileClose(f), 0);
    char bytes[4];
    uint32_t value = 0;
    EXPECT_EQ(FT_FileRead(f, 1, bytes), kTSErrParam);
    EXPECT_EQ(FT_FileWrite(f, 1, "x"), kTSErrParam);
    EXPECT_EQ(FT_FileGetEOF(f, &value), kTSErrParam);
    EXPECT_EQ(FT_FileSetEOF(f, 1), kTSErrParam);
    EXPECT_EQ(FT_FileGetMark(f, &value), kTSErrParam);
    EXPECT_EQ(FT_FileSetMark(f, 0), kTSErrParam);
    EXPECT_EQ(FT_FileFlush(f), kTSErrParam);
    EXPECT_EQ(Read("f"), "0123456789");
}

TEST_F(FileObject, FoldersAndChunkPathsAreNotOpened) {
    std::filesystem::create_directory(Host("dir"));
    Write("plain", "not a chunk file");
    FT_File f = reinterpret_cast<FT_File>(1);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("dir"), 0, &f), kFTErrNotFile);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("plain/inside"), 0, &f), kFTErrNotChunkFile);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("missing"), 0, &f), kFTErrNotFound);
    EXPECT_EQ(gFT_FileList, nullptr);
}

TEST_F(FileObject, CloseOfTheToolClosesEverything) {
    Write("f", "x");
    FT_File f;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &f), 0);
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &f), 0);
    FT_Close();
    EXPECT_EQ(gFT_FileList, nullptr);
    EXPECT_EQ(gFT_PathList, nullptr);
    EXPECT_FALSE(FT_IsOpen());
}

TEST(FileErrorTable, SystemCodes) {
    struct Case {
        int32_t system;
        TSError code;
    } cases[] = {
        {0, 0},         {-33, -7211},   {-35, -7203},   {-43, -7203},  {-120, -7203},
        {-1307, -7203}, {-37, -7201},   {-59, -7201},   {-39, -7210},  {-1309, -7210},
        {-41, -7004},   {-42, -7213},   {-121, -7213},  {-44, -7209},  {-54, -7209},
        {-5000, -7209}, {-47, -7208},   {-49, -7208},   {-48, -7204},  {-1301, -7204},
        {-53, -7212},   {-124, -7212},  {-128, -7007},  {-185, -7215}, {-186, -7215},
        {-1302, -7205}, {-34, -7200},   {-36, -7200},   {-1, -7200},   {-7209, -7209},
    };
    for (const Case& c : cases) EXPECT_EQ(_FT_RemapError(c.system), c.code) << c.system;
}

}  // namespace
