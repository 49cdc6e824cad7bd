// Items on disk: case-folded lookups, creation, renames, deletes, locks, links,
// descriptors and ids.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "file_scratch.h"
#include "platform/sys_clock.h"

namespace {

using SysFileItem = FileScratch;

// Exercises file operations on a scratch folder that the fixture provides, checking both the
// returned error codes and what is really on disk. Tests make items directly with Touch, mkdir or
// symlink, turn names into specs, and pass those to the calls that create, rename, delete, lock,
// open or describe. A spec is just a folder path and a name, so it can outlive its item or precede
// it. Here an exact name wins over case folding: asking for "a" finds "a" although "A" is listed
// first.
TEST_F(SysFileItem, LookupTakesExactNameElseFirstFoldedMatch) {
    Touch("ReadMe");
    Touch("a");
    Touch("A");
    Touch("Ab");
    Touch("aB");
    struct Case {
        std::string asked;
        int32_t error;
        std::string found;
    } cases[] = {
        {"README", 0, "ReadMe"}, {"readme", 0, "ReadMe"}, {"ReadMe", 0, "ReadMe"}, {"a", 0, "a"},
        {"A", 0, "A"},           {"AB", 0, "Ab"},  // several match: the first in listing order
                                                   // ("Ab" < "aB")
        {"nothing", -43, ""},    {"..", -7201, ""},
    };
    for (const Case& c : cases) {
        SysFileSpec child;
        // Zeroed so that leftover stack bytes cannot pass for a lookup result.
        std::memset(&child, 0, sizeof child);
        EXPECT_EQ(SysSpecChild(folder_, U(c.asked), c.asked.size(), &child, nullptr), c.error)
            << c.asked;
        if (c.error == 0) {
            EXPECT_STREQ(child.name, c.found.c_str()) << c.asked;
            EXPECT_STREQ(child.folder, root_.c_str());
        }
    }
    SysFileSpec file, below;
    ASSERT_EQ(SysSpecChild(folder_, U("a"), 1, &file, nullptr), 0);
    // "a" is a file, so looking below it fails as not a folder, -120, rather than as not found.
    EXPECT_EQ(SysSpecChild(file, U("x"), 1, &below, nullptr), -120);
}

// A name is taken if any item matches it after folding, whether the new item would be a file or a
// folder. Both second attempts fail with -48, and neither leaves "README" on disk.
TEST_F(SysFileItem, CreateFoldsExistenceAndKeepsSlashesAsColons) {
    ASSERT_EQ(SysFileCreate(Item("readme"), false), 0);
    EXPECT_EQ(SysFileCreate(Item("README"), false), -48);
    EXPECT_EQ(SysFileCreate(Item("readme"), true), -48);
    EXPECT_FALSE(OnDisk("README"));
    // The slash is legal in a name but not on disk, so "a/b" is stored as "a:b" and turned back in
    // the listing.
    ASSERT_EQ(SysFileCreate(Item("a/b"), true), 0);
    struct stat s;
    ASSERT_EQ(stat(Path("a:b").c_str(), &s), 0);
    EXPECT_TRUE(S_ISDIR(s.st_mode));
    EXPECT_EQ(Listing(), "a/b|readme|");
}

// A link that leads nowhere is not listed and not found, but it holds its name.
TEST_F(SysFileItem, NamesHeldByDanglingLinksAreTaken) {
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("gone").c_str()), 0);
    Touch("here");
    struct Case {
        std::string name;
        int32_t free;
    } cases[] = {{"gone", -48}, {"GONE", -48}, {"Here", -48}, {"new", 0}, {"..", -7201}};
    // The free-name check also folds case and sees the link itself: "GONE" collides with "gone". A
    // malformed name gives -7201 instead of counting as free.
    for (const Case& c : cases)
        EXPECT_EQ(SysFileNameFree(folder_, U(c.name), c.name.size()), c.free) << c.name;
    SysFileSpec found;
    // Not found does not mean free: the lookup gives -43 for the same name that create and rename
    // refuse with -48. Callers that need a new name must use the free-name check.
    EXPECT_EQ(SysSpecChild(folder_, U("gone"), 4, &found, nullptr), -43);
    EXPECT_EQ(SysFileCreate(Item("Gone"), false), -48);
    SysFileSpec renamed;
    EXPECT_EQ(SysFileRename(Item("here"), U("GONE"), 4, &renamed), -48);
    EXPECT_EQ(Listing(), "here|");
}

