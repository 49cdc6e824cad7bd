// Tree walks: the order table, the -7203 rule, links never entered, progress, a walk that
// deletes everything, and tree copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file/file_scratch.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

// Walks small folder trees with FT_FileIterate and compares what the callback saw, in order. The
// refcon carries the test's data: Record appends each report to a Seen, and the copy tests pass
// the destination path to FT_FileCopyIterator. TreeWalk builds a tree with nested folders and a
// link, and ChunkTreeWalk adds a chunk file whose entries are walked like a folder's. A callback's
// result steers the walk, so Record can also return an error at a chosen item.
struct Seen {
    std::vector<std::string> items;  // "depth:folder+name"
    std::vector<uint32_t> percents;
    std::string stopAt;              // the item whose report returns stopWith
    TSError stopWith = 0;
};

// The folder text is relative to the root and ends in "/", so "b/" and "c.txt" give "2:b/c.txt".
// The root is recorded as "root", whatever its name is.
TSError Record(FT_PathID, const char* folder, FT_FileInfo* info, uint32_t percent,
               uint32_t depth, uintptr_t refcon) {
    Seen* seen = reinterpret_cast<Seen*>(refcon);
    std::string item = depth == 0 ? std::string("root") : std::string(folder) + info->name;
    seen->items.push_back(std::to_string(depth) + ":" + item);
    seen->percents.push_back(percent);
    // Compares without the depth prefix. An empty stopAt matches no item, so the walk runs to its
    // end.
    return item == seen->stopAt ? seen->stopWith : 0;
}

// Fits only a post-order walk: a folder can be deleted once its contents are gone. The root is
// reported first, before it is empty, and is left alone.
TSError DeleteEach(FT_PathID root, const char* folder, FT_FileInfo* info, uint32_t, uint32_t depth,
                   uintptr_t) {
    if (depth == 0) return 0;
    std::string path = std::string(folder) + info->name;
    return FT_FileDelete(root, reinterpret_cast<FT_PathID>(path.c_str()));
}

class TreeWalk : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        std::filesystem::create_directories(Host("tree/b/d"));
        Write("tree/a.txt", "a");
        Write("tree/b/c.txt", "c");
        Write("tree/b/d/e.txt", "e");
        Write("tree/b/z.txt", "z");
        // A link to a folder of the tree itself: reported, never entered.
        ASSERT_EQ(symlink(Host("tree/b").c_str(), Host("tree/lnk").c_str()), 0);
        ASSERT_EQ(FT_PathCreate(ScratchId(), Id("tree"), &tree_), 0);
    }
    FT_PathID TreeId() const { return reinterpret_cast<FT_PathID>(tree_); }
    // Runs one walk with Record and checks its result, which is expected to be 0 unless the caller
    // says otherwise. The reports come back even from a walk that failed.
    Seen Walk(uint32_t options, const std::string& stopAt = "", TSError stopWith = 0,
              TSError expected = 0) {
        Seen seen;
        seen.stopAt = stopAt;
        seen.stopWith = stopWith;
        EXPECT_EQ(FT_FileIterate(TreeId(), Record, reinterpret_cast<uintptr_t>(&seen), options),
                  expected);
        return seen;
    }
    FT_Path tree_ = nullptr;
};

using Items = std::vector<std::string>;

