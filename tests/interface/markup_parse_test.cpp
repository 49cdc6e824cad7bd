// The markup loader: the trees and error records it makes from forgiving markup, in both
// encodings.
#include "markup_support.h"

namespace {

using pttest::Loaded;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

// One piece of markup, the outline of the tree it must give, and the messages in the order they
// are recorded. In an outline, braces hold attributes, square brackets hold children, and a slash
// marks an element that takes none.
struct Case {
    const char* markup;
    const char* outline;
    std::vector<std::string> messages;
};

// Several rows turn on where a tag or value ends. P, BR and LI take no children, so neither "<P>"
// nor "</P>" is an error. SCRIPT contents are raw, and "a<b" opens no tag there. An unquoted value
// stops at a slash, so "a/b.png" leaves B and PNG as attributes. A quote without a partner gives
// an empty value, and the tag ends at the next ">". Of two equal attributes the first wins. Empty
// markup still gives one empty text node.
const Case kCases[] = {
    {"<B>x</I></B>", "B['x' I[]]", {"Unbalanced or badly nested tag </I>"}},
    {"<B><I>t</B>", "B[I['t']]", {"Unbalanced or badly nested tag <I>"}},
    {"<P>a</P>", "P/ 'a' P/", {}},
    {"<SCRIPT>if (a<b) x;</script>", "SCRIPT[raw'if (a<b) x;']", {}},
    {"<SCRIPT></SCRIPT>", "SCRIPT[raw'']", {}},
    {"<IMG X='a>b'/>", "IMG{X=a>b}/", {}},
    {"<A X='a>b>", "A{X=}['b>']", {"Unbalanced or badly nested tag <A>"}},
    {"x'\n<IMG X='a>b'/>", "'x'\n' IMG{X=a>b}/", {}},
    {"<IMG X='a>b'/>'", "IMG{X=}['b'/>'']", {"Unbalanced or badly nested tag <IMG>"}},
    {"<B<I>", "B[I[]]",
     {"Unbalanced or badly nested tag <I>", "Unbalanced or badly nested tag <B>"}},
    {"<IMG SRC=a/b.png>", "IMG{SRC=a,B=,PNG=}[]", {"Unbalanced or badly nested tag <IMG>"}},
    {"<!-- a -- b > c -->x", "!<!-- a -- b > ' c -->x'", {}},
    {"  \r\n", "'  \r\n'", {}},
    {"", "''", {}},
    {"<A X=1 x=2/>", "A{X=1}/", {"Ignoring duplicate parameter in tag <A>"}},
    {"<br><Li class=x>", "BR/ LI{CLASS=x}/", {}},
    {"<A HREF=\"x.html\" NOWRAP/>t&amp;&lt;&bogus;&#233;", "A{HREF=x.html,NOWRAP=}/ 't&<&bogus;\x8e'",
     {}},
    {"<?xml version=\"1.0\"?><X/>", "?XML{VERSION=1.0}[X/]",
     {"Unbalanced or badly nested tag <XML>"}},
    {"<[CDATA]>", "[CDATA[]", {"Unbalanced or badly nested tag <CDATA>"}},
    {"<A ! B>", "A{B=}[]", {"Unexpected character in tag", "Unbalanced or badly nested tag <A>"}},
    {"<A V=\"&#39;%20&amp;\"/>", "A{V='%20&}/", {}},
};

class LoaderCases : public ::testing::TestWithParam<bool> {};

TEST_P(LoaderCases, BuildTheExpectedTreesAndRecords) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.markup);
        Loaded loaded(c.markup, GetParam());
        // Bad markup is not a failure: the load returns 0 and the problems appear only as error
        // records.
        ASSERT_EQ(loaded.result, 0);
        EXPECT_EQ(pttest::Outline(loaded.tree), c.outline);
        pttest::ExpectConsistent(loaded.tree);
        ASSERT_EQ(loaded.ErrorCount(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_STREQ(loaded.Error(i).message, c.messages[i].c_str());
            // The call to rfind with position 0 tests for a prefix. Duplicate attributes carry a
            // code of their own, while nesting and character problems have code 0.
            EXPECT_EQ(loaded.Error(i).code,
                      c.messages[i].rfind("Ignoring", 0) == 0 ? kTSErrDuplicate : 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, LoaderCases, ::testing::Values(false, true));

TEST(Loader, RecordsLocateTheirSpanAndLine) {
    for (bool wide : {false, true}) {
        // Offsets and lengths in the records are in bytes, so UTF-16 doubles them; line numbers
        // stay the same.
        const size_t unit = wide ? 2 : 1;
        Loaded loaded("<A>\r\n<B>x\n</C> tail", wide);
        ASSERT_EQ(loaded.ErrorCount(), 3u);
        const PT_ParseError& stray = loaded.Error(0);
        EXPECT_STREQ(stray.message, "Unbalanced or badly nested tag </C>");
        EXPECT_EQ(stray.offset, 12 * unit);
        EXPECT_EQ(stray.length, 1 * unit);
        EXPECT_EQ(stray.line, 3);
        EXPECT_EQ(stray.lineStart, 10 * unit);
        EXPECT_EQ(stray.lineLength, 9 * unit);
        EXPECT_EQ(stray.severity, 1);
        EXPECT_EQ(stray.count, 1);
        EXPECT_STREQ(stray.source, "");
        const PT_ParseError& inner = loaded.Error(1);
        EXPECT_STREQ(inner.message, "Unbalanced or badly nested tag <B>");
        EXPECT_EQ(inner.offset, 6 * unit);
        EXPECT_EQ(inner.line, 2);
        EXPECT_EQ(inner.lineStart, 5 * unit);
        EXPECT_EQ(inner.lineLength, 4 * unit);
        EXPECT_EQ(loaded.Error(2).line, 1);
        // A node's offset points at its name, just after the "<".
        EXPECT_EQ(loaded.tree->offset, 1 * unit);
    }
}

TEST(Loader, LongNamesAreCutToTheMessageField) {
    const std::string name(5000, 'N');
    Loaded loaded("</" + name + ">", false);
    ASSERT_EQ(loaded.ErrorCount(), 1u);
    const std::string message = loaded.Error(0).message;
    // It is the name that gets shortened and not the end of the message: 32 characters of lead-in,
    // a slash, 221 of the 5000 letters and the closing ">" make 255.
    EXPECT_EQ(message.size(), 255u);
    EXPECT_EQ(message.substr(0, 32), "Unbalanced or badly nested tag <");
    EXPECT_EQ(message.back(), '>');
}

TEST(Loader, NumbersAndNavigation) {
    Loaded loaded("<A><B/></A><D/>", false);
    PT_ParseTree* a = loaded.tree;
    PT_ParseTree* b = a->child;
    PT_ParseTree* d = a->next;
    // Numbers follow document order, with a parent before its children and those before its next
    // sibling.
    EXPECT_EQ(a->number, 1u);
    EXPECT_EQ(b->number, 2u);
    EXPECT_EQ(d->number, 3u);
    // B has neither child nor sibling, so the walk climbs to A and goes on to its sibling D.
    EXPECT_EQ(PT_ParseTreeGetNext(a, b), d);
    EXPECT_EQ(PT_ParseTreeGetParent(a, b), a);
    EXPECT_EQ(PT_ParseTreeGetParent(a, d), nullptr);
    Loaded other("<A><B/></A>", false);
    // The other tree has the same shape, but nodes are recognised by identity, so b is a stranger
    // there and both calls give null.
    EXPECT_EQ(PT_ParseTreeGetParent(other.tree, b), nullptr);
    EXPECT_EQ(PT_ParseTreeGetNext(other.tree, b), nullptr);
}

TEST(Loader, TextKinds) {
    const char utf8[] = "\xEF\xBB\xBF<A>";
    // Three bytes of UTF-8 byte order mark and the three of "<A>". Such text is refused, and the
    // dummy tree pointer must come back as null.
    Indirect signed8 = IndirectInitialize(utf8, 6);
    PT_ParseTree* tree = reinterpret_cast<PT_ParseTree*>(1);
    EXPECT_EQ(PT_ParseTreeLoad(signed8, nullptr, nullptr, nullptr, &tree), kTSErrWrongText);
    EXPECT_EQ(tree, nullptr);
    IndirectDeallocate(signed8);

    const char withNul[] = "<A>x\0y</A>";
    // The literal has a zero byte inside, so its size is taken with sizeof; strlen would stop
    // after "<A>x".
    Indirect bytes = IndirectInitialize(withNul, sizeof withNul - 1);
    ASSERT_EQ(PT_ParseTreeLoad(bytes, nullptr, nullptr, nullptr, &tree), 0);
    EXPECT_EQ(pttest::Outline(tree), "A['x y']");
    // The loader works on the caller's own buffer and replaces the zero byte by a blank there. The
    // buffer stays with the caller and is unlocked again when the call returns.
    EXPECT_EQ(std::string(*bytes, IndirectGetSize(bytes)), "<A>x y</A>");
    EXPECT_FALSE(IndirectGetLock(bytes));
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(bytes);
}

TEST(Loader, NonAsciiNamesInUtf16) {
    // Upper-casing covers letters beyond ASCII. This lets the capital end tag close the small
    // start tag, and it means that the attribute must be looked up under its capital name.
    Indirect text = pttest::Utf16Buffer(std::u16string(u"<\u00e9t\u00e9 \u00e0=\u4e2d>x</\u00c9T\u00c9>"));
    PT_ParseTree* tree = nullptr;
    ASSERT_EQ(PT_ParseTreeLoad(text, nullptr, nullptr, nullptr, &tree), 0);
    ASSERT_EQ(tree->kind, PT_KIND_ELEMENT);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(tree->name)), u"\u00c9T\u00c9");
    const std::u16string key = u"\u00c0";
    const uint16_t* value = HashLookupUnicode(static_cast<Hash*>(tree->data),
                                              reinterpret_cast<const uint16_t*>(key.c_str()), nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(value)), u"\u4e2d");
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(text);
}

