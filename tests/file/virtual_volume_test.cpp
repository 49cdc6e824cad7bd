// Buffer files and in-memory volumes: sharing, bounds against the buffer's live size, the
// volume root, read-only volumes, crafted volumes and nesting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/chunk_format.h"
#include "platform/sys_memory.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

class Virtual : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Open(), 0); }
    void TearDown() override {
        FT_Close();
        for (Indirect h : buffers_) IndirectDeallocate(h);
    }
    Indirect Buffer(const void* bytes, uint32_t size) {
        Indirect h = IndirectInitialize(bytes, size);
        buffers_.push_back(h);
        return h;
    }
    static FT_PathID Id(const char* s) { return reinterpret_cast<FT_PathID>(s); }
    static FT_PathID Id(FT_Path p) { return reinterpret_cast<FT_PathID>(p); }
    static FT_FileInfo Request(const char* name, uint8_t folder = 0) {
        FT_FileInfo r;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, name);
        r.exists = 1;
        r.writable = 1;
        r.folder = folder;
        return r;
    }
    std::string Get(FT_Path volume, const char* rel) {
        FT_File f = nullptr;
        TSError e = FT_FileOpen(Id(volume), Id(rel), 0, &f);
        if (e != kTSNoError) return "error " + std::to_string(e);
        uint32_t eof = 0;
        FT_FileGetEOF(f, &eof);
        std::string s(eof, '\0');
        e = FT_FileRead(f, eof, s.data());
        FT_FileClose(f);
        return e == kTSNoError ? s : "error " + std::to_string(e);
    }
    std::vector<Indirect> buffers_;
};

