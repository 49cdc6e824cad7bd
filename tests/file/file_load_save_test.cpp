// Whole files: load, save, replace and append, the save target rules, and a failed replace
// that must leave the old file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

#include "file/file_scratch.h"
#include "support/support.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

// Two different codes, so that a type and a creator stored the wrong way round would show when
// they are read back.
constexpr OSType kABCD = TS_FOURCC('A', 'B', 'C', 'D');
constexpr OSType kWXYZ = TS_FOURCC('W', 'X', 'Y', 'Z');

// The length comes from the string's size and not from a terminator, so images with zero bytes
// inside go in whole. The caller owns the handle and releases it with IndirectDeallocate.
Indirect Data(const std::string& s) { return IndirectInitialize(s.data(), uint32_t(s.size())); }

// Save and Append return the library's error instead of asserting on it, so the same helpers serve
// the cases that must fail and the code that runs in a child process. Save takes an id and not a
// string, because SaveTargets also passes registered paths and path constants as the name.
class FileLoadSave : public fttest::Scratch {
protected:
    // Saves s through the given name id and frees the buffer.
    TSError Save(FT_PathID name, const std::string& s, uint8_t replace, OSType type = 0,
                 OSType creator = 0) {
        Indirect data = Data(s);
        // The error is kept until the buffer is freed, so a refused save releases its data too.
        TSError e = FT_FileSave(ScratchId(), name, replace, type, creator, data);
        IndirectDeallocate(data);
        return e;
    }
    TSError Append(const char* name, const std::string& s) {
        Indirect data = Data(s);
        TSError e = FT_FileAppend(ScratchId(), Id(name), 0, 0, data);
        IndirectDeallocate(data);
        return e;
    }
    FT_FileInfo Info(const char* name) {
        FT_FileInfo info;
        // A gtest ASSERT returns without a value and does not compile in a function that returns
        // one; EXPECT records the failure and the test goes on.
        EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id(name), &info, 0), 0) << name;
        return info;
    }
    // Tells a file that was renamed over, which gets another inode, from one written in place,
    // which keeps its own. stat follows symbolic links, so for a link this is the target's number.
    ino_t Inode(const std::string& rel) {
        struct stat s;
        EXPECT_EQ(stat(Host(rel).c_str(), &s), 0);
        return s.st_ino;
    }
    // Reads the host folder directly, so a leftover is found whatever the library would list. It
    // looks at the top level of the scratch folder and does not enter subfolders.
    bool LeftoverSibling() {
        for (auto& entry : std::filesystem::directory_iterator(root_)) {
            // With a start position of 0, rfind can match at the very beginning and nowhere else,
            // which makes this a prefix test.
            if (entry.path().filename().string().rfind("._tessera-replace-", 0) == 0) return true;
        }
        return false;
    }
};

