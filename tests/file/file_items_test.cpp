// Items of real folders: describing, creating, re-flagging, renaming, deleting, listing and
// unique names.
#include <sched.h>
#include <sys/mount.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessera/internal/file.h"
#include "file_scratch.h"
#include "support/support.h"

namespace {

class FileItems : public fttest::Scratch {
protected:
    FT_FileInfo Request(const char* name, bool folder = false) {
        FT_FileInfo info = {};
        std::strncpy(info.name, name, sizeof info.name - 1);
        info.writable = 1;
        info.folder = folder;
        return info;
    }
};

TEST_F(FileItems, DescribeCreateAndList) {
    FT_FileInfo request = Request("notes.txt");
    request.size = 4096;
    ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    EXPECT_EQ(FT_FileCreate(ScratchId(), &request), kFTErrExists);
    FT_FileInfo other = Request("NOTES.TXT");  // names fold: a case variant exists already
    EXPECT_EQ(FT_FileCreate(ScratchId(), &other), kFTErrExists);
    FT_FileInfo folder = Request("sub", true);
    ASSERT_EQ(FT_FileCreate(ScratchId(), &folder), 0);

    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("notes.txt"), nullptr, 0), 0);
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("nope"), nullptr, 0), kFTErrNotFound);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("Notes.TXT"), &info, 1), 0);
    EXPECT_STREQ(info.name, "notes.txt");
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.type, 0u);  // created with the request's codes
    EXPECT_TRUE(info.exists && info.writable && !info.folder && !info.chunkFile);
    EXPECT_NE(info.modified, 0u);

    ASSERT_EQ(FT_FileGetFlags(ScratchId(), 0, &info, 0), 0);
    EXPECT_EQ(info.size, 2u);  // a folder counts its items
    const char* names[] = {"notes.txt", "sub"};
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(FT_FileIndex(ScratchId(), i, &info, 1), 0);
        EXPECT_STREQ(info.name, names[i]);
    }
    EXPECT_EQ(FT_FileIndex(ScratchId(), 2, &info, 0), kFTErrNotFound);
    // A file without codes of its own takes them from the mapping of its name.
    Write("read.me.txt", "");
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("read.me.txt"), &info, 0), 0);
    EXPECT_EQ(info.type, TS_FOURCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(info.creator, TS_FOURCC('t', 't', 'x', 't'));
    // A plain file is listed as a chunk file, which it is not.
    FT_Path file;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("notes.txt"), &file), 0);
    EXPECT_EQ(FT_FileIndex(reinterpret_cast<FT_PathID>(file), 0, &info, 0), kFTErrNotChunkFile);
    FT_FileInfo chunky = Request("c.dat");
    chunky.chunkFile = 1;
    EXPECT_EQ(FT_FileCreate(ScratchId(), &chunky), 0);  // an empty chunk file of 10 slots
    EXPECT_EQ(Read("c.dat").size(), 820u);
}

TEST_F(FileItems, SetFlagsLocksRetypesAndRenames) {
    Write("a.png", "x");
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("a.png"), &info, 0), 0);
    info.writable = 0;
    info.invisible = 1;
    info.type = TS_FOURCC('G', 'A', 'M', 'E');
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("a.png"), &info), 0);
    FT_FileInfo after;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("a.png"), &after, 0), 0);
    EXPECT_FALSE(after.writable);
    EXPECT_TRUE(after.invisible);
    EXPECT_EQ(after.type, TS_FOURCC('G', 'A', 'M', 'E'));
    EXPECT_EQ(after.creator, TS_FOURCC('o', 'g', 'l', 'e'));  // 0 asked: from the mapping
    FT_File f = nullptr;
    EXPECT_EQ(FT_FileOpen(ScratchId(), Id("a.png"), 1, &f), kFTErrLocked);
    // A locked item is not renamed; unlocked, it is.
    std::strcpy(info.name, "b.png");
    EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("a.png"), &info), kFTErrLocked);
    info.writable = 1;
    std::strcpy(info.name, "a.png");
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("a.png"), &info), 0);
    std::strcpy(info.name, "b.png");
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("a.png"), &info), 0);
    EXPECT_TRUE(Exists("b.png") && !Exists("a.png"));
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("b.png"), &after, 0), 0);
    EXPECT_EQ(after.type, TS_FOURCC('G', 'A', 'M', 'E'));  // the codes move with the item
}

// A chunk file is described as a folder; its description handed back to set its flags must not
// wipe the file's own codes.
TEST_F(FileItems, SetFlagsFromAChunkFileDescriptionKeepsItsCodes) {
    FT_FileInfo request = Request("c.dat");
    request.chunkFile = 1;
    ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("c.dat"), &info, 1), 0);
    ASSERT_TRUE(info.chunkFile && info.folder);
    info.invisible = 1;
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("c.dat"), &info), 0);
    std::strcpy(info.name, "d.dat");
    ASSERT_EQ(FT_FileSetFlags(ScratchId(), Id("c.dat"), &info), 0);
    FT_FileInfo after;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("d.dat"), &after, 0), 0);
    EXPECT_TRUE(after.invisible);
    EXPECT_EQ(after.type, TS_FOURCC('C', 'H', 'N', 'K'));
    EXPECT_EQ(after.creator, TS_FOURCC('C', 'H', 'N', 'K'));
}

