// The character table and its byte, reverse and flag tables, entities, the
// substitute, and the 7-bit and 8-bit tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/encoding_tables.h"
#include "platform/sys_memory.h"
#include "support/support.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// A fatal failure in SetUp keeps Google Test from running the tests, which depend on the tables
// and hashes that an open platform provides.
class OpenPlatform : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(PlatformOpen(), kTSNoError); }
};
const auto* const kOpen = ::testing::AddGlobalTestEnvironment(new OpenPlatform);

TEST(EncodingTable, RowsAsGenerated) {
    const TextMapping& zero = gTextMappings[0];
    EXPECT_EQ(zero.unicode, 0);
    // The OR of the four values is 0 only when each of them is 0, so one check covers the bytes
    // and the empty entity name.
    EXPECT_EQ(zero.iso | zero.win | zero.mac | zero.entity[0], 0);
    EXPECT_EQ(gTextMappings[1].unicode, 0x26);
    EXPECT_STREQ(gTextMappings[1].entity, "amp");
    EXPECT_EQ(gTextMappings[5].unicode, 0x20AC);
    EXPECT_EQ(gTextMappings[5].mac, 0xDB);  // Mac Roman's euro, not the currency sign
    EXPECT_STREQ(gTextMappings[17].entity, "Zcaron");
    EXPECT_STREQ(gTextMappings[32].entity, "nbsp");
    EXPECT_STREQ(gTextMappings[127].entity, "yuml");
    EXPECT_EQ(gTextMappings[140].unicode, 0x2206);
    // A row may have a Unicode value and no entity. Its name is then an empty string.
    EXPECT_STREQ(gTextMappings[140].entity, "");
    EXPECT_EQ(gTextMappings[152].unicode, 0x02C7);
    EXPECT_EQ(gTextMappings[152].mac, 0xFF);
}

// Each table is indexed by a byte of its own encoding and gives that character in all the others,
// so converting a byte takes a single lookup.
TEST(EncodingTable, ByteTablesDescribeEveryByte) {
    // Entry 0 and every byte an encoding lacks are the substitute row.
    for (const TextMapping* table : {gTextMappingsIso, gTextMappingsWin, gTextMappingsMac}) {
        EXPECT_EQ(table[0].unicode, 0x1A);
        EXPECT_EQ(table[0].mac, 0x1A);
        EXPECT_EQ(table['A'].unicode, 'A');
        EXPECT_EQ(table['A'].mac, 'A');
    }
    EXPECT_EQ(gTextMappingsIso[0x80].unicode, 0x1A);
    EXPECT_EQ(gTextMappingsWin[0x81].unicode, 0x1A);
    EXPECT_EQ(gTextMappingsWin[0x80].unicode, 0x20AC);
    EXPECT_EQ(gTextMappingsWin[0x80].mac, 0xDB);
    EXPECT_EQ(gTextMappingsWin[0x80].iso, 0x1A);  // ISO-8859-1 lacks the euro
    EXPECT_EQ(gTextMappingsIso[0xE9].mac, 0x8E);
    EXPECT_EQ(gTextMappingsIso[0xFD].mac, 0x1A);  // y acute: not in Mac Roman
    // Byte 0 is left out because its row is the substitute. Every other Mac Roman byte has to map
    // to itself.
    for (int b = 1; b < 256; ++b) EXPECT_EQ(gTextMappingsMac[b].mac, b) << b;
}

TEST(EncodingTable, ReverseTableHoldsTheMacRomanCharactersInRowOrder) {
    // As many entries as there are bytes from 0x80 to 0xFF. The low half needs none, as its
    // characters have the same value in both encodings.
    EXPECT_EQ(gUnicodeMappingCount, 128u);
    EXPECT_EQ(gUnicodeMappings[0].unicode, 0x20AC);
    EXPECT_EQ(gUnicodeMappings[0].mac, 0xDB);
    // The entries follow the rows of the character table and are not sorted by code: 0x20AC comes
    // first and the smaller 0x02C7 last. A binary search over them would miss characters.
    EXPECT_EQ(gUnicodeMappings[127].unicode, 0x02C7);
}

TEST(EncodingTable, FlagsOfTheLowHalf) {
    EXPECT_EQ(gTextMappingsFlags[0], 0);
    for (int b = 1; b < 128; ++b) EXPECT_EQ(gTextMappingsFlags[b], 0xFF) << b;
    // Bytes of the high half may use only the three lowest flag bits, whereas bytes 1 to 127 have
    // all eight set.
    for (int b = 128; b < 256; ++b) EXPECT_EQ(gTextMappingsFlags[b] & ~0x07, 0) << b;
}