TEST_F(Virtual, BufferFilesAreSharedAndKeepTheirBufferAlive) {
    Indirect h = Buffer("abcdef", 6);
    FT_File a = nullptr, b = nullptr;
    ASSERT_EQ(FT_VirtualFileOpen(h, 0, &a), 0);
    ASSERT_EQ(FT_VirtualFileOpen(h, 1, &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(_FT_IsBufferOpen(h), a);
    EXPECT_TRUE(_FT_IsIndirectBusy(h));
    IndirectDeallocate(h);  // busy: the block stays
    EXPECT_EQ(IndirectGetSize(h), 6u);
    EXPECT_EQ(FT_FileClose(a), 0);
    EXPECT_TRUE(_FT_IsIndirectBusy(h));
    EXPECT_EQ(FT_FileClose(b), 0);
    EXPECT_FALSE(_FT_IsIndirectBusy(h));
    EXPECT_EQ(FT_VirtualFileOpen(nullptr, 0, &a), kTSErrParam);
    EXPECT_EQ(a, nullptr);
}

// The buffer's owner may resize it under the file: bounds follow its live size, and bytes the
// buffer gains through the file are zero.
TEST_F(Virtual, BufferBoundsFollowTheLiveSize) {
    Indirect h = Buffer("0123456789", 10);
    FT_File f = nullptr;
    ASSERT_EQ(FT_VirtualFileOpen(h, 1, &f), 0);
    ASSERT_EQ(FT_FileSetMark(f, 8), 0);
    ASSERT_EQ(IndirectSetSize(h, 4), 0);
    char b[4];
    EXPECT_EQ(FT_FileRead(f, 1, b), kFTErrPosition);
    EXPECT_EQ(_FT_BufferSetMark(f, 5), kFTErrPosition);
    uint32_t eof = 0;
    ASSERT_EQ(FT_FileGetEOF(f, &eof), 0);
    EXPECT_EQ(eof, 4u);
    // A write at a mark past the shrunk end fills the gap with zeros.
    ASSERT_EQ(FT_FileWrite(f, 2, "XY"), 0);
    EXPECT_EQ(std::string(*h, IndirectGetSize(h)), std::string("0123\0\0\0\0XY", 10));
    ASSERT_EQ(FT_FileSetEOF(f, 14), 0);
    EXPECT_EQ(std::string(*h + 10, 4), std::string(4, '\0'));
    ASSERT_EQ(FT_FileSetEOF(f, 2), 0);
    uint32_t mark = 0;
    ASSERT_EQ(FT_FileGetMark(f, &mark), 0);
    EXPECT_EQ(mark, 2u);
    // Writing bytes taken from the buffer itself while it grows.
    ASSERT_EQ(FT_FileWrite(f, 2, *h), 0);
    EXPECT_EQ(std::string(*h, 4), "0101");
    IndirectSetLock(h, 1);
    EXPECT_EQ(FT_FileWrite(f, 1, "z"), kTSErrState);  // a locked buffer cannot grow
    IndirectSetLock(h, 0);
    // Bytes the owner adds after the open are readable at once.
    ASSERT_EQ(IndirectAppendData(h, "tail", 4), 0);
    EXPECT_EQ(FT_FileSetMark(f, 6), 0);
    ASSERT_EQ(FT_FileSetMark(f, 0), 0);
    char all[8];
    ASSERT_EQ(FT_FileRead(f, 8, all), 0);
    EXPECT_EQ(std::string(all, 8), std::string("0101tail"));
    FT_FileClose(f);
}

TEST_F(Virtual, EmptyVolumeIsFormattedAndHoldsItems) {
    Indirect h = Buffer("", 0);
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 1, &v), 0);
    EXPECT_EQ(IndirectGetSize(h), 820u);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(Id(v), 0, &info, 0), 0);
    EXPECT_STREQ(info.name, "_Virtual_");
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.chunkFile, 1);
    EXPECT_EQ(info.writable, 1);
    EXPECT_EQ(info.size, 0u);
    FT_File f = nullptr;
    EXPECT_EQ(FT_FileOpen(Id(v), 0, 0, &f), kFTErrVirtualRoot);
    FT_FileInfo r = Request("index.iml");
    ASSERT_EQ(FT_FileCreate(Id(v), &r), 0);
    FT_FileInfo d = Request("sub", 1);
    ASSERT_EQ(FT_FileCreate(Id(v), &d), 0);
    ASSERT_EQ(FT_FileOpen(Id(v), Id("index.iml"), 1, &f), 0);
    ASSERT_EQ(FT_FileWrite(f, 5, "<iml>"), 0);
    FT_FileClose(f);
    EXPECT_EQ(Get(v, "index.iml"), "<iml>");
    ASSERT_EQ(FT_FileGetFlags(Id(v), 0, &info, 0), 0);
    EXPECT_EQ(info.size, 2u);
    ASSERT_EQ(FT_FileIndex(Id(v), 1, &info, 0), 0);
    EXPECT_STREQ(info.name, "sub");
    EXPECT_EQ(info.created, 0u);  // no real file: no dates
    EXPECT_EQ(FT_FileDelete(Id(v), 0), kFTErrVirtualRoot);
    EXPECT_EQ(FT_FileSetFlags(Id(v), 0, &r), kFTErrVirtualRoot);
    char path[256];
    ASSERT_EQ(FT_PathToString(Id(v), Id("sub"), path, sizeof path), 0);
    // Disposing the volume releases the buffer, which stays the caller's.
    FT_PathDispose(v);
    EXPECT_FALSE(_FT_IsIndirectBusy(h));
    EXPECT_TRUE(_FT_IndirectIsChunky(h));
    // Mounting it again finds everything.
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    EXPECT_EQ(Get(v, "index.iml"), "<iml>");
    FT_PathDispose(v);
}

TEST_F(Virtual, ReadOnlyVolumeRefusesChanges) {
    Indirect h = Buffer("", 0);
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 1, &v), 0);
    FT_FileInfo r = Request("a");
    ASSERT_EQ(FT_FileCreate(Id(v), &r), 0);
    FT_PathDispose(v);
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    std::vector<char> before(*h, *h + IndirectGetSize(h));
    FT_FileInfo b = Request("b");
    EXPECT_EQ(FT_FileCreate(Id(v), &b), kFTErrLocked);
    FT_File f = nullptr;
    EXPECT_EQ(FT_FileOpen(Id(v), Id("a"), 1, &f), kFTErrLocked);
    ASSERT_EQ(FT_FileOpen(Id(v), Id("a"), 0, &f), 0);
    EXPECT_EQ(FT_FileSetEOF(f, 10), kFTErrLocked);
    EXPECT_EQ(FT_FileWrite(f, 1, "x"), kFTErrLocked);
    FT_FileClose(f);
    EXPECT_EQ(FT_FileDelete(Id(v), Id("a")), kFTErrLocked);
    EXPECT_EQ(std::vector<char>(*h, *h + IndirectGetSize(h)), before);
    FT_PathDispose(v);
}

