// Chunk files inside real files through the public calls: creating and formatting, chunks and
// chunk folders as items, the path walk's errors, the writable rules, and the shared mark.
#include <cstring>
#include <string>

#include "tessera/internal/file.h"
#include "file_scratch.h"

namespace {

constexpr OSType kChnk = TS_FOURCC('C', 'H', 'N', 'K');

class ChunkFile : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        FT_FileInfo request = Request("c.chnk", 1);
        request.chunkFile = 1;
        request.folder = 1;
        request.size = 5;
        ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    }

    static FT_FileInfo Request(const char* name, uint8_t writable, uint8_t folder = 0) {
        FT_FileInfo r;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.name, name);
        r.exists = 1;
        r.writable = writable;
        r.folder = folder;
        return r;
    }
    // Creates name in the chunk file or folder at rel (relative to the scratch folder).
    TSError Create(const std::string& rel, const char* name, uint8_t writable = 1,
                   uint8_t folder = 0) {
        FT_FileInfo r = Request(name, writable, folder);
        return FT_FileCreate(In(rel), &r);
    }
    // Writes bytes as the whole chunk at path (relative to the scratch folder).
    TSError Put(const char* path, const std::string& bytes) {
        FT_File f = nullptr;
        TSError e = FT_FileOpen(ScratchId(), Id(path), 1, &f);
        if (e != kTSNoError) return e;
        e = FT_FileSetEOF(f, 0);
        if (e == kTSNoError) e = FT_FileWrite(f, uint32_t(bytes.size()), bytes.data());
        FT_FileClose(f);
        return e;
    }
    std::string Get(const char* path) {
        FT_File f = nullptr;
        if (FT_FileOpen(ScratchId(), Id(path), 0, &f) != kTSNoError) return "<none>";
        uint32_t eof = 0;
        FT_FileGetEOF(f, &eof);
        std::string s(eof, '\0');
        if (FT_FileRead(f, eof, s.data()) != kTSNoError) s = "<unreadable>";
        FT_FileClose(f);
        return s;
    }
    // Absolute string ids for calls that take only a folder.
    FT_PathID In(const std::string& rel) {
        held_ = "/" + std::string(kSysRootVolumeName) + root_ + "/" + rel;
        return Id(held_.c_str());
    }
    std::string held_;
};

TEST_F(ChunkFile, CreatedFormattedAndDetected) {
    std::string bytes = Read("c.chnk");
    ASSERT_EQ(bytes.size(), 20u + 5 * 80);
    EXPECT_EQ(bytes.substr(0, 4), "CHNK");
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk"), &info, 1), 0);
    EXPECT_EQ(info.chunkFile, 1);
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.size, 5u);
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk"), &info, 0), 0);
    EXPECT_EQ(info.type, kChnk);
    EXPECT_EQ(info.creator, kChnk);
    // A locked chunk file is formatted before it is locked.
    FT_FileInfo locked = Request("ro.chnk", 0);
    locked.chunkFile = 1;
    ASSERT_EQ(FT_FileCreate(ScratchId(), &locked), 0);
    EXPECT_EQ(Read("ro.chnk").size(), 820u);
    EXPECT_EQ(Create("ro.chnk", "x"), kFTErrLocked);
}

