// The file type mapping table: the built-in rows, both lookups, the order added rows and the
// application's 'FMap' rows take.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "platform/sys_resource.h"
#include "support/resource_writer.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

// Checks the table that links four-character types and creators to file suffixes. The fixture
// swaps the global table for a fresh one and puts the old one back afterwards, so rows added by
// one test do not reach the next. Suffix lookups first pack the name's ending into a 32-bit value
// and then search the rows by it, while type lookups search the same rows by type. The last test
// does its own swapping, because it builds tables from resource files it writes to a temporary
// folder.
constexpr OSType C(const char (&c)[5]) { return TS_FOURCC(c[0], c[1], c[2], c[3]); }

// Run-time counterpart for strings held in case tables. It reads four characters unconditionally,
// so short types need their padding, as in "GIF ".
OSType Code(const char* s) { return TS_FOURCC(s[0], s[1], s[2], s[3]); }

// Unpacks from the high byte down. A zero byte ends the string early, so a packed 'txt' with zero
// padding comes back as "txt".
std::string Str(OSType t) {
    char s[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
    return s;
}

// Each test builds its own table as the tool's open does, and frees it.
class TypeMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A program path without resources keeps application rows out, and it must be set before
        // the table is built, since building reads them.
        SysResResetApplication("/nonexistent/program");
        saved_ = gFT_FileTypes;
        gFT_FileTypes = _FT_FileTypesCreate();
        ASSERT_NE(gFT_FileTypes, nullptr);
    }
    void TearDown() override {
        // Free the test's table while the global still points to it; restoring first would free
        // the saved table instead.
        IndirectDeallocate(gFT_FileTypes);
        gFT_FileTypes = saved_;
        SysResResetApplication(nullptr);
    }
    Indirect saved_ = nullptr;
};

TEST(TypeMappingSuffix, PacksTheTextAfterTheLastDot) {
    struct Case {
        const char* name;
        // The value is lower-cased, left-aligned and zero-padded: "Photo.JPG" gives 'j','p','g',0,
        // and "a.jpegs" is cut to 'jpeg'. Without a dot the whole name counts, so "notes" gives
        // 'note'. The characters @ [ ` { border the letter ranges and must stay unchanged.
        uint32_t value;
    } cases[] = {
        {"txt", C("txt\0")},           {"a.TXT", C("txt\0")},        {"Photo.JPG", C("jpg\0")},
        {"archive.tar.gz", C("gz\0\0")}, {"notes", C("note")},       {"x.", 0},
        {"", 0},                       {"a.jpegs", C("jpeg")},       {"a.\xC4x", C("\xC4x\0\0")},
        {".hidden", C("hidd")},        {"a.B1-Z", C("b1-z")},        {"a.@[`{", C("@[`{")},
    };
    for (const auto& c : cases) EXPECT_EQ(_FT_Suffix2Value(c.name), c.value) << c.name;
    EXPECT_EQ(_FT_Suffix2Value(nullptr), 0u);
}

TEST_F(TypeMappingTest, BuiltInTableHasNineteenRowsEndingInTheDefault) {
    // 19 rows of 16 bytes make 304 bytes. This stops the test on a mismatch, because row 18 is
    // read directly below.
    ASSERT_EQ(IndirectGetSize(gFT_FileTypes), 19 * sizeof(FT_FileMapping));
    static_assert(sizeof(FT_FileMapping) == 16);
    const auto* rows = reinterpret_cast<const FT_FileMapping*>(*gFT_FileTypes);
    EXPECT_EQ(rows[0].type, C("TEXT"));
    EXPECT_EQ(rows[0].suffix, C("txt\0"));
    EXPECT_EQ(rows[0].flags, kFTMappingPreferred);
    // The closing row has suffix 0 and supplies the answer when a lookup matches nothing.
    EXPECT_EQ(rows[18].type, C("????"));
    EXPECT_EQ(rows[18].creator, C("????"));
    EXPECT_EQ(rows[18].suffix, 0u);
}