// Pre-order gives a folder before its contents and siblings by name. Post-order reverses the
// siblings and puts the contents before their folder, but the root still comes first.
TEST_F(TreeWalk, OrderTable) {
    const uint32_t R = FT_ITERATE_RECURSIVE, P = FT_ITERATE_POSTORDER;
    struct Case {
        uint32_t options;
        Items expected;
    } cases[] = {
        {0, {"0:root", "1:a.txt", "1:b", "1:lnk"}},
        {R, {"0:root", "1:a.txt", "1:b", "2:b/c.txt", "2:b/d", "3:b/d/e.txt", "2:b/z.txt", "1:lnk"}},
        {P, {"0:root", "1:lnk", "1:b", "1:a.txt"}},
        {R | P,
         {"0:root", "1:lnk", "2:b/z.txt", "3:b/d/e.txt", "2:b/d", "2:b/c.txt", "1:b", "1:a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Walk(c.options).items, c.expected);
    }
    // Progress: items of the root and of the folders in it that the walk enters, 3 + 3 (the
    // link's target is not entered, so not counted), and in a flat walk the root's alone.
    EXPECT_EQ(Walk(R).percents, (std::vector<uint32_t>{0, 0, 16, 16, 33, 33, 50, 83}));
    // Flat: 0, 1 and 2 of 3 items are done before each report, giving 0, 33 and 66. In the
    // recursive walk 6 items count, and a folder counts once it is finished: b/z.txt comes after
    // a.txt, c.txt and d, 3 of 6 or 50, and lnk after five, or 83. The file in d adds nothing.
    EXPECT_EQ(Walk(0).percents, (std::vector<uint32_t>{0, 0, 33, 66}));
}

// A callback's kFTErrNotFound ends the folder it came from and the one above, and then it is used
// up. From b/d/e.txt it ends d and b, so b/z.txt is missing while lnk is still reported. Other
// errors end the walk at once and are returned.
TEST_F(TreeWalk, NotFoundFromTheCallbackEndsTwoLevels) {
    const uint32_t R = FT_ITERATE_RECURSIVE;
    // At depth 1 the whole walk returns it.
    EXPECT_EQ(Walk(R, "a.txt", kFTErrNotFound, kFTErrNotFound).items, (Items{"0:root", "1:a.txt"}));
    // At depth 2 the walk ends with 0.
    EXPECT_EQ(Walk(R, "b/c.txt", kFTErrNotFound, 0).items,
              (Items{"0:root", "1:a.txt", "1:b", "2:b/c.txt"}));
    // Deeper, it goes on two levels up.
    EXPECT_EQ(Walk(R, "b/d/e.txt", kFTErrNotFound, 0).items,
              (Items{"0:root", "1:a.txt", "1:b", "2:b/c.txt", "2:b/d", "3:b/d/e.txt", "1:lnk"}));
    // Any other error ends it all.
    EXPECT_EQ(Walk(R, "b/d/e.txt", kTSErrFailed, kTSErrFailed).items.size(), 6u);
    // An error for the root stops the walk before the first item.
    EXPECT_EQ(Walk(R, "root", kTSErrFailed, kTSErrFailed).items, (Items{"0:root"}));
}

TEST_F(TreeWalk, PlainFileAndCurrentPath) {
    Seen seen;
    ASSERT_EQ(FT_FileIterate(ScratchId(), Record, reinterpret_cast<uintptr_t>(&seen), 0), 0);
    // From here on, plain names such as "d/e.txt" start at tree/b.
    ASSERT_EQ(FT_PathCurrent(TreeId(), Id("b")), 0);
    char before[4096], after[4096];
    ASSERT_EQ(FT_PathToString(0, 0, before, sizeof before), 0);
    // The walk above has filled it already.
    seen = Seen();
    ASSERT_EQ(FT_FileIterate(Id("d/e.txt"), Record, reinterpret_cast<uintptr_t>(&seen),
                             FT_ITERATE_RECURSIVE),
              0);
    // A plain file is reported once, as the root, even when the walk is recursive.
    EXPECT_EQ(seen.items, Items{"0:root"});
    EXPECT_EQ(seen.percents, std::vector<uint32_t>{0});
    ASSERT_EQ(FT_PathToString(0, 0, after, sizeof after), 0);
    // The walk must leave the caller's current path as it was.
    EXPECT_STREQ(before, after);
    // With a refcon of 0 Record would write through a null pointer, so the callback must not run
    // for a missing root.
    EXPECT_EQ(FT_FileIterate(Id("missing"), Record, 0, 0), kFTErrNotFound);
}

// Each folder's contents are reported before it, so it is empty when its turn comes. The walk must
// also stand the removal of the item just reported.
TEST_F(TreeWalk, PostOrderDeleteEmptiesTheTree) {
    ASSERT_EQ(FT_FileIterate(TreeId(), DeleteEach, 0, FT_ITERATE_RECURSIVE | FT_ITERATE_POSTORDER),
              0);
    EXPECT_TRUE(std::filesystem::is_empty(Host("tree")));
    EXPECT_TRUE(Exists("tree"));
}

// A chunk file made in an in-memory volume and saved into the tree: entries "x" (data) and
// "sub" (a chunk folder holding "y").
class ChunkTreeWalk : public TreeWalk {
protected:
    void SetUp() override {
        TreeWalk::SetUp();
        // An empty buffer that the volume grows in. It stays the test's own: it outlives both
        // paths, is saved as f.chnk and is then deallocated here.
        Indirect image = IndirectAllocate(0);
        ASSERT_NE(image, nullptr);
        FT_Path volume = nullptr;
        ASSERT_EQ(FT_VirtualPathMount(image, 1, &volume), 0);
        FT_PathID v = reinterpret_cast<FT_PathID>(volume);
        ASSERT_EQ(Make(v, "x", 0, "xx"), 0);
        ASSERT_EQ(Make(v, "sub", 1, ""), 0);
        FT_Path sub = nullptr;
        ASSERT_EQ(FT_PathCreate(v, Id("sub"), &sub), 0);
        ASSERT_EQ(Make(reinterpret_cast<FT_PathID>(sub), "y", 0, "yyy"), 0);
        FT_PathDispose(sub);
        FT_PathDispose(volume);
        ASSERT_EQ(FT_FileSave(TreeId(), Id("f.chnk"), 0, 0, 0, image), 0);
        IndirectDeallocate(image);
    }
    // Makes one entry and, for data, writes the text without its terminating zero. The name must
    // fit the info record, as strcpy does not check.
    static TSError Make(FT_PathID folder, const char* name, uint8_t isFolder, const char* data) {
        FT_FileInfo request{};
        std::strcpy(request.name, name);
        request.exists = request.writable = 1;
        request.folder = request.chunkFile = isFolder;
        TSError e = FT_FileCreate(folder, &request);
        // A folder has nothing to write, and after a failure there is nothing to open.
        if (e != 0 || isFolder) return e;
        FT_File file = nullptr;
        e = FT_FileOpen(folder, Id(name), 1, &file);
        if (e != 0) return e;
        e = FT_FileWrite(file, uint32_t(std::strlen(data)), data);
        // Closes the file even when the write failed; e still holds the write's result.
        FT_FileClose(file);
        return e;
    }
};

// Entries come in the order they were made, x before sub, and not by name. Post-order reverses
// that too. With FT_ITERATE_NOCHUNKS the chunk file is a single item and its entries are not
// reported.
TEST_F(ChunkTreeWalk, ChunkFilesAreFolders) {
    const uint32_t R = FT_ITERATE_RECURSIVE, P = FT_ITERATE_POSTORDER, N = FT_ITERATE_NOCHUNKS;
    struct Case {
        uint32_t options;
        Items expected;
    } cases[] = {
        {R,
         {"0:root", "1:a.txt", "1:b", "2:b/c.txt", "2:b/d", "3:b/d/e.txt", "2:b/z.txt", "1:f.chnk",
          "2:f.chnk/x", "2:f.chnk/sub", "3:f.chnk/sub/y", "1:lnk"}},
        {R | P,
         {"0:root", "1:lnk", "3:f.chnk/sub/y", "2:f.chnk/sub", "2:f.chnk/x", "1:f.chnk",
          "2:b/z.txt", "3:b/d/e.txt", "2:b/d", "2:b/c.txt", "1:b", "1:a.txt"}},
        {R | N,
         {"0:root", "1:a.txt", "1:b", "2:b/c.txt", "2:b/d", "3:b/d/e.txt", "2:b/z.txt", "1:f.chnk",
          "1:lnk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Walk(c.options).items, c.expected);
    }
    // A chunk file as the root; without detection it is a plain file.
    ASSERT_EQ(FT_PathCurrent(TreeId(), 0), 0);
    Seen seen;
    // With f.chnk as the root, depths and folder texts start there: what was "3:f.chnk/sub/y" is
    // now "2:sub/y".
    ASSERT_EQ(FT_FileIterate(Id("f.chnk"), Record, reinterpret_cast<uintptr_t>(&seen), R | P), 0);
    EXPECT_EQ(seen.items, (Items{"0:root", "2:sub/y", "1:sub", "1:x"}));
    seen = Seen();
    ASSERT_EQ(FT_FileIterate(Id("f.chnk"), Record, reinterpret_cast<uintptr_t>(&seen), R | N), 0);
    EXPECT_EQ(seen.items, (Items{"0:root"}));
}

// Records how each item directly in the root was classified, together with its size. Deeper items
// are skipped.
TSError RecordChunky(FT_PathID, const char*, FT_FileInfo* info, uint32_t, uint32_t depth,
                     uintptr_t refcon) {
    auto* seen = reinterpret_cast<std::vector<std::string>*>(refcon);
    if (depth == 1) {
        seen->push_back(std::string(info->name) + (info->chunkFile ? ":chunk" : ":plain") +
                        std::to_string(info->size));
    }
    return 0;
}

// The smallest chunk file is a header and one slot; a byte less is a plain file.
TEST_F(TreeWalk, SmallestChunkFileIsDetected) {
    std::filesystem::create_directories(Host("small"));
    // The length is given because the text contains zero bytes, where a plain conversion would
    // stop.
    std::string header("CHNK\0\0\0\x14\0\0\0\x14\0\0\0\x50\0\0\0\x01", 20);
    // 20 bytes of header and 80 of slot make 100; b gets 99 of them.
    std::string smallest = header + std::string(80, '\0');
    Write("small/a", smallest);
    Write("small/b", smallest.substr(0, 99));
    Write("small/c", header);
    std::vector<std::string> seen;
    ASSERT_EQ(FT_PathCurrent(ScratchId(), 0), 0);
    ASSERT_EQ(FT_FileIterate(Id("small"), RecordChunky, reinterpret_cast<uintptr_t>(&seen),
                             FT_ITERATE_RECURSIVE),
              0);
    // The size of a detected chunk file is not its length in bytes: a has 100 bytes and reports 1,
    // while the plain files report 99 and 20.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:chunk1", "b:plain99", "c:plain20"}));
}

// Entries are deleted through a path that leads into the chunk file, "f.chnk/sub/y" before
// "f.chnk/sub", and f.chnk itself goes last.
TEST_F(ChunkTreeWalk, PostOrderDeleteEmptiesChunkFilesToo) {
    ASSERT_EQ(FT_FileIterate(TreeId(), DeleteEach, 0, FT_ITERATE_RECURSIVE | FT_ITERATE_POSTORDER),
              0);
    EXPECT_TRUE(std::filesystem::is_empty(Host("tree")));
}

TEST_F(ChunkTreeWalk, CopyRoundTrip) {
    std::filesystem::create_directory(Host("dst"));
    FT_Path dst = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("dst"), &dst), 0);
    ASSERT_EQ(FT_FileIterate(TreeId(), FT_FileCopyIterator, reinterpret_cast<uintptr_t>(dst),
                             FT_ITERATE_RECURSIVE),
              0);
    FT_PathID d = reinterpret_cast<FT_PathID>(dst);
    // The first pair is spelled out to give the list its type.
    for (const auto& [name, bytes] : {std::pair{"f.chnk/x", "xx"}, {"f.chnk/sub/y", "yyy"},
                                      {"b/d/e.txt", "e"}}) {
        SCOPED_TRACE(name);
        Indirect data = nullptr;
        ASSERT_EQ(FT_FileLoad(d, Id(name), 100, 0, &data), 0);
        EXPECT_EQ(std::string(*data, IndirectGetSize(data)), bytes);
        IndirectDeallocate(data);
    }
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(d, Id("f.chnk"), &info, 1), 0);
    // The copy is a chunk file again, not a disk folder with the entries as files.
    EXPECT_EQ(info.chunkFile, 1);
    FT_PathDispose(dst);
}

class TreeCopy : public fttest::Scratch {};

// Copies files of several sizes, an empty folder and a read-only file, then compares the contents
// on disk.
TEST_F(TreeCopy, RoundTrip) {
    std::filesystem::create_directories(Host("src/b/inner"));
    std::filesystem::create_directory(Host("dst"));
    std::string big(100000, 'q');
    // A pattern of 23 letters does not line up with block sizes that are powers of two, so a block
    // written twice or in the wrong place changes the text.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 23);
    Write("src/a.txt", "alpha");
    Write("src/b/big.bin", big);
    Write("src/b/empty", "");
    Write("src/ro.txt", "read only");
    ASSERT_EQ(chmod(Host("src/ro.txt").c_str(), 0444), 0);
    FT_Path dst = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("dst"), &dst), 0);
    FT_Path src = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("src"), &src), 0);
    ASSERT_EQ(FT_FileIterate(reinterpret_cast<FT_PathID>(src), FT_FileCopyIterator,
                             reinterpret_cast<uintptr_t>(dst), FT_ITERATE_RECURSIVE),
              0);
    // The copy buffer is shared between the iterator's calls, and must be gone when the walk ends.
    EXPECT_EQ(gFT_CopyBuffer, nullptr);
    EXPECT_EQ(gFT_CopyLength, 0u);
    // The root becomes an empty item of its name; what is below it lands beside it.
    EXPECT_TRUE(std::filesystem::is_directory(Host("dst/src")));
    EXPECT_TRUE(std::filesystem::is_empty(Host("dst/src")));
    EXPECT_EQ(Read("dst/a.txt"), "alpha");
    EXPECT_EQ(Read("dst/b/big.bin"), big);
    EXPECT_TRUE(Exists("dst/b/empty"));
    EXPECT_TRUE(std::filesystem::is_directory(Host("dst/b/inner")));
    EXPECT_EQ(Read("dst/ro.txt"), "read only");
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(reinterpret_cast<FT_PathID>(dst), Id("ro.txt"), &info, 0), 0);
    // The copy of a read-only file is read-only too.
    EXPECT_EQ(info.writable, 0);
}

