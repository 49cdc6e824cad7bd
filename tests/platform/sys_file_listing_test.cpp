// Folder listings: what they leave out, their order, and snapshots that stay
// while the folder does not change.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "file_scratch.h"

namespace {

using SysFileListing = FileScratch;

TEST_F(SysFileListing, LeavesOutSidecarsUnmappableNamesAndDeadLinks) {
    Touch("b");
    Touch("B");
    Touch("a");
    Touch("\xC3\xA9");          // é: Mac Roman 0x8E, sorts after ASCII
    Touch("x:y");               // listed as "x/y"
    Touch("._a");               // a sidecar
    Touch("\xFF");              // not UTF-8
    Touch("\xE4\xB8\x80");      // not in Mac Roman
    Touch(std::string(86, ':'));  // escapes past 255 characters
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dead").c_str()), 0);
    ASSERT_EQ(symlink(Path("a").c_str(), Path("alive").c_str()), 0);
    EXPECT_EQ(Listing(), "B|a|alive|b|x/y|\x8E|");
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(folder_, &st), 0);
    EXPECT_EQ(st.size, 6u);  // a folder's size counts exactly the listed items
    SysFileSpec item;
    EXPECT_EQ(SysListingItem(folder_, 6, &item, nullptr, nullptr, nullptr), -43);
}

TEST_F(SysFileListing, ItemsAreDescribedByWhatTheyPointTo) {
    ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
    Touch("real/one");
    ASSERT_EQ(symlink(Path("real").c_str(), Path("view").c_str()), 0);
    SysFileSpec item;
    SysFileStat st;
    ASSERT_EQ(SysListingItem(folder_, 1, &item, nullptr, nullptr, &st), 0);
    EXPECT_STREQ(item.name, "view");
    EXPECT_TRUE(st.folder);
    EXPECT_TRUE(st.link);  // so a walk does not enter it
    EXPECT_EQ(st.size, 1u);
    SysFileStat direct;
    ASSERT_EQ(SysFileGetInfo(item, &direct), 0);
    EXPECT_TRUE(direct.identity == st.identity);
    EXPECT_EQ(direct.id, st.id);
    ASSERT_EQ(SysListingItem(folder_, 0, &item, nullptr, nullptr, &st), 0);
    EXPECT_FALSE(st.link);
}

TEST_F(SysFileListing, SnapshotFollowsChangesAndKeepsIndicesOtherwise) {
    for (char c = 'a'; c <= 'e'; ++c) Touch(std::string(1, c));
    EXPECT_EQ(Listing(), "a|b|c|d|e|");
    // Describing items changes nothing: the same index keeps naming the same item.
    for (int round = 0; round < 2; ++round) {
        SysFileSpec item;
        SysFileStat st;
        ASSERT_EQ(SysListingItem(folder_, 2, &item, nullptr, nullptr, &st), 0);
        EXPECT_STREQ(item.name, "c");
    }
    // Changes made behind the layer's back, right after a listing, are seen.
    Touch("0");
    EXPECT_EQ(Listing(), "0|a|b|c|d|e|");
    ASSERT_EQ(unlink(Path("c").c_str()), 0);
    EXPECT_EQ(Listing(), "0|a|b|d|e|");
    ASSERT_EQ(rename(Path("d").c_str(), Path("z").c_str()), 0);
    EXPECT_EQ(Listing(), "0|a|b|e|z|");
    // And through the layer.
    SysFileSpec spec;
    ASSERT_EQ(SysSpecMake(folder_, U("m"), 1, &spec), 0);
    ASSERT_EQ(SysFileCreate(spec, false), 0);
    EXPECT_EQ(Listing(), "0|a|b|e|m|z|");
    ASSERT_EQ(SysFileDelete(spec), 0);
    EXPECT_EQ(Listing(), "0|a|b|e|z|");
}

TEST_F(SysFileListing, ErrorsForMissingFoldersAndFiles) {
    Touch("file");
    SysFileSpec file, missing;
    ASSERT_EQ(SysSpecMake(folder_, U("file"), 4, &file), 0);
    ASSERT_EQ(SysSpecMake(folder_, U("none"), 4, &missing), 0);
    uint32_t count = 7;
    EXPECT_EQ(SysListingCount(file, &count), -120);
    EXPECT_EQ(SysListingCount(missing, &count), -43);
    EXPECT_EQ(count, 0u);
}

}  // namespace