TEST_F(TypeMappingTest, LooksUpNamesBySuffix) {
    struct Case {
        const char* name;
        const char* type;
        const char* creator;
    } cases[] = {
        {"Photo.JPG", "JPEG", "ogle"}, {"a.jpeg", "JPEG", "ogle"}, {"x.png", "PNGf", "ogle"},
        {"y.gif", "GIFf", "ogle"},     {"z.bmp", "BMPf", "ogle"},  {"readme.txt", "TEXT", "ttxt"},
        {"readme.text", "TEXT", "ttxt"}, {"main.cpp", "TEXT", "CWIE"}, {"m.cp", "TEXT", "CWIE"},
        {"m.c", "TEXT", "CWIE"},       {"m.h", "TEXT", "CWIE"},    {"m.hp", "TEXT", "CWIE"},
        {"m.hpp", "TEXT", "CWIE"},     {"p.pct", "PICT", "ttxt"},  {"p.PICT", "PICT", "ttxt"},
        {"archive.tar.gz", "????", "????"}, {"notes", "????", "????"}, {"x.", "????", "????"},
        {"txt", "TEXT", "ttxt"},       {"", "????", "????"},
    };
    for (const auto& c : cases) {
        // Zeroed for each case, so an answer left from the previous name cannot pass.
        OSType type = 0, creator = 0;
        FT_FileGetMappingFromSuffix(c.name, &type, &creator);
        EXPECT_EQ(Str(type), c.type) << c.name;
        EXPECT_EQ(Str(creator), c.creator) << c.name;
    }
    // Null outputs are skipped.
    FT_FileGetMappingFromSuffix("a.png", nullptr, nullptr);
}

TEST_F(TypeMappingTest, LooksUpTypes) {
    // Types and suffixes do not map one to one: both 'GIF ' and 'GIFf' lead to "gif", but looking
    // up "gif" gives 'GIFf'.
    struct Case {
        const char* type;
        const char* suffix;
        const char* creator;
    } cases[] = {
        {"PICT", "pct", "ttxt"}, {"GIF ", "gif", "ogle"}, {"GIFf", "gif", "ogle"},
        {"TEXT", "txt", "ttxt"}, {"JPEG", "jpg", "ogle"}, {"PNG ", "png", "ogle"},
        {"BMP ", "bmp", "ogle"}, {"zzzz", "", "????"},    {"????", "", "????"},
    };
    for (const auto& c : cases) {
        char suffix[5];
        // Filling with X exposes a missing terminator, also for the default row, whose suffix must
        // come back as an empty string.
        std::memset(suffix, 'X', sizeof suffix);
        OSType creator = 0;
        FT_FileGetMapping(Code(c.type), suffix, &creator);
        EXPECT_STREQ(suffix, c.suffix) << c.type;
        EXPECT_EQ(Str(creator), c.creator) << c.type;
    }
    FT_FileGetMapping(C("TEXT"), nullptr, nullptr);
    // A name without a suffix is looked up by the type it comes with.
    FT_FileMapping row;
    // "x." packs to 0, so the search falls back to the type and finds the 'PICT' row.
    _FT_FileTypesLookup("x.", C("PICT"), &row);
    EXPECT_EQ(row.suffix, C("pct\0"));
    _FT_FileTypesLookup(nullptr, 0, &row);
    EXPECT_EQ(row.type, C("????"));
}

TEST_F(TypeMappingTest, AddedRowsGoInFrontAndPreferredRowsWinOverOthers) {
    auto TypeOf = [](const char* name) {
        OSType type = 0;
        FT_FileGetMappingFromSuffix(name, &type, nullptr);
        return Str(type);
    };
    // Not preferred: beaten by the built-in preferred row 1, but ahead of row 2.
    ASSERT_EQ(FT_FileAddMapping(C("ttro"), "txt", C("ogle"), 0), 0);
    // A match in front does not end the search when a preferred row for the same suffix follows.
    EXPECT_EQ(TypeOf("a.txt"), "TEXT");
    ASSERT_EQ(FT_FileAddMapping(C("ttr2"), "text", C("ogle"), 0), 0);
    EXPECT_EQ(TypeOf("a.text"), "ttr2");
    // Preferred: wins over row 1; a later preferred row wins over an earlier one.
    ASSERT_EQ(FT_FileAddMapping(C("utxt"), ".TXT", C("ogle"), 1), 0);
    // The suffix given as ".TXT" is normalized like a file name, so it matches "a.txt".
    EXPECT_EQ(TypeOf("a.txt"), "utxt");
    ASSERT_EQ(FT_FileAddMapping(C("vtxt"), "txt", C("ogle"), 1), 0);
    EXPECT_EQ(TypeOf("a.txt"), "vtxt");
    // New suffixes and the type lookup of an added type.
    ASSERT_EQ(FT_FileAddMapping(C("LEVL"), "lvl", C("GAME"), 0), 0);
    EXPECT_EQ(TypeOf("castle.lvl"), "LEVL");
    char suffix[5];
    OSType creator;
    FT_FileGetMapping(C("LEVL"), suffix, &creator);
    EXPECT_STREQ(suffix, "lvl");
    EXPECT_EQ(Str(creator), "GAME");
    // By type, the preferred row wins too: 'ttro' was added for txt but is its only type row.
    FT_FileGetMapping(C("TEXT"), suffix, &creator);
    EXPECT_STREQ(suffix, "txt");
    EXPECT_EQ(Str(creator), "ttxt");
    // Five adds on top of 19 rows: a repeated suffix gets a new row and replaces none.
    EXPECT_EQ(IndirectGetSize(gFT_FileTypes), 24 * sizeof(FT_FileMapping));
}