// Renaming never replaces another item, whatever its case; a case variant of the item's own
// name is allowed.
TEST_F(FileItems, RenameOntoAnExistingItem) {
    Write("one", "1");
    Write("two", "2");
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("one"), &info, 0), 0);
    for (const char* taken : {"two", "TWO"}) {
        std::strcpy(info.name, taken);
        EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("one"), &info), kFTErrExists) << taken;
    }
    EXPECT_EQ(Read("two"), "2");
    std::strcpy(info.name, "ONE");
    EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("one"), &info), 0);
    EXPECT_EQ(Read("ONE"), "1");
    // Folders too, with what they hold.
    std::filesystem::create_directories(Host("dir"));
    Write("dir/inner", "i");
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("dir"), &info, 0), 0);
    std::strcpy(info.name, "two");
    EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("dir"), &info), kFTErrExists);
    std::strcpy(info.name, "moved");
    EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("dir"), &info), 0);
    EXPECT_EQ(Read("moved/inner"), "i");
}

TEST_F(FileItems, DeleteOfAnOpenFile) {
    Write("f", "x");
    std::filesystem::create_directories(Host("full/inner"));
    FT_File f;
    ASSERT_EQ(FT_FileOpen(ScratchId(), Id("f"), 0, &f), 0);
    FT_Path registered;  // a path that names the file does not keep it open
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("f"), &registered), 0);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("f")), kFTErrBusy);
    EXPECT_TRUE(Exists("f"));
    ASSERT_EQ(FT_FileClose(f), 0);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("f")), 0);
    EXPECT_FALSE(Exists("f"));
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("f")), kFTErrNotFound);
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("full")), kFTErrBusy);  // not empty
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("full/inner")), 0);
}

// A listing describes a link by what it points to and marks it, so that walks do not enter it.
TEST_F(FileItems, ListingIdentities) {
    std::filesystem::create_directory(Host("real"));
    std::filesystem::create_directory_symlink(Host("real"), Host("zlink"));
    FT_Path folder;
    ASSERT_EQ(FT_PathCreate(ScratchId(), 0, &folder), 0);
    FT_FileInfo info[2];
    FT_FileIdentity identity[2];
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(_FT_FileIndex(folder, i, &info[i], &identity[i], 0), 0);
        EXPECT_TRUE(info[i].folder);
    }
    EXPECT_STREQ(info[1].name, "zlink");
    EXPECT_FALSE(identity[0].link);
    EXPECT_TRUE(identity[1].link);
    EXPECT_TRUE(_FT_IsFileSame(&identity[0], &identity[0]));
    EXPECT_EQ(_FT_FileIndex(folder, 2, &info[0], &identity[0], 0), kFTErrNotFound);
    // Deleting the link leaves its target.
    EXPECT_EQ(FT_FileDelete(ScratchId(), Id("zlink")), 0);
    EXPECT_TRUE(Exists("real"));
}

// Registered paths that keep a chunk file open only as their cache let it go for a delete;
// a holder the game opened keeps it busy.
TEST_F(FileItems, DeleteReleasesCachedChunkFiles) {
    FT_FileInfo request = Request("c.dat");
    request.chunkFile = 1;
    ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    FT_Path a, b;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("c.dat"), &a), 0);
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("c.dat"), &b), 0);
    ASSERT_NE(gFT_FileList, nullptr);  // both hold the one object
    FT_File f;
    ASSERT_EQ(FT_FileOpen(reinterpret_cast<FT_PathID>(a), 0, 0, &f), 0);
    EXPECT_EQ(FT_FileDelete(reinterpret_cast<FT_PathID>(a), 0), kFTErrBusy);
    EXPECT_TRUE(Exists("c.dat"));
    ASSERT_EQ(FT_FileClose(f), 0);
    EXPECT_EQ(gFT_FileList, nullptr);  // the caches were given up by the failed delete
    EXPECT_EQ(FT_FileDelete(reinterpret_cast<FT_PathID>(b), 0), 0);
    EXPECT_FALSE(Exists("c.dat"));
    FT_PathDispose(a);
    FT_PathDispose(b);
}

