// AppleDouble sidecars: the checked reader, and the sidecar kept beside its item.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "file_scratch.h"
#include "platform/sys_sidecar.h"

namespace {

// Builds AppleDouble bytes in memory and on disk and checks what the sidecar functions make of
// them. The format tests start from one sample, a three-byte resource fork followed by a Finder
// entry, and hand the reader whole, cut or altered copies; the byte positions they patch depend on
// that order. The tests on real files work in the FileScratch folder: they set codes with
// SysFileSetFinderInfo, read them back with SysFileGetInfo and look for the "._" file beside the
// item.
std::vector<uint8_t> Sample() {
    SysFinderInfo info{FourCC("TEXT"), FourCC("ttxt"), kSysFinderInvisible};
    return SysSidecarBuild({{kSysEntryResourceFork, {1, 2, 3}},
                            {kSysEntryFinderInfo, SysSidecarFinderInfoBytes(info, false)}});
}

TEST(SysFileSidecarFormat, ReadsWhatItBuilds) {
    std::vector<uint8_t> bytes = Sample();
    uint32_t offset, length;
    ASSERT_TRUE(
        SysSidecarFindEntry(bytes.data(), bytes.size(), kSysEntryResourceFork, &offset, &length));
    EXPECT_EQ(length, 3u);
    // The offset counts from the start of the sidecar, so offset + 2 is the third byte of the
    // fork, which is 3.
    EXPECT_EQ(bytes[offset + 2], 3);
    SysFinderInfo info;
    ASSERT_TRUE(SysSidecarParseFinderInfo(bytes.data(), bytes.size(), false, &info));
    EXPECT_EQ(info.type, FourCC("TEXT"));
    EXPECT_EQ(info.creator, FourCC("ttxt"));
    EXPECT_EQ(info.flags, kSysFinderInvisible);
    // The same Finder bytes are read again as a folder's. The flag selects the layout, so the
    // caller has to know whether the item is a file or a folder.
    ASSERT_TRUE(SysSidecarParseFinderInfo(bytes.data(), bytes.size(), true, &info));
    EXPECT_EQ(info.type, 0u);  // a folder's entry has no type
    std::vector<SysSidecarEntry> entries;
    ASSERT_TRUE(SysSidecarEntries(bytes.data(), bytes.size(), &entries));
    EXPECT_EQ(entries.size(), 2u);
    // Id 3 is in neither descriptor. A sound sidecar without the wanted entry also gives false, so
    // false alone does not mean damage.
    EXPECT_FALSE(SysSidecarFindEntry(bytes.data(), bytes.size(), 3, &offset, &length));
}

TEST(SysFileSidecarFormat, RefusesDamagedBytes) {
    std::vector<uint8_t> good = Sample();
    uint32_t offset, length;
    SysFinderInfo info;
    std::vector<SysSidecarEntry> entries;
    // Cut anywhere inside the descriptors or the entries.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // Each shorter prefix, down to no bytes at all, has to fail in both readers; the buffer
        // behind it stays whole, so only the length passed in tells them where to stop.
        bool finder = SysSidecarParseFinderInfo(good.data(), cut, false, &info);
        EXPECT_FALSE(finder && cut < good.size()) << cut;
        EXPECT_FALSE(SysSidecarEntries(good.data(), cut, &entries)) << cut;
    }
    std::vector<uint8_t> bad = good;
    bad[0] ^= 1;  // magic
    EXPECT_FALSE(SysSidecarFindEntry(bad.data(), bad.size(), 2, &offset, &length));
    bad = good;
    // The descriptor count is the big-endian pair at bytes 24 and 25, after the magic, the version
    // and 16 filler bytes. 200 descriptors of 12 bytes would need 26 + 2400 bytes, far more than
    // the sample has.
    bad[25] = 200;  // more descriptors than bytes
    EXPECT_FALSE(SysSidecarFindEntry(bad.data(), bad.size(), 2, &offset, &length));
    bad = good;
    // Descriptors start at byte 26 and hold id, offset and length, four big-endian bytes each.
    // 0xFF in the top byte makes the offset at least 0xFF000000.
    bad[26 + 4] = 0xFF;  // the first entry's offset far past the end
    EXPECT_FALSE(SysSidecarFindEntry(bad.data(), bad.size(), 2, &offset, &length));
    bad = good;
    // The second descriptor starts at 26 + 12 and the low byte of its length is 11 further on, so
    // a length of 32 becomes 4. The entry still lies inside the sidecar; it is refused for its
    // size.
    bad[26 + 12 + 11] = 4;  // Finder information shorter than 32 bytes
    EXPECT_FALSE(SysSidecarParseFinderInfo(bad.data(), bad.size(), false, &info));
    EXPECT_FALSE(SysSidecarFindEntry(nullptr, 0, 2, &offset, &length));
}

