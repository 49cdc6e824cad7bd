// The resource reader: lookups, names, the chain of open files, partial reads, handles, and
// forks that lie about their own layout.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "platform/sys_resource.h"
#include "platform/sys_sidecar.h"
#include "support/resource_writer.h"
#include "tessera/core.h"

namespace {

using tstest::ResourceFixture;
using tstest::WriteResourceFork;

// Builds small resource forks in memory or as files in a scratch folder and checks what the reader
// answers for them. The fixture points the reader at a program named "game" in that empty folder,
// so a test starts with no application file, and the forks a test opens go on top of it. An open
// makes the new file current, lookups go by type and id or by type and name, and the outcome of
// the last call is read through SysResError. That error and the current file are shared state, so
// the checks must follow the call they belong to.
constexpr uint32_t kTEXT = TS_FOURCC('T', 'E', 'X', 'T');
constexpr uint32_t kSnd = TS_FOURCC('s', 'n', 'd', ' ');
constexpr uint32_t kPICT = TS_FOURCC('P', 'I', 'C', 'T');

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Takes the length from the handle's record, not from a terminator, so zero bytes inside a
// resource would be compared too.
std::string Contents(char** h) {
    auto* record = SysHandleRecordOf(h);
    return std::string(record->data, record->size);
}

// A length-prefixed copy of s.
std::vector<uint8_t> Pascal(const std::string& s) {
    // Every byte starts as the length and the copy then overwrites all but the first: "one" gives
    // 3, 'o', 'n', 'e', and "" gives a single 0. One byte holds the length, so s must stay within
    // 255 characters.
    std::vector<uint8_t> p(s.size() + 1, uint8_t(s.size()));
    std::copy(s.begin(), s.end(), p.begin() + 1);
    return p;
}

class SysResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/sysres.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // No application file: the program "game" in an empty folder.
        SysResResetApplication((dir_ + "/game").c_str());
    }
    void TearDown() override {
        // The reader lets go of the application path before the folder it points into is removed.
        SysResResetApplication(nullptr);
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // An assertion that fails in here returns only from this helper; the test records the failure
    // and goes on.
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is passed to fwrite; fopen
        // alone has already created the file with no bytes.
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    // Opens a fork built from the fixtures and returns its reference. The bytes die when this
    // returns while the tests go on reading resources, so they depend on the reader keeping what
    // it needs.
    int16_t Open(const std::vector<ResourceFixture>& resources) {
        std::vector<uint8_t> fork = WriteResourceFork(resources);
        return SysResOpenBytes(fork.data(), fork.size());
    }
    std::string dir_;
};

// The entries are chosen as edge cases: a negative id, id 0, an empty resource, a resource named
// "" next to one with no name, and two names that differ only in case. Keep "greeting" as the last
// name, because a damage case below finds its length byte by counting back from the end of the
// fork.
const std::vector<ResourceFixture> kSample = {
    {kTEXT, 128, Bytes("hello"), true, "Greeting"},
    {kSnd, -5, Bytes("beep-data"), true, "Beep"},
    {kTEXT, 129, Bytes(""), false, ""},
    {kPICT, 0, Bytes("picture"), true, ""},
    {kTEXT, 130, Bytes("named text"), true, "greeting"},
};

// The sample includes TEXT 129 with no bytes, so an empty resource must give a real handle of size
// 0 and not null, which is kept for failures.
TEST_F(SysResourceTest, FindsEveryResourceByTypeAndIdWithItsBytesAndSize) {
    int16_t ref = Open(kSample);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(SysResCurrent(), ref);
    for (const auto& r : kSample) {
        char** h = SysResGet1(r.type, r.id);
        ASSERT_NE(h, nullptr) << r.id;
        EXPECT_EQ(SysResError(), 0);
        EXPECT_EQ(Contents(h), std::string(r.data.begin(), r.data.end()));
        EXPECT_EQ(SysResSizeOnDisk(h), int64_t(r.data.size()));
        // One handle per resource while it is held.
        EXPECT_EQ(SysResGet1(r.type, r.id), h);
    }
}

