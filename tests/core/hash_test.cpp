/*
 * Tests keyed tables through their public calls and some internal ones, then the text form they
 * are loaded from and saved to. Table owns a table for the length of a scope, and many checks
 * compare the string from tstest::HashDump, which shows key, operator (0 for none) and value in
 * entry order. The text tests go round a loop of load, dump, save and load again, with LoadDump
 * and Saved freeing what they create. Tests of failed allocations arm a countdown with
 * SysMemoryFailAfter, which must be spent or switched off before later calls that have to succeed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/hash.h"
#include "platform/sys_memory.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"
#include "support/core_fixtures.h"

namespace {

// Lets tests pass u"" literals to calls that take uint16_t units. The result points at the literal
// itself, so nothing has to be freed.
const uint16_t* W(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }

// Disposes its table at the end of the scope, also when a failed ASSERT returns from the test
// early. It must not be copied, since both copies would dispose the same handle.
struct Table {
    explicit Table(uint32_t flags) : h(HashCreate(flags)) {}
    ~Table() { HashDispose(h); }
    Hash* h;
};

TEST(Hash, FlagsAsStored) {
    struct Case {
        uint32_t given, stored;
    };
    // Conflicting flags are settled at creation: EXTENDED brings CASELESS with it, CASELESS drops
    // BINARY, and BINARY drops UNICODE. So BINARY | EXTENDED ends as EXTENDED | CASELESS, while
    // the last row has no conflict and is stored as given.
    const Case cases[] = {
        {0, 0},
        {HASH_EXTENDED, HASH_EXTENDED | HASH_CASELESS},
        {HASH_BINARY | HASH_CASELESS, HASH_CASELESS},
        {HASH_BINARY | HASH_EXTENDED, HASH_EXTENDED | HASH_CASELESS},
        {HASH_BINARY | HASH_UNICODE, HASH_BINARY},
        {HASH_UNICODE | HASH_LARGE | HASH_UNIQUE, HASH_UNICODE | HASH_LARGE | HASH_UNIQUE},
    };
    for (const Case& c : cases) {
        Table t(c.given);
        EXPECT_EQ(HashGetFlags(t.h), c.stored) << c.given;
    }
}

TEST(Hash, LiveTablesAreKnownAndStrangersLeftAlone) {
    Hash* h = HashCreate(0);
    ASSERT_TRUE(h);
    EXPECT_TRUE(HashIsValidRef(h));
    // Zero bytes aligned like a real table, with 64 bytes to spare, so a check that reads fields
    // through the cast pointer still stays inside the array.
    alignas(Hash) unsigned char fake[sizeof(Hash) + 64] = {};
    EXPECT_FALSE(HashIsValidRef(reinterpret_cast<Hash*>(fake)));
    HashDispose(reinterpret_cast<Hash*>(fake));  // not a table: nothing happens
    HashDispose(h);
    // The handle is already disposed here, so the answer must come from what is known about live
    // tables, not from the table's contents.
    EXPECT_FALSE(HashIsValidRef(h));
}

// Four threads each create, check and dispose 2000 tables at the same time, which puts load on the
// shared record of live tables. Odd rounds use a large table and even rounds a small one.
TEST(Hash, ListOfTablesSurvivesThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                Hash* h = HashCreate(i & 1 ? HASH_LARGE : 0);
                // Failures are only counted inside the threads. The counter is atomic because the
                // four threads share it, and it is compared once they have been joined.
                if (!h || !HashIsValidRef(h)) ++bad;
                HashDispose(h);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(Hash, InsertGoesFirstAppendLast) {
    Table t(0);
    EXPECT_EQ(HashAppend(t.h, "B", "2"), 0);
    EXPECT_EQ(HashInsert(t.h, "A", "1"), 0);
    EXPECT_EQ(HashAppend(t.h, "C", nullptr), 0);
    // The length wins over the string: 2 of "xyz" stores "xy". With length 0 in the next call the
    // entry gets no value and no operator, which the dump shows as E0, just like C with its null
    // value.
    EXPECT_EQ(HashAppendData(t.h, "D", "xyz", 2), 0);
    EXPECT_EQ(HashInsertData(t.h, "E", "xyz", 0), 0);
    EXPECT_EQ(tstest::HashDump(t.h), "E0 A=1 B=2 C0 D=xy");
    EXPECT_FALSE(HashIsEmpty(t.h));
    HashEmpty(t.h);
    EXPECT_TRUE(HashIsEmpty(t.h));
    // Emptying must also drop any remembered place, or index 0 could still lead to a released
    // entry.
    EXPECT_EQ(HashIndex(t.h, 0, nullptr, nullptr), nullptr);
}

TEST(Hash, ValuesCarryOperatorAndTerminator) {
    Table t(0);
    // Key length 0xFFFFFFFF means that the key is measured up to its terminator. The value length
    // is given as 1, and '~' is stored as the operator in place of the usual '='.
    ASSERT_EQ(_HashInsertAppend(t.h, "K", 0xFFFFFFFF, "v", 1, '~', 0, 0), 0);
    const char* v = HashLookup(t.h, "K", nullptr);
    ASSERT_TRUE(v);
    // The operator is the byte just before the value, and a zero follows the value. The value
    // itself starts at a multiple of 4, so the operator takes the last byte of the preceding four.
    EXPECT_EQ(v[-1], '~');
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 4, 0u);

    Table u(HASH_UNICODE);
    // Lengths of data are in bytes even in a Unicode table: the two bytes of "ab" make one 16-bit
    // unit, so the terminator is w[1].
    ASSERT_EQ(HashAppendUnicodeData(u.h, W(u"K"), "ab", 2), 0);
    const uint16_t* w = HashLookupUnicode(u.h, W(u"K"), nullptr);
    ASSERT_TRUE(w);
    // The operator stays one byte wide in Unicode tables, hence the cast; w[-1] would read two
    // bytes.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(w)[-1], '=');
    EXPECT_EQ(w[1], 0);  // two zero bytes after the two value bytes
}

// A refused key returns kTSErrState and leaves the table as it was. Plain tables turn down '-',
// '$' and a zero byte, extended ones accept '$', and the Unicode table takes both '-' and a blank.
TEST(Hash, KeyCharactersOf8BitTables) {
    Table plain(0), extended(HASH_EXTENDED);
    EXPECT_EQ(HashAppend(plain.h, "A-B", "1"), kTSErrState);
    EXPECT_EQ(HashAppend(plain.h, "$A", "1"), kTSErrState);
    EXPECT_EQ(HashAppend(extended.h, "$A", "1"), 0);
    // With an explicit length of 3 the zero byte counts as part of the key, so the key is refused
    // rather than cut to "A".
    EXPECT_EQ(_HashInsertAppend(plain.h, "A\0B", 3, "1", 1, '=', 0, 0), kTSErrState);
    EXPECT_TRUE(HashIsEmpty(plain.h));
    Table uni(HASH_UNICODE);
    EXPECT_EQ(HashAppendUnicode(uni.h, W(u"a-b c"), nullptr), 0);
}

// Duplicates are found after case folding, so Key, KEY and key are one key. Both insert and append
// are refused, and the first value stays.
TEST(Hash, UniqueRefusesDuplicates) {
    Table t(HASH_UNIQUE | HASH_CASELESS);
    EXPECT_EQ(HashAppend(t.h, "Key", "1"), 0);
    EXPECT_EQ(HashInsert(t.h, "KEY", "2"), kTSErrDuplicate);
    EXPECT_EQ(HashAppend(t.h, "key", "3"), kTSErrDuplicate);
    EXPECT_EQ(tstest::HashDump(t.h), "KEY=1");
}

TEST(Hash, DuplicateChainsFollowTheOrder) {
    Table t(0);
    HashAppend(t.h, "A", "1");
    HashAppend(t.h, "B", "x");
    HashAppend(t.h, "A", "2");
    // The entries are now A=0 A=1 B=x A=2. Inserting in front puts the new value at the head of
    // the duplicates too, which is why the walk below gives 0, 1, 2.
    HashInsert(t.h, "A", "0");
    std::string seen;
    // A null third argument finds the first match; passing the value just returned finds the next
    // entry with the same key. That pointer marks the position, so its entry must still be in the
    // table.
    for (const char* v = HashLookup(t.h, "A", nullptr); v; v = HashLookup(t.h, "A", v)) seen += v;
    EXPECT_EQ(seen, "012");

    EXPECT_TRUE(HashRemove(t.h, "A"));  // the first of the chain
    EXPECT_STREQ(HashLookup(t.h, "A", nullptr), "1");
    EXPECT_EQ(tstest::HashDump(t.h), "A=1 B=x A=2");
    EXPECT_FALSE(HashRemove(t.h, "Z"));
    // From A=1 B=x A=2 these three calls take out the first entry, then the last, then the only
    // one left, so both ends of the list and the empty state are covered.
    EXPECT_TRUE(HashRemove(t.h, "A"));
    EXPECT_TRUE(HashRemove(t.h, "A"));
    EXPECT_TRUE(HashRemove(t.h, "B"));
    EXPECT_TRUE(HashIsEmpty(t.h));
    EXPECT_EQ(HashAppend(t.h, "C", "3"), 0);  // first and last were fixed
    EXPECT_EQ(tstest::HashDump(t.h), "C=3");
}

TEST(Hash, CaselessKeysAreStoredUpperCased) {
    Table t(HASH_CASELESS);
    HashAppend(t.h, "Name", "Bob");
    EXPECT_STREQ(HashLookup(t.h, "name", nullptr), "Bob");
    EXPECT_STREQ(HashLookup(t.h, "NAME", nullptr), "Bob");
    EXPECT_EQ(tstest::HashDump(t.h), "NAME=Bob");
    EXPECT_TRUE(HashRemove(t.h, "nAmE"));

    Table cased(0);
    HashAppend(cased.h, "Name", "Bob");
    EXPECT_EQ(HashLookup(cased.h, "name", nullptr), nullptr);

    Table u(HASH_UNICODE | HASH_CASELESS);
    HashAppendUnicode(u.h, W(u"na\u00E9me"), W(u"v"));
    // The accented letter is the same in both spellings, so only the ASCII letters need folding
    // here. The next line shows that folding changes case but does not strip the accent.
    EXPECT_TRUE(HashLookupUnicode(u.h, W(u"NA\u00E9ME"), nullptr));
    EXPECT_FALSE(HashLookupUnicode(u.h, W(u"NAME"), nullptr));
}

TEST(Hash, CaselessUnicodeKeysFoldBeyondASCII) {
    Table u(HASH_UNICODE | HASH_CASELESS);
    HashAppendUnicode(u.h, W(u"\u00E9t\u00E9"), W(u"v"));
    // The Deseret letter takes two units, D801 DC28, and its capital is D801 DC00. Folding
    // therefore has to work on the whole pair, not on single units.
    HashAppendUnicode(u.h, W(u"\u03B1\U00010428"), W(u"w"));  // Greek alpha, Deseret long i
    EXPECT_TRUE(HashLookupUnicode(u.h, W(u"\u00C9T\u00C9"), nullptr));
    EXPECT_TRUE(HashLookupUnicode(u.h, W(u"\u00C9t\u00E9"), nullptr));
    EXPECT_TRUE(HashLookupUnicode(u.h, W(u"\u0391\U00010400"), nullptr));
    // Reading the key back by index shows that the folded form is what the table stores, not
    // merely what lookups compare.
    const uint16_t* key;
    ASSERT_TRUE(HashIndexUnicode(u.h, 1, &key, nullptr));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(key)), u"\u0391\U00010400");
    // Removal folds its key as lookup does, so a third mix of cases still finds the entry.
    EXPECT_TRUE(HashRemoveUnicode(u.h, W(u"\u00E9T\u00C9")));
    EXPECT_FALSE(HashLookupUnicode(u.h, W(u"\u00E9t\u00E9"), nullptr));

    Table cased(HASH_UNICODE);
    HashAppendUnicode(cased.h, W(u"\u00E9"), W(u"v"));
    EXPECT_FALSE(HashLookupUnicode(cased.h, W(u"\u00C9"), nullptr));
}

TEST(Hash, IndexWalkUsesAndDropsItsCache) {
    Table t(0);
    HashAppend(t.h, "A", "1");
    HashAppend(t.h, "B", "2");
    HashAppend(t.h, "C", "3");
    const char* key = nullptr;
    // This lookup leaves a remembered place at B, which the changes below must either keep valid
    // or drop.
    EXPECT_STREQ(HashIndex(t.h, 1, &key, nullptr), "2");
    EXPECT_STREQ(key, "B");
    HashAppend(t.h, "D", "4");  // appending keeps the places
    EXPECT_STREQ(HashIndex(t.h, 3, nullptr, nullptr), "4");
    HashInsert(t.h, "Z", "0");  // inserting in front moves every place
    EXPECT_STREQ(HashIndex(t.h, 1, nullptr, nullptr), "1");
    // Steps back from place 1 to the front, so a walk that can only go forward from the remembered
    // place would miss Z.
    EXPECT_STREQ(HashIndex(t.h, 0, nullptr, nullptr), "0");
    // Removes the entry at place 1. The entries are then Z B C D, and place 1 must give B's value.
    HashRemove(t.h, "A");
    EXPECT_STREQ(HashIndex(t.h, 1, nullptr, nullptr), "2");
    // Starts non-null so that the failed lookup below can be seen to clear it.
    const char* value = "stale";
    EXPECT_EQ(HashIndex(t.h, 9, &key, &value), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(HashIndex(t.h, 3, nullptr, nullptr), "4");  // Z B C D: the cache was cleared
    EXPECT_EQ(HashIndex(t.h, 4, nullptr, nullptr), nullptr);
}

// In a binary table the length decides where a key ends, so "a" and the three bytes a, 0, b are
// different keys. A null key of length 0 and "" of length 0 are the same empty key.
TEST(Hash, BinaryKeys) {
    Table t(HASH_BINARY);
    EXPECT_EQ(HashAppendBinary(t.h, "a\0b", 3, "v\0w", 3), 0);
    EXPECT_EQ(HashAppendBinary(t.h, nullptr, 0, "empty", 5), 0);
    EXPECT_EQ(HashAppend(t.h, "a", "s"), 0);  // a string key is its bytes
    uint32_t length = 99;
    const void* v = HashLookupBinary(t.h, "a\0b", 3, &length, nullptr);
    ASSERT_TRUE(v);
    EXPECT_EQ(length, 3u);
    // Compares four bytes for a value of three: the fourth is the zero that is stored after the
    // value but not counted in its length.
    EXPECT_EQ(std::memcmp(v, "v\0w", 4), 0);
    EXPECT_STREQ(static_cast<const char*>(HashLookupBinary(t.h, "", 0, &length, nullptr)), "empty");
    EXPECT_STREQ(HashLookup(t.h, "a", nullptr), "s");
    EXPECT_EQ(HashLookupBinary(t.h, "a\0c", 3, &length, nullptr), nullptr);
    // A miss resets the length, so the 5 left by the lookup of the empty key does not survive.
    EXPECT_EQ(length, 0u);

    const void* key;
    uint32_t keyLength, valueLength;
    // The empty key sits at index 1 in order of appending. The value pointer is not asked for, so
    // the return value alone has to report that the entry exists.
    EXPECT_TRUE(HashIndexBinary(t.h, 1, &key, &keyLength, nullptr, &valueLength));
    EXPECT_EQ(keyLength, 0u);
    EXPECT_EQ(valueLength, 5u);
    EXPECT_TRUE(HashRemoveBinary(t.h, nullptr, 0));
    EXPECT_EQ(HashLookupBinary(t.h, "", 0, nullptr, nullptr), nullptr);
    // Removing the empty key must leave the other entries reachable.
    EXPECT_TRUE(HashLookupBinary(t.h, "a", 1, nullptr, nullptr));
}

TEST(Hash, CloneCopiesEntriesInOrder) {
    Table t(HASH_CASELESS | HASH_LARGE);
    HashAppend(t.h, "b", "2");
    HashInsert(t.h, "a", "1");
    // The '!' operator is there to show that a clone carries operators over instead of falling
    // back to '='.
    _HashInsertAppend(t.h, "C", 1, "3", 1, '!', 0, 0);
    HashAppend(t.h, "a", "9");
    Hash* copy = HashClone(t.h);
    ASSERT_TRUE(copy);
    EXPECT_EQ(HashGetFlags(copy), HashGetFlags(t.h));
    EXPECT_EQ(tstest::HashDump(copy), "A=1 B=2 C!3 A=9");
    const char* first = HashLookup(copy, "a", nullptr);
    // Continues from a value of the copy, so the duplicates must be linked within the copy itself.
    EXPECT_STREQ(HashLookup(copy, "a", first), "9");
    // Emptying the original must not affect the copy, which holds its own entries.
    HashEmpty(t.h);
    EXPECT_EQ(tstest::HashDump(copy), "A=1 B=2 C!3 A=9");
    HashDispose(copy);
}

TEST(Hash, HashFunctionShiftsAndFoldsBack) {
    Table t(0);
    const char* key = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint32_t h = 0;
    // Each step shifts the hash left by 2, brings its top three bits back in at the bottom and
    // mixes in the next byte. "A" gives 0x41, then "B" gives 0x104 ^ 0x42 = 0x146. With 26
    // letters, bits reach the top and the folding back takes part in the result.
    for (const char* p = key; *p; ++p) h = (h >> 29) ^ (h << 2) ^ uint8_t(*p);
    EXPECT_EQ(t.h->hashProc(reinterpret_cast<const uint8_t*>(key), 26), h);
    EXPECT_EQ(t.h->bucketCount, 23u);
    Table caseless(HASH_CASELESS);
    // The caseless function folds while it hashes, so lower-case input must give the value
    // computed from the capitals.
    EXPECT_EQ(caseless.h->hashProc(reinterpret_cast<const uint8_t*>("abcdefghijklmnopqrstuvwxyz"), 26), h);
    Table uni(HASH_UNICODE);
    // A surrogate pair is hashed as one code point. Its two units are 4 bytes, and a single step
    // from 0 gives 0x1F600 itself.
    const char16_t pair[] = u"\U0001F600";
    EXPECT_EQ(uni.h->hashProc(reinterpret_cast<const uint8_t*>(pair), 4), 0x1F600u);
}

// HashLoad of the exact bytes given (a 0 byte included), the entries as Dump shows them.
std::string LoadDump(uint32_t flags, const std::string& text) {
    Indirect in = IndirectInitialize(text.data(), uint32_t(text.size()));
    Hash* h = HashLoad(flags, in);
    // The text is freed before the dump, so the table must not depend on it once it is loaded.
    IndirectDeallocate(in);
    // A failed load becomes a visible string, so the comparison fails with a message and no null
    // table is passed on.
    if (!h) return "<null>";
    std::string out = tstest::HashDump(h);
    HashDispose(h);
    return out;
}

// Saves a table as text, copies the text into a string by its size, since it may hold zero bytes,
// and frees the text that HashSave handed over.
std::string Saved(Hash* h) {
    Indirect text = HashSave(h);
    if (!text) return "<null>";
    std::string out(*text, IndirectGetSize(text));
    IndirectDeallocate(text);
    return out;
}

// Characters that cannot be in a key are skipped between keys and end a key that has begun: A-B=1
// gives a bare A, then B=1. In the last row the bytes C3 A9 and the '=' are passed over, so 1
// becomes a key without a value, shown as 10. A key repeated under HASH_UNIQUE is dropped and
// reading goes on.
TEST(HashText, ReaderTable) {
    struct Case {
        uint32_t flags;
        std::string text, entries;
    };
    // Values run to a blank or, when they open with one of three quote marks, to the same mark or
    // the end of the text. Escapes are decoded once: %2541 gives %41, not A. A % without two hex
    // digits after it stays as it is, so %%41 gives %A, and %00 gives a blank.
    const Case cases[] = {
        {0, "NAME=Bob AGE=42 FLAG", "NAME=Bob AGE=42 FLAG0"},
        {0, "A=1 B", "A=1 B0"},
        {0, "K=", "K="},
        {0, "A ", "A0"},  // no empty key after the trailing blank
        {0, "A B  C\t", "A0 B0 C0"},
        {0, "", ""},
        {0, " \t\r\n", ""},
        {HASH_EXTENDED, "A!=3", "A!3"},
        {0, "A!=3", "A=3"},
        {HASH_EXTENDED, "A:=~1", "A:1"},  // a second operator reads as a blank
        {HASH_EXTENDED, "K!", "K!"},
        {HASH_EXTENDED, "K~ ", "K~"},
        {0, "A==1", "A=1"},
        {0, "A =  1", "A=1"},
        {0, "A=\"x y", "A=x y"},
        {0, "A=\"x\"B=2", "A=x B=2"},
        {0, "A='say \"hi\"' B=`it's` C=\"\"", "A=say \"hi\" B=it's C="},
        {0, "A=x\tB=y\r\nC", "A=x B=y C0"},
        {0, "A=%41%4a B=%00 C=50% D=%4 E=%%41 F=%2541", "A=AJ B=  C=50% D=%4 E=%A F=%41"},
        {0, "A=\"%22\"", "A=\""},
        {0, "-A=1 & B", "A=1 B0"},
        {0, "A-B=1", "A0 B=1"},
        {0, "$A=1", "A=1"},
        {HASH_EXTENDED, "$a=1", "$A=1"},
        {HASH_CASELESS, "name=Bob", "NAME=Bob"},
        {HASH_UNIQUE, "A=1 A=2 B=3", "A=1 B=3"},
        {0, "A=1 A=2", "A=1 A=2"},
        {0, std::string("A=1\0B=2", 7), "A=1"},  // a 0 byte ends the text
        {0, std::string("A\0B", 3), "A0"},
        {0, "A=\xC3\xA9 \xC3\xA9=1", "A=\xC3\xA9 10"},  // bytes above 127 are no key characters
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadDump(c.flags, c.text), c.entries) << c.flags << " [" << c.text << "]";
}

TEST(HashText, LoadKeepsTheTextsLockState) {
    Indirect text = IndirectInitialize("A=1", 3);
    Hash* h = HashLoad(0, text);
    // IndirectSetLock reports the state before the call. False here means that the load left an
    // unlocked text unlocked; the text is now locked for the second load, which must leave it
    // locked.
    EXPECT_FALSE(IndirectSetLock(text, 1));
    HashDispose(h);
    h = HashLoad(0, text);
    EXPECT_TRUE(IndirectSetLock(text, 0));
    HashDispose(h);
    IndirectDeallocate(text);
    // Without a text there is no table at all, not an empty one.
    EXPECT_EQ(HashLoad(0, nullptr), nullptr);
}

// The writer picks the lightest form that reads back. Plain values are bare, blanks call for
// double quotes, and a value with double quotes goes in single ones. When both marks occur, both
// are escaped. A lone % stays, but in %41 it would read as an escape, so it is written %25.
// Operators other than '=' are followed by '=', as in J~=, which the reader passes over.
TEST(HashText, WriterFormsReadBack) {
    struct Case {
        const char* key;
        const char* value;
        // Not fully kept by the text: '=' with an empty value is written like a bare key and
        // returns as 0, and 0 with a value returns as '='.
        uint8_t op;
        const char* text;
        const char* entry;  // as read back with HASH_EXTENDED, in Dump's form
    };
    const Case cases[] = {
        {"A", "Bob_42", '=', "A=Bob_42 ", "A=Bob_42"},
        {"P", "50%", '=', "P=50% ", "P=50%"},
        {"P", "%", '=', "P=% ", "P=%"},
        {"Q", "it's here", '=', "Q=\"it's here\" ", "Q=it's here"},
        {"D", "say \"hi\"", '=', "D='say \"hi\"' ", "D=say \"hi\""},
        {"B", "a'b\"c", '=', "B=\"a%27b%22c\" ", "B=a'b\"c"},
        {"L", "a\nb", '=', "L=\"a%0Ab\" ", "L=a\nb"},
        {"H", "x y%", '=', "H=\"x y%\" ", "H=x y%"},
        {"I", "\t%", '=', "I=\"%09%25\" ", "I=\t%"},
        {"M", "%41", '=', "M=\"%2541\" ", "M=%41"},
        {"N", "\xA9&", '=', "N=\"%A9%26\" ", "N=\xA9&"},
        {"E", "", '!', "E!=\"\" ", "E!"},
        {"F", "", 0, "F ", "F0"},
        {"G", "", '=', "G ", "G0"},
        {"J", "a b", '~', "J~=\"a b\" ", "J~a b"},
        {"V", "v", 0, "V=v ", "V=v"},
        {"A-B", "1", '=', "", ""},
        {"", "1", '=', "", ""},  // an empty key can be added but is not written
    };
    for (const Case& c : cases) {
        Table t(HASH_EXTENDED);
        // Both lengths are 0xFFFFFFFF, so key and value are measured. The key with '-' is expected
        // to be refused, which leaves its table empty and its text "".
        ASSERT_EQ(_HashInsertAppend(t.h, c.key, 0xFFFFFFFF, c.value, 0xFFFFFFFF, c.op, 0, 0),
                  std::strchr(c.key, '-') ? kTSErrState : 0)
            << c.key;
        const std::string text = Saved(t.h);
        EXPECT_EQ(text, c.text) << c.key;
        EXPECT_EQ(LoadDump(HASH_EXTENDED, text), c.entry) << c.key;
    }
}

TEST(HashText, SaveWritesEntriesInOrder) {
    Table t(0);
    EXPECT_EQ(Saved(t.h), "");
    HashAppend(t.h, "NAME", "Bob");
    HashAppend(t.h, "FLAG", nullptr);
    HashInsert(t.h, "AGE", "42");
    HashAppend(t.h, "NAME", "two words");
    const std::string text = Saved(t.h);
    // A blank follows each entry, also the last. The repeated NAME is written twice in its own
    // places, so order and duplicates survive.
    EXPECT_EQ(text, "AGE=42 NAME=Bob FLAG NAME=\"two words\" ");
    EXPECT_EQ(LoadDump(0, text), "AGE=42 NAME=Bob FLAG0 NAME=two words");
}

// Values of a key in the order its chain gives them.
std::string Chain(Hash* h, const char* key) {
    std::string seen;
    for (const char* v = HashLookup(h, key, nullptr); v; v = HashLookup(h, key, v)) {
        if (!seen.empty()) seen += ',';
        seen += v;
    }
    return seen;
}

TEST(HashText, LoadedAndClonedChainsFollowTheText) {
    // Far more entries than a small table has buckets, so chains hold many
    // keys, each key several times; a large table for comparison.
    std::string text, expectedK3;
    // Makes 400 entries under 207 different keys: K0 to K6 repeat, and D0 to D199 occur once. K3
    // collects 3, 10, 17 and so on up to 199, which is 29 values. Spread over the 23 buckets of a
    // small table, that is nine keys to a bucket on average.
    for (int i = 0; i < 200; ++i) {
        const std::string v = std::to_string(i);
        text += "K" + std::to_string(i % 7) + "=" + v + " D" + v + "=x ";
        if (i % 7 == 3) expectedK3 += (expectedK3.empty() ? "" : ",") + v;
    }
    Indirect in = IndirectInitialize(text.data(), uint32_t(text.size()));
    // Loading does not use the text up, so both table sizes read the same one.
    for (uint32_t flags : {0u, uint32_t(HASH_LARGE)}) {
        SCOPED_TRACE(flags);
        Hash* h = HashLoad(flags, in);
        ASSERT_TRUE(h);
        EXPECT_EQ(Chain(h, "K3"), expectedK3);
        EXPECT_EQ(Chain(h, "D150"), "x");
        HashAppend(h, "K3", "new");  // appending after a load goes to the chain's end
        EXPECT_EQ(Chain(h, "K3"), expectedK3 + ",new");
        Hash* copy = HashClone(h);
        ASSERT_TRUE(copy);
        EXPECT_EQ(Chain(copy, "K3"), expectedK3 + ",new");
        // The dump compares the order of all entries, while Chain above follows the links between
        // equal keys; a copy could get one right and the other wrong.
        EXPECT_EQ(tstest::HashDump(copy), tstest::HashDump(h));
        // The written text (some kilobytes) reads back as the same table.
        Indirect saved = HashSave(h);
        ASSERT_TRUE(saved);
        Hash* again = HashLoad(flags, saved);
        ASSERT_TRUE(again);
        EXPECT_EQ(tstest::HashDump(again), tstest::HashDump(h));
        HashDispose(again);
        IndirectDeallocate(saved);
        HashDispose(copy);
        HashDispose(h);
    }
    IndirectDeallocate(in);
}

TEST(HashText, InitializeFromStrings) {
    Hash* h = HashInitialize(HASH_CASELESS, "Name=Bob flag");
    ASSERT_TRUE(h);
    EXPECT_EQ(tstest::HashDump(h), "NAME=Bob FLAG0");
    HashDispose(h);
    // The 8-bit call refuses HASH_UNICODE and the UTF-16 call refuses HASH_BINARY, because the
    // flag would contradict the type of the text.
    EXPECT_EQ(HashInitialize(HASH_UNICODE, "A=1"), nullptr);
    EXPECT_EQ(HashInitializeUnicode(HASH_BINARY, W(u"A=1")), nullptr);
    EXPECT_EQ(HashInitialize(0, nullptr), nullptr);
}

// UTF-16 text: characters above 127 belong to keys; values escape their UTF-8 bytes.
TEST(HashText, UnicodeTextRoundTrips) {
    // The escapes in B are bytes of UTF-8, decoded together: C3 A9 make one accented letter and 41
    // makes A, so the value is two units long.
    Hash* h = HashInitializeUnicode(0, W(u"NAME=Bob K=\"\u00E9t\u00E9 d\" \u00DC=x B=%C3%A9%41 C"));
    ASSERT_TRUE(h);
    // The UTF-16 call adds HASH_UNICODE itself, although 0 was passed.
    EXPECT_EQ(HashGetFlags(h), HASH_UNICODE);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(HashLookupUnicode(h, W(u"K"), nullptr))),
              u"\u00E9t\u00E9 d");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(HashLookupUnicode(h, W(u"B"), nullptr))),
              u"\u00E9A");
    EXPECT_TRUE(HashLookupUnicode(h, W(u"\u00DC"), nullptr));
    const uint16_t* key;
    // C has no value, yet the returned pointer is non-null, so a bare key can be told from an
    // index past the end.
    EXPECT_TRUE(HashIndexUnicode(h, 4, &key, nullptr));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(key)), u"C");

    Indirect text = HashSave(h);
    ASSERT_TRUE(text);
    const std::u16string expected =
        u"NAME=Bob K=\"%C3%A9t%C3%A9 d\" \u00DC=x B=\"%C3%A9A\" C ";
    // The size is in bytes, so half of it is the number of units.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*text), IndirectGetSize(text) / 2),
              expected);
    Hash* again = HashLoad(HASH_UNICODE, text);
    ASSERT_TRUE(again);
    Indirect twice = HashSave(again);
    ASSERT_TRUE(twice);
    // Saving what was loaded from a saved text must give the same bytes. Sizes are compared first,
    // since the memcmp takes its length from the first text.
    EXPECT_EQ(IndirectGetSize(twice), IndirectGetSize(text));
    EXPECT_EQ(std::memcmp(*twice, *text, IndirectGetSize(text)), 0);
    IndirectDeallocate(twice);
    IndirectDeallocate(text);
    HashDispose(again);
    HashDispose(h);
}

// DEL sits between the key characters of ASCII and the wide ones: a key holding it is
// written bare and must come back whole, not cut at the DEL.
TEST(HashText, UnicodeKeyWithDelRoundTrips) {
    Table t(HASH_UNICODE);
    ASSERT_EQ(HashAppendUnicode(t.h, W(u"A\u007F"), W(u"v\u007F")), 0);
    Indirect text = HashSave(t.h);
    ASSERT_TRUE(text);
    Hash* again = HashLoad(HASH_UNICODE, text);
    ASSERT_TRUE(again);
    const uint16_t* key = nullptr;
    const uint16_t* value = HashIndexUnicode(again, 0, &key, nullptr);
    ASSERT_TRUE(value);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(key)), u"A\u007F");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), u"v\u007F");
    // A key cut at the DEL could leave a remainder that reads as a second entry, so the table must
    // end after the first.
    EXPECT_FALSE(HashIndexUnicode(again, 1, nullptr, nullptr));
    HashDispose(again);
    IndirectDeallocate(text);
}

TEST(HashText, OutOfMemoryLeavesNothing) {
    const std::string line = "A=1 B=\"two words\" C D=%41";
    Indirect in = IndirectInitialize(line.data(), uint32_t(line.size()));
    int failures = 0;
    // Makes the first, second, third and later allocations fail in turn. A load must return either
    // null or the complete table; once n exceeds the number of allocations the loads succeed.
    for (uint32_t n = 1; n < 40; ++n) {
        SysMemoryFailAfter(n);
        Hash* h = HashLoad(0, in);
        // Switched off after the load, because a countdown that was not reached would go on into
        // later calls.
        SysMemoryFailAfter(0);
        if (!h) {
            ++failures;
            continue;
        }
        // Saving fails at its first allocation, and the dump afterwards shows that the table has
        // not changed.
        SysMemoryFailAfter(1);
        EXPECT_EQ(HashSave(h), nullptr);
        SysMemoryFailAfter(0);
        EXPECT_EQ(tstest::HashDump(h), "A=1 B=two words C0 D=A");
        HashDispose(h);
    }
    EXPECT_GT(failures, 4);
    IndirectDeallocate(in);
}

TEST(Hash, OutOfMemory) {
    SysMemoryFailAfter(1);
    EXPECT_EQ(HashCreate(0), nullptr);
    // Needs no reset before it: the countdown hits one allocation, the one in the failed
    // HashCreate, and later ones succeed again.
    Table t(0);
    SysMemoryFailAfter(1);
    EXPECT_EQ(HashAppend(t.h, "A", "1"), kTSErrMemory);
    EXPECT_TRUE(HashIsEmpty(t.h));
    HashAppend(t.h, "A", "1");
    HashAppend(t.h, "B", "2");
    // Two allocations of the clone succeed before the third fails, so the part already built has
    // to be given up and null returned.
    SysMemoryFailAfter(3);
    EXPECT_EQ(HashClone(t.h), nullptr);
    SysMemoryFailAfter(0);
}

}  // namespace

namespace {

// The entry to change is named by its value pointer. A new value may need a new block, so the old
// pointer must not be used after the call; the current one comes back through the last argument.
TEST(HashReplaceValue, KeepsKeyOperatorAndPlace) {
    Hash* h = HashInitialize(HASH_EXTENDED, "A=1 B>2 C=3");
    const char* b = HashLookup(h, "B", nullptr);
    const void* replaced = nullptr;
    ASSERT_EQ(_HashReplaceValue(h, b, "a much longer value", 19, &replaced), kTSNoError);
    EXPECT_EQ(tstest::HashDump(h), "A=1 B>a much longer value C=3");
    EXPECT_EQ(replaced, HashLookup(h, "b", nullptr));
    const char* c = nullptr;
    // Fetches C's value after the first replacement, so it also shows that the entry behind the
    // changed one is still reached.
    HashIndex(h, 2, nullptr, &c);
    ASSERT_EQ(_HashReplaceValue(h, c, "", 0, nullptr), kTSNoError);
    EXPECT_EQ(tstest::HashDump(h), "A=1 B>a much longer value C=");
    Hash* other = HashInitialize(HASH_EXTENDED, "A=1");
    // The value belongs to h, not to other. Such a foreign pointer is answered with kTSErrParam.
    EXPECT_EQ(_HashReplaceValue(other, HashLookup(h, "A", nullptr), "x", 1, nullptr), kTSErrParam);
    HashDispose(other);
    HashDispose(h);
}

}  // namespace
