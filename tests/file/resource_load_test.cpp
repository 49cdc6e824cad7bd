// Resources loaded into buffers: found, missing, over the limit and damaged, and the
// resource state (current file, automatic loading) as the caller had it on every path out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "tessera/file.h"

namespace {

using tstest::ResourceFixture;

// Loads resources from small forks built in memory and checks both the buffer and the state left
// behind. The fixture opens two forks, and the second stays current while the tests load from the
// first by its number. A loader that searched the current file, or forgot to switch back to it,
// would therefore be noticed. The last tests write an application file to disk and reset the
// application so that it is looked up again.
constexpr uint32_t kTEXT = TS_FOURCC('T', 'E', 'X', 'T');
constexpr uint32_t kPICT = TS_FOURCC('P', 'I', 'C', 'T');

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Takes the length from the buffer, as the data has no terminating zero. The caller still owns h
// and deallocates it.
std::string Contents(Indirect h) { return std::string(*h, IndirectGetSize(h)); }

class ResourceLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the folder's real name over the X's.
        char pattern[] = "/tmp/ftres.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // No game.rsrc exists yet, so the tests start without an application file.
        SysResResetApplication((dir_ + "/game").c_str());
        // The empty TEXT and the 300-byte PICT serve the tests at the edge of the size limit.
        fork_ = tstest::WriteResourceFork({
            {kTEXT, 128, Bytes("hello, resource"), true, "greeting"},
            {kTEXT, 129, Bytes(""), false, ""},
            {kPICT, 1, std::vector<uint8_t>(300, 0xAB), false, ""},
        });
        file_ = SysResOpenBytes(fork_.data(), fork_.size());
        ASSERT_GT(file_, 0);
        std::vector<uint8_t> other = tstest::WriteResourceFork({{kTEXT, 5, Bytes("x")}});
        other_ = SysResOpenBytes(other.data(), other.size());
        ASSERT_GT(other_, 0);  // current from here on
    }
    void TearDown() override {
        // The application is let go before its folder is deleted.
        SysResResetApplication(nullptr);
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The caller's state survived the call.
    void ExpectStateKept() {
        EXPECT_EQ(SysResCurrent(), other_);
        // Loading is on when a test starts, so finding it off means a load did not put it back.
        EXPECT_TRUE(SysResGetLoad());
    }

    std::string dir_;
    std::vector<uint8_t> fork_;
    int16_t file_ = -1, other_ = -1;
};

TEST_F(ResourceLoadTest, LoadsByIdAndNameFromThatFileOnly) {
    Indirect out = nullptr;
    // file_ is not the current file, so success shows that the number passed in decides where to
    // look.
    ASSERT_EQ(FT_ResourceLoad(file_, 128, 0, kTEXT, 1000, 0, &out), 0);
    EXPECT_EQ(Contents(out), "hello, resource");
    IndirectDeallocate(out);
    ExpectStateKept();

    ASSERT_EQ(FT_ResourceLoadByName(file_, "greeting", 0, kTEXT, 1000, 1, &out), 0);
    EXPECT_EQ(Contents(out), "hello, resource");
    IndirectDeallocate(out);

    ASSERT_EQ(FT_ResourceLoad(file_, 129, 0, kTEXT, 0, 0, &out), 0);  // empty fits a limit of 0
    EXPECT_EQ(IndirectGetSize(out), 0u);
    IndirectDeallocate(out);
    ExpectStateKept();
}