TEST_F(SysResourceTest, MissingResourcesAndFilesGiveTheirCodes) {
    int16_t ref = Open(kSample);
    ASSERT_GT(ref, 0);
    EXPECT_EQ(SysResGet1(kTEXT, 127), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);
    EXPECT_EQ(SysResGet1(TS_FOURCC('n', 'o', 'n', 'e'), 128), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);
    EXPECT_EQ(SysResGet(kTEXT, 127), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);

    // A reference that names no open file is refused and leaves the current file as it was.
    EXPECT_EQ(SysResUse(ref + 100), kSysResErrNoFile);
    EXPECT_EQ(SysResCurrent(), ref);
    EXPECT_EQ(SysResClose(ref + 100), kSysResErrNoFile);

    // Handles the reader did not hand out.
    char** foreign = SysHandleNew(4, true);
    EXPECT_EQ(SysResSizeOnDisk(foreign), -1);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);
    EXPECT_EQ(SysResRelease(foreign), kSysResErrNotFound);
    EXPECT_EQ(SysResDetach(foreign), kSysResErrNotFound);
    // The reader refused this handle each time and never took it over, so the test still has to
    // dispose of it.
    SysHandleDispose(foreign);

    // A failed open returns -1 and the error tells the cases apart: no such file is FileMissing,
    // while a file of zero length, or an item without a sidecar, is NoFile.
    EXPECT_EQ(SysResOpen((dir_ + "/absent.rsrc").c_str(), SysResSource::kData), -1);
    EXPECT_EQ(SysResError(), kSysResErrFileMissing);
    WriteFile("empty.rsrc", {});
    EXPECT_EQ(SysResOpen((dir_ + "/empty.rsrc").c_str(), SysResSource::kData), -1);
    EXPECT_EQ(SysResError(), kSysResErrNoFile);
    // An item without a sidecar has no resource fork.
    EXPECT_EQ(SysResOpen((dir_ + "/empty.rsrc").c_str(), SysResSource::kSidecar), -1);
    EXPECT_EQ(SysResError(), kSysResErrNoFile);
    EXPECT_EQ(SysResCurrent(), ref);
}

// Looks each name up within one type and then compares the handle with the one found by id. Equal
// handles prove that the right resource was found, which matters for "Greeting" and "greeting",
// where ids 128 and 130 must not be mixed up.
TEST_F(SysResourceTest, NamesMatchByteForByteAndOnlyNamedResources) {
    ASSERT_GT(Open(kSample), 0);
    struct Case {
        uint32_t type;
        const char* name;
        bool found;
        int16_t id;
    } cases[] = {
        {kTEXT, "Greeting", true, 128},
        {kTEXT, "greeting", true, 130},  // another resource, not a case variant of the first
        {kTEXT, "GREETING", false, 0},
        {kSnd, "Beep", true, -5},
        {kTEXT, "Beep", false, 0},       // right name, wrong type
        {kPICT, "", true, 0},            // a resource named "" is found by ""
        {kTEXT, "", false, 0},           // unnamed resources have no name at all
        {kTEXT, "Greetin", false, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> name = Pascal(c.name);
        char** h = SysResGet1Named(c.type, name.data());
        if (!c.found) {
            EXPECT_EQ(h, nullptr) << c.name;
            EXPECT_EQ(SysResError(), kSysResErrNotFound);
            continue;
        }
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h, SysResGet1(c.type, c.id)) << c.name;
    }
    // A null name is a miss, unlike the empty name, which is a valid key.
    EXPECT_EQ(SysResGet1Named(kTEXT, nullptr), nullptr);
}

