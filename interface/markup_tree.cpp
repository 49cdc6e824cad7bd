// Parse-tree nodes: creation, disposal, numbering and navigation.
#include <cstring>
#include <string>

#include "interface/markup_node.h"

namespace pt {

// Counts units rather than bytes: bytes for 8-bit text, 16-bit units for UTF-16.
uint32_t UnitCount(const void* s, uint8_t unicode) {
    if (!s) return 0;
    if (unicode) return UnicodeGetByteCount(static_cast<const UString*>(s)) / 2;
    return uint32_t(std::strlen(static_cast<const char*>(s)));
}

std::u16string Widen(const char* s) {
    std::u16string out;
    for (; s && *s; ++s) out.push_back(char16_t(Char8_2UnicodePoint(uint8_t(*s))));
    return out;
}

// Makes a single unlinked node that is its own root with number 1. The text is copied, so the
// caller keeps its own. Kinds that are neither text nor element ignore it.
PT_ParseTree* NewNode(int32_t kind, const void* text, uint32_t count, uint8_t unicode) {
    auto* node = static_cast<PT_ParseTree*>(MemoryAllocateClear(sizeof(PT_ParseTree)));
    if (!node) return nullptr;
    node->kind = kind;
    node->number = 1;
    node->unicode = unicode;
    node->root = node;
    const uint32_t unit = unicode ? 2 : 1;
    const bool isText = kind >= PT_KIND_COMMENT && kind <= PT_KIND_TEXT;
    const bool isElement = kind == PT_KIND_EMPTY || kind == PT_KIND_ELEMENT;
    if (isText || isElement) {
        // The sum is done in 64 bits: 0x7FFFFFFF wide units need 0x100000000 bytes, which 32 bits
        // would wrap to 0. Such a size fails instead.
        const uint64_t bytes = (uint64_t(count) + 1) * unit;
        void* copy = bytes <= 0xFFFFFFFFu ? MemoryAllocate(uint32_t(bytes)) : nullptr;
        if (!copy) {
            MemoryDeallocate(node);
            return nullptr;
        }
        // With a count of 0 the text may be null, so the copy is skipped and just the terminator
        // is written.
        if (count) std::memcpy(copy, text, size_t(count) * unit);
        std::memset(static_cast<uint8_t*>(copy) + size_t(count) * unit, 0, unit);
        if (isText) {
            node->data = copy;
        } else {
            node->name = copy;
            // The hash has the same width as the node, so lookups must choose their key form by
            // node->unicode.
            node->data = HashCreate(HASH_CASELESS | (unicode ? HASH_UNICODE : 0));
            if (!node->data) {
                FreeNode(node);
                return nullptr;
            }
        }
    }
    return node;
}

// Frees one node and what it owns, leaving children and siblings alone. The kind decides whether
// data is a plain block or a hash, so it must not change after creation.
void FreeNode(PT_ParseTree* node) {
    MemoryDeallocate(node->name);
    if (node->kind >= PT_KIND_COMMENT && node->kind <= PT_KIND_TEXT)
        MemoryDeallocate(node->data);
    else if (node->kind >= PT_KIND_EMPTY && node->data)
        HashDispose(static_cast<Hash*>(node->data));
    MemoryDeallocate(node);
}

// Returns a copy in UTF-16 whatever the node's width. A missing attribute and an empty one both
// give an empty text; present tells them apart.
std::u16string AttributeText(const PT_ParseTree* node, const char* attribute, bool* present) {
    const void* value = _PT_ParseTreeAttribute(node, attribute);
    if (present) *present = value != nullptr;
    if (!value) return u"";
    if (node->unicode) return static_cast<const char16_t*>(value);
    return Widen(static_cast<const char*>(value));
}

TSError SetAttributeText(PT_ParseTree* node, const char* attribute, const std::u16string& value) {
    auto* hash = static_cast<Hash*>(node->data);
    if (!IsElement(node) || !hash) return kTSErrParam;
    if (node->unicode) {
        const std::u16string key = Widen(attribute);
        const auto* k = reinterpret_cast<const uint16_t*>(key.c_str());
        // Entries are removed until none with this name is left, because the append below would
        // otherwise add a second one beside the old.
        while (HashRemoveUnicode(hash, k)) {
        }
        return HashAppendUnicode(hash, k, reinterpret_cast<const uint16_t*>(value.c_str()));
    }
    while (HashRemove(hash, attribute)) {
    }
    // One byte per unit plus one for the terminator.
    std::string narrow(value.size() + 1, '\0');
    U2CStringCopySafe(narrow.data(), reinterpret_cast<const UString*>(value.c_str()),
                      uint32_t(narrow.size()), kUnicodeNoLimit);
    return HashAppend(hash, attribute, narrow.c_str());
}

// The buffer behind out must hold 256 bytes; a null out is ignored.
void CopyOut(char* out, const std::u16string& text) {
    if (out) U2CStringCopySafe(out, reinterpret_cast<const UString*>(text.c_str()), 256, kUnicodeNoLimit);
}

}  // namespace pt