// A locked folder's copy is filled first and locked after, the inner one before the outer.
TEST_F(TreeCopy, LockedFoldersCopyWholeAndEndLocked) {
    std::filesystem::create_directories(Host("src/locked/deep"));
    std::filesystem::create_directory(Host("dst"));
    Write("src/locked/in.txt", "inside");
    Write("src/locked/deep/x", "deeper");
    ASSERT_EQ(chmod(Host("src/locked/deep").c_str(), 0555), 0);
    // Locked only after the files are written. Mode 0555 lets nobody without special rights add
    // entries, and for the same reason a copy locked at its creation could not be filled.
    ASSERT_EQ(chmod(Host("src/locked").c_str(), 0555), 0);
    FT_Path dst = nullptr, src = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("dst"), &dst), 0);
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("src"), &src), 0);
    ASSERT_EQ(FT_FileIterate(reinterpret_cast<FT_PathID>(src), FT_FileCopyIterator,
                             reinterpret_cast<uintptr_t>(dst), FT_ITERATE_RECURSIVE),
              0);
    EXPECT_EQ(Read("dst/locked/in.txt"), "inside");
    EXPECT_EQ(Read("dst/locked/deep/x"), "deeper");
    for (const char* folder : {"locked", "locked/deep"}) {
        SCOPED_TRACE(folder);
        FT_FileInfo info;
        ASSERT_EQ(FT_FileGetFlags(reinterpret_cast<FT_PathID>(dst), Id(folder), &info, 0), 0);
        EXPECT_EQ(info.folder, 1);
        EXPECT_EQ(info.writable, 0);
    }
    FT_PathDispose(src);
    FT_PathDispose(dst);
}