TEST_F(SysResourceTest, ChainRunsFromTheCurrentFileToTheApplication) {
    std::vector<uint8_t> app = WriteResourceFork({{kTEXT, 1, Bytes("app one"), true, "one"},
                                                  {kTEXT, 2, Bytes("app two"), true, "two"}});
    // The application's resources come from the program's sidecar when there is no
    // "<program>.rsrc".
    WriteFile("game", Bytes("\x7f" "ELF"));
    // The sidecar sits beside its item under the same name with "._" in front, and carries the
    // fork as one of its entries.
    WriteFile("._game", SysSidecarBuild({{kSysEntryResourceFork, app}}));
    SysResResetApplication((dir_ + "/game").c_str());
    // The reset above was needed because SetUp gave the same path while the folder was still
    // empty.
    int16_t appRef = SysResApplication();
    ASSERT_GT(appRef, 0);
    EXPECT_EQ(SysResCurrent(), appRef);

    // The open order is application, a, b, and a search runs backwards through it. TEXT 1 is in
    // both a and the application so that one can hide the other.
    int16_t a = Open({{kTEXT, 1, Bytes("a one"), true, "one"}, {kTEXT, 3, Bytes("a three"), false, ""}});
    int16_t b = Open({{kTEXT, 4, Bytes("b four"), false, ""}});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(SysResCurrent(), b);

    // From b, id 1 is not in b, so the chain goes on to a and stops at "a one", hiding "app one";
    // the lookup in one file finds nothing. From a, id 4 is missing either way, because b was
    // opened later and the search never goes up to it.
    struct Case {
        int16_t current;
        int16_t id;
        const char* chain;  // through the chain; null: not found
        const char* one;    // current file only
    } cases[] = {
        {b, 1, "a one", nullptr}, {b, 2, "app two", nullptr}, {b, 4, "b four", "b four"},
        {a, 1, "a one", "a one"}, {a, 4, nullptr, nullptr},   {a, 3, "a three", "a three"},
        {appRef, 1, "app one", "app one"}, {appRef, 3, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SysResUse(c.current), 0);
        char** h = SysResGet(kTEXT, c.id);
        // A std::string can't be built from a null pointer, so a miss is compared as "(none)",
        // which also keeps it apart from an empty resource.
        EXPECT_EQ(h ? Contents(h) : std::string("(none)"), c.chain ? c.chain : "(none)")
            << c.current << " " << c.id;
        h = SysResGet1(kTEXT, c.id);
        EXPECT_EQ(h ? Contents(h) : std::string("(none)"), c.one ? c.one : "(none)")
            << c.current << " " << c.id;
    }
    // The search by name takes the same path: b has no names, a has only "one", so "two" is found
    // in the application file.
    ASSERT_EQ(SysResUse(b), 0);
    std::vector<uint8_t> two = Pascal("two");
    char** named = SysResGetNamed(kTEXT, two.data());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Contents(named), "app two");

    // Closing the current file makes the one opened before it current.
    ASSERT_EQ(SysResClose(b), 0);
    EXPECT_EQ(SysResCurrent(), a);
    ASSERT_EQ(SysResClose(a), 0);
    EXPECT_EQ(SysResCurrent(), appRef);
    EXPECT_EQ(SysResApplication(), appRef);
}

// Both sources hold TEXT 1 with different text, so the contents show which one was used.
TEST_F(SysResourceTest, ApplicationFilePrefersTheRsrcFileToTheSidecar) {
    WriteFile("game.rsrc", WriteResourceFork({{kTEXT, 1, Bytes("from rsrc"), false, ""}}));
    WriteFile("._game", SysSidecarBuild({{kSysEntryResourceFork,
                                          WriteResourceFork({{kTEXT, 1, Bytes("from sidecar"), false, ""}})}}));
    SysResResetApplication((dir_ + "/game").c_str());
    ASSERT_GT(SysResApplication(), 0);
    char** h = SysResGet1(kTEXT, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Contents(h), "from rsrc");

    // Without either, there is no application file and no current file.
    SysResResetApplication((dir_ + "/other").c_str());
    // No application file is reported as 0, unlike a failed open, which gives -1. The reset has
    // also dropped the file opened for "game", or TEXT 1 would still be found.
    EXPECT_EQ(SysResApplication(), 0);
    EXPECT_EQ(SysResCurrent(), 0);
    EXPECT_EQ(SysResGet(kTEXT, 1), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);
}