using namespace pt;

namespace {

// Up to count characters of an 8-bit text, stopping at a NUL; upper-cased for names.
PT_ParseTree* Create8(int32_t kind, const char* data, uint32_t length) {
    // The length is an upper limit: "AB" with length 5 gives two characters.
    uint32_t n = 0;
    if (data)
        while (n < length && data[n]) ++n;
    // Text keeps its case; element names are raised, which _PT_ParseTreeIsElement relies on.
    if (kind != PT_KIND_EMPTY && kind != PT_KIND_ELEMENT) return NewNode(kind, data, n, 0);
    std::string name(data ? data : "", n);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return NewNode(kind, name.data(), n, 0);
}

PT_ParseTree* Create16(int32_t kind, const UString* data, uint32_t count) {
    // The count is in characters, while NewNode wants units, so it is converted through the byte
    // count.
    const uint32_t units = data ? UnicodeGetByteCountFromChars(data, count) / 2 : 0;
    if (kind != PT_KIND_EMPTY && kind != PT_KIND_ELEMENT) return NewNode(kind, data, units, 1);
    std::u16string name(units + 1, u'\0');
    if (units)
        Unicode2UpperCopySafe(reinterpret_cast<UString*>(name.data()), data,
                              uint32_t(name.size() * 2), count);
    // The length is measured again on the upper-cased copy, which need not match the source.
    return NewNode(kind, name.data(), UnitCount(name.data(), 1), 1);
}

}  // namespace