TEST(EncodingChars, SingleCharacters) {
    struct Case {
        uint32_t unicode;
        uint8_t mac;
    };
    // U+4E00 is outside the table, while U+0160 has a row there but no Mac Roman byte; both give
    // the substitute. The result is cast to uint8_t because a signed char holding 0xDE would
    // compare as -34.
    for (Case c : {Case{0xFB01, 0xDE}, Case{0x2044, 0xDA}, Case{0x20AC, 0xDB}, Case{'x', 'x'},
                   Case{0x4E00, 0x1A}, Case{0x0160, 0x1A}})
        EXPECT_EQ(uint8_t(UnicodePoint2Char8(c.unicode)), c.mac) << std::hex << c.unicode;
    EXPECT_EQ(Char8_2UnicodePoint(0xCB), 0x00C0);
    EXPECT_EQ(Char8_2UnicodePoint(0xDB), 0x20AC);
    EXPECT_EQ(Char8_2UnicodePoint(0xF0), 0xF8FF);
    EXPECT_EQ(Char8_2UnicodePoint(0), 0x1A);
    EXPECT_EQ(Char8_2UnicodePoint('a'), 'a');
}

TEST(EncodingEntities, LookupsAsWrittenThenUpperThenLower) {
    struct Case {
        const char* entity;
        uint8_t mac;
        uint32_t unicode;
    };
    // A result of 0 means that no entity matched, while 0x1A means that it was found but Mac Roman
    // lacks the character. The spelling as written wins, so "&Eacute;" gives the capital 0x83 and
    // not 0x8E. The ampersand and the semicolon belong to the key, which is why "amp" finds
    // nothing.
    const Case cases[] = {
        {"&amp;", 0x26, 0x26},
        {"&eacute;", 0x8E, 0xE9},
        {"&Eacute;", 0x83, 0xC9},
        {"&EACUTE;", 0x8E, 0xE9},  // no such capital entity: the lower-case one
        {"&OELIG;", 0xCF, 0x153},  // neither as written nor upper-cased: lower-cased
        {"&AMP;", 0x26, 0x26},
        {"&euro;", 0xDB, 0x20AC},
        {"&Scaron;", 0x1A, 0x160},  // Mac Roman lacks it: the substitute
        {"&zcaron;", 0x1A, 0x17E},
        {"&frasl;", 0xDA, 0x2044},
        {"&nosuch;", 0, 0},
        {"amp", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint8_t(EncodingLookupTag(c.entity)), c.mac) << c.entity;
        EXPECT_EQ(UnicodeLookupTag(c.entity), c.unicode) << c.entity;
    }
    EXPECT_EQ(EncodingLookupTag(nullptr), 0);
}

TEST(EncodingEntities, LongEntityTextIsBoundedAndMatchesNothing) {
    std::string entity = "&" + std::string(5000, 'a') + ";";
    EXPECT_EQ(EncodingLookupTag(entity.c_str()), 0);
    EXPECT_EQ(UnicodeLookupTag(entity.c_str()), 0u);
    // Cut to 255 bytes, "&amp;" followed by junk still does not match "&amp;".
    entity = "&amp;" + std::string(400, 'x');
    EXPECT_EQ(EncodingLookupTag(entity.c_str()), 0);
}

TEST(EncodingChars, SevenAndEightBitStrings) {
    EXPECT_TRUE(EncodingIs7BitChars(""));
    EXPECT_TRUE(EncodingIs7BitChars("plain text\t\r\n"));
    EXPECT_FALSE(EncodingIs7BitChars("caf\x8E"));
    // As the flag table is built, 8-bit means every byte is from 1 to 127.
    EXPECT_TRUE(EncodingIs8BitChars("plain"));
    EXPECT_FALSE(EncodingIs8BitChars("caf\x8E"));
    EXPECT_FALSE(EncodingIs8BitChars("\xFF"));
}

TEST(EncodingChars, UnicodeSevenAndEightBit) {
    const uint16_t ascii[] = {'a', 'b', 0};
    const uint16_t eacute[] = {'a', 0xE9, 0};
    // Both units are above 0xFF and still count as 8-bit, because what matters is whether the
    // character has a byte in the table and not how large its value is. U+20AC, for instance, is
    // 0xDB in Mac Roman.
    const uint16_t euro[] = {0x20AC, 0x2044, 0};
    const uint16_t han[] = {'a', 0x4E00, 0};
    // The pair stands for U+1F600, which has no 8-bit form.
    const uint16_t pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_TRUE(UnicodeIs7BitChars(ascii));
    EXPECT_FALSE(UnicodeIs7BitChars(eacute));
    EXPECT_TRUE(UnicodeIs8BitChars(ascii));
    EXPECT_TRUE(UnicodeIs8BitChars(eacute));
    EXPECT_TRUE(UnicodeIs8BitChars(euro));
    EXPECT_FALSE(UnicodeIs8BitChars(han));
    EXPECT_FALSE(UnicodeIs8BitChars(pair));
}

