/*
 * Checks the XML parser by turning each parsed tree into a compact string and comparing it with
 * the expected one, then tests the name and path searches and the freeing of very large trees.
 * Every tree a test gets from Parse or builds by hand is owned by that test and goes back through
 * xap_free.
 */
#include <gtest/gtest.h>

#include <string>

#include "tessera/tracker.h"

namespace {

// xap_parse reports no error even for bad text; a syntax error shows only as a null root from
// xap_parse_done. The caller frees the result.
XapNode* Parse(const std::string& text) {
    XapParser parser;
    EXPECT_EQ(xap_parse(&parser, text.c_str()), kTSNoError);
    return xap_parse_done(&parser);
}

// The tree as nested text: name[attributes](children) for elements, "text" for
// text nodes; the root is "#" and its following siblings come after a "|".
std::string Shape(const XapNode* node) {
    std::string out;
    for (; node; node = node->next) {
        if (!out.empty()) out += ' ';
        if (node->name) {
            out += node->name;
            if (node->attributes) out += std::string("[") + node->attributes + "]";
        } else {
            out += '"' + std::string(node->text ? node->text : "") + '"';
        }
        if (node->child) out += "(" + Shape(node->child) + ")";
    }
    return out;
}

// The root is a text node holding whatever precedes the first tag, with closed elements below it.
// Elements left open end up beside the root instead: <a><b> gives an empty text, then a, then b.
// Closing tags match without regard to case.
TEST(XapParse, TreeShapes) {
    struct Case {
        const char* text;
        const char* shape;  // null: a syntax error
    } cases[] = {
        {"<a><b>1</b><b>2</b></a>", "\"\"(a(b(\"1\") b(\"2\")))"},
        {"lead<?xml version=\"1.0\"?>\n<r/>", "\"lead\"(\"<?xml version=\"1.0\"?>\" \"\n\" r)"},
        {"<a x = '1'  y=\"a  b\"/>after", "\"\"(a[x = '1' y=\"a  b\"] \"after\")"},
        {"<a >t</A>", "\"\"(a(\"t\"))"},
        {"<s:Envelope><s:Body>v</s:Body></s:Envelope>", "\"\"(s:Envelope(s:Body(\"v\")))"},
        {"<a>&amp;&AMP;&Amp;&lt;&gt;&quot;&apos;&copy;</a>", "\"\"(a(\"&&&<>\"*\xA9\"))"},
        {"<a>", "\"\" a"},
        {"<a><b>", "\"\" a b"},
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"<a></b>", nullptr},
        {"</a>", nullptr},
        {"<a_b/>", nullptr},
        {"<a.b/>", nullptr},
        {"<!-- no -->", nullptr},
        {"<a", nullptr},
        {"<a x='1'", nullptr},
        {"<a/ x>", nullptr},
        {"<a></a/>", nullptr},
    };
    for (const auto& c : cases) {
        XapNode* root = Parse(c.text);
        if (!c.shape) {
            EXPECT_EQ(root, nullptr) << c.text;
        } else {
            ASSERT_NE(root, nullptr) << c.text;
            EXPECT_EQ(Shape(root), c.shape) << c.text;
        }
        // Also runs with null, after a syntax error.
        xap_free(root);
    }
}

TEST(XapParse, NestingDeeperThanTheLimitIsAnError) {
    std::string ok, deep;
    for (int i = 0; i < kXapMaximumDepth; ++i) ok += "<a>";
    for (int i = 0; i < kXapMaximumDepth; ++i) ok += "</a>";
    XapNode* root = Parse(ok);
    EXPECT_NE(root, nullptr);
    xap_free(root);
    // One level more than the limit. The tags are left open on purpose: that alone is no error, as
    // TreeShapes shows, so the null can only come from the depth.
    for (int i = 0; i <= kXapMaximumDepth; ++i) deep += "<a>";
    EXPECT_EQ(Parse(deep), nullptr);
}

TEST(XapSearch, ByNameAndByPath) {
    XapNode* root = Parse(
        "<root><device><n:deviceType>gw</n:deviceType><serviceList>"
        "<service><controlURL>/a</controlURL></service>"
        "<service><controlURL>/b</controlURL></service>"
        "</serviceList></device><b>1</b><b>2</b></root>");
    ASSERT_NE(root, nullptr);
    // The second argument is the match to continue after, null for the start. Names compare
    // without case, and a prefix such as n: is skipped.
    XapNode* b1 = xap_node_search(root, nullptr, "B");
    ASSERT_NE(b1, nullptr);
    EXPECT_STREQ(b1->child->text, "1");
    XapNode* b2 = xap_node_search(root, b1, "b");
    ASSERT_NE(b2, nullptr);
    EXPECT_STREQ(b2->child->text, "2");
    EXPECT_EQ(xap_node_search(root, b2, "b"), nullptr);
    EXPECT_STREQ(xap_node_search(root, nullptr, "deviceType")->child->text, "gw");

    XapNode* first = xap_path_search(root, nullptr, "root/device/serviceList/service/controlURL");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->child->text, "/a");
    // Continuing after the first match leads into the next service element, so a path search is
    // not confined to one parent.
    XapNode* second = xap_path_search(root, first, "root/device/serviceList/service/controlURL");
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->child->text, "/b");
    EXPECT_EQ(xap_path_search(root, second, "root/device/serviceList/service/controlURL"), nullptr);
    EXPECT_EQ(xap_path_search(root, nullptr, "root/dev"), nullptr);  // segments compare whole
    EXPECT_NE(xap_path_search(root, nullptr, "ROOT/DEVICE/DEVICETYPE"), nullptr);
    xap_free(root);
    xap_print(nullptr);
}

TEST(XapFree, WideAndDeepTreesWithoutRecursion) {
    // A hand-made chain far deeper than any parse gives is freed all the same.
    XapNode* top = nullptr;
    // Built from the bottom up: each new node takes the chain so far as its child. Recursion over
    // 200000 levels could exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        auto* n = static_cast<XapNode*>(MemoryAllocateClear(sizeof(XapNode)));
        n->child = top;
        top = n;
    }
    xap_free(top);
    std::string wide;
    // The wide case: 5000 siblings, each with a text child.
    for (int i = 0; i < 5000; ++i) wide += "<i>x</i>";
    xap_free(Parse(wide));
}

}  // namespace
