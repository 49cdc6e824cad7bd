// Case mapping of UTF-16 text against the Unicode 4.0 mappings kept in the
// repository, and the character classes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/case_tables.h"
#include "tessera/core.h"

namespace {

const UString* U(const char16_t* s) { return reinterpret_cast<const UString*>(s); }
// Copies up to the first zero unit, so the text must be terminated.
std::u16string S(const UString* s) { return reinterpret_cast<const char16_t*>(s); }

// A code point without a mapping in one direction holds itself there, so lookups need no special
// case.
struct Mapping {
    uint32_t upper, lower;
};

// code point;upper;lower, hexadecimal, empty fields for none.
std::map<uint32_t, Mapping> LoadMappings() {
    // Without the variable the path starts at the current directory, so the tests must then run
    // from the repository root.
    const char* root = std::getenv("TESSERA_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/tools/data/case_mappings_4_0.txt");
    std::map<uint32_t, Mapping> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string cp, upper, lower;
        std::getline(fields, cp, ';');
        std::getline(fields, upper, ';');
        std::getline(fields, lower, ';');
        const uint32_t c = uint32_t(std::stoul(cp, nullptr, 16));
        out[c] = {upper.empty() ? c : uint32_t(std::stoul(upper, nullptr, 16)),
                  lower.empty() ? c : uint32_t(std::stoul(lower, nullptr, 16))};
    }
    return out;
}

TEST(UStringCase, MatchesUnicode40Everywhere) {
    const auto mappings = LoadMappings();
    // A missing file gives an empty map, which would make every code point look unmapped. Stopping
    // here names the real cause instead of a run of false mismatches.
    ASSERT_GT(mappings.size(), 1000u) << "tools/data/case_mappings_4_0.txt not found";
    uint32_t mismatches = 0;
    for (uint32_t c = 0; c < 0x20000; ++c) {
        // A code point that is not in the list must map to itself in both directions, so this loop
        // also catches mappings that should not exist.
        auto it = mappings.find(c);
        const uint32_t upper = it == mappings.end() ? c : it->second.upper;
        const uint32_t lower = it == mappings.end() ? c : it->second.lower;
        if (unicode_toupper(c) != upper || unicode_tolower(c) != lower) {
            ADD_FAILURE() << std::hex << "U+" << c << ": upper " << unicode_toupper(c) << " want "
                          << upper << ", lower " << unicode_tolower(c) << " want " << lower;
            // Ends the loop after 21 failures, so a broken table does not flood the log.
            if (++mismatches > 20) break;
        }
    }
}

// Includes pairs that work one way only: 0xB5 goes up to 0x39C, and 0x130 goes down to 'i' but is
// its own upper case. The last rows show that values at and beyond the end of Unicode come back
// unchanged.
TEST(UStringCase, Vectors) {
    struct Case {
        uint32_t c, upper, lower;
    } cases[] = {
        {0xFF, 0x178, 0xFF},    {0xB5, 0x39C, 0xB5},    {0x131, 'I', 0x131},
        {0x10428, 0x10400, 0x10428}, {0x10400, 0x10400, 0x10428},
        {0x130, 0x130, 'i'},    {0x2126, 0x2126, 0x3C9}, {0x561, 0x531, 0x561},
        {0x680, 0x680, 0x680},  {0x2C00, 0x2C00, 0x2C00}, {'a', 'A', 'a'},
        {'Z', 'Z', 'z'},        {'@', '@', '@'},         {0x1F600, 0x1F600, 0x1F600},
        {0x10FFFF, 0x10FFFF, 0x10FFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unicode_toupper(c.c), c.upper) << std::hex << c.c;
        EXPECT_EQ(unicode_tolower(c.c), c.lower) << std::hex << c.c;
    }
}

