// Reading name tables: records as the table holds them, bounds checked, and Macintosh
// Roman English copies of names that only other platforms carry.
#include <gtest/gtest.h>

#include "platform/sys_font_names.h"
#include "support/font_files.h"
#include "tessera/core.h"

namespace {

// The Mac Roman tables open with the runtime.
class SysFontNames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), 0); }
};

using tstest::NameRecord;
using tstest::Utf16be;

std::vector<SysFontName> Read(const std::string& table) {
    std::vector<SysFontName> names;
    EXPECT_TRUE(SysFontReadNames(reinterpret_cast<const uint8_t*>(table.data()), table.size(),
                                 &names));
    return names;
}

TEST_F(SysFontNames, MacRomanCopiesFollowForCodesWithoutAMacRecord) {
    const std::string cyrillic("\x04\x16", 2);  // U+0416 has no Mac Roman form
    const std::string table = tstest::NameTable({
        {3, 1, 0x409, 1, Utf16be("Fam")},
        {1, 0, 0, 2, "Bold"},
        {3, 1, 0x409, 2, Utf16be("Fett")},          // the Mac record stands
        {0, 3, 0, 4, std::string("\0\xe9", 2)},      // Unicode only: "é" -> 0x8E
        {3, 1, 0x407, 5, Utf16be("Deutsch")},        // not US English
        {3, 1, 0x409, 6, cyrillic},
        {1, 0, 2, 7, "Sprache"},                     // Mac, but not English
        {3, 1, 0x409, 7, Utf16be("Lang")},
    });
    const std::vector<SysFontName> names = Read(table);
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names[0].bytes, Utf16be("Fam"));
    struct Made {
        uint16_t code;
        std::string bytes;
    } made[] = {{1, "Fam"}, {4, "\x8e"}, {7, "Lang"}};
    for (size_t i = 0; i < 3; ++i) {
        const SysFontName& n = names[8 + i];
        EXPECT_EQ(n.platform, 1);
        EXPECT_EQ(n.script, 0);
        EXPECT_EQ(n.language, 0);
        EXPECT_EQ(n.code, made[i].code);
        EXPECT_EQ(n.bytes, made[i].bytes);
    }
}

TEST_F(SysFontNames, RecordsOutsideTheTableAreLeftOutAndShortTablesRefused) {
    std::string table = tstest::NameTable({{1, 0, 0, 1, "Good"}, {1, 0, 0, 2, "Cut"}});
    table.resize(table.size() - 1);  // the second record's bytes run past the end
    const std::vector<SysFontName> names = Read(table);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].bytes, "Good");

    std::vector<SysFontName> out{SysFontName{}};
    const std::string header = table.substr(0, 6 + 12);  // two records promised, one there
    EXPECT_FALSE(SysFontReadNames(reinterpret_cast<const uint8_t*>(header.data()),
                                  header.size(), &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(SysFontReadNames(nullptr, 0, &out));
}

TEST_F(SysFontNames, MacRomanFormOfUtf16) {
    std::string out;
    EXPECT_TRUE(SysFontNameToMacRoman(Utf16be("Inter"), &out));
    EXPECT_EQ(out, "Inter");
    EXPECT_FALSE(SysFontNameToMacRoman(std::string("\0A\0", 3), &out));        // odd length
    EXPECT_FALSE(SysFontNameToMacRoman(std::string("\xd8\x3d\xde\x00", 4), &out));  // astral
}

}  // namespace