// Tens of thousands of nested tags: every walk is iterative.
TEST(Loader, DeepNestingNeedsNoStack) {
    std::string markup;
    // No tag is ever closed, so there is one error record for each level of nesting.
    for (int i = 0; i < 100000; ++i) markup += "<A>";
    Loaded loaded(markup, false);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(loaded.ErrorCount(), 100000u);
    PT_ParseTree* deepest = loaded.tree;
    while (deepest->child) deepest = deepest->child;
    EXPECT_EQ(deepest->number, 100000u);
    EXPECT_EQ(PT_ParseTreeGetParent(loaded.tree, deepest)->number, 99999u);
    PT_ParseTree* copy = PT_ParseTreeClone(loaded.tree);
    ASSERT_NE(copy, nullptr);
    Indirect saved = nullptr;
    ASSERT_EQ(PT_ParseTreeSave(copy, 1, &saved), 0);
    // Saving writes the missing end tags, so each element comes out as "<A></A>", 7 bytes.
    EXPECT_EQ(IndirectGetSize(saved), 100000u * 7);
    IndirectDeallocate(saved);
    PT_ParseTreeDispose(copy);
}

TEST(Decode, EntitiesAndReferences) {
    // References that cannot be decoded stay as they are: number 0, numbers out of range,
    // hexadecimal ones, unknown names, and names without a semicolon. In URL mode "%41" is decoded
    // too, while &quot; is left alone.
    struct {
        const char* in;
        uint8_t url;
        const char* out;
    } const cases[] = {
        {"a&amp;b&lt;&gt;&quot;", 0, "a&b<>\""},
        {"&#65;&#0;&#99999999;&#x41;&#;", 0, "A&#0;&#99999999;&#x41;&#;"},
        {"&amp&amp;", 0, "&amp&"},
        {"&toolongname;", 0, "&toolongname;"},
        {"%41&#65;&quot;&amp;", 1, "%41A&quot;&"},
        {"&", 0, "&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Indirect h = IndirectInitialize(c.in, uint32_t(std::strlen(c.in)));
        // Decoding happens inside the buffer, which shrinks to fit the result.
        ASSERT_EQ(PT_ParseDecode(h, 0, c.url), 0);
        EXPECT_EQ(std::string(*h, IndirectGetSize(h)), c.out);
        IndirectDeallocate(h);
    }
    const std::u16string wide = u"&#128512;&eacute;";
    Indirect h = IndirectInitialize(wide.data(), uint32_t(wide.size() * 2));
    ASSERT_EQ(PT_ParseDecode(h, 1, 0), 0);
    // Character 128512 is 1F600 in hex and needs a surrogate pair; with the accented letter that
    // makes three units, or 6 bytes.
    ASSERT_EQ(IndirectGetSize(h), 6u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*h), 3), u"\U0001F600\u00e9");
    // Decoding changes the size of the buffer, and a locked one is refused with a state error. The
    // lock is taken off again before the buffer is freed.
    IndirectSetLock(h, 1);
    EXPECT_EQ(PT_ParseDecode(h, 1, 0), kTSErrState);
    IndirectSetLock(h, 0);
    IndirectDeallocate(h);
}

}  // namespace