TEST_F(ChunkFile, ChunksAndFoldersAsItems) {
    ASSERT_EQ(FT_FileCreate(In("c.chnk"), nullptr), kTSErrParam);
    FT_FileInfo r = Request("notes.txt", 1);
    ASSERT_EQ(FT_FileCreate(In("c.chnk"), &r), 0);
    EXPECT_EQ(FT_FileCreate(In("c.chnk"), &r), kFTErrExists);
    ASSERT_EQ(Put("c.chnk/notes.txt", "hello"), 0);
    EXPECT_EQ(Get("c.chnk/notes.txt"), "hello");

    FT_FileInfo dir = Request("dir", 1, 1);
    dir.size = 3;
    ASSERT_EQ(FT_FileCreate(In("c.chnk"), &dir), 0);
    FT_FileInfo inner = Request("x", 1);
    ASSERT_EQ(FT_FileCreate(In("c.chnk/dir"), &inner), 0);
    ASSERT_EQ(Put("c.chnk/dir/x", "deep"), 0);
    EXPECT_EQ(Get("c.chnk/dir/x"), "deep");

    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk/notes.txt"), &info, 0), 0);
    EXPECT_STREQ(info.name, "notes.txt");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.folder, 0);
    EXPECT_EQ(info.writable, 1);
    EXPECT_NE(info.modified, 0u);  // the real file's dates
    OSType type, creator;
    FT_FileGetMappingFromSuffix("txt", &type, &creator);
    EXPECT_EQ(info.creator, creator);
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk/dir"), &info, 0), 0);
    EXPECT_EQ(info.folder, 1);
    EXPECT_EQ(info.chunkFile, 1);
    EXPECT_EQ(info.size, 1u);  // slots in use, not bytes
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk/dir"), nullptr, 0), 0);
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("c.chnk/none"), nullptr, 0), kFTErrNotFound);

    // Listing in directory order, -7203 past the last.
    ASSERT_EQ(FT_FileIndex(In("c.chnk"), 0, &info, 0), 0);
    EXPECT_STREQ(info.name, "notes.txt");
    ASSERT_EQ(FT_FileIndex(In("c.chnk"), 1, &info, 0), 0);
    EXPECT_STREQ(info.name, "dir");
    EXPECT_EQ(FT_FileIndex(In("c.chnk"), 2, &info, 0), kFTErrNotFound);
    ASSERT_EQ(FT_FileIndex(In("c.chnk/dir"), 0, &info, 0), 0);
    EXPECT_STREQ(info.name, "x");
    EXPECT_EQ(FT_FileIndex(In("c.chnk/notes.txt"), 0, &info, 0), kFTErrNotChunkFile);

    // Renaming, also onto a taken name; names with escapes round-trip.
    FT_FileInfo renamed = Request("a%2Fb", 1);
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("c.chnk/notes.txt"), &renamed), 0);
    EXPECT_EQ(Get("c.chnk/a%2Fb"), "hello");
    renamed = Request("dir", 1);
    EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("c.chnk/a%2Fb"), &renamed), kFTErrExists);

    char unique[256];
    ASSERT_EQ(FT_FileUniqueName(In("c.chnk"), "u", ".dat", unique), 0);
    EXPECT_EQ(std::strlen(unique), 9u);
    EXPECT_EQ(FT_FileGetFlags(In("c.chnk"), Id(unique), nullptr, 0), kFTErrNotFound);

    // Everything is still there after the file is closed and loaded again.
    FT_Close();
    ASSERT_EQ(FT_Open(), 0);
    ASSERT_EQ(FT_PathCreate(0, In(""), &scratch_), 0);
    EXPECT_EQ(Get("c.chnk/dir/x"), "deep");
    EXPECT_EQ(Get("c.chnk/a%2Fb"), "hello");
}

TEST_F(ChunkFile, PathErrors) {
    ASSERT_EQ(Create("c.chnk", "plain"), 0);
    ASSERT_EQ(Put("c.chnk/plain", "p"), 0);
    FT_File f = nullptr;
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/missing"), 0, &f), kFTErrNotFound);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/missing/x"), 0, &f), kFTErrNotFound);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/plain/x"), 0, &f), kFTErrBadPath);
    EXPECT_EQ(f, nullptr);
    Write("text", "not a chunk file");
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("text/x"), 0, &f), kFTErrNotChunkFile);
    EXPECT_EQ(FT_FileIndex(In("text"), 0, nullptr, 0), kFTErrNotChunkFile);
    EXPECT_EQ(gFT_FileList, nullptr);  // nothing stays open after a failed walk
}