TEST_F(FileLoadSave, LoadReadsTheWholeFileFromItsStart) {
    Write("data.bin", "0123456789");
    Write("empty", "");
    std::filesystem::create_directory(Host("folder"));
    // Someone else holds the file with its mark in the middle.
    FT_File held = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("data.bin"), 0, &held), 0);
    // With the mark at 7, a load that started from a shared mark would return "789", and one that
    // moved it would fail the check for 7 below.
    ASSERT_EQ(FT_FileSetMark(held, 7), 0);
    Indirect out = nullptr;
    // The limit is inclusive: 10 bytes load under a maximum of 10, while the failure table asks
    // for 9 and gets kTSErrMemory.
    ASSERT_EQ(FT_FileLoad(ScratchId(), Id("data.bin"), 10, 1, &out), 0);
    EXPECT_EQ(std::string(*out, IndirectGetSize(out)), "0123456789");
    IndirectDeallocate(out);
    uint32_t mark = 0;
    EXPECT_EQ(FT_FileGetMark(held, &mark), 0);
    EXPECT_EQ(mark, 7u);
    EXPECT_EQ(FT_FileClose(held), 0);

    // An empty file loads even with a maximum of 0 and yields a real handle of size 0, not null,
    // which still has to be freed.
    ASSERT_EQ(FT_FileLoad(ScratchId(), Id("empty"), 0, 0, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(IndirectGetSize(out), 0u);
    IndirectDeallocate(out);

    struct Case {
        const char* name;
        uint32_t maxSize;
        TSError expected;
    } failures[] = {
        {"data.bin", 9, kTSErrMemory},
        {"missing", 100, kFTErrNotFound},
        {"folder", 100, kFTErrNotFile},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        // A value that is not null goes in, so finding null afterwards proves that the failing
        // load itself cleared the output.
        out = reinterpret_cast<Indirect>(1);
        EXPECT_EQ(FT_FileLoad(ScratchId(), Id(c.name), c.maxSize, 0, &out), c.expected);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(gFT_FileList, nullptr);  // nothing left open
}

TEST_F(FileLoadSave, SaveReplaceAndAppend) {
    ASSERT_EQ(Save(Id("notes.txt"), "first version", 0), 0);
    EXPECT_EQ(Read("notes.txt"), "first version");
    EXPECT_EQ(Info("notes.txt").type, TS_FOURCC('T', 'E', 'X', 'T'));

    EXPECT_EQ(Save(Id("notes.txt"), "other", 0), kFTErrExists);
    EXPECT_EQ(Read("notes.txt"), "first version");

    // The 5 new bytes go over 13 old ones; without a cut at the end the file would read "short
    // version".
    ASSERT_EQ(Save(Id("notes.txt"), "short", 1), 0);  // exactly as long as the data
    EXPECT_EQ(Read("notes.txt"), "short");

    ASSERT_EQ(Append("log", "abc"), 0);  // a missing file is created
    ASSERT_EQ(Append("log", "def"), 0);
    EXPECT_EQ(Read("log"), "abcdef");

    ASSERT_EQ(Save(Id("README"), "x", 0), 0);  // no suffix, type 0: the default row
    EXPECT_EQ(Info("README").type, TS_FOURCC('?', '?', '?', '?'));

    ASSERT_EQ(Save(Id("coded.txt"), "x", 0, kABCD, kWXYZ), 0);
    FT_FileInfo coded = Info("coded.txt");
    EXPECT_EQ(coded.type, kABCD);
    EXPECT_EQ(coded.creator, kWXYZ);

    ASSERT_EQ(Save(Id("empty"), "", 0), 0);
    EXPECT_TRUE(Exists("empty"));
    EXPECT_EQ(Read("empty"), "");
}

TEST_F(FileLoadSave, ChunkFileImageIsSavedAsChunkFile) {
    // An empty chunk file of one slot: header, then one zeroed 80-byte entry.
    std::string image("CHNK\0\0\0\x14\0\0\0\x14\0\0\0\x50\0\0\0\x01", 20);
    image.append(80, '\0');
    // No codes are passed, so the CHNK type and creator checked below are the ones the save chose
    // itself.
    ASSERT_EQ(Save(Id("level.dat"), image, 0), 0);
    FT_FileInfo info = Info("level.dat");
    EXPECT_EQ(info.type, TS_FOURCC('C', 'H', 'N', 'K'));
    EXPECT_EQ(info.creator, TS_FOURCC('C', 'H', 'N', 'K'));
    EXPECT_EQ(Read("level.dat"), image);
}

TEST_F(FileLoadSave, FoldersInTheWay) {
    std::filesystem::create_directories(Host("full/inner"));
    std::filesystem::create_directory(Host("empty"));
    EXPECT_EQ(Append("full", "x"), kFTErrNotFile);
    // Append refuses even an empty folder, whereas a replacing save further down removes that same
    // folder and puts a file in its place.
    EXPECT_EQ(Append("empty", "x"), kFTErrNotFile);
    EXPECT_TRUE(std::filesystem::is_directory(Host("empty")));
    EXPECT_EQ(Save(Id("full"), "x", 1), kFTErrBusy);  // only an empty folder can go
    EXPECT_TRUE(std::filesystem::is_directory(Host("full/inner")));
    ASSERT_EQ(Save(Id("empty"), "now a file", 1), 0);
    EXPECT_EQ(Read("empty"), "now a file");
}

TEST_F(FileLoadSave, InsideAVolume) {
    // The volume lives in this handle, which starts with no bytes. Mounting does not hand over
    // ownership: the path is disposed first and the handle is freed after it.
    Indirect image = IndirectAllocate(0);
    FT_Path volume = nullptr;
    ASSERT_EQ(FT_VirtualPathMount(image, 1, &volume), 0);
    FT_PathID v = reinterpret_cast<FT_PathID>(volume);
    FT_FileInfo request{};
    std::strcpy(request.name, "sub");
    request.exists = request.writable = request.folder = request.chunkFile = 1;
    ASSERT_EQ(FT_FileCreate(v, &request), 0);
    // When append is set, replace is ignored, since FT_FileAppend takes no such flag.
    auto save = [&](const char* name, const std::string& bytes, uint8_t replace, uint8_t append) {
        Indirect data = Data(bytes);
        TSError e = append ? FT_FileAppend(v, Id(name), 0, 0, data)
                           : FT_FileSave(v, Id(name), replace, 0, 0, data);
        IndirectDeallocate(data);
        return e;
    };
    auto load = [&](const char* name) {
        Indirect data = nullptr;
        EXPECT_EQ(FT_FileLoad(v, Id(name), 1000, 0, &data), 0);
        // A failed load leaves data null; the test for it keeps a recorded failure from becoming a
        // null dereference.
        std::string bytes = data ? std::string(*data, IndirectGetSize(data)) : "";
        IndirectDeallocate(data);
        return bytes;
    };
    ASSERT_EQ(save("x.txt", "a longer first version", 0, 0), 0);
    ASSERT_EQ(save("x.txt", "short", 1, 0), 0);
    EXPECT_EQ(load("x.txt"), "short");
    ASSERT_EQ(save("x.txt", "+more", 0, 1), 0);
    EXPECT_EQ(load("x.txt"), "short+more");
    ASSERT_EQ(save("sub/y", "in the folder", 0, 0), 0);
    EXPECT_EQ(load("sub/y"), "in the folder");
    // A chunk folder is never deleted to make room, whatever the mode.
    EXPECT_EQ(save("sub", "x", 1, 0), kFTErrNotFile);
    EXPECT_EQ(save("sub", "x", 0, 1), kFTErrNotFile);
    // Loading the inner item again shows that neither refused call emptied the folder before
    // giving its error.
    EXPECT_EQ(load("sub/y"), "in the folder");
    FT_PathDispose(volume);
    IndirectDeallocate(image);
}

TEST_F(FileLoadSave, SaveTargets) {
    std::filesystem::create_directory(Host("sub"));
    Write("sub/there", "old");
    ASSERT_EQ(Save(Id("sub/new"), "in sub", 0), 0);
    EXPECT_EQ(Read("sub/new"), "in sub");

    // A registered path to an existing file is its folder and name.
    FT_Path there = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("sub/there"), &there), 0);
    ASSERT_EQ(Save(reinterpret_cast<FT_PathID>(there), "through the path", 1), 0);
    EXPECT_EQ(Read("sub/there"), "through the path");
    FT_PathDispose(there);

    // This path stays registered until the loop has ended, because one row of the table holds it
    // as an id.
    FT_Path folder = nullptr;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("sub"), &folder), 0);
    struct Case {
        const char* what;
        FT_PathID name;
        TSError expected;
    } cases[] = {
        {"missing folder", Id("nowhere/name"), kFTErrBadPath},
        {"folder part is a volume", Id("/name"), kFTErrBadPath},
        {"no name after the slash", Id("sub/"), kFTErrBadName},
        {"empty string", Id(""), kFTErrBadName},
        {"registered folder", reinterpret_cast<FT_PathID>(folder), kTSErrParam},
        {"current path", kFTPathCurrent, kTSErrParam},
        {"parent", kFTPathParent, kTSErrParam},
        {"special folder", kFTPathTemporary, kTSErrParam},
        {"volume", kFTPathFirstVolume, kTSErrParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replace is on for all rows, so a refusal is about the target and cannot come from the
        // rule against overwriting.
        EXPECT_EQ(Save(c.name, "x", 1), c.expected);
    }
    FT_PathDispose(folder);
}