TEST_F(SysResourceTest, OpensDataFilesAndSidecarForks) {
    std::vector<uint8_t> fork = WriteResourceFork({{kTEXT, 7, Bytes("seven"), false, ""}});
    WriteFile("level.rsrc", fork);
    WriteFile("level", Bytes("plain data"));
    // The fork is the second entry here, so the reader has to find it by its kind and not by its
    // position.
    WriteFile("._level", SysSidecarBuild({{kSysEntryFinderInfo, std::vector<uint8_t>(32)},
                                          {kSysEntryResourceFork, fork}}));
    // Both rounds read the same fork. For the sidecar the path passed is that of the item,
    // "level", and the reader goes from there to "._level".
    for (auto [name, source] : {std::pair{"level.rsrc", SysResSource::kData},
                                std::pair{"level", SysResSource::kSidecar}}) {
        int16_t ref = SysResOpen((dir_ + "/" + name).c_str(), source);
        ASSERT_GT(ref, 0) << name;
        char** h = SysResGet1(kTEXT, 7);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(Contents(h), "seven");
        EXPECT_EQ(SysResClose(ref), 0);
    }
    // The data of "level" is no fork; a sidecar without a fork entry has none.
    EXPECT_EQ(SysResOpen((dir_ + "/level").c_str(), SysResSource::kData), -1);
    EXPECT_EQ(SysResError(), kSysResErrDamaged);
    // This replaces the earlier sidecar. A well-formed one without a fork entry gives NoFile,
    // while bytes that are no sidecar give Damaged.
    WriteFile("._level", SysSidecarBuild({{kSysEntryFinderInfo, std::vector<uint8_t>(32)}}));
    EXPECT_EQ(SysResOpen((dir_ + "/level").c_str(), SysResSource::kSidecar), -1);
    EXPECT_EQ(SysResError(), kSysResErrNoFile);
    WriteFile("._level", Bytes("not a sidecar at all"));
    EXPECT_EQ(SysResOpen((dir_ + "/level").c_str(), SysResSource::kSidecar), -1);
    EXPECT_EQ(SysResError(), kSysResErrDamaged);
}

// Each case damages one field of a good fork; the map must be refused as a whole.
TEST_F(SysResourceTest, DamagedMapsAreRefused) {
    const std::vector<uint8_t> good = WriteResourceFork(kSample);
    // The offsets come from the undamaged fork, so the cases hit the right fields even if the
    // sample changes size.
    const auto l = tstest::ReadResourceForkLayout(good);
    const uint32_t size = uint32_t(good.size());
    using tstest::PutBig16;
    using tstest::PutBig32;
    using Fork = std::vector<uint8_t>;
    using Layout = tstest::ResourceForkLayout;
    // Each case edits the copy through the offsets in Layout; the lambdas capture nothing, so they
    // fit a plain function pointer. The limits are missed by as little as one: 15 bytes for a
    // 16-byte header, 27 for a 28-byte fixed part, a type list with one byte left for its two-byte
    // count. The wrap cases catch sums done in 32 bits: a map offset of 0xFFFFFFFF plus the map
    // length comes to the length less one, which looks as if it were inside the fork.
    struct Case {
        const char* what;
        void (*damage)(Fork&, const Layout&, uint32_t);
    } cases[] = {
        {"shorter than a header", [](Fork& f, const Layout&, uint32_t) { f.resize(15); }},
        {"data area past the end", [](Fork& f, const Layout& l, uint32_t s) { PutBig32(f, 8, s - l.dataOffset + 1); }},
        {"data offset wraps", [](Fork& f, const Layout&, uint32_t) { PutBig32(f, 0, 0xFFFFFFF0); }},
        {"map past the end", [](Fork& f, const Layout& l, uint32_t) { PutBig32(f, 12, l.mapLength + 1); }},
        {"map offset wraps", [](Fork& f, const Layout&, uint32_t) { PutBig32(f, 4, 0xFFFFFFFF); }},
        {"map shorter than its fixed part", [](Fork& f, const Layout&, uint32_t) { PutBig32(f, 12, 27); }},
        {"type list past the map", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.mapOffset + 24, uint16_t(l.mapLength - 1)); }},
        {"more types than the map holds", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.typeList, 0x7FFE); }},
        {"reference list past the map", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.typeList + 2 + 6, 0xFFF0); }},
        {"reference count past the map", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.typeList + 2 + 4, 0x1000); }},
        {"reference lists overlap", [](Fork& f, const Layout& l, uint32_t) {
             // The second type's list made to start where the first one's does.
             uint32_t first = uint32_t(f[l.typeList + 2 + 6]) << 8 | f[l.typeList + 2 + 7];
             // The second type entry follows the two-byte count and the first 8-byte entry, and
             // its list offset is 6 bytes in. Both types would then claim the same references.
             PutBig16(f, l.typeList + 2 + 8 + 6, uint16_t(first));
         }},
        {"reference list over the type list", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.typeList + 2 + 6, 0); }},
        {"name list past the map", [](Fork& f, const Layout& l, uint32_t) { PutBig16(f, l.mapOffset + 26, uint16_t(l.mapLength + 1)); }},
        {"name offset past the map", [](Fork& f, const Layout& l, uint32_t) {
             // List offsets count from the start of the type list, and the name offset is 2 bytes
             // into a reference. The case after this one uses the last name: "greeting" is 8
             // characters plus a length byte, so size - 9 is that length, and 200 runs far past
             // the end.
             uint32_t list = uint32_t(f[l.typeList + 2 + 6]) << 8 | f[l.typeList + 2 + 7];
             PutBig16(f, l.typeList + list + 2, 0xFFF0);
         }},
        {"name length past the map", [](Fork& f, const Layout&, uint32_t) { f[f.size() - 9] = 200; }},
    };
    for (const auto& c : cases) {
        // A fresh copy each time, so a refusal can only come from the one field just damaged.
        std::vector<uint8_t> fork = good;
        c.damage(fork, l, size);
        EXPECT_EQ(SysResOpenBytes(fork.data(), fork.size()), -1) << c.what;
        EXPECT_EQ(SysResError(), kSysResErrDamaged) << c.what;
    }
    // None of the refused forks became current, and the undamaged one still opens, which shows
    // that the damage caused the refusals.
    EXPECT_EQ(SysResCurrent(), 0);
    EXPECT_GT(SysResOpenBytes(good.data(), good.size()), 0);
}