TEST(UStringCase, TablesHoldTheirFirstEntries) {
    using ustring::CaseEntry;
    // The step of an entry that spans one character has no effect.
    auto same = [](const CaseEntry& e, const CaseEntry& want) {
        return e.first == want.first && e.span == want.span && e.delta == want.delta &&
               (want.span == 0 || e.step == want.step);
    };
    // The fields are first, step, span and delta. The first entry covers 0x61 to 0x61 + 25 = 0x7A,
    // 'a' to 'z', and subtracts 32. The second covers 0xB5 alone, and 0xB5 + 743 is 0x39C.
    const CaseEntry upper[] = {{0x61, 1, 25, -32}, {0xB5, 59, 0, 743}, {0xE0, 1, 22, -32}};
    const CaseEntry lower[] = {{0x41, 1, 25, 32}, {0xC0, 1, 22, 32}, {0xD8, 1, 6, 32}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(same(ustring::gToUpper[i], upper[i])) << i;
        EXPECT_TRUE(same(ustring::gToLower[i], lower[i])) << i;
    }
    // Sorted and disjoint, as the binary search needs.
    for (const auto& [table, count] : {std::pair{ustring::gToUpper, ustring::kToUpperCount},
                                       std::pair{ustring::gToLower, ustring::kToLowerCount}}) {
        // The span is inclusive, so an entry must begin strictly after the previous first plus
        // span. With 'a' and a span of 25, the next may start at 0x7B at the earliest.
        for (uint32_t i = 1; i < count; ++i)
            EXPECT_GT(table[i].first, uint32_t(table[i - 1].first) + table[i - 1].span) << i;
    }
}

TEST(UStringCase, CopySafe) {
    UString d[16];
    // The size is in bytes, not units. The sharp s has no single upper-case character and stays,
    // while U+10428 is mapped as a whole surrogate pair.
    EXPECT_EQ(Unicode2UpperCopySafe(d, U(u"stra\u00dfe \u00ff\U00010428"), sizeof d, kUnicodeNoLimit), d);
    EXPECT_EQ(S(d), u"STRA\u00dfE \u0178\U00010400");
    Unicode2LowerCopySafe(d, U(u"AB\u0130\U00010400C"), sizeof d, kUnicodeNoLimit);
    EXPECT_EQ(S(d), u"abi\U00010428c");
    // A mapped pair that does not fit ends the copy; so does the limit.
    Unicode2LowerCopySafe(d, U(u"A\U00010400C"), 6, kUnicodeNoLimit);
    // Six bytes are three units. After 'a' and the terminator one is free, but the pair needs two,
    // so the copy stops there and does not go on to the 'C' either.
    EXPECT_EQ(S(d), u"a");
    // The limit counts source units, so 2 ends the copy after "ab" although d has room for more.
    Unicode2UpperCopySafe(d, U(u"abc"), sizeof d, 2);
    EXPECT_EQ(S(d), u"AB");
    // A high surrogate with no partner is copied as it is. The zero behind it must still end the
    // text and not be taken for the second half of a pair.
    const UString trailingHigh[] = {'a', 0xD800, 0};
    Unicode2UpperCopySafe(d, trailingHigh, sizeof d, kUnicodeNoLimit);
    EXPECT_EQ(d[0], 'A');
    EXPECT_EQ(d[1], 0xD800);
    EXPECT_EQ(d[2], 0);
}

TEST(UStringCase, CharacterClasses) {
    // The byte order mark 0xFEFF counts as white space here, while the no-break space 0xA0 and the
    // line separator 0x2028 do not.
    for (uint32_t c : {0x20u, 0x09u, 0x0Au, 0x0Du, 0xFEFFu}) EXPECT_TRUE(unicode_iswhite(c)) << c;
    for (uint32_t c : {0x61u, 0xA0u, 0x2028u, 0u, 0x0Bu}) EXPECT_FALSE(unicode_iswhite(c)) << c;
    EXPECT_TRUE(unicode_isdigit('0'));
    EXPECT_TRUE(unicode_isdigit('9'));
    EXPECT_FALSE(unicode_isdigit('a'));
    EXPECT_FALSE(unicode_isdigit(0x0660));  // Arabic-Indic digits are not digits here
    EXPECT_EQ(unicode_char2digit('7'), 7u);
    // A character that is no digit gives 0, the same as '0', so a caller has to ask
    // unicode_isdigit first to tell them apart.
    EXPECT_EQ(unicode_char2digit('A'), 0u);
    struct Case {
        // A value must be below its base, and the base may be at most 36, the ten digits and 26
        // letters. Outside that the result is 0, as for 10 in base 10.
        uint32_t value, base, want;
    } cases[] = {{0, 10, '0'}, {9, 10, '9'}, {10, 16, 'A'}, {35, 36, 'Z'},
                 {10, 10, 0},  {36, 37, 0},  {5, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(unicode_digit2char(c.value, c.base), c.want);
}

}  // namespace