// Entries may not claim more bytes than the sidecar holds: descriptors that all point at the
// same bytes would otherwise make a small file copy out to gigabytes.
TEST(SysFileSidecarFormat, RefusesEntriesThatClaimTheSameBytesOverAndOver) {
    // The descriptors alone take 26 + 12 * 4000 = 48026 bytes. If each claims the whole sidecar,
    // copying them all out would take about 192 million bytes.
    const uint32_t count = 4000;
    std::vector<uint8_t> bytes = SysSidecarBuild(std::vector<SysSidecarEntry>(count, {2, {}}));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* d = bytes.data() + 26 + 12 * i;
        d[4] = d[5] = d[6] = d[7] = 0;  // offset 0
        uint32_t all = uint32_t(bytes.size());
        d[8] = uint8_t(all >> 24), d[9] = uint8_t(all >> 16), d[10] = uint8_t(all >> 8),
        d[11] = uint8_t(all);  // the whole sidecar, every time
    }
    std::vector<SysSidecarEntry> entries;
    EXPECT_FALSE(SysSidecarEntries(bytes.data(), bytes.size(), &entries));
    // A refusal leaves the list empty, so no partly read entries reach the caller.
    EXPECT_TRUE(entries.empty());
    // Each entry alone lies inside the bytes, so a lookup still finds one.
    uint32_t offset, length;
    EXPECT_TRUE(SysSidecarFindEntry(bytes.data(), bytes.size(), 2, &offset, &length));
}

TEST(SysFileSidecarFormat, PathOfAHostPath) {
    char out[64];
    ASSERT_TRUE(SysSidecarPathOf("/a/b/name", out, sizeof out));
    EXPECT_STREQ(out, "/a/b/._name");
    ASSERT_TRUE(SysSidecarPathOf("name", out, sizeof out));
    EXPECT_STREQ(out, "._name");
    EXPECT_FALSE(SysSidecarPathOf("/a/", out, sizeof out));
    // The result "/a/b/._name" needs 11 characters and a terminator, 12 bytes in all. A buffer of
    // 8 is refused, not filled with a shortened path.
    EXPECT_FALSE(SysSidecarPathOf("/a/b/name", out, 8));
    EXPECT_FALSE(SysSidecarPathOf(("/" + std::string(254, 'n')).c_str(), out, sizeof out));
}

using SysFileSidecar = FileScratch;