TEST_F(Virtual, CraftedVolumesFailOnFirstUse) {
    Indirect h = Buffer("not a chunk file at all", 23);
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    FT_FileInfo info;
    EXPECT_EQ(FT_FileGetFlags(Id(v), 0, &info, 0), kFTErrNotChunkFile);
    EXPECT_EQ(FT_FileIndex(Id(v), 0, &info, 0), kFTErrNotChunkFile);
    FT_File f = nullptr;
    EXPECT_EQ(FT_FileOpen(Id(v), Id("x"), 0, &f), kFTErrNotChunkFile);
    FT_PathDispose(v);
}

// A folder asked for without write access is made whole and locked last; one nested deeper
// than chunk files can be opened is refused before anything is written.
TEST_F(Virtual, ChunkFolderCreateLeavesNoHalfMadeSlot) {
    Indirect h = Buffer("", 0);
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 1, &v), 0);
    FT_FileInfo ro = Request("ro", 1);
    ro.writable = 0;
    ro.size = 3;
    ASSERT_EQ(FT_FileCreate(Id(v), &ro), 0);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(Id(v), Id("ro"), &info, 0), 0);
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.writable, 0);
    EXPECT_EQ(info.size, 0u);
    ASSERT_EQ(FT_FileIndex(Id(v), 0, &info, 0), 0);
    FT_Path inside = nullptr;
    ASSERT_EQ(FT_PathCreate(Id(v), Id("ro"), &inside), 0);
    FT_FileInfo x = Request("x");
    EXPECT_EQ(FT_FileCreate(Id(inside), &x), kFTErrLocked);
    FT_PathDispose(inside);

    std::string deep;
    for (uint32_t level = 1; level <= ftchunk::kMaxDepth + 1; level++) {
        FT_Path folder = nullptr;
        ASSERT_EQ(FT_PathCreate(Id(v), Id(deep.c_str()), &folder), 0) << level;
        FT_FileInfo f = Request("f", 1);
        EXPECT_EQ(FT_FileCreate(Id(folder), &f),
                  level <= ftchunk::kMaxDepth ? kTSNoError : TSError(kFTErrNotChunkFile))
            << level;
        EXPECT_EQ(FT_FileIndex(Id(folder), 0, &info, 0),
                  level <= ftchunk::kMaxDepth ? kTSNoError : TSError(kFTErrNotFound))
            << level;
        FT_PathDispose(folder);
        deep += deep.empty() ? "f" : "/f";
    }
    FT_PathDispose(v);
}

// Every allocation of a busy sequence fails once in turn (and every resize moves the bytes):
// each call fails cleanly or succeeds, and the volume always loads again afterwards.
TEST_F(Virtual, AllocationFailuresLeaveAVolumeThatLoads) {
    SysMemoryMoveOnResize(true);
    uint32_t untouched = 0;  // runs whose failure came after the sequence
    for (uint32_t n = 1; n < 400; n++) {
        Indirect h = Buffer("", 0);
        FT_Path v = nullptr;
        ASSERT_EQ(FT_VirtualPathMount(h, 1, &v), 0);
        SysMemoryFailAfter(n);
        FT_FileInfo d = Request("d", 1);
        FT_FileCreate(Id(v), &d);
        for (int i = 0; i < 12; i++) {
            FT_FileInfo r = Request(("c" + std::to_string(i)).c_str());
            FT_FileCreate(Id(v), &r);
        }
        FT_File f = nullptr;
        if (FT_FileOpen(Id(v), Id("c3"), 1, &f) == kTSNoError) {
            FT_FileWrite(f, 4, "data");
            FT_FileClose(f);
        }
        FT_FileInfo in = Request("in");
        FT_Path sub = nullptr;
        if (FT_PathCreate(Id(v), Id("d"), &sub) == kTSNoError) {
            FT_FileCreate(Id(sub), &in);
            FT_PathDispose(sub);
        }
        FT_FileDelete(Id(v), Id("c0"));
        SysMemoryFailAfter(0);
        FT_FileInfo info;
        EXPECT_EQ(FT_FileGetFlags(Id(v), 0, &info, 0), 0) << n;
        untouched += info.size == 12;
        // Whatever a failed call left is whole: every item still describes itself.
        for (uint32_t i = 0; i < info.size; i++) {
            FT_FileInfo item;
            EXPECT_EQ(FT_FileIndex(Id(v), i, &item, 0), 0) << n << " item " << i;
        }
        FT_PathDispose(v);
        ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
        EXPECT_EQ(FT_FileGetFlags(Id(v), 0, &info, 0), 0) << n;
        FT_PathDispose(v);
    }
    SysMemoryMoveOnResize(false);
    EXPECT_GT(untouched, 0u);  // the sweep reached past the last allocation
    EXPECT_EQ(gFT_FileList, nullptr);
}

