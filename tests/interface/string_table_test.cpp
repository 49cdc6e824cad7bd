// String tables: STRING texts folded as the interface draws them.
#include "markup_support.h"

namespace {

// Each test loads markup, has PT_StringTableLoad collect the STRING elements inside STRINGTABLE
// into a hash, and looks the folded texts up by name. The second argument selects the text form: 1
// asks for bytes, while 0 keeps that of the tree. The caller owns the table and disposes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

// Gives the first entry of that name, with a marker for none so that a missing name differs from
// an empty text.
std::u16string Lookup(Hash* table, const char* name) {
    const std::u16string key = pttest::Wide(name);
    const uint16_t* v = HashLookupUnicode(table, reinterpret_cast<const uint16_t*>(key.c_str()), nullptr);
    return v ? std::u16string(reinterpret_cast<const char16_t*>(v)) : u"<missing>";
}

TEST(StringTable, FoldsTextsAroundBreaks) {
    pttest::Loaded doc(
        "<IGNORED><STRING NAME=no>x</STRING></IGNORED>"
        "<STRINGTABLE>"
        "<STRING NAME=hello>Hello<BR>\n  world</STRING>"
        "<STRING NAME=item><LI>Item</STRING>"
        "<STRING NAME=blank> \t\n </STRING>"
        "<STRING>unnamed</STRING>"
        "<STRING NAME=bold>a  <B>bold</B>  text <P> end </STRING>"
        "<STRING NAME=Hello>case</STRING>"
        "<STRING NAME=hello>again<STRING NAME=inner>in</STRING></STRING>"
        "</STRINGTABLE>",
        true);
    PT_StringTable table = nullptr;
    ASSERT_EQ(PT_StringTableLoad(doc.tree, 0, &table), 0);
    EXPECT_EQ(HashGetFlags(table) & HASH_CASELESS, 0u);
    // The break becomes a return and swallows the newline and blanks after it.
    EXPECT_EQ(Lookup(table, "hello"), u"Hello\rworld");
    EXPECT_EQ(Lookup(table, "item"), u"\r\u2022 Item");
    EXPECT_EQ(Lookup(table, "blank"), u"");
    EXPECT_EQ(Lookup(table, ""), u"unnamed");
    // Runs of blanks shrink to one, B leaves no trace, and P gives two returns. The blank at the
    // very end stays.
    EXPECT_EQ(Lookup(table, "bold"), u"a bold text \r\rend ");
    EXPECT_EQ(Lookup(table, "Hello"), u"case");
    EXPECT_EQ(Lookup(table, "no"), u"<missing>");
    // A nested STRING gets no entry; its text joins the outer one, giving "againin" below.
    EXPECT_EQ(Lookup(table, "inner"), u"<missing>");
    const std::u16string key = u"hello";
    const uint16_t* first = HashLookupUnicode(table, reinterpret_cast<const uint16_t*>(key.c_str()), nullptr);
    // Passing the value found last asks for the next entry of the same name, so a duplicate is
    // kept beside the first.
    const uint16_t* second = HashLookupUnicode(table, reinterpret_cast<const uint16_t*>(key.c_str()), first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(second)), u"againin");
    HashDispose(table);
}

TEST(StringTable, BytesFromEitherKindOfTree) {
    for (bool wide : {false, true}) {
        pttest::Loaded doc("<STRINGTABLE><STRING NAME=li>a<LI>b &eacute;</STRING></STRINGTABLE>", wide);
        PT_StringTable table = nullptr;
        ASSERT_EQ(PT_StringTableLoad(doc.tree, 1, &table), 0);
        const char* text = HashLookup(table, "li", nullptr);
        ASSERT_NE(text, nullptr);
        // In Mac Roman the bullet is 0xA5 and the e acute 0x8E.
        EXPECT_STREQ(text, "a\r\xA5 b \x8E");
        HashDispose(table);
    }
    pttest::Loaded bytes("<STRINGTABLE><STRING NAME=x>8-bit\xA5</STRING></STRINGTABLE>", false);
    PT_StringTable table = nullptr;
    ASSERT_EQ(PT_StringTableLoad(bytes.tree, 0, &table), 0);
    EXPECT_STREQ(HashLookup(table, "x", nullptr), "8-bit\xA5");
    HashDispose(table);
}

TEST(StringTable, NoTableGivesAnEmptyOne) {
    pttest::Loaded doc("<STRING NAME=x>y</STRING>", true);
    PT_StringTable table = nullptr;
    ASSERT_EQ(PT_StringTableLoad(doc.tree, 0, &table), 0);
    // A document without a STRINGTABLE is no error, and the STRING outside one is not collected.
    EXPECT_TRUE(HashIsEmpty(table));
    HashDispose(table);
    EXPECT_EQ(PT_StringTableLoad(doc.tree, 0, nullptr), kTSErrParam);
}

}  // namespace