// A sidecar "._new" left without its file would otherwise attach its old contents to the new,
// unrelated file.
TEST_F(SysFileItem, CreateDropsAStaleSidecar) {
    Touch("._new", "stale");
    ASSERT_EQ(SysFileCreate(Item("new"), false), 0);
    EXPECT_FALSE(OnDisk("._new"));
}

TEST_F(SysFileItem, RenameNeverReplacesButAllowsItsOwnCaseVariant) {
    Touch("readme", "one");
    Touch("other", "two");
    SysFileSpec spec = Item("readme"), renamed;
    // The folded match is enough to refuse, which matters because POSIX rename would silently
    // replace an existing "other".
    EXPECT_EQ(SysFileRename(spec, U("OTHER"), 5, &renamed), -48);
    EXPECT_EQ(SysFileRename(spec, U("other"), 5, &renamed), -48);
    EXPECT_TRUE(OnDisk("readme"));
    // Under folding "README" collides with "readme" itself, so the taken-name test has to leave
    // out the item being renamed.
    ASSERT_EQ(SysFileRename(spec, U("README"), 6, &renamed), 0);
    EXPECT_STREQ(renamed.name, "README");
    EXPECT_TRUE(OnDisk("README"));
    EXPECT_FALSE(OnDisk("readme"));
    // The same spec serves as input and output here, with a name that is refused.
    EXPECT_EQ(SysFileRename(renamed, U(".."), 2, &renamed), -7201);
}

TEST_F(SysFileItem, DeleteRefusesFullFoldersAndDeletesLinksNotTargets) {
    ASSERT_EQ(mkdir(Path("full").c_str(), 0755), 0);
    Touch("full/inside");
    // A folder that still holds an item is refused with -47 instead of being emptied.
    EXPECT_EQ(SysFileDelete(Item("full")), -47);
    ASSERT_EQ(symlink(Path("full").c_str(), Path("link").c_str()), 0);
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(Item("link"), &st), 0);
    EXPECT_TRUE(st.link);
    EXPECT_TRUE(st.folder);  // described by what it points to
    // For a folder the size is its item count, here the one file "inside", seen through the link.
    EXPECT_EQ(st.size, 1u);
    // Had the delete followed the link, it would have met the full folder and failed with -47.
    // Success shows that only the link was removed.
    ASSERT_EQ(SysFileDelete(Item("link")), 0);
    EXPECT_FALSE(OnDisk("link"));
    EXPECT_TRUE(OnDisk("full/inside"));
    EXPECT_EQ(SysFileDelete(Item("missing")), -43);
}