// A chain of chunk files each nested in the folder of the one before, 40 levels: the walk
// opens 16 levels below the volume and no more.
TEST_F(Virtual, NestingIsBounded) {
    const uint32_t levels = 40;
    std::vector<uint8_t> b(levels * 100);
    for (uint32_t level = 0; level < levels; level++) {
        uint8_t* at = &b[level * 100];
        std::memcpy(at, "CHNK", 4);
        ftchunk::PutBE32(at + 4, 20);
        ftchunk::PutBE32(at + 8, 20);
        ftchunk::PutBE32(at + 12, 80);
        ftchunk::PutBE32(at + 16, 1);
        at[20] = 'f';
        ftchunk::PutBE32(at + 84, ftchunk::kFlagExists | ftchunk::kFlagFolder);
        ftchunk::PutBE32(at + 88, 100);
        ftchunk::PutBE32(at + 92, level + 1 < levels ? uint32_t(b.size()) - level * 100 - 100 : 0);
        if (level + 1 == levels) ftchunk::PutBE32(at + 88, 0);
    }
    Indirect h = Buffer(b.data(), uint32_t(b.size()));
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    auto deep = [](uint32_t n) {
        std::string s;
        for (uint32_t i = 0; i < n; i++) s += i ? "/f" : "f";
        return s;
    };
    FT_File f = nullptr;
    std::string ok = deep(ftchunk::kMaxDepth);
    ASSERT_EQ(FT_FileOpen(Id(v), Id(ok.c_str()), 0, &f), 0);
    FT_FileClose(f);
    std::string tooDeep = deep(ftchunk::kMaxDepth + 1);
    EXPECT_EQ(FT_FileOpen(Id(v), Id(tooDeep.c_str()), 0, &f), kFTErrNotChunkFile);
    std::string beyond = deep(ftchunk::kMaxDepth + 3);
    EXPECT_EQ(FT_FileOpen(Id(v), Id(beyond.c_str()), 0, &f), kFTErrBadPath);
    EXPECT_EQ(f, nullptr);
    FT_PathDispose(v);
    EXPECT_EQ(gFT_FileList, nullptr);
}

