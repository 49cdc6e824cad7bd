// Attribute value forms and the tree searches that find attributes, elements and texts.
#include "markup_support.h"

namespace {

using pttest::Loaded;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

// Each reader against 8-bit and UTF-16 forms of the same value.
template <typename F>
void BothForms(const char* value, F check) {
    // The flag tells the reader under test which form the pointer has: 0 for 8-bit text, 1 for
    // UTF-16. The wide string lives only until this function returns, so check must not keep the
    // pointer.
    check(uint8_t(0), static_cast<const void*>(value));
    const std::u16string wide = pttest::Wide(value);
    check(uint8_t(1), static_cast<const void*>(wide.c_str()));
}

TEST(Attributes, Numbers) {
    // Reading starts at the first character and stops at the first that is no digit, so "10,20"
    // gives 10 and "0x1F" gives 0. Leading blanks and a plus sign are not skipped and give 0.
    // Repeated minus signs do not cancel out. Large values wrap at 32 bits: 4294967297 is 2^32 + 1
    // and gives 1.
    const struct {
        const char* value;
        int32_t number;
    } cases[] = {{"12", 12},  {"-7", -7},  {"10,20", 10}, {"40%", 40}, {" 5", 0},
                 {"+5", 0},   {"", 0},     {"--3", -3},   {"3-", 3},   {"0x1F", 0},
                 {"4294967297", 1}};
    for (const auto& c : cases)
        BothForms(c.value, [&](uint8_t u, const void* v) {
            EXPECT_EQ(_IT_ParseAttributeGetNumber(u, v), c.number) << c.value;
        });
    char buffer[256];
    // The smallest 32-bit number has no positive counterpart, so a writer that simply negates its
    // argument would fail here. It is spelled as a subtraction because 2147483648 does not fit an
    // int.
    EXPECT_STREQ(_IT_ParseAttributeSetNumber(buffer, -2147483647 - 1), "-2147483648");
}

TEST(Attributes, AlignmentsAndFlags) {
    // Words are compared whole and without regard to case, so "lefty" is not left. A flag is off
    // for "false" and "none" alone; an empty value, "0" and "NO" all count as on.
    const struct {
        const char* value;
        int32_t align;
        uint32_t flag;
    } cases[] = {{"right", 1, 1}, {"LEFT", -1, 1}, {"center", 0, 1}, {"", 0, 1},
                 {"false", 0, 0}, {"None", 0, 0},  {"NONE", 0, 0},   {"0", 0, 1},
                 {"NO", 0, 1},    {"lefty", 0, 1}};
    for (const auto& c : cases)
        BothForms(c.value, [&](uint8_t u, const void* v) {
            EXPECT_EQ(_IT_ParseAttributeGetAlign(u, v), c.align) << c.value;
            EXPECT_EQ(_IT_ParseAttributeGetFlag(u, v), c.flag) << c.value;
        });
    char buffer[256];
    EXPECT_STREQ(_IT_ParseAttributeSetAlign(buffer, -1), "LEFT");
    EXPECT_STREQ(_IT_ParseAttributeSetAlign(buffer, 1), "RIGHT");
    // A number that is neither -1 nor 1 is written as CENTER.
    EXPECT_STREQ(_IT_ParseAttributeSetAlign(buffer, 7), "CENTER");
}

TEST(Attributes, Colours) {
    // The two forms differ without a single leading "#": 8-bit text accepts "FF0000" and
    // "##102030", while UTF-16 gives white. Three digits are doubled, so "#f80" becomes FF8800. A
    // character that is no hex digit counts as 0: "#1g3" gives 110033, and 8-bit "red" gives
    // 00EEDD. Five digits or an empty value give white.
    const struct {
        const char* value;
        uint32_t narrow, wide;  // 0xAARRGGBB
    } cases[] = {
        {"#f80", 0xFFFF8800, 0xFFFF8800},   {"#FF000", 0xFFFFFFFF, 0xFFFFFFFF},
        {"FF0000", 0xFFFF0000, 0xFFFFFFFF}, {"red", 0xFF00EEDD, 0xFFFFFFFF},
        {"##102030", 0xFF102030, 0xFFFFFFFF}, {"#1g3", 0xFF110033, 0xFF110033},
        {"", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    auto packed = [](DT_Color c) {
        // The casts come before the shifts because an alpha of 255 moved up 24 bits would overflow
        // a signed int.
        return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    };
    for (const auto& c : cases)
        BothForms(c.value, [&](uint8_t u, const void* v) {
            EXPECT_EQ(packed(_IT_ParseAttributeGetColor(u, v)), u ? c.wide : c.narrow) << c.value;
        });
    // The alpha of 9 has no place in the "#RRGGBB" text, so reading it back gives full alpha, FF.
    const DT_Color colour{9, 0x12, 0xAB, 0x0F};
    char buffer[256];
    EXPECT_STREQ(_IT_ParseAttributeSetColor(buffer, &colour), "#12AB0F");
    BothForms(buffer, [&](uint8_t u, const void* v) {
        EXPECT_EQ(packed(_IT_ParseAttributeGetColor(u, v)), 0xFF12AB0Fu);
    });
}

TEST(Attributes, Rectangles) {
    // Missing numbers become 0 and a fifth one is ignored. Blanks after a comma are skipped here,
    // although the plain number reader gives 0 for a leading blank.
    const struct {
        const char* value;
        DT_Rect rect;
    } cases[] = {{"10, 20, 110, 70", {10, 20, 110, 70}},
                 {"5,6", {5, 6, 0, 0}},
                 {"-4,-4,4,4", {-4, -4, 4, 4}},
                 {"1,2,3,4,5", {1, 2, 3, 4}},
                 {"", {0, 0, 0, 0}}};
    for (const auto& c : cases)
        BothForms(c.value, [&](uint8_t u, const void* v) {
            // The 99s show that all four edges are written even when the value is empty.
            DT_Rect r{99, 99, 99, 99};
            EXPECT_EQ(_IT_ParseAttributeGetRect(&r, u, v), &r);
            EXPECT_EQ(r.left, c.rect.left) << c.value;
            EXPECT_EQ(r.top, c.rect.top) << c.value;
            EXPECT_EQ(r.right, c.rect.right) << c.value;
            EXPECT_EQ(r.bottom, c.rect.bottom) << c.value;
        });
    const DT_Rect rect{-3, 4, 500, 600};
    char buffer[256];
    EXPECT_STREQ(_IT_ParseAttributeSetRect(buffer, &rect), "-3,4,500,600");
    DT_Rect back;
    _IT_ParseAttributeGetRect(&back, 0, buffer);
    EXPECT_EQ(back.left, -3);
    EXPECT_EQ(back.bottom, 600);
}

// The parameter chooses the encoding of the document: false for 8-bit, true for UTF-16.
class Searches : public ::testing::TestWithParam<bool> {};

TEST_P(Searches, AttributesElementsAndTexts) {
    Loaded doc(
        "<INTERFACE FGCOLOR=#102030 SIZE=12><PAGE NAME=a><B><A HREF=\"x%20y.html\">"
        "<I>link</I></A></B><PAGE NAME=inner/></PAGE>  <PAGE NAME=b></PAGE></INTERFACE>",
        GetParam());
    PT_ParseTree* tree = doc.tree;
    PT_ParseTree* page = tree->child;
    PT_ParseTree* text = page->child->child->child->child;
    ASSERT_EQ(text->kind, PT_KIND_TEXT);
    const uint8_t wide = GetParam();

    // FGCOLOR sits on the outermost element. With a last argument of 0 it is not found from the
    // text; with 1 the search climbs through the parents and reaches it, whatever the case of the
    // name.
    EXPECT_EQ(_IT_ParseTreeFindAttribute(tree, text, nullptr, "FGCOLOR", 0), nullptr);
    const void* colour = _IT_ParseTreeFindAttribute(tree, text, nullptr, "fgcolor", 1);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(pttest::Narrow(colour, wide), "#102030");
    // This compares addresses, so both searches must return the stored value itself and not a
    // copy.
    EXPECT_EQ(_IT_ParseTreeFindAttribute(tree, text, "page", "NAME", 1),
              _IT_SimpleFindAttribute(page, "name"));
    EXPECT_EQ(_IT_ParseTreeFindParentTag(tree, text, "b"), page->child);
    // The search for a parent begins with the node it is given, so a PAGE is its own answer.
    EXPECT_EQ(_IT_ParseTreeFindParentTag(tree, page, "PAGE"), page);

    // A last argument of 1 passes over the children of the starting node and reaches page b; with
    // 0 the search goes down into them and finds "inner" first.
    PT_ParseTree* next = _IT_ParseTreeFindNextTag(tree, page, "PAGE", 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pttest::Narrow(_IT_SimpleFindAttribute(next, "NAME"), wide), "b");
    PT_ParseTree* inner = _IT_ParseTreeFindNextTag(tree, page, "PAGE", 0);
    EXPECT_EQ(pttest::Narrow(_IT_SimpleFindAttribute(inner, "NAME"), wide), "inner");
    // A null start begins at the top of the tree.
    EXPECT_EQ(_IT_ParseTreeFindNextTag(tree, nullptr, "PAGE", 0), page);

    EXPECT_EQ(_IT_ParseTreeFindNextData(tree, page), text);
    // The two blanks between the pages form a text node of their own, so the search stops there.
    PT_ParseTree* blank = _IT_ParseTreeFindNextData(tree, text);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(pttest::Narrow(blank->data, wide), "  ");
    // The last node in document order is the empty page b. A node without children is its own last
    // node.
    EXPECT_EQ(_IT_ParseTreeFindLastNode(tree, tree), next);
    EXPECT_EQ(_IT_ParseTreeFindLastNode(tree, text), text);
    // Texts are found by the address of their data and not by their contents. Null gives the tree
    // itself, and an address that belongs to no node, here that of a local variable, gives null.
    EXPECT_EQ(_IT_ParseTreeFindThisData(tree, text->data), text);
    EXPECT_EQ(_IT_ParseTreeFindThisData(tree, nullptr), tree);
    EXPECT_EQ(_IT_ParseTreeFindThisData(tree, &wide), nullptr);

    const char* face = "unset";
    const char* link = nullptr;
    int32_t size = -1;
    uint32_t style = 0;
    DT_Color c{0, 0, 0, 0};
    // The attributes are gathered from the elements around the text: size and colour from
    // INTERFACE, bold, link and italic from B, A and I. No element names a face, so the preset
    // "unset" is replaced by null. The link is 8-bit text in both encodings, with its "%20" left
    // undecoded.
    _IT_ParseTreeGetFontAttributes(tree, text, &face, &size, &style, &c, &link);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(style, IT_FONT_BOLD | IT_FONT_ITALIC | IT_FONT_LINK | IT_FONT_COLOR);
    EXPECT_EQ(c.red, 0x10);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link, "x%20y.html");
    DT_Color untouched{1, 2, 3, 4};
    // Page b inherits the colour alone. Style still held four flags, so the result shows that it
    // is overwritten and not added to. Outputs that are not wanted may be null.
    _IT_ParseTreeGetFontAttributes(tree, next, nullptr, nullptr, &style, &untouched, nullptr);
    EXPECT_EQ(style, IT_FONT_COLOR);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, Searches, ::testing::Values(false, true));

}  // namespace