// The lock on an item guards writing, renaming and deleting it; the lock on a folder guards
// changes to what it holds. Each refusal gives -7209, and the disk checks afterwards show that
// nothing was changed before the refusal.
TEST_F(SysFileItem, LockedItemsAndFoldersAreRefusedBeforeTheSystemIsAsked) {
    // Run as root (as in CI) the system itself would allow all of these.
    Touch("file", "data");
    ASSERT_EQ(mkdir(Path("box").c_str(), 0755), 0);
    Touch("box/inner");
    SysFileSpec file = Item("file");
    ASSERT_EQ(SysFileSetLocked(file, true), 0);
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(file, &st), 0);
    EXPECT_TRUE(st.locked);
    int fd;
    SysFileIdentity identity;
    uint64_t size;
    EXPECT_EQ(SysFileOpen(file, true, &fd, &identity, &size), -7209);
    // A locked file still opens for reading; only the open for writing above is refused.
    ASSERT_EQ(SysFileOpen(file, false, &fd, &identity, &size), 0);
    EXPECT_EQ(SysFileClose(fd), 0);
    SysFileSpec renamed;
    EXPECT_EQ(SysFileRename(file, U("moved"), 5, &renamed), -7209);
    EXPECT_EQ(SysFileDelete(file), -7209);
    EXPECT_TRUE(OnDisk("file"));

    SysFileSpec box, inner, fresh;
    ASSERT_EQ(SysSpecChild(folder_, U("box"), 3, &box, nullptr), 0);
    ASSERT_EQ(SysSpecChild(box, U("inner"), 5, &inner, nullptr), 0);
    // SysSpecMake names an item that does not exist yet, where SysSpecChild would answer -43.
    ASSERT_EQ(SysSpecMake(box, U("fresh"), 5, &fresh), 0);
    // "inner" is not locked itself, so the refusals that follow come from its folder's lock alone.
    // Even setting Finder info counts as a change to the folder.
    ASSERT_EQ(SysFileSetLocked(box, true), 0);
    EXPECT_EQ(SysFileCreate(fresh, false), -7209);
    EXPECT_EQ(SysFileDelete(inner), -7209);
    EXPECT_EQ(SysFileRename(inner, U("x"), 1, &renamed), -7209);
    EXPECT_EQ(SysFileSetFinderInfo(inner, FourCC("TEXT"), FourCC("ttxt"), false, FourCC("\?\?\?\?"),
                                   FourCC("\?\?\?\?")),
              -7209);
    EXPECT_TRUE(OnDisk("box/inner"));
    EXPECT_FALSE(OnDisk("box/fresh"));

    // Unlocking has to restore full access, which the final delete of "inner" proves.
    ASSERT_EQ(SysFileSetLocked(box, false), 0);
    ASSERT_EQ(SysFileSetLocked(file, false), 0);
    ASSERT_EQ(SysFileGetInfo(file, &st), 0);
    EXPECT_FALSE(st.locked);
    EXPECT_EQ(SysFileDelete(inner), 0);
}

TEST_F(SysFileItem, DescribesFilesAndFolders) {
    Touch("data.bin", "12345");
    Touch(".dot");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    Touch("sub/a");
    Touch("sub/._a");  // hidden: not counted
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(Item("data.bin"), &st), 0);
    EXPECT_FALSE(st.folder);
    EXPECT_FALSE(st.link);
    EXPECT_FALSE(st.invisible);
    EXPECT_FALSE(st.hasFinderInfo);
    EXPECT_EQ(st.size, 5u);
    int32_t offset = 0;
    time_t now = time(nullptr);
    ASSERT_TRUE(SysClockLocalOffset(now, &offset));
    // Times are reported as local time, so the current UTC time needs the zone offset added before
    // comparing. Five seconds of slack covers a slow run.
    EXPECT_NEAR(double(st.modified), double(now + offset), 5.0);
    EXPECT_LE(st.created, st.modified + 1);
    EXPECT_GE(st.id, 16u);
    ASSERT_EQ(SysFileGetInfo(Item(".dot"), &st), 0);
    EXPECT_TRUE(st.invisible);
    ASSERT_EQ(SysFileGetInfo(Item("sub"), &st), 0);
    EXPECT_TRUE(st.folder);
    // Only "sub/a" counts; its sidecar "._a" is left out, as in listings.
    EXPECT_EQ(st.size, 1u);
    EXPECT_EQ(SysFileGetInfo(Item("none"), &st), -43);
    EXPECT_EQ(SysFileExists(Item("none")), -43);
    EXPECT_EQ(SysFileExists(Item("sub")), 0);
}