TEST_F(FileLoadSave, ReplaceKeepsModeSidecarAndLinks) {
    Write("a.txt", "old content");
    // Mode and codes are both set before the save, because a replacement made as a new file starts
    // with neither and has to be given them.
    ASSERT_EQ(chmod(Host("a.txt").c_str(), 0640), 0);
    FT_FileInfo info = Info("a.txt");
    info.type = kABCD;
    info.creator = kWXYZ;
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("a.txt"), &info), 0);
    ino_t before = Inode("a.txt");
    ASSERT_EQ(Save(Id("a.txt"), "new", 1), 0);
    EXPECT_EQ(Read("a.txt"), "new");
    EXPECT_NE(Inode("a.txt"), before);  // written beside it and renamed over
    struct stat s;
    ASSERT_EQ(stat(Host("a.txt").c_str(), &s), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with the setuid,
    // setgid and sticky bits.
    EXPECT_EQ(s.st_mode & 07777, 0640u);
    info = Info("a.txt");
    EXPECT_EQ(info.type, kABCD);
    EXPECT_EQ(info.creator, kWXYZ);
    EXPECT_FALSE(LeftoverSibling());

    // A second name, a symbolic link and a file held open are written in place.
    Write("hard", "old");
    // Renaming a new file over "hard" would split the pair and leave "hard2" reading "old".
    ASSERT_EQ(link(Host("hard").c_str(), Host("hard2").c_str()), 0);
    ASSERT_EQ(Save(Id("hard"), "new hard", 1), 0);
    EXPECT_EQ(Read("hard2"), "new hard");

    Write("target", "old");
    ASSERT_EQ(symlink(Host("target").c_str(), Host("link").c_str()), 0);
    // A rename over the link would turn it into a plain file and leave the target unchanged, so
    // both are checked.
    ASSERT_EQ(Save(Id("link"), "via link", 1), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Host("link")));
    EXPECT_EQ(Read("target"), "via link");

    Write("held", "old old old");
    FT_File file = nullptr;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("held"), 0, &file), 0);
    before = Inode("held");
    ASSERT_EQ(Save(Id("held"), "new", 1), 0);
    EXPECT_EQ(Inode("held"), before);
    EXPECT_EQ(Read("held"), "new");
    uint32_t eof = 0;
    // The open file must see the new end: 11 bytes became 3, and an end remembered from before the
    // save would still say 11.
    EXPECT_EQ(FT_FileGetEOF(file, &eof), 0);
    EXPECT_EQ(eof, 3u);
    EXPECT_EQ(FT_FileClose(file), 0);

    // A locked file is refused before anything is written.
    Write("locked", "keep");
    // Taking away the write bits is what makes the file locked here.
    ASSERT_EQ(chmod(Host("locked").c_str(), 0444), 0);
    EXPECT_EQ(Save(Id("locked"), "x", 1), kFTErrLocked);
    EXPECT_EQ(Read("locked"), "keep");
    EXPECT_FALSE(LeftoverSibling());
}