// When the root is a plain file, its contents are copied under its own name, unlike a folder root,
// which becomes an empty item.
TEST_F(TreeCopy, SingleFile) {
    std::filesystem::create_directory(Host("dst"));
    Write("one.txt", "just me");
    FT_Path dst = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("dst"), &dst), 0);
    FT_Path one = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("one.txt"), &one), 0);
    ASSERT_EQ(FT_FileIterate(reinterpret_cast<FT_PathID>(one), FT_FileCopyIterator,
                             reinterpret_cast<uintptr_t>(dst), FT_ITERATE_RECURSIVE),
              0);
    EXPECT_EQ(Read("dst/one.txt"), "just me");
}

// Copying into the source would feed the walk with its own output. The destination is refused when
// it is the source, lies below it, or leads there through a link.
TEST_F(TreeCopy, IntoItselfIsRefused) {
    std::filesystem::create_directories(Host("src/b"));
    Write("src/b/x", "x");
    // The link itself lies outside src, so comparing the path texts alone would miss it.
    ASSERT_EQ(symlink(Host("src/b").c_str(), Host("alias").c_str()), 0);
    FT_Path src = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("src"), &src), 0);
    for (const char* into : {"src", "src/b", "alias"}) {
        SCOPED_TRACE(into);
        FT_Path dst = nullptr;
        ASSERT_EQ(FT_PathCreate(ScratchId(), Id(into), &dst), 0);
        EXPECT_EQ(FT_FileIterate(reinterpret_cast<FT_PathID>(src), FT_FileCopyIterator,
                                 reinterpret_cast<uintptr_t>(dst), FT_ITERATE_RECURSIVE),
                  kTSErrParam);
        FT_PathDispose(dst);
    }
    EXPECT_EQ(std::filesystem::directory_iterator(Host("src/b"))->path().filename(), "x");
}

}  // namespace