// A file made by hand with a longer header and wider slots than the formatter writes: read
// as the format says, and grown without losing the header's extra bytes or the data.
TEST_F(Virtual, HandMadeFileWithWideHeaderAndSlots) {
    using ftchunk::GetBE32;
    using ftchunk::PutBE32;
    std::vector<uint8_t> b(24 + 96 + 5);
    std::memcpy(&b[0], "CHNK", 4);
    PutBE32(&b[4], 24);
    PutBE32(&b[8], 24);
    PutBE32(&b[12], 96);
    PutBE32(&b[16], 1);
    std::memcpy(&b[20], "XTRA", 4);
    std::memcpy(&b[24], "a.txt", 5);
    PutBE32(&b[24 + 64], ftchunk::kFlagExists | ftchunk::kFlagWritable | ftchunk::kFlagInvisible);
    PutBE32(&b[24 + 68], 120);
    PutBE32(&b[24 + 72], 5);
    PutBE32(&b[24 + 76], TS_FOURCC('T', 'E', 'X', 'T'));
    std::memcpy(&b[120], "hello", 5);
    Indirect h = Buffer(b.data(), uint32_t(b.size()));
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 1, &v), 0);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileIndex(Id(v), 0, &info, 0), 0);
    EXPECT_STREQ(info.name, "a.txt");
    EXPECT_EQ(info.exists, 1);
    EXPECT_EQ(info.writable, 1);
    EXPECT_EQ(info.invisible, 1);
    EXPECT_EQ(info.folder, 0);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.type, OSType(TS_FOURCC('T', 'E', 'X', 'T')));
    EXPECT_EQ(Get(v, "a.txt"), "hello");
    // The one slot is taken: the directory doubles, and with data after it, it moves to the
    // end of the file.
    FT_FileInfo r = Request("b");
    ASSERT_EQ(FT_FileCreate(Id(v), &r), 0);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    ASSERT_EQ(IndirectGetSize(h), 125u + 2 * 96);
    EXPECT_EQ(std::memcmp(p + 20, "XTRA", 4), 0);
    EXPECT_EQ(GetBE32(p + 4), 24u);
    EXPECT_EQ(GetBE32(p + 8), 125u);
    EXPECT_EQ(GetBE32(p + 12), 96u);
    EXPECT_EQ(GetBE32(p + 16), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 125)), "a.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 125 + 96)), "b");
    EXPECT_EQ(GetBE32(p + 125 + 96 + 64), ftchunk::kFlagExists | ftchunk::kFlagWritable);
    for (size_t i = 24; i < 120; i++) ASSERT_EQ(p[i], 0) << "old directory wiped at " << i;
    EXPECT_EQ(std::memcmp(p + 120, "hello", 5), 0);
    FT_PathDispose(v);
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    EXPECT_EQ(Get(v, "a.txt"), "hello");
    ASSERT_EQ(FT_FileIndex(Id(v), 1, &info, 0), 0);
    EXPECT_STREQ(info.name, "b");
    FT_PathDispose(v);
}

// Every level holds eight folders that all name the same next level: 16 levels in 13 KB
// would make a walk visit 8^16 items. Such a file is refused on first use instead.
TEST_F(Virtual, FoldersSharingOneNestedFileAreRefused) {
    const uint32_t levels = 16, fan = 8, level = 20 + 80 * fan;
    std::vector<uint8_t> b(levels * level);
    for (uint32_t l = 0; l < levels; l++) {
        uint8_t* at = &b[l * level];
        std::memcpy(at, "CHNK", 4);
        ftchunk::PutBE32(at + 4, 20);
        ftchunk::PutBE32(at + 8, 20);
        ftchunk::PutBE32(at + 12, 80);
        ftchunk::PutBE32(at + 16, fan);
        for (uint32_t i = 0; l + 1 < levels && i < fan; i++) {
            uint8_t* slot = at + 20 + 80 * i;
            slot[0] = uint8_t('a' + i);
            ftchunk::PutBE32(slot + 64, ftchunk::kFlagExists | ftchunk::kFlagFolder);
            ftchunk::PutBE32(slot + 68, level);
            ftchunk::PutBE32(slot + 72, uint32_t(b.size()) - (l + 1) * level);
        }
    }
    Indirect h = Buffer(b.data(), uint32_t(b.size()));
    FT_Path v = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(h, 0, &v), 0);
    static uint32_t seen;
    seen = 0;
    auto count = [](FT_PathID, const char*, FT_FileInfo*, uint32_t, uint32_t,
                    uintptr_t) -> TSError { return ++seen > 100000 ? kTSErrParam : kTSNoError; };
    EXPECT_EQ(FT_FileIterate(Id(v), count, 0, FT_ITERATE_RECURSIVE), kFTErrNotChunkFile);
    EXPECT_LT(seen, 100000u);
    FT_PathDispose(v);
    EXPECT_EQ(gFT_FileList, nullptr);
}

}  // namespace