// Only regular files whose length fits in 32 bits may be opened. Folders and pipes give -7205, and
// files that are too long give -7210.
TEST_F(SysFileItem, OpenRefusesFoldersPipesAndFilesOf4GiB) {
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    // No writer ever opens this pipe, so a plain blocking open for reading would hang the test;
    // the refusal has to come without waiting.
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
    Touch("big");
    Touch("edge");
    // Truncating upwards makes a sparse file, so 4 GiB costs almost no disk space. The cast comes
    // before the shift because shifting an int by 32 is undefined. One byte less gives 0xFFFFFFFF,
    // the largest length accepted.
    ASSERT_EQ(truncate(Path("big").c_str(), off_t(1) << 32), 0);
    ASSERT_EQ(truncate(Path("edge").c_str(), (off_t(1) << 32) - 1), 0);
    int fd = -1;
    SysFileIdentity identity;
    uint64_t size = 0;
    EXPECT_EQ(SysFileOpen(Item("dir"), false, &fd, &identity, &size), -7205);
    EXPECT_EQ(SysFileOpen(Item("dir"), true, &fd, &identity, &size), -7205);
    EXPECT_EQ(SysFileOpen(Item("pipe"), false, &fd, &identity, &size), -7205);
    EXPECT_EQ(SysFileOpen(Item("big"), false, &fd, &identity, &size), -7210);
    EXPECT_EQ(SysFileOpen(Item("missing"), false, &fd, &identity, &size), -43);
    ASSERT_EQ(SysFileOpen(Item("edge"), false, &fd, &identity, &size), 0);
    EXPECT_EQ(size, 0xFFFFFFFFull);
    EXPECT_EQ(SysFileClose(fd), 0);
    SysFileSpec root;
    ASSERT_EQ(SysSpecRoot(kSysRootVolumeRef, &root), 0);
    EXPECT_EQ(SysFileOpen(root, false, &fd, &identity, &size), -7205);
}

