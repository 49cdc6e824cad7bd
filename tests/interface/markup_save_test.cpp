// Writing parse trees as markup, and the entity and URL encoders.
#include "markup_support.h"

namespace {

using pttest::Loaded;

// Each test builds or loads a tree, has PT_ParseTreeSave write it into a buffer it hands back, and
// compares the result with literal markup. Saved reads that buffer as bytes and SavedWide as
// UTF-16; both copy the text out and free the buffer. The reload test compares outlines of two
// trees instead, and the last test runs PT_ParseEncode directly on a buffer. Registering the
// environment here opens the platform before the tests run.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

std::string Saved(PT_ParseTree* tree, uint8_t slash) {
    Indirect out = nullptr;
    EXPECT_EQ(PT_ParseTreeSave(tree, slash, &out), 0);
    if (!out) return "";
    std::string s(*out, IndirectGetSize(out));
    IndirectDeallocate(out);
    return s;
}

std::u16string SavedWide(PT_ParseTree* tree) {
    Indirect out = nullptr;
    EXPECT_EQ(PT_ParseTreeSave(tree, 1, &out), 0);
    if (!out) return u"";
    // The buffer size is in bytes, so half of it is the number of units. The leading U+FEFF is
    // kept, which is why the expected strings start with it.
    std::u16string s(IndirectGetSize(out) / 2, u'\0');
    std::memcpy(s.data(), *out, s.size() * 2);
    IndirectDeallocate(out);
    return s;
}

// An element A with one attribute V of the given value, written out.
std::string WithValue(const char* value) {
    PT_ParseTree* a = PT_ParseTreeCreate(PT_KIND_EMPTY, "A", 1);
    // An element's data is its attribute hash, so the attribute can be added without going through
    // the parser.
    EXPECT_EQ(HashAppend(static_cast<Hash*>(a->data), "V", value), 0);
    std::string s = Saved(a, 1);
    PT_ParseTreeDispose(a);
    return s;
}

TEST(Save, ValueQuoting) {
    // A value of letters, digits, underscore and percent goes bare; a blank, slash or dot brings
    // quotes. Double quotes are the default, single quotes serve a value holding only double ones,
    // and with both kinds inside each becomes a numeric entity.
    EXPECT_EQ(WithValue("abc_12%"), "<A V=abc_12%/>");
    EXPECT_EQ(WithValue("a b"), "<A V=\"a b\"/>");
    EXPECT_EQ(WithValue("a\"b"), "<A V='a\"b'/>");
    EXPECT_EQ(WithValue("it's"), "<A V=\"it's\"/>");
    EXPECT_EQ(WithValue("\"'"), "<A V=\"&#34;&#39;\"/>");
    EXPECT_EQ(WithValue("a/b%20c.html"), "<A V=\"a/b%20c.html\"/>");
    EXPECT_EQ(WithValue("<&>"), "<A V=\"&lt;&amp;&gt;\"/>");
    EXPECT_EQ(WithValue(""), "<A V/>");
}

TEST(Save, TextsElementsAndKinds) {
    Loaded loaded("<A>&lt;&amp;&gt;<BR></A><B></B><!--c--><SCRIPT>a<b</SCRIPT><?X?>", false);
    EXPECT_EQ(Saved(loaded.tree, 1),
              "<A>&lt;&amp;&gt;<BR/></A><B></B><!--c--><SCRIPT>a<b</SCRIPT><?X/?>");
    // The text is A's first child, so child->next is the BR. With slash 0 it is written without
    // the closing slash.
    EXPECT_EQ(Saved(loaded.tree->child->next, 0), "<BR>");
    PT_ParseTree* bare = PT_ParseTreeCreate(PT_KIND_BARE, nullptr, 0);
    PT_ParseTreeInsert(bare, bare, 0, PT_KIND_TEXT, "x", 1);
    EXPECT_EQ(Saved(bare, 1), "x");
    PT_ParseTreeDispose(bare);
}

// Entities are chosen by the character, not by its byte: under Mac Roman the dagger (0xA0)
// and AE (0xAE) are not the no-break space and the registered sign.
TEST(Save, EntitiesByCodePoint) {
    Loaded bytes("x\xA0\xAE\xCA\xA9", false);
    EXPECT_EQ(Saved(bytes.tree, 1), "x&#8224;&#198;&nbsp;&copy;");
    PT_ParseTree* wide = nullptr;
    // U+1F600 takes two UTF-16 units but must come out as the single entity 128512.
    Indirect text = pttest::Utf16Buffer(std::u16string(u"\u00bd\u00d7\u00fe\u00a0\U0001F600"));
    ASSERT_EQ(PT_ParseTreeLoad(text, nullptr, nullptr, nullptr, &wide), 0);
    EXPECT_EQ(SavedWide(wide), u"\xFEFF&#189;&#215;&#254;&nbsp;&#128512;");
    PT_ParseTreeDispose(wide);
    IndirectDeallocate(text);
}

TEST(Save, OneUtf16NodeMakesTheWholeOutputUtf16) {
    Loaded loaded("<A N=\"x y\">t</A>", false);
    const std::u16string u = u"\u00e9";
    PT_ParseTreeInsertUnicode(loaded.tree, loaded.tree, 0, PT_KIND_TEXT,
                              reinterpret_cast<const UString*>(u.c_str()), 1);
    EXPECT_EQ(SavedWide(loaded.tree), u"\xFEFF<A N=\"x y\">t&#233;</A>");
}

// Load, save and load again: the same tree, whatever the values and texts hold.
TEST(Save, ReloadGivesTheSameTree) {
    const char* documents[] = {
        "<A HREF=\"page%20two.html#x\" T=\"it's &quot;q&quot;\" U='\"'>a &amp; b \xA0\xAE</A>",
        "<P>one<BR>two<LI>three</P><IMG SRC=\"a/b.png\" ALT=\"<>&\"/>",
        "<X V=\"\t\n\r\"/><!-- note --><SCRIPT>if (a < b && c) {}</SCRIPT>",
        "<?xml v=1?><[CDATA]><B><I>x</B></Q>",
        "<A V=\"&#233;&#8224;%41\">&#128512;</A>",
    };
    for (bool wide : {false, true}) {
        for (const char* doc : documents) {
            SCOPED_TRACE(doc);
            Loaded first(doc, wide);
            Indirect saved = nullptr;
            ASSERT_EQ(PT_ParseTreeSave(first.tree, 1, &saved), 0);
            PT_ParseTree* again = nullptr;
            // The lists must be the ones Loaded used, or raw and empty elements could parse
            // differently the second time.
            ASSERT_EQ(PT_ParseTreeLoad(saved, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, &again),
                      0);
            EXPECT_EQ(pttest::Outline(again), pttest::Outline(first.tree));
            PT_ParseTreeDispose(again);
            IndirectDeallocate(saved);
        }
    }
}

TEST(Encode, UrlAndEntityModes) {
    // A plain percentage such as 50% stays, while other stray percent signs become %25. The space
    // flag turns blanks into %20 for URLs and into &#32; for entities.
    struct {
        const char* in;
        uint8_t url, space, quotes;
        const char* out;
    } const cases[] = {
        {"50%", 1, 0, 0, "50%"},
        {"a%b", 1, 0, 0, "a%25b"},
        {"it's 1%", 1, 0, 0, "it%27s 1%25"},
        {"a b", 1, 1, 0, "a%20b"},
        {"\xA0\"", 0, 0, 1, "&#8224;&#34;"},
        {"a<b> \t", 0, 1, 0, "a&lt;b&gt;&#32;&#9;"},
        {"\x8E", 1, 0, 0, "%8E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Indirect h = IndirectInitialize(c.in, uint32_t(std::strlen(c.in)));
        ASSERT_EQ(PT_ParseEncode(h, 0, c.url, c.space, c.quotes), 0);
        EXPECT_EQ(std::string(*h, IndirectGetSize(h)), c.out);
        IndirectDeallocate(h);
    }
    const std::u16string wide = u"\u4e2d\u00e9'";
    Indirect h = IndirectInitialize(wide.data(), uint32_t(wide.size() * 2));
    // The encoder works in place on the buffer. The e acute becomes its Mac Roman byte, %8E;
    // U+4E2D has none and takes the %u form.
    ASSERT_EQ(PT_ParseEncode(h, 1, 1, 0, 0), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*h), IndirectGetSize(h) / 2),
              u"%u4E2D%8E%27");
    IndirectDeallocate(h);
}

}  // namespace