// Id 5 exists only in the other file, which is current, so a search that went beyond file_ would
// find it. The PICT has 300 bytes, and a limit of 299 must refuse it instead of cutting it.
TEST_F(ResourceLoadTest, FailuresGiveNoBufferAndKeepTheState) {
    struct Case {
        const char* what;
        int16_t file;
        int16_t id;
        uint32_t type;
        uint32_t maxSize;
        TSError expected;
    } cases[] = {
        {"missing id", file_, 130, kTEXT, 1000, kFTErrNotFound},
        {"missing type", file_, 128, kPICT, 1000, kFTErrNotFound},
        {"only in the other file", file_, 5, kTEXT, 1000, kFTErrNotFound},
        {"no such file", 999, 128, kTEXT, 1000, kFTErrNotFound},
        {"one byte over the limit", file_, 1, kPICT, 299, kTSErrMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Not null beforehand, so the check below proves that the failing call cleared it.
        Indirect out = reinterpret_cast<Indirect>(1);
        EXPECT_EQ(FT_ResourceLoad(c.file, c.id, 0, c.type, c.maxSize, 0, &out), c.expected);
        EXPECT_EQ(out, nullptr);
        ExpectStateKept();
    }
    Indirect out = nullptr;
    EXPECT_EQ(FT_ResourceLoadByName(file_, "nobody", 0, kTEXT, 1000, 0, &out), kFTErrNotFound);
    // A resource name has a single length byte and ends at 255. A 300-byte name must be answered
    // with not found.
    EXPECT_EQ(FT_ResourceLoadByName(file_, std::string(300, 'n').c_str(), 0, kTEXT, 1000, 0, &out),
              kFTErrNotFound);
    EXPECT_EQ(out, nullptr);
    ExpectStateKept();
}

TEST_F(ResourceLoadTest, DamagedResourceGivesItsCode) {
    // The PICT's length word says it runs far past the data area.
    std::vector<uint8_t> bad = tstest::WriteResourceFork({{kPICT, 1, std::vector<uint8_t>(16, 1)}});
    tstest::ResourceForkLayout layout = tstest::ReadResourceForkLayout(bad);
    // With a single resource, its length word is the first in the data area. It now claims
    // 16777215 bytes where 16 follow.
    tstest::PutBig32(bad, layout.dataOffset, 0x00FFFFFF);
    int16_t damaged = SysResOpenBytes(bad.data(), bad.size());
    // The fork still opens, so the damage has to be found by the load.
    ASSERT_GT(damaged, 0);
    // Opening made the damaged file current; ExpectStateKept needs other_ in that place.
    ASSERT_EQ(SysResUse(other_), 0);
    Indirect out = nullptr;
    // The highest possible limit rules out the size error, leaving the damage as the reason.
    EXPECT_EQ(FT_ResourceLoad(damaged, 1, 0, kPICT, 0xFFFFFFFFu, 0, &out), kFTErrDamagedResource);
    EXPECT_EQ(out, nullptr);
    ExpectStateKept();
    SysResClose(damaged);
}

// The state must come back as the caller had it, not simply as on, and that on a failing path too.
TEST_F(ResourceLoadTest, CallerWithLoadingOffKeepsItOff) {
    SysResSetLoad(false);
    Indirect out = nullptr;
    EXPECT_EQ(FT_ResourceLoad(file_, 130, 0, kTEXT, 1000, 0, &out), kFTErrNotFound);
    EXPECT_FALSE(SysResGetLoad());
    // The other tests expect loading to be on.
    SysResSetLoad(true);
}

TEST_F(ResourceLoadTest, ApplicationFileIsPreferred) {
    EXPECT_EQ(FT_GetResFile(), SysResCurrent());  // no application file: the current one
    std::vector<uint8_t> app = tstest::WriteResourceFork({{kTEXT, 1, Bytes("app")}});
    FILE* f = std::fopen((dir_ + "/game.rsrc").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(app.data(), 1, app.size(), f), app.size());
    // Closing writes out the buffered bytes before the file is looked up.
    std::fclose(f);
    // SetUp already named this application, but the file did not exist then, so it has to be named
    // again.
    SysResResetApplication((dir_ + "/game").c_str());
    int16_t application = FT_GetResFile();
    EXPECT_GT(application, 0);
    EXPECT_EQ(application, SysResApplication());
    Indirect out = nullptr;
    ASSERT_EQ(FT_ResourceLoad(application, 1, 0, kTEXT, 100, 0, &out), 0);
    EXPECT_EQ(Contents(out), "app");
    IndirectDeallocate(out);
}

// A damaged application file is no file (FT_GetResFile answers 0), and loads from it say it
// is damaged instead of finding nothing.
TEST_F(ResourceLoadTest, DamagedApplicationFileGivesItsCode) {
    std::vector<uint8_t> good = tstest::WriteResourceFork({{kTEXT, 1, Bytes("app")}});
    // The first half of the fork, cut off before its end.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> pastEnd = good;
    // The offset is big-endian, so its first byte weighs most: it becomes at least 7F000000.
    pastEnd[0] = 0x7F;  // the data area's offset points past the end
    std::vector<uint8_t> garbage(64, 0x5A);
    for (const std::vector<uint8_t>* bytes : {&truncated, &pastEnd, &garbage}) {
        FILE* f = std::fopen((dir_ + "/game.rsrc").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes->data(), 1, bytes->size(), f), bytes->size());
        std::fclose(f);
        // Needed in each round, since the file has new contents.
        SysResResetApplication((dir_ + "/game").c_str());
        int16_t application = FT_GetResFile();
        EXPECT_EQ(application, 0);
        Indirect out = nullptr;
        // The answer 0 is passed on as the file number, and the load must still report the damage.
        EXPECT_EQ(FT_ResourceLoad(application, 1, 0, kTEXT, 100, 0, &out), kFTErrDamagedResource);
        EXPECT_EQ(FT_ResourceLoadByName(application, "x", 0, kTEXT, 100, 0, &out),
                  kFTErrDamagedResource);
        EXPECT_EQ(out, nullptr);
    }
}

}  // namespace