TEST(EncodingChars, LoneHighSurrogateStopsAtTheTerminator) {
    // The unit after the string is readable but must never be reached.
    uint16_t text[] = {'a', 0xD800, 0, 0xDC00, 0};
    EXPECT_FALSE(UnicodeIs7BitChars(text));
    EXPECT_FALSE(UnicodeIs8BitChars(text));
    uint16_t table[] = {0xE9, 0xD800, 0, 'x', 0};
    EXPECT_FALSE(UnicodeIs8BitChars(table));
}

TEST(EncodingSubstitute, ChangesTheNextNormalisationAndIsRestoredAtShutDown) {
    // The substitute and the tables are shared by the whole process, so this runs in a child and
    // the other tests go on with 0x1A.
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        TS_CHILD_CHECK(EncodingGetSubstitute() == 0x1A);
        // The setter returns the previous value, which lets a caller put it back later.
        TS_CHILD_CHECK(EncodingSetSubstitute('?') == 0x1A);
        TS_CHILD_CHECK(EncodingGetSubstitute() == '?');
        // Setting the substitute only marks the tables as out of date. The normalisation below
        // rebuilds them and sets the flag again.
        TS_CHILD_CHECK(!gTextMappingsValid);
        // Direct fallbacks use the new value at once.
        TS_CHILD_CHECK(UnicodePoint2Char8(0x4E00) == '?');
        TS_CHILD_CHECK(EncodingLookupTag("&Scaron;") == '?');
        char text[] = "a\x81z";
        TS_CHILD_CHECK(EncodingNormalize(text, sizeof text, "Windows-1252") == kTSNoError);
        TS_CHILD_CHECK(std::strcmp(text, "a?z") == 0);
        TS_CHILD_CHECK(gTextMappingsValid);
        // This lookup reads the byte table, so it shows the new value only now that the tables
        // have been rebuilt.
        TS_CHILD_CHECK(Char8_2UnicodePoint(0) == '?');
        // Rebuilt without entities, the entity Hash still answers.
        TS_CHILD_CHECK(EncodingLookupTag("&eacute;") == char(0x8E));
        PlatformClose();
        TS_CHILD_CHECK(EncodingGetSubstitute() == 0x1A);
        TS_CHILD_CHECK(!gTextMappingsValid);
        TS_CHILD_CHECK(!gTextMappingsHashRef && !gTextEncodingsHashRef);
        // With the hashes gone a lookup finds nothing and returns 0, even for an entity that
        // exists.
        TS_CHILD_CHECK(EncodingLookupTag("&amp;") == 0);
        return 0;
    });
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EncodingSubstitute, HighSubstituteIsSignExtended) {
    auto r = tstest::RunInChild([] {
        TS_CHILD_CHECK(PlatformOpen() == kTSNoError);
        // Where char is signed, 0xC0 is negative and widens to 0xFFC0 in the 16-bit Unicode field.
        // The Mac Roman field is a single byte and keeps 0xC0.
        EncodingSetSubstitute(char(0xC0));
        // A null hash rebuilds the byte tables without inserting entities.
        TS_CHILD_CHECK(_EncodingPreflightMappings(nullptr) == kTSNoError);
        TS_CHILD_CHECK(gTextMappingsIso[0x80].unicode == 0xFFC0);
        TS_CHILD_CHECK(gTextMappingsIso[0x80].mac == 0xC0);
        return 0;
    });
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EncodingNames, LookupFoldsCaseAndDashes) {
    struct Case {
        const char* name;
        uint32_t code;
        const char* canonical;
    };
    const Case cases[] = {
        {"utf-8", kEncodingUTF8, "UTF-8"},
        {"UTF_8", kEncodingUTF8, "UTF-8"},
        {"latin1", kEncodingISOLatin1, "ISO-8859-1"},
        {"iso-8859-1", kEncodingISOLatin1, "ISO-8859-1"},
        {"Latin-1", kEncodingISOLatin1, "ISO-8859-1"},
        {"cp819", kEncodingISOLatin1, "ISO-8859-1"},
        {"ms-ansi", kEncodingWindows1252, "Windows-1252"},
        {"cp1252", kEncodingWindows1252, "Windows-1252"},
        {"macroman", kEncodingMacRoman, "MacRoman"},
        {"us-ascii", kEncodingASCII, "US-ASCII"},
        {"ascii", kEncodingASCII, "US-ASCII"},
    };
    for (const Case& c : cases) {
        const EncodingRecord* record = _EncodingLookupByName(c.name);
        // This has to be an ASSERT, since the lines below dereference the record.
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(record->code, c.code) << c.name;
        EXPECT_STREQ(record->name, c.canonical) << c.name;
    }
    // Dashes are not simply dropped: "macroman" is known but "Mac-Roman" is not.
    EXPECT_EQ(_EncodingLookupByName("Mac-Roman"), nullptr);
    EXPECT_EQ(_EncodingLookupByName("KOI8-R"), nullptr);
    EXPECT_EQ(_EncodingLookupByName(""), nullptr);
    // A null table marks an encoding that cannot be converted byte by byte. ASCII borrows the
    // ISO-8859-1 table, with which it agrees in the low half.
    EXPECT_EQ(_EncodingLookupByName("UTF-8")->table, nullptr);
    EXPECT_EQ(_EncodingLookupByName("ASCII")->table, gTextMappingsIso);
}