// A map that holds but whose resource data lies outside the data area: the map opens, that
// resource alone is damaged.
TEST_F(SysResourceTest, DamagedResourceDataIsRefusedPerResource) {
    std::vector<uint8_t> fork = WriteResourceFork({{kTEXT, 1, Bytes("good"), false, ""},
                                                   {kTEXT, 2, Bytes("length lies"), false, ""},
                                                   {kTEXT, 3, Bytes("offset lies"), false, ""}});
    auto l = tstest::ReadResourceForkLayout(fork);
    // Resource 2's length word: after resource 1 (4 + 4 bytes).
    tstest::PutBig32(fork, l.dataOffset + 8, 0x7FFFFFFF);
    // Resource 3's reference: its 24-bit data offset past the data area.
    uint32_t third = l.typeList + 2 + 8 + 2 * 12;
    fork[third + 5] = 0xFF;
    int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    EXPECT_NE(SysResGet1(kTEXT, 1), nullptr);
    for (int16_t id : {2, 3}) {
        EXPECT_EQ(SysResGet1(kTEXT, id), nullptr) << id;
        EXPECT_EQ(SysResError(), kSysResErrDamaged);
        // Without loading the handle comes out, and the damage shows when it is measured or read.
        SysResSetLoad(false);
        char** h = SysResGet1(kTEXT, id);
        // The setting holds for later calls until it is changed, so loading is switched back on at
        // once.
        SysResSetLoad(true);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(SysResSizeOnDisk(h), -1);
        EXPECT_EQ(SysResError(), kSysResErrDamaged);
        char byte;
        EXPECT_EQ(SysResReadPartial(h, 0, &byte, 1), kSysResErrDamaged);
        // A handle with damaged data still belongs to the reader and can be released like others.
        EXPECT_EQ(SysResRelease(h), 0);
    }
}