TEST_F(ChunkFile, WritableRules) {
    ASSERT_EQ(Create("c.chnk", "ro", 0), 0);
    ASSERT_EQ(Create("c.chnk", "rw", 1), 0);
    FT_File r = nullptr, w = nullptr;
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/ro"), 1, &w), kFTErrLocked);
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/ro"), 0, &r), 0);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/ro"), 1, &w), kFTErrLocked);  // no upgrade
    EXPECT_EQ(FT_FileWrite(r, 1, "x"), kFTErrLocked);
    EXPECT_EQ(FT_FileSetEOF(r, 4), kFTErrLocked);
    FT_FileClose(r);

    // A writable chunk opened read-only: writes refused until a writable open upgrades it.
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/rw"), 0, &r), 0);
    EXPECT_EQ(FT_FileWrite(r, 1, "x"), kFTErrLocked);
    EXPECT_EQ(FT_FileSetEOF(r, 1), kFTErrLocked);
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/rw"), 1, &w), 0);
    EXPECT_EQ(w, r);
    EXPECT_EQ(FT_FileWrite(w, 2, "ok"), 0);
    FT_FileClose(w);
    FT_FileClose(r);

    // Inside a locked real file nothing opens for writing.
    ASSERT_EQ(::chmod(Host("c.chnk").c_str(), 0444), 0);
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/rw"), 1, &w), kFTErrLocked);
    EXPECT_EQ(Get("c.chnk/rw"), "ok");
}

TEST_F(ChunkFile, DeleteRulesAndSpace) {
    ASSERT_EQ(Create("c.chnk", "a"), 0);
    ASSERT_EQ(Create("c.chnk", "d", 1, 1), 0);
    ASSERT_EQ(Create("c.chnk/d", "in"), 0);
    ASSERT_EQ(Put("c.chnk/a", "0123456789"), 0);
    FT_File f = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/a"), 0, &f), 0);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/a")), kFTErrBusy);
    FT_FileClose(f);
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk/d/in"), 0, &f), 0);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/d")), kFTErrBusy);  // open inside
    FT_FileClose(f);
    // "a" holds the last region: deleting it shortens the file.
    size_t before = Read("c.chnk").size();
    ASSERT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/a")), 0);
    EXPECT_EQ(Read("c.chnk").size(), before - 10);
    ASSERT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/d")), 0);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/d")), kFTErrNotFound);
    EXPECT_EQ(FT_FileIndex(In("c.chnk"), 0, nullptr, 0), kFTErrNotFound);
}

// Operations on chunks leave the mark of whoever holds the chunk file itself.
TEST_F(ChunkFile, TheContainersMarkIsKept) {
    ASSERT_EQ(Create("c.chnk", "a"), 0);
    FT_File whole = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("c.chnk"), 1, &whole), 0);
    ASSERT_EQ(FT_FileSetMark(whole, 7), 0);
    ASSERT_EQ(Put("c.chnk/a", std::string(100, 'z')), 0);
    EXPECT_EQ(Get("c.chnk/a"), std::string(100, 'z'));
    ASSERT_EQ(Create("c.chnk", "b"), 0);
    uint32_t mark = 0;
    ASSERT_EQ(FT_FileGetMark(whole, &mark), 0);
    EXPECT_EQ(mark, 7u);
    // When the file becomes shorter than the mark, the mark goes to the new end.
    uint32_t eof = 0;
    ASSERT_EQ(FT_FileGetEOF(whole, &eof), 0);
    ASSERT_EQ(FT_FileSetMark(whole, eof), 0);
    ASSERT_EQ(FT_FileDelete(ScratchId(), Id("c.chnk/a")), 0);
    ASSERT_EQ(FT_FileGetMark(whole, &mark), 0);
    EXPECT_EQ(mark, eof - 100);
    FT_FileClose(whole);
}

}  // namespace
