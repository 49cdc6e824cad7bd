// Editing parse trees: inserting runs, removing nodes with or without their children, copies.
#include "markup_support.h"

namespace {

using pttest::Loaded;
using pttest::Outline;

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new pttest::OpenPlatform);

TEST(Edit, InsertAtTheTopLevel) {
    Loaded loaded("<A/><B/><C/>", false);
    // With a null parent and 0 the node goes after the last top-level sibling, and its number
    // follows in document order.
    PT_ParseTree* d = PT_ParseTreeInsert(loaded.tree, nullptr, 0, PT_KIND_EMPTY, "d", 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Outline(loaded.tree), "A/ B/ C/ D/");
    EXPECT_EQ(d->number, 4u);
    // The length of 2 cuts "xyz" to "xy". With 1 the node goes to the front, so the old first node
    // no longer leads to the whole tree and loaded.tree has to be moved to the new head.
    PT_ParseTree* head = PT_ParseTreeInsert(loaded.tree, nullptr, 1, PT_KIND_TEXT, "xyz", 2);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, loaded.tree);
    loaded.tree = head;
    EXPECT_EQ(Outline(head), "'xy' A/ B/ C/ D/");
    // Inserting in front renumbers what follows: A was 1 and is now 2.
    EXPECT_EQ(head->next->number, 2u);
    pttest::ExpectConsistent(head);
}

TEST(Edit, InsertRunsUnderAParent) {
    Loaded loaded("<A><B/></A>", true);
    Loaded run("<X/><Y/>", true);
    PT_ParseTree* x = run.tree;
    // The nodes are about to join the other tree, so this holder has to let go of them or both
    // would own the same nodes.
    run.tree = nullptr;
    // The whole run of siblings starting at x goes in, in its own order, ahead of the existing
    // child.
    PT_ParseTreeInsertNode(loaded.tree, loaded.tree, x, 1);
    EXPECT_EQ(Outline(loaded.tree), "A[X/ Y/ B/]");
    const std::u16string text = u"t\u00e9";
    // The length counts UTF-16 units. The tree was loaded as UTF-16, so the text added to it has
    // the same encoding.
    ASSERT_NE(PT_ParseTreeInsertUnicode(loaded.tree, loaded.tree, 0, PT_KIND_TEXT,
                                        reinterpret_cast<const UString*>(text.c_str()), 2),
              nullptr);
    EXPECT_EQ(Outline(loaded.tree), "A[X/ Y/ B/ 't\x8e']");
    pttest::ExpectConsistent(loaded.tree);
}

TEST(Edit, RemoveKeepsOrMovesChildren) {
    Loaded loaded("<A/><B><C/><D/></B><E/>", false);
    PT_ParseTree* b = loaded.tree->next;
    // With 1 as the third argument the children take the place of the removed node. With 0 as the
    // last the node is not handed back, so b must not be used afterwards.
    loaded.tree = PT_ParseTreeRemove(loaded.tree, b, 1, 0);
    EXPECT_EQ(Outline(loaded.tree), "A/ C/ D/ E/");
    pttest::ExpectConsistent(loaded.tree);

    PT_ParseTree* first = loaded.tree;
    // With 1 as the last argument the node survives on its own, cut off from its siblings, and the
    // caller has to dispose it. The result must be stored because the first node, and so the head
    // of the tree, has changed.
    loaded.tree = PT_ParseTreeRemove(loaded.tree, first, 0, 1);
    EXPECT_EQ(Outline(loaded.tree), "C/ D/ E/");
    EXPECT_EQ(first->next, nullptr);
    pttest::ExpectConsistent(loaded.tree);

    // A node of another tree changes nothing.
    EXPECT_EQ(PT_ParseTreeRemove(loaded.tree, first, 0, 1), loaded.tree);
    EXPECT_EQ(PT_ParseTreeGetParent(loaded.tree, first), nullptr);
    PT_ParseTreeDispose(first);

    Loaded nested("<A><B><C/></B></A>", false);
    PT_ParseTree* inner = nested.tree->child;
    // The children stay with the removed node, which becomes a tree of its own numbered from 1: C
    // was 3 and is now 2.
    nested.tree = PT_ParseTreeRemove(nested.tree, inner, 0, 1);
    EXPECT_EQ(Outline(nested.tree), "A[]");
    EXPECT_EQ(Outline(inner), "B[C/]");
    EXPECT_EQ(inner->child->number, 2u);
    PT_ParseTreeDispose(inner);
}

TEST(Edit, CloneIsDeepAndIndependent) {
    Loaded loaded("<A X=1><B>t</B><!-- c --></A><SCRIPT>s</SCRIPT>", true);
    PT_ParseTree* copy = PT_ParseTreeClone(loaded.tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Outline(copy), Outline(loaded.tree));
    pttest::ExpectConsistent(copy);
    // Attribute tables and texts are copied along with the nodes, so disposing the copy must leave
    // the original readable, as the last check confirms.
    EXPECT_NE(copy->data, loaded.tree->data);
    EXPECT_NE(copy->child->child->data, loaded.tree->child->child->data);
    PT_ParseTreeDispose(copy);
    EXPECT_EQ(Outline(loaded.tree), "A{X=1}[B['t'] !<!-- c -->] SCRIPT[raw's']");
}

TEST(Create, NamesAreUpperCasedAndTextsCut) {
    PT_ParseTree* element = PT_ParseTreeCreate(PT_KIND_ELEMENT, "page", 4);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(static_cast<const char*>(element->name), "PAGE");
    EXPECT_TRUE(HashIsEmpty(static_cast<Hash*>(element->data)));
    // The length says 5, but the text ends at the zero byte inside it. A bare node, next, takes
    // neither name nor data from its arguments.
    PT_ParseTree* text = PT_ParseTreeCreate(PT_KIND_TEXT, "ab\0cd", 5);
    EXPECT_STREQ(static_cast<const char*>(text->data), "ab");
    PT_ParseTree* bare = PT_ParseTreeCreate(PT_KIND_BARE, "ignored", 7);
    EXPECT_EQ(bare->name, nullptr);
    EXPECT_EQ(bare->data, nullptr);
    const std::u16string pair = u"\U0001F600x";
    // The length of 1 falls in the middle of a surrogate pair. The cut moves past the second half
    // so that no broken character is left, and the "x" after it is dropped.
    PT_ParseTree* wide =
        PT_ParseTreeCreateUnicode(PT_KIND_TEXT, reinterpret_cast<const UString*>(pair.c_str()), 1);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide->data)), u"\U0001F600");
    EXPECT_EQ(wide->unicode, 1);
    for (PT_ParseTree* n : {element, text, bare, wide}) PT_ParseTreeDispose(n);
}

}  // namespace