TEST_F(SysResourceTest, PartialReadsStayInsideTheResource) {
    // The second resource puts more data behind the first, so a read past byte 10 would find bytes
    // in the fork and has to be stopped by the resource's own size.
    ASSERT_GT(Open({{kTEXT, 1, Bytes("0123456789"), false, ""}, {kTEXT, 2, Bytes("after"), false, ""}}), 0);
    SysResSetLoad(false);
    char** h = SysResGet1(kTEXT, 1);
    SysResSetLoad(true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SysHandleRecordOf(h)->size, 0u);  // not loaded
    ASSERT_EQ(SysResSizeOnDisk(h), 10);
    // A read may end exactly at 10, and an empty one may start there, but 11 + 0 starts outside.
    // The large values catch a sum that wraps: 0xFFFFFFFF + 2 would be 1, and 1 + 0xFFFFFFFF would
    // be 0, both seemingly in range.
    struct Case {
        uint32_t offset, count;
        int32_t result;
        const char* bytes;
    } cases[] = {
        {0, 10, 0, "0123456789"}, {3, 4, 0, "3456"}, {9, 1, 0, "9"}, {10, 0, 0, ""},
        {10, 1, kSysResErrOutOfBounds, ""}, {5, 6, kSysResErrOutOfBounds, ""},
        {11, 0, kSysResErrOutOfBounds, ""}, {0xFFFFFFFF, 2, kSysResErrOutOfBounds, ""},
        {1, 0xFFFFFFFF, kSysResErrOutOfBounds, ""},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(SysResReadPartial(h, c.offset, buffer, c.count), c.result) << c.offset << "+" << c.count;
        // For a refused read the expected text is empty, so n is 0 and the check below demands
        // that even the first byte is untouched.
        size_t n = std::strlen(c.bytes);
        EXPECT_EQ(std::string(buffer, n), c.bytes);
        EXPECT_EQ(buffer[n], '#') << "wrote past the range";
    }
    // Loading later fills the same handle.
    EXPECT_EQ(SysResGet1(kTEXT, 1), h);
    EXPECT_EQ(Contents(h), "0123456789");
}

TEST_F(SysResourceTest, ReleaseDetachAndCloseDecideWhoOwnsTheHandle) {
    int16_t ref = Open(kSample);
    ASSERT_GT(ref, 0);
    char** released = SysResGet1(kTEXT, 128);
    ASSERT_EQ(SysResRelease(released), 0);
    // After the release the reader no longer knows the handle, so a second release is an error and
    // not a double free.
    EXPECT_EQ(SysResRelease(released), kSysResErrNotFound);

    char** detached = SysResGet1(kSnd, -5);
    ASSERT_EQ(SysResDetach(detached), 0);
    // Detaching removes the link between resource and handle, so the next lookup loads a new one.
    // The detached handle is now foreign to the reader, which is why its size on disk is -1.
    char** again = SysResGet1(kSnd, -5);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, detached);
    EXPECT_EQ(SysResSizeOnDisk(detached), -1);
    EXPECT_EQ(SysResClose(ref), 0);
    // The detached handle outlives its file; the others went with it.
    EXPECT_EQ(Contents(detached), "beep-data");
    // The test owns the detached handle and must dispose of it; "again" was left to the reader and
    // must not be used after the close.
    SysHandleDispose(detached);
    EXPECT_EQ(SysResCurrent(), 0);
}

// A fork with a valid map and no types is a file like any other, unlike a file of zero bytes,
// which is refused.
TEST_F(SysResourceTest, EmptyMapOpensWithNothingInIt) {
    int16_t ref = Open({});
    ASSERT_GT(ref, 0);
    EXPECT_EQ(SysResGet1(kTEXT, 0), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrNotFound);
}

TEST_F(SysResourceTest, OutOfMemoryIsReportedNotCrashed) {
    ASSERT_GT(Open(kSample), 0);
    // Set only after the open, so that the failure hits the loading of the resource and not the
    // reading of the map.
    SysMemoryFailAfter(1);
    EXPECT_EQ(SysResGet1(kTEXT, 128), nullptr);
    EXPECT_EQ(SysResError(), kSysResErrMemory);
    SysMemoryFailAfter(0);
    // The failed attempt must leave nothing half made behind: the same lookup now gives a complete
    // handle.
    char** h = SysResGet1(kTEXT, 128);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Contents(h), "hello");
}

}  // namespace