// A new chunk file has as many slots as asked only with the folder flag and 1 to 1000.
TEST_F(FileItems, ChunkFileSlotsOnCreate) {
    struct Case {
        const char* name;
        uint8_t folder;
        uint32_t size, slots;
    } cases[] = {
        {"zero", 1, 0, 10}, {"many", 1, 5000, 10}, {"fifty", 1, 50, 50}, {"plain", 0, 50, 10},
    };
    for (const Case& c : cases) {
        FT_FileInfo request = Request(c.name, c.folder);
        request.chunkFile = 1;
        request.size = c.size;
        ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0) << c.name;
        FT_FileInfo info;
        ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id(c.name), &info, 1), 0) << c.name;
        EXPECT_TRUE(info.chunkFile && info.folder) << c.name;
        EXPECT_EQ(info.size, c.slots) << c.name;
        EXPECT_EQ(Read(c.name).size(), 20u + 80u * c.slots) << c.name;
    }
}

TEST_F(FileItems, UniqueNames) {
    char out[256];
    EXPECT_EQ(FT_FileUniqueName(ScratchId(), std::string(20, 'p').c_str(), "suffix", out),
              kFTErrBadName);  // 26 bytes together
    for (const char* bad : {"a%", "a/", "a:", "a\\"}) {
        EXPECT_EQ(FT_FileUniqueName(ScratchId(), bad, nullptr, out), kFTErrBadName) << bad;
        EXPECT_STREQ(out, "");
    }
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(FT_FileUniqueName(ScratchId(), "save", ".dat", out), 0);
        std::string name = out;
        ASSERT_EQ(name.size(), 12u);
        EXPECT_EQ(name.substr(0, 4), "save");
        EXPECT_EQ(name.substr(8), ".dat");
        for (char c : name.substr(4, 4)) EXPECT_TRUE(std::isxdigit(c) && !std::islower(c));
        EXPECT_FALSE(Exists(name));
        Write(name, "");  // the next call must pick another name
    }
    ASSERT_EQ(FT_FileUniqueName(ScratchId(), nullptr, nullptr, out), 0);
    EXPECT_EQ(std::strlen(out), 4u);
}

// A link that leads nowhere is left out of listings, yet its name is taken: creating,
// renaming and unique names must not pick it, in any case.
// A file system mounted read-only anywhere below the root makes its items read-only. The
// mount is made in a namespace of a child's own (root only; skipped elsewhere).
TEST_F(FileItems, ReadOnlyMountBelowTheRoot) {
    std::filesystem::create_directory(Host("mnt"));
    constexpr int kSkip = 77;
    std::string mnt = Host("mnt");
    tstest::ChildResult result = tstest::RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tessera", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return kSkip;
        }
        std::FILE* f = std::fopen((mnt + "/saved").c_str(), "w");
        TS_CHILD_CHECK(f && std::fclose(f) == 0);
        TS_CHILD_CHECK(mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
        FT_FileInfo info;
        for (const char* name : {"mnt", "mnt/saved"}) {
            TS_CHILD_CHECK(FT_FileGetFlags(ScratchId(), Id(name), &info, 0) == 0);
            TS_CHILD_CHECK(info.writable == 0);
        }
        FT_File file = nullptr;
        TS_CHILD_CHECK(FT_FileOpen(ScratchId(), Id("mnt/saved"), 1, &file) != 0);
        return 0;
    });
    ASSERT_TRUE(result.exited) << result.err;
    if (result.status == kSkip) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result.status, 0) << result.err;
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("mnt"), &info, 0), 0);
    EXPECT_EQ(info.writable, 1);
}

TEST_F(FileItems, DanglingLinksHoldTheirNames) {
    std::filesystem::create_symlink(Host("nowhere"), Host("readme"));
    Write("one", "1");
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(ScratchId(), Id("one"), &info, 0), 0);
    for (const char* taken : {"readme", "README"}) {
        FT_FileInfo request = Request(taken);
        EXPECT_EQ(FT_FileCreate(ScratchId(), &request), kFTErrExists) << taken;
        std::strcpy(info.name, taken);
        EXPECT_EQ(FT_FileSetFlags(ScratchId(), Id("one"), &info), kFTErrExists) << taken;
    }
    EXPECT_EQ(Read("one"), "1");
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("readme"), nullptr, 0), kFTErrNotFound);
    EXPECT_EQ(FT_FileIndex(ScratchId(), 1, &info, 0), kFTErrNotFound);  // only "one" is listed

    // Links, in another case, hold the candidates of the next few seconds.
    uint32_t ticks = TimerGetTicks();
    for (uint32_t n = 1; n <= 300; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "LINK%04X", unsigned((ticks + n) & 0xFFFF));
        std::filesystem::create_symlink(Host("nowhere"), Host(name));
    }
    char out[256];
    ASSERT_EQ(FT_FileUniqueName(ScratchId(), "link", nullptr, out), 0);
    std::string upper = out;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(Exists(upper)) << out;
    FT_FileInfo request = Request(out);
    EXPECT_EQ(FT_FileCreate(ScratchId(), &request), 0) << out;
}

}  // namespace