TEST_F(SysFileItem, DescriptorsReadWriteAndSize) {
    ASSERT_EQ(SysFileCreate(Item("f"), false), 0);
    int fd;
    SysFileIdentity identity;
    uint64_t size;
    ASSERT_EQ(SysFileOpen(Item("f"), true, &fd, &identity, &size), 0);
    EXPECT_EQ(size, 0u);
    uint32_t done = 0;
    // Writing at offset 3 of an empty file leaves a gap that reads as zeros, so the file becomes
    // three zero bytes and "abc", six bytes in all.
    ASSERT_EQ(SysFileWrite(fd, 3, "abc", 3, &done), 0);
    EXPECT_EQ(done, 3u);
    char buffer[8] = {};
    ASSERT_EQ(SysFileRead(fd, 2, buffer, 8, &done), 0);
    EXPECT_EQ(done, 4u);  // short at the end of file
    // The length is given explicitly because the expected text begins with a zero byte, at which a
    // plain C string would end.
    EXPECT_EQ(std::string(buffer, 4), std::string("\0abc", 4));
    ASSERT_EQ(SysFileReserve(fd, 4096), 0);
    // A reservation smaller than the current length is accepted and does not cut the file.
    ASSERT_EQ(SysFileReserve(fd, 1), 0);
    ASSERT_EQ(SysFileStatFd(fd, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);  // reserving keeps the length
    ASSERT_EQ(SysFileSetSize(fd, 2), 0);
    SysFileIdentity again;
    ASSERT_EQ(SysFileStatFd(fd, &again, &size), 0);
    EXPECT_EQ(size, 2u);
    // Identity belongs to the file and not to its contents, so it survives writes and resizing.
    EXPECT_TRUE(again == identity);
    SysFileStat st;  // the descriptor and the description name one identity
    ASSERT_EQ(SysFileGetInfo(Item("f"), &st), 0);
    EXPECT_TRUE(st.identity == identity);
    // Reserving the growth of a sparse file leaves its holes unallocated.
    ASSERT_EQ(SysFileSetSize(fd, 1u << 30), 0);
    // Only the 4096 bytes past the current 1 GiB end need blocks.
    ASSERT_EQ(SysFileReserve(fd, (1u << 30) + 4096), 0);
    struct stat sparse;
    ASSERT_EQ(fstat(fd, &sparse), 0);
    // Blocks are counted in units of 512 bytes. Filling the holes would take 1 GiB, far above the
    // 1 MiB allowed here.
    EXPECT_LT(sparse.st_blocks * 512, 1 << 20);
    EXPECT_EQ(SysFileFlush(fd), 0);
    EXPECT_EQ(SysFileClose(fd), 0);
}

TEST_F(SysFileItem, IdsStayForTheProcessAndResolveWhileTheItemLives) {
    ASSERT_EQ(mkdir(Path("keep").c_str(), 0755), 0);
    SysFileStat a, b;
    ASSERT_EQ(SysFileGetInfo(Item("keep"), &a), 0);
    ASSERT_EQ(SysFileGetInfo(Item("keep"), &b), 0);
    // Describing an item twice must not hand out a second id, since callers may hold the first.
    EXPECT_EQ(a.id, b.id);
    SysFileIdentity identity;
    ASSERT_TRUE(SysFileIdIdentity(a.id, &identity));
    EXPECT_TRUE(identity == a.identity);
    SysFileSpec resolved;
    ASSERT_EQ(SysFileIdResolve(kSysRootVolumeRef, a.id, &resolved), 0);
    EXPECT_STREQ(resolved.folder, root_.c_str());
    EXPECT_STREQ(resolved.name, "keep");
    ASSERT_EQ(SysFileIdResolve(kSysRootVolumeRef, kSysRootFolderId, &resolved), 0);
    EXPECT_TRUE(SysSpecIsRoot(resolved));
    // Removed behind the layer's back, so resolving has to check the disk and cannot trust what it
    // remembered about the id.
    ASSERT_EQ(rmdir(Path("keep").c_str()), 0);
    EXPECT_EQ(SysFileIdResolve(kSysRootVolumeRef, a.id, &resolved), -43);
    // An id that was not handed out fails like one whose item is gone, with -43.
    EXPECT_EQ(SysFileIdResolve(kSysRootVolumeRef, 0xFFFFFFF0u, &resolved), -43);
    EXPECT_FALSE(SysFileIdIdentity(0xFFFFFFF0u, &identity));
}

TEST_F(SysFileItem, RecordsMoveUpAndAcrossPaths) {
    SysFileSpec spec, parent, root;
    // The doubled slash, the "." and the trailing slash all drop out. This test creates neither
    // "sub" nor "leaf", so turning a path into a spec does not require the item to exist.
    ASSERT_EQ(SysSpecFromPath((root_ + "//sub/./leaf/").c_str(), &spec), 0);
    EXPECT_STREQ(spec.folder, (root_ + "/sub").c_str());
    EXPECT_STREQ(spec.name, "leaf");
    char path[kSysPathMax];
    ASSERT_EQ(SysSpecPath(spec, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), root_ + "/sub/leaf");
    ASSERT_EQ(SysSpecParent(spec, &parent), 0);
    EXPECT_STREQ(parent.folder, root_.c_str());
    EXPECT_STREQ(parent.name, "sub");
    ASSERT_EQ(SysSpecFromPath("/tmp", &spec), 0);
    EXPECT_STREQ(spec.folder, "/");
    // The parent of a top-level item is the root, which has a spec of its own with the volume's
    // name. Going up from there fails with -7202, so a walk upwards ends.
    ASSERT_EQ(SysSpecParent(spec, &root), 0);
    EXPECT_TRUE(SysSpecIsRoot(root));
    EXPECT_STREQ(root.name, kSysRootVolumeName);
    EXPECT_EQ(SysSpecParent(root, &parent), -7202);
    // A ".." is refused and not resolved, and a relative path is refused because a spec holds an
    // absolute folder.
    EXPECT_EQ(SysSpecFromPath("/a/../b", &spec), -37);
    EXPECT_EQ(SysSpecFromPath("relative", &spec), -35);
    uint8_t mac[256];
    size_t length;
    ASSERT_EQ(SysSpecMacName(root, mac, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), length), kSysRootVolumeName);
}

}  // namespace