// The last two arguments are the type and creator the name mapping gives by itself. Codes equal to
// them need no sidecar, and setting them again later removes the one that was written for a
// different creator.
TEST_F(SysFileSidecar, WrittenOnlyWhenCodesDifferFromTheMapping) {
    Touch("notes.txt");
    SysFileSpec spec = Item("notes.txt");
    ASSERT_EQ(SysFileSetFinderInfo(spec, FourCC("TEXT"), FourCC("ttxt"), false, FourCC("TEXT"),
                                   FourCC("ttxt")),
              0);
    EXPECT_FALSE(OnDisk("._notes.txt"));
    ASSERT_EQ(SysFileSetFinderInfo(spec, FourCC("TEXT"), FourCC("R*ch"), false, FourCC("TEXT"),
                                   FourCC("ttxt")),
              0);
    EXPECT_TRUE(OnDisk("._notes.txt"));
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(spec, &st), 0);
    EXPECT_TRUE(st.hasFinderInfo);
    EXPECT_EQ(st.creator, FourCC("R*ch"));
    EXPECT_FALSE(st.invisible);
    EXPECT_EQ(Listing(), "notes.txt|");  // the sidecar stays hidden
    ASSERT_EQ(SysFileSetFinderInfo(spec, FourCC("TEXT"), FourCC("ttxt"), false, FourCC("TEXT"),
                                   FourCC("ttxt")),
              0);
    EXPECT_FALSE(OnDisk("._notes.txt"));
    ASSERT_EQ(SysFileGetInfo(spec, &st), 0);
    EXPECT_FALSE(st.hasFinderInfo);
}

// A leading dot already makes an item invisible, so only a setting that disagrees with the name
// has to be stored: visible for ".config", invisible for "shown".
TEST_F(SysFileSidecar, InvisibleAgainstTheLeadingDot) {
    Touch(".config");
    Touch("shown");
    SysFileSpec dot = Item(".config"), shown = Item("shown");
    ASSERT_EQ(SysFileSetFinderInfo(dot, 0, 0, true, 0, 0), 0);
    EXPECT_FALSE(OnDisk("._.config"));
    ASSERT_EQ(SysFileSetFinderInfo(dot, 0, 0, false, 0, 0), 0);
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(dot, &st), 0);
    EXPECT_FALSE(st.invisible);
    ASSERT_EQ(SysFileSetFinderInfo(shown, 0, 0, true, 0, 0), 0);
    ASSERT_EQ(SysFileGetInfo(shown, &st), 0);
    EXPECT_TRUE(st.invisible);
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    // A folder has no type or creator, so the codes passed here are dropped and only the invisible
    // flag comes back.
    ASSERT_EQ(SysFileSetFinderInfo(Item("dir"), FourCC("XXXX"), FourCC("YYYY"), true, 0, 0), 0);
    ASSERT_EQ(SysFileGetInfo(Item("dir"), &st), 0);
    EXPECT_TRUE(st.folder);
    EXPECT_TRUE(st.invisible);
    EXPECT_EQ(st.type, 0u);
}

// Rename and delete have to treat the item and its sidecar as a pair. A sidecar left behind would
// lose the item its codes, or give them to a later file of the same name.
TEST_F(SysFileSidecar, TravelsWithRenameAndDelete) {
    Touch("a");
    SysFileSpec spec = Item("a"), renamed;
    ASSERT_EQ(SysFileSetFinderInfo(spec, FourCC("GAME"), FourCC("Tess"), false, FourCC("\?\?\?\?"),
                                   FourCC("\?\?\?\?")),
              0);
    ASSERT_EQ(SysFileRename(spec, U("b"), 1, &renamed), 0);
    EXPECT_FALSE(OnDisk("._a"));
    EXPECT_TRUE(OnDisk("._b"));
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(renamed, &st), 0);
    EXPECT_EQ(st.type, FourCC("GAME"));
    Touch("c");
    // The copy brings over the sidecar alone; "c" already exists as a file of its own.
    ASSERT_EQ(SysSidecarCopy(renamed, Item("c")), 0);
    ASSERT_EQ(SysFileGetInfo(Item("c"), &st), 0);
    EXPECT_EQ(st.creator, FourCC("Tess"));
    ASSERT_EQ(SysFileDelete(renamed), 0);
    EXPECT_FALSE(OnDisk("._b"));
    EXPECT_FALSE(OnDisk("b"));
}