TEST(EncodingPreflight, SecondPreflightKeepsTheHashes) {
    // The hashes exist already because the platform is open. A repeated preflight has to return
    // the same pointers and must not build a second pair.
    Hash* encodings = gTextEncodingsHashRef;
    Hash* entities = gTextMappingsHashRef;
    EXPECT_EQ(_EncodingPreflight(), kTSNoError);
    EXPECT_EQ(gTextEncodingsHashRef, encodings);
    EXPECT_EQ(gTextMappingsHashRef, entities);
}

TEST(EncodingPreflight, BuildStopsAtTheFirstInsertionError) {
    // A table that already holds an entity refuses it again (HASH_UNIQUE).
    Hash* hash = HashCreate(HASH_LARGE | HASH_UNIQUE | HASH_BINARY);
    ASSERT_NE(hash, nullptr);
    const uint8_t one = 1;
    // Planted in advance so that the build runs into a duplicate when it inserts the same entity.
    ASSERT_EQ(HashInsertData(hash, "&quot;", &one, 1), kTSNoError);
    EXPECT_EQ(_EncodingPreflightMappings(hash), kTSErrDuplicate);
    EXPECT_FALSE(gTextMappingsValid);
    HashDispose(hash);
    // The failed build left the shared tables invalid. This rebuild makes them usable for the
    // tests that follow in the same process.
    EXPECT_EQ(_EncodingPreflightMappings(nullptr), kTSNoError);
    EXPECT_TRUE(gTextMappingsValid);
}

TEST(EncodingPreflight, OutOfMemoryLeavesNoHashes) {
    // A failed preflight clears the shared hashes, which other tests rely on, so the whole sweep
    // runs in a child.
    auto r = tstest::RunInChild([] {
        int failures = 0;
        // Each round moves the failing allocation one step further, so that the points where the
        // build can run out of memory are hit one after another.
        for (uint32_t n = 1; n < 400; ++n) {
            SysMemoryFailAfter(n);
            const TSError error = _EncodingPreflight();
            SysMemoryFailAfter(0);
            if (error) {
                ++failures;
                TS_CHILD_CHECK(error == kTSErrMemory);
                // It is all or nothing: if one hash cannot be built, neither is left behind.
                TS_CHILD_CHECK(!gTextEncodingsHashRef && !gTextMappingsHashRef);
                TS_CHILD_CHECK(!gTextMappingsValid);
                continue;
            }
            TS_CHILD_CHECK(gTextEncodingsHashRef && gTextMappingsHashRef);
            // An entity build cut short leaves the tables for the next normalisation.
            char text[] = "\xE9";
            TS_CHILD_CHECK(EncodingNormalize(text, 1, "latin1") == kTSNoError);
            TS_CHILD_CHECK(text[0] == char(0x8E) && gTextMappingsValid);
            // Frees the hashes so that the next round builds them from the start and does not find
            // them ready.
            _EncodingPostflight();
        }
        // Guards the test itself. If the injected failures never reached the preflight, the checks
        // in the error branch would not run and the sweep would pass without proving anything.
        TS_CHILD_CHECK(failures > 10);
        return 0;
    });
    EXPECT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
