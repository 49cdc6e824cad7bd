// Searches in parse trees: attributes with inheritance, enclosing and following elements,
// texts, the end of a subtree and the node that owns a text.
#include <string>

#include "interface/markup_node.h"

namespace {

// Element names are stored in upper case and compared exactly, so a searched name must be raised
// first. Null gives an empty name, longer names are cut to 255 characters, and just a to z are
// changed.
std::string UpperName(const char* name) {
    std::string upper(name ? name : "");
    if (upper.size() > 255) upper.resize(255);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return upper;
}

}  // namespace

extern "C" {

const void* _IT_SimpleFindAttribute(PT_ParseTree* node, const char* attribute) {
    return _PT_ParseTreeAttribute(node, attribute);
}

// Starts at node itself and, with inherit, climbs until an ancestor has the attribute, so the
// nearest value wins. A null element accepts elements of any name. The returned text has the width
// of the node that held it.
const void* _IT_ParseTreeFindAttribute(PT_ParseTree* tree, PT_ParseTree* node,
                                       const char* element, const char* attribute,
                                       uint8_t inherit) {
    const std::string name = element ? UpperName(element) : std::string();
    for (PT_ParseTree* n = node; n; n = inherit ? PT_ParseTreeGetParent(tree, n) : nullptr) {
        if (!pt::IsElement(n) || (element && !_PT_ParseTreeIsElement(n, name.c_str()))) continue;
        if (const void* value = _PT_ParseTreeAttribute(n, attribute)) return value;
    }
    return nullptr;
}

// The node itself is tested first; to search strictly above it, pass its parent.
PT_ParseTree* _IT_ParseTreeFindParentTag(PT_ParseTree* tree, PT_ParseTree* node,
                                         const char* element) {
    const std::string name = UpperName(element);
    for (PT_ParseTree* n = node; n; n = PT_ParseTreeGetParent(tree, n))
        if (_PT_ParseTreeIsElement(n, name.c_str())) return n;
    return nullptr;
}

// Without a node the search begins at tree, which may itself match. Otherwise it begins after node
// in document order, with skipChildren passing over what node contains.
PT_ParseTree* _IT_ParseTreeFindNextTag(PT_ParseTree* tree, PT_ParseTree* node,
                                       const char* element, uint8_t skipChildren) {
    const std::string name = UpperName(element);
    PT_ParseTree* n = !node ? tree
                     : skipChildren ? _PT_ParseTreeSkip(tree, node)
                                    : PT_ParseTreeGetNext(tree, node);
    for (; n; n = PT_ParseTreeGetNext(tree, n))
        if (_PT_ParseTreeIsElement(n, name.c_str())) return n;
    return nullptr;
}

PT_ParseTree* _IT_ParseTreeFindNextData(PT_ParseTree* tree, PT_ParseTree* node) {
    for (PT_ParseTree* n = PT_ParseTreeGetNext(tree, node); n; n = PT_ParseTreeGetNext(tree, n))
        if (n->kind == PT_KIND_TEXT && n->data && pt::UnitCount(n->data, n->unicode)) return n;
    return nullptr;
}

// Takes the last child of the last child and so on, which gives the highest number in node's
// subtree. A childless node is its own last node.
PT_ParseTree* _IT_ParseTreeFindLastNode(PT_ParseTree* /*tree*/, PT_ParseTree* node) {
    PT_ParseTree* n = node;
    while (n && n->child) {
        n = n->child;
        while (n->next) n = n->next;
    }
    return n;
}

// Compares addresses, not contents: data must be the very pointer a node holds. Null stands for
// the start of the tree.
PT_ParseTree* _IT_ParseTreeFindThisData(PT_ParseTree* tree, const void* data) {
    if (!data) return tree;
    for (PT_ParseTree* n = tree; n; n = PT_ParseTreeGetNext(tree, n))
        if (n->data == data) return n;
    return nullptr;
}

}  // extern "C"