TEST_F(FileLoadSave, FailedReplaceLeavesTheOldFile) {
    Write("big.bin", "the old file");
    Write("fresh.bin", "");
    // Well past the limit of 65536, so a write can get part of the way before it fails and there
    // is something to clean up.
    std::string large(200000, 'z');
    // Writes past 64 KiB fail in the child (no signal, EFBIG instead).
    tstest::ChildResult result = tstest::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        // The limit holds for the whole process, and without privilege a lowered hard limit cannot
        // be raised again, so it is set in a child and later tests are not affected.
        TS_CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        TS_CHILD_CHECK(Save(Id("big.bin"), large, 1) != 0);
        TS_CHILD_CHECK(Save(Id("new.bin"), large, 0) != 0);
        // Append works on the file itself, so after a partial write it has to cut the file back to
        // its 12 old bytes.
        TS_CHILD_CHECK(Append("big.bin", large) != 0);
        return 0;
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Read("big.bin"), "the old file");  // neither cut nor half written
    EXPECT_FALSE(Exists("new.bin"));              // what the call made is gone again
    EXPECT_FALSE(LeftoverSibling());
}

// A chunk-file image holding one chunk per name, each holding its own name in capitals.
std::string ChunkImage(std::initializer_list<const char*> names) {
    Indirect image = IndirectAllocate(0);
    FT_Path volume = nullptr;
    EXPECT_EQ(FT_VirtualPathMount(image, 1, &volume), 0);
    for (const char* name : names) {
        std::string bytes(name);
        for (char& c : bytes) c = char(std::toupper(c));
        Indirect data = Data(bytes);
        EXPECT_EQ(FT_FileSave(reinterpret_cast<FT_PathID>(volume), reinterpret_cast<FT_PathID>(name),
                              0, 0, 0, data), 0);
        IndirectDeallocate(data);
    }
    FT_PathDispose(volume);
    // Disposing the volume leaves the handle with the caller, so the bytes are copied out here, by
    // size because they are binary, before it is freed.
    std::string bytes(*image, IndirectGetSize(image));
    IndirectDeallocate(image);
    return bytes;
}

