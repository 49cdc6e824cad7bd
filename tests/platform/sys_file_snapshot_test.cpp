// Folder snapshots that outlive the coarse clock's tick: a walk checks the
// folder it holds open, other calls its path; sidecars are known from the
// folder's own entries.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "file_scratch.h"

namespace {

class SysFileSnapshot : public FileScratch {
protected:
    // Past the window in which a fresh snapshot is read again on every call.
    static void LetTheClockTick() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

    SysFileSpec Folder(const std::string& name) const {
        SysFileSpec spec;
        EXPECT_EQ(SysSpecFromPath(Path(name).c_str(), &spec), 0) << name;
        return spec;
    }
    static int OpenDescriptors() {
        int n = 0;
        DIR* dir = opendir("/proc/self/fd");
        while (dirent* d = readdir(dir)) n += d->d_name[0] != '.';
        closedir(dir);
        return n;
    }
    // The disk name of item index, described; "" past the last one.
    static std::string Step(const SysFileSpec& folder, uint32_t index, SysFileStat* st) {
        SysFileSpec item;
        if (SysListingItem(folder, index, &item, nullptr, nullptr, st) != 0) return "";
        return item.name;
    }
};

TEST_F(SysFileSnapshot, SidecarsAreMatchedFromTheFolderEntries) {
    for (const char* name : {"a", "ab", "b", "c"}) Touch(name);
    ASSERT_EQ(SysFileSetFinderInfo(Item("ab"), FourCC("TEXT"), FourCC("ttxt"), false, 0, 0), 0);
    ASSERT_EQ(SysFileSetFinderInfo(Item("c"), FourCC("APPL"), FourCC("abcd"), true, 0, 0), 0);
    Touch("._");    // a sidecar of nothing
    Touch("._zz");  // a sidecar whose item is gone
    LetTheClockTick();
    struct Expect {
        const char* name;
        bool finder;
        uint32_t type;
        bool invisible;
    } expected[] = {
        {"a", false, 0, false},
        {"ab", true, FourCC("TEXT"), false},
        {"b", false, 0, false},
        {"c", true, FourCC("APPL"), true},
    };
    for (int round = 0; round < 2; ++round) {  // the full check, then a walk of steps
        for (uint32_t i = 0; i < 4; ++i) {
            SysFileStat st;
            EXPECT_EQ(Step(folder_, i, &st), expected[i].name);
            EXPECT_EQ(st.hasFinderInfo, expected[i].finder) << expected[i].name;
            EXPECT_EQ(st.type, expected[i].type) << expected[i].name;
            EXPECT_EQ(st.invisible, expected[i].invisible) << expected[i].name;
        }
        SysFileStat st;
        EXPECT_EQ(Step(folder_, 4, &st), "");
    }
}

TEST_F(SysFileSnapshot, AWalkSeesChangesBehindItsBackAtEveryStep) {
    for (const char* name : {"b", "c", "d"}) Touch(name);
    LetTheClockTick();
    SysFileStat st;
    EXPECT_EQ(Step(folder_, 0, &st), "b");
    EXPECT_EQ(Step(folder_, 1, &st), "c");
    Touch("a");
    EXPECT_EQ(Step(folder_, 2, &st), "c");  // the listing is a, b, c, d now
    ASSERT_EQ(unlink(Path("d").c_str()), 0);
    EXPECT_EQ(Step(folder_, 3, &st), "");
    EXPECT_EQ(Listing(), "a|b|c|");
}

// A walk reads an item again after handing it out: changes made in between, the
// folder replaced included, are seen then too.
TEST_F(SysFileSnapshot, AnItemReadAgainSeesChangesMadeSinceItWasRead) {
    ASSERT_EQ(mkdir(Path("p").c_str(), 0755), 0);
    for (const char* name : {"p/b", "p/c", "p/d"}) Touch(name);
    LetTheClockTick();
    SysFileSpec p = Folder("p");
    SysFileStat st;
    ASSERT_EQ(Step(p, 0, &st), "b");
    ASSERT_EQ(Step(p, 1, &st), "c");
    Touch("p/a");
    EXPECT_EQ(Step(p, 1, &st), "b");  // a, b, c, d now
    EXPECT_EQ(Step(p, 2, &st), "c");

    LetTheClockTick();
    ASSERT_EQ(Step(p, 0, &st), "a");
    ASSERT_EQ(Step(p, 1, &st), "b");
    ASSERT_EQ(rename(Path("p").c_str(), Path("old").c_str()), 0);
    ASSERT_EQ(mkdir(Path("p").c_str(), 0755), 0);
    Touch("p/x", "12");
    Touch("p/y", "1234");
    EXPECT_EQ(Step(p, 1, &st), "y");
    EXPECT_EQ(st.size, 4u);
}

TEST_F(SysFileSnapshot, AnotherFolderPutInItsPlaceIsListed) {
    ASSERT_EQ(mkdir(Path("p").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("p/q").c_str(), 0755), 0);
    Touch("p/q/x");
    Touch("p/q/y", "12345");
    LetTheClockTick();
    SysFileSpec q = Folder("p/q");
    SysFileStat st;
    ASSERT_EQ(Step(q, 0, &st), "x");

    // The folder itself deleted and made again: the next step reads the new one.
    ASSERT_EQ(unlink(Path("p/q/x").c_str()), 0);
    ASSERT_EQ(unlink(Path("p/q/y").c_str()), 0);
    ASSERT_EQ(rmdir(Path("p/q").c_str()), 0);
    ASSERT_EQ(mkdir(Path("p/q").c_str(), 0755), 0);
    Touch("p/q/w", "123");
    EXPECT_EQ(Step(q, 1, &st), "");
    ASSERT_EQ(Step(q, 0, &st), "w");
    EXPECT_EQ(st.size, 3u);

    // The folder moved away, another in its place.
    LetTheClockTick();
    ASSERT_EQ(Step(q, 0, &st), "w");
    ASSERT_EQ(rename(Path("p/q").c_str(), Path("p/old").c_str()), 0);
    ASSERT_EQ(mkdir(Path("p/q").c_str(), 0755), 0);
    Touch("p/q/v", "1");
    EXPECT_EQ(Step(q, 1, &st), "");
    ASSERT_EQ(Step(q, 0, &st), "v");
    EXPECT_EQ(st.size, 1u);

    // A folder above it moved away, and the path built again: a new walk lists
    // the folder now at the path and describes its items.
    LetTheClockTick();
    ASSERT_EQ(Step(q, 0, &st), "v");
    ASSERT_EQ(rename(Path("p").c_str(), Path("p2").c_str()), 0);
    ASSERT_EQ(mkdir(Path("p").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("p/q").c_str(), 0755), 0);
    Touch("p/q/v", "1234567");
    ASSERT_EQ(Step(q, 0, &st), "v");
    EXPECT_EQ(st.size, 7u);
    struct stat s;
    ASSERT_EQ(stat(Path("p/q/v").c_str(), &s), 0);
    EXPECT_EQ(st.identity.inode, uint64_t(s.st_ino));
}

TEST_F(SysFileSnapshot, AFolderGoneOrNoLongerAFolderIsAnError) {
    ASSERT_EQ(mkdir(Path("d").c_str(), 0755), 0);
    Touch("d/x");
    LetTheClockTick();
    SysFileSpec d = Folder("d");
    SysFileStat st;
    ASSERT_EQ(Step(d, 0, &st), "x");
    ASSERT_EQ(unlink(Path("d/x").c_str()), 0);
    ASSERT_EQ(rmdir(Path("d").c_str()), 0);
    SysFileSpec item;
    EXPECT_EQ(SysListingItem(d, 1, &item, nullptr, nullptr, &st), -43);
    Touch("d");
    EXPECT_EQ(SysListingItem(d, 0, &item, nullptr, nullptr, &st), -120);
    uint32_t count = 9;
    EXPECT_EQ(SysListingCount(d, &count), -120);
}

TEST_F(SysFileSnapshot, AWalkRunToItsEndLetsTheFolderGo) {
    for (const char* name : {"a", "b"}) Touch(name);
    LetTheClockTick();
    int before = OpenDescriptors();
    SysFileStat st;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Step(folder_, 0, &st), "a");
        EXPECT_EQ(Step(folder_, 1, &st), "b");
        EXPECT_EQ(Step(folder_, 2, &st), "");
        EXPECT_EQ(OpenDescriptors(), before);  // nothing keeps the volume busy
    }
    EXPECT_EQ(Step(folder_, 1, &st), "b");
    Touch("0");
    EXPECT_EQ(Step(folder_, 1, &st), "a");
}

}  // namespace