extern "C" {

PT_ParseTree* PT_ParseTreeCreate(int32_t kind, const char* data, uint32_t length) {
    return Create8(kind, data, length);
}

PT_ParseTree* PT_ParseTreeCreateUnicode(int32_t kind, const UString* data, uint32_t count) {
    return Create16(kind, data, count);
}

// Children are spliced into the chain in front of the next sibling, so the chain is freed
// front to back with no stack whatever the depth.
void PT_ParseTreeDispose(PT_ParseTree* tree) {
    // Siblings after tree are freed as well. For A holding B and C, followed by D, the chain
    // becomes A, B, C, D. Links that point to tree from elsewhere are not updated.
    while (tree) {
        if (PT_ParseTree* child = tree->child) {
            PT_ParseTree* last = child;
            while (last->next) last = last->next;
            last->next = tree->next;
            tree->next = child;
            tree->child = nullptr;
        }
        // The link must be read before the node that holds it is freed.
        PT_ParseTree* next = tree->next;
        FreeNode(tree);
        tree = next;
    }
}

// Sets number, parent and root from the child and next links alone. It has to run after those
// links change, because navigation relies on all three fields. A holding B and C, followed by D,
// is numbered 1, 2, 3, 4.
void _PT_ParseTreeRenumber(PT_ParseTree* tree) {
    uint32_t number = 1;
    PT_ParseTree* parent = nullptr;
    for (PT_ParseTree* node = tree; node;) {
        node->number = number++;
        node->parent = parent;
        node->root = tree;
        if (node->child) {
            parent = node;
            node = node->child;
            continue;
        }
        while (node && !node->next) node = node->parent;
        // The climb over last siblings uses parent fields set earlier in this same pass; reaching
        // null means the whole tree is done.
        if (!node) break;
        parent = node->parent;
        node = node->next;
    }
}

uint8_t _PT_ParseTreeUnicode(PT_ParseTree* tree) {
    for (PT_ParseTree* node = tree; node; node = PT_ParseTreeGetNext(tree, node))
        if (node->unicode) return 1;
    return 0;
}

PT_ParseTree* PT_ParseTreeGetParent(PT_ParseTree* tree, PT_ParseTree* node) {
    // Nodes with different roots were not numbered together, so their numbers and parents cannot
    // be compared.
    if (!tree || !node || node->root != tree->root || !node->parent) return nullptr;
    if (tree == tree->root) return node->parent;
    // tree is a list inside a larger tree: node must lie below that list, at or after tree.
    PT_ParseTree* top = node;
    // Climbs to the ancestor that stands on the same level as tree.
    while (top->parent != tree->parent) {
        top = top->parent;
        if (!top) return nullptr;
    }
    // If top is node itself, its parent lies outside the list. Example: A(1) holds B(2) with x(3),
    // and C(4) with y(5). With tree at C, y gives C, but x gives null because B's 2 is below 4.
    if (top == node || top->number < tree->number) return nullptr;
    return node->parent;
}

// Steps in document order: first child, then whatever follows the subtree.
PT_ParseTree* PT_ParseTreeGetNext(PT_ParseTree* tree, PT_ParseTree* node) {
    if (!tree || !node || node->root != tree->root) return nullptr;
    return node->child ? node->child : _PT_ParseTreeSkip(tree, node);
}

PT_ParseTree* _PT_ParseTreeSkip(PT_ParseTree* tree, PT_ParseTree* node) {
    if (!tree || !node || node->root != tree->root) return nullptr;
    // The climb ends at tree's own parent, so a walk that starts inside a larger tree covers tree
    // and its later siblings but does not leave their list. For a root this is null.
    const PT_ParseTree* stop = tree->parent;
    for (PT_ParseTree* at = node; at && at != stop; at = at->parent)
        if (at->next) return at->next;
    return nullptr;
}

// The name must already be in upper case, since the comparison is exact.
uint8_t _PT_ParseTreeIsElement(const PT_ParseTree* node, const char* name) {
    if (!IsElement(node) || !name) return 0;
    if (!node->unicode) return std::strcmp(static_cast<const char*>(node->name), name) == 0;
    const auto* n = static_cast<const uint16_t*>(node->name);
    size_t i = 0;
    // A shorter node name differs at its terminator, so the loop does not read beyond it.
    for (; name[i]; ++i)
        if (n[i] != uint8_t(name[i])) return 0;
    // Both must end together: "IT" does not match a node named "ITEM".
    return n[i] == 0;
}

// The result is in the node's own width, so callers must look at node->unicode before reading it.
// Null covers a missing attribute as well as a node that is no element.
const void* _PT_ParseTreeAttribute(const PT_ParseTree* node, const char* attribute) {
    if (!IsElement(node) || !node->data || !attribute) return nullptr;
    auto* hash = static_cast<Hash*>(node->data);
    if (!node->unicode) return HashLookup(hash, attribute, nullptr);
    const std::u16string key = Widen(attribute);
    return HashLookupUnicode(hash, reinterpret_cast<const uint16_t*>(key.c_str()), nullptr);
}

}  // extern "C"