TEST_F(TypeMappingTest, AddingFailsOnALockedTableOrWithoutMemory) {
    IndirectSetLock(gFT_FileTypes, 1);
    EXPECT_EQ(FT_FileAddMapping(C("LEVL"), "lvl", C("GAME"), 1), kTSErrState);
    // Unlock before the next case, or the lock error would hide the memory error.
    IndirectSetLock(gFT_FileTypes, 0);
    SysMemoryFailAfter(1);
    EXPECT_EQ(FT_FileAddMapping(C("LEVL"), "lvl", C("GAME"), 1), kTSErrMemory);
    SysMemoryFailAfter(0);
    // Both failed adds left the table at its original size.
    EXPECT_EQ(IndirectGetSize(gFT_FileTypes), 19 * sizeof(FT_FileMapping));
    // Keep the handle while the global is null; it goes back at the end so that TearDown can free
    // it.
    Indirect table = gFT_FileTypes;
    gFT_FileTypes = nullptr;
    EXPECT_EQ(FT_FileAddMapping(C("LEVL"), "lvl", C("GAME"), 1), kTSErrState);
    // Lookups still answer from the built-in rows.
    OSType type = 0;
    FT_FileGetMappingFromSuffix("a.gif", &type, nullptr);
    EXPECT_EQ(Str(type), "GIFf");
    gFT_FileTypes = table;
}

// The application's 'FMap' rows come first, in resource order and in host byte order.
TEST(TypeMappingResource, ApplicationRowsComeFirstAndOddSizesAreIgnored) {
    std::vector<FT_FileMapping> rows = {
        {C("MINE"), C("GAME"), C("text"), 0},
        {C("SAVE"), C("GAME"), C("sav\0"), 1},
    };
    std::vector<uint8_t> bytes(rows.size() * sizeof(FT_FileMapping));
    // Rows are copied as raw memory, which gives the resource the host's byte order.
    std::memcpy(bytes.data(), rows.data(), bytes.size());
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/fmap.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string program = std::string(pattern) + "/game";
    // Writes the fork beside a program path that need not exist, then points the application at it
    // and builds a table. The file is closed first so its bytes are on disk when read. The caller
    // frees the result.
    auto Build = [&](const std::vector<uint8_t>& fmap) {
        std::vector<uint8_t> fork = tstest::WriteResourceFork({{C("FMap"), 0, fmap, false, ""}});
        FILE* f = std::fopen((program + ".rsrc").c_str(), "wb");
        std::fwrite(fork.data(), 1, fork.size(), f);
        std::fclose(f);
        SysResResetApplication(program.c_str());
        return _FT_FileTypesCreate();
    };

    Indirect saved = gFT_FileTypes;
    gFT_FileTypes = Build(bytes);
    ASSERT_NE(gFT_FileTypes, nullptr);
    ASSERT_EQ(IndirectGetSize(gFT_FileTypes), 21 * sizeof(FT_FileMapping));
    EXPECT_EQ(std::memcmp(*gFT_FileTypes, bytes.data(), bytes.size()), 0);
    OSType type = 0;
    FT_FileGetMappingFromSuffix("game.sav", &type, nullptr);
    EXPECT_EQ(Str(type), "SAVE");
    // Ahead of the built-in row for the same suffix.
    FT_FileGetMappingFromSuffix("a.text", &type, nullptr);
    // Neither this row nor the built-in "text" row is preferred, so position decides.
    EXPECT_EQ(Str(type), "MINE");
    char suffix[5];
    FT_FileGetMapping(C("MINE"), suffix, nullptr);
    EXPECT_STREQ(suffix, "text");
    IndirectDeallocate(gFT_FileTypes);

    // A size that is not a whole number of rows is ignored; so is an empty resource.
    bytes.resize(bytes.size() - 1);
    gFT_FileTypes = Build(bytes);
    ASSERT_NE(gFT_FileTypes, nullptr);
    EXPECT_EQ(IndirectGetSize(gFT_FileTypes), 19 * sizeof(FT_FileMapping));
    IndirectDeallocate(gFT_FileTypes);
    gFT_FileTypes = Build({});
    ASSERT_NE(gFT_FileTypes, nullptr);
    EXPECT_EQ(IndirectGetSize(gFT_FileTypes), 19 * sizeof(FT_FileMapping));
    IndirectDeallocate(gFT_FileTypes);

    gFT_FileTypes = saved;
    SysResResetApplication(nullptr);
    // The file goes first, because rmdir removes only empty directories.
    std::remove((program + ".rsrc").c_str());
    rmdir(pattern);
}

}  // namespace