// A file name holds at most 255 bytes and the prefix "._" takes two. 253 + 2 just fits, while 254
// + 2 = 256 does not.
TEST_F(SysFileSidecar, LongNamesHaveNoRoomForOne) {
    std::string fits(253, 'n'), tooLong(254, 'n');
    Touch(fits);
    Touch(tooLong);
    EXPECT_EQ(SysFileSetFinderInfo(Item(tooLong), 'A', 'B', false, 'C', 'D'), -7201);
    // These codes match the mapping, so no sidecar is needed and the long name does no harm.
    EXPECT_EQ(SysFileSetFinderInfo(Item(tooLong), 'C', 'D', false, 'C', 'D'), 0);
    ASSERT_EQ(SysFileSetFinderInfo(Item(fits), 'A', 'B', false, 'C', 'D'), 0);
    EXPECT_TRUE(OnDisk("._" + fits));
    SysFileSpec renamed;
    // The new name of 255 characters is legal for the file itself, but its sidecar would need 257.
    // The rename is refused as a whole, and the item keeps its old name and its codes.
    EXPECT_EQ(SysFileRename(Item(fits), U(tooLong + "x"), 255, &renamed), -7201);
    EXPECT_TRUE(OnDisk(fits));
}

// A sidecar that cannot be read is not replaced by one that holds the new codes alone: what
// else it held (a resource fork) would be lost.
TEST_F(SysFileSidecar, AnUnreadableSidecarIsNotOverwritten) {
    Touch("big");
    std::vector<uint8_t> bytes = SysSidecarBuild({{kSysEntryResourceFork, {1, 2, 3}}});
    std::ofstream(Path("._big"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The entries at the front stay well formed; only the size, one byte over the limit, makes the
    // sidecar unreadable. Extending by truncate leaves a hole, so the test writes no large file.
    ASSERT_EQ(truncate(Path("._big").c_str(), off_t(kSysSidecarMaxBytes) + 1), 0);  // sparse
    EXPECT_EQ(SysFileSetFinderInfo(Item("big"), 'A', 'B', true, 'C', 'D'), -185);
    struct stat s;
    ASSERT_EQ(stat(Path("._big").c_str(), &s), 0);
    EXPECT_EQ(uint64_t(s.st_size), uint64_t(kSysSidecarMaxBytes) + 1);
}

// Going back to the mapped codes drops the Finder entry, but the sidecar file stays as long as it
// holds a resource fork.
TEST_F(SysFileSidecar, KeepsTheResourceForkWhenTheCodesGoBackToTheMapping) {
    Touch("app");
    SysFinderInfo info{FourCC("APPL"), FourCC("Tess"), 0};
    std::vector<uint8_t> bytes =
        SysSidecarBuild({{kSysEntryFinderInfo, SysSidecarFinderInfoBytes(info, false)},
                         {kSysEntryResourceFork, {9, 8, 7, 6}}});
    std::ofstream(Path("._app"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SysFileSpec spec = Item("app");
    ASSERT_EQ(SysFileSetFinderInfo(spec, FourCC("\?\?\?\?"), FourCC("\?\?\?\?"), false,
                                   FourCC("\?\?\?\?"), FourCC("\?\?\?\?")),
              0);
    ASSERT_TRUE(OnDisk("._app"));
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(spec, &st), 0);
    EXPECT_FALSE(st.hasFinderInfo);
    std::vector<uint8_t> fork;
    ASSERT_EQ(SysSidecarResourceFork(spec, &fork), 0);
    EXPECT_EQ(fork, (std::vector<uint8_t>{9, 8, 7, 6}));
    // A missing sidecar and a damaged one give different errors, -43 here and -185 below, so a
    // caller can tell no fork from an unreadable one.
    EXPECT_EQ(SysSidecarResourceFork(Item("nothing"), &fork), -43);
    std::ofstream(Path("._bad"), std::ios::binary) << "garbage";
    Touch("bad");
    EXPECT_EQ(SysSidecarResourceFork(Item("bad"), &fork), -185);
    ASSERT_EQ(SysFileGetInfo(Item("bad"), &st), 0);  // a damaged sidecar is ignored
    EXPECT_FALSE(st.hasFinderInfo);
}

}  // namespace