// A registered path keeps its chunk file open; replacing the file must not leave that object
// with the old directory (listing old names, reading new bytes, writing the old directory
// over the new image).
TEST_F(FileLoadSave, ReplacingAChunkFileThatAPathHoldsReloadsIt) {
    ASSERT_EQ(Save(Id("save.chk"), ChunkImage({"alpha", "beta"}), 0), 0);
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "also held open" : "held by the path only");
        // Puts the two old chunks back at the start of each round, since the first round leaves
        // other chunks in the file.
        ASSERT_EQ(Save(Id("save.chk"), ChunkImage({"alpha", "beta"}), 1), 0);
        FT_Path path = nullptr;
        ASSERT_EQ(FT_PathCreate(ScratchId(), Id("save.chk"), &path), 0);
        FT_PathID p = reinterpret_cast<FT_PathID>(path);
        FT_File file = nullptr;
        if (held) ASSERT_EQ(FT_FileOpen(ScratchId(), Id("save.chk"), 0, &file), 0);
        ASSERT_EQ(Save(Id("save.chk"), ChunkImage({"gamma", "delta", "eps"}), 1), 0);
        std::string names;
        FT_FileInfo info;
        // The listing ends at the first index that gives an error. A stale directory would give
        // "alpha beta " here.
        for (uint32_t i = 0; FT_FileIndex(p, i, &info, 0) == 0; ++i) names += std::string(info.name) + " ";
        EXPECT_EQ(names, "gamma delta eps ");
        Indirect out = nullptr;
        EXPECT_EQ(FT_FileLoad(p, Id("alpha"), 100, 0, &out), kFTErrNotFound);
        ASSERT_EQ(FT_FileLoad(p, Id("eps"), 100, 0, &out), 0);
        EXPECT_EQ(std::string(*out, IndirectGetSize(out)), "EPS");
        IndirectDeallocate(out);
        Indirect zeta = Data("ZETA");
        // Saving through the old path makes it update the directory; had it kept the old one, this
        // is where the new chunks would be lost.
        EXPECT_EQ(FT_FileSave(p, Id("zeta"), 0, 0, 0, zeta), 0);
        IndirectDeallocate(zeta);
        if (file) EXPECT_EQ(FT_FileClose(file), 0);
        FT_PathDispose(path);
        // Looked up by full name after the path and the file are released, so the result does not
        // rest on the objects this test held during the replace.
        for (const char* name : {"save.chk/gamma", "save.chk/delta", "save.chk/eps", "save.chk/zeta"}) {
            EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id(name), nullptr, 0), 0) << name;
        }
    }
}

// With the file held open the new content goes into the file itself: the bytes past its old
// end are written first, so a disk without room for them leaves the old content whole.
TEST_F(FileLoadSave, FailedReplaceInPlaceKeepsTheOldContent) {
    Write("held.bin", "the old file");
    FT_File file = nullptr;
    // Opened before the child starts, so the save in the child meets a file that is already held
    // and takes the in-place way.
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("held.bin"), 0, &file), 0);
    std::string large(200000, 'z');
    tstest::ChildResult result = tstest::RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        TS_CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        TS_CHILD_CHECK(Save(Id("held.bin"), large, 1) != 0);
        uint32_t eof = 0;
        // 12 is the length of "the old file". Asking the open file shows that its own idea of the
        // end was restored too, not just the bytes on disk.
        TS_CHILD_CHECK(FT_FileGetEOF(file, &eof) == 0 && eof == 12);
        return 0;
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Read("held.bin"), "the old file");
    // A shorter and a longer content both replace it whole.
    ASSERT_EQ(Save(Id("held.bin"), "short", 1), 0);
    EXPECT_EQ(Read("held.bin"), "short");
    ASSERT_EQ(Save(Id("held.bin"), "a longer content", 1), 0);
    EXPECT_EQ(Read("held.bin"), "a longer content");
    EXPECT_EQ(FT_FileClose(file), 0);
}

// A user who may write a file may replace it, whatever the folder allows: where the folder
// refuses a sibling (no write access, or sticky) or a sibling would take the file from its
// owner, the content is written in place and the file keeps its owner.
TEST_F(FileLoadSave, UnprivilegedReplaceOfAFileItMayWrite) {
    if (!tstest::CanRunAsNobody()) GTEST_SKIP() << "needs root to act as another user";
    // The other user needs search permission on the scratch folder to reach anything below it.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    // In 0755 others cannot create a sibling. In 01777 they can, but the sticky bit stops them
    // renaming it over a file they do not own. In 0777 both work, but the new file would belong to
    // them.
    const mode_t modes[] = {0755, 01777, 0777};
    for (mode_t mode : modes) {
        // to_string writes the mode in decimal, so 0755 gives "folder493". The child and the final
        // loop build the name the same way and must stay in step with this.
        std::string folder = "folder" + std::to_string(mode);
        std::filesystem::create_directory(Host(folder));
        ASSERT_EQ(chmod(Host(folder).c_str(), mode), 0);
        Write(folder + "/scores", "old scores");
        // Set with chmod because the umask does not apply to it; the other user has write access
        // through these bits alone.
        ASSERT_EQ(chmod(Host(folder + "/scores").c_str(), 0666), 0);
    }
    tstest::ChildResult result = tstest::RunAsNobody([&] {
        // Failures are gathered instead of ending the loop, so one run reports each folder mode
        // that went wrong.
        int failed = 0;
        for (mode_t mode : modes) {
            std::string name = "folder" + std::to_string(mode) + "/scores";
            TSError saved = Save(Id(name.c_str()), "new", 1);
            TSError appended = Append(name.c_str(), "+1");
            if (saved != 0 || appended != 0) {
                std::fprintf(stderr, "folder mode %o: save %d, append %d\n", unsigned(mode),
                             int(saved), int(appended));
                failed = 1;
            }
        }
        return failed;
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    for (mode_t mode : modes) {
        std::string name = "folder" + std::to_string(mode) + "/scores";
        EXPECT_EQ(Read(name), "new+1") << name;
        struct stat s;
        ASSERT_EQ(stat(Host(name).c_str(), &s), 0);
        // The file was made by root, so uid 0 shows it was written in place; a sibling renamed
        // over it would carry the other user's id.
        EXPECT_EQ(s.st_uid, 0u) << name;
        EXPECT_EQ(s.st_mode & 07777, 0666u) << name;
    }
}

}  // namespace
