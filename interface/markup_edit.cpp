// Parse-tree editing: linking runs in, unlinking nodes, deep copies.
#include <cstring>
#include <new>
#include <vector>

#include "interface/markup_node.h"

namespace {

// The last sibling of the run, not the deepest node. A null run gives null.
PT_ParseTree* LastOf(PT_ParseTree* run) {
    while (run && run->next) run = run->next;
    return run;
}

// Null means either no source or no memory, so CopyNode calls it only for a block that exists. The
// size comes from the block itself, which suits 8-bit and UTF-16 texts alike.
void* Duplicate(const void* block) {
    if (!block) return nullptr;
    const uint32_t size = MemoryGetSize(block);
    void* copy = MemoryAllocate(size);
    if (copy) std::memcpy(copy, block, size);
    return copy;
}

// One node without its links: name and text duplicated, attribute table cloned.
PT_ParseTree* CopyNode(const PT_ParseTree* source) {
    // Cleared memory keeps the links and the fields not yet copied null, so a half-built node can
    // be freed below.
    auto* node = static_cast<PT_ParseTree*>(MemoryAllocateClear(sizeof(PT_ParseTree)));
    if (!node) return nullptr;
    node->kind = source->kind;
    node->offset = source->offset;
    node->unicode = source->unicode;
    node->root = node;
    bool ok = true;
    if (source->name) ok = (node->name = Duplicate(source->name)) != nullptr;
    if (ok && source->data) {
        // The kind decides what data is: a plain block for comments through texts, a Hash of
        // attributes from PT_KIND_EMPTY up. A new kind has to fall in the right range, or its data
        // is copied in the wrong form or left null.
        if (source->kind >= PT_KIND_COMMENT && source->kind <= PT_KIND_TEXT)
            ok = (node->data = Duplicate(source->data)) != nullptr;
        else if (source->kind >= PT_KIND_EMPTY)
            ok = (node->data = HashClone(static_cast<Hash*>(source->data))) != nullptr;
    }
    if (!ok) {
        pt::FreeNode(node);
        return nullptr;
    }
    return node;
}

}  // namespace

extern "C" {

// The node may head a run of siblings, which is linked in whole. The result is the node, not the
// head of the tree; after an insert at the front without a parent the two are the same, and the
// caller must go on with it as the tree.
PT_ParseTree* PT_ParseTreeInsertNode(PT_ParseTree* tree, PT_ParseTree* parent, PT_ParseTree* node,
                                     uint8_t first) {
    if (!node) return nullptr;
    if (!tree) {
        _PT_ParseTreeRenumber(node);
        return node;
    }
    PT_ParseTree* last = LastOf(node);
    PT_ParseTree* head = tree;
    if (parent) {
        // With no children yet, front and end are the same place, and last->next simply becomes
        // null.
        if (first || !parent->child) {
            last->next = parent->child;
            parent->child = node;
        } else {
            LastOf(parent->child)->next = node;
        }
    } else if (first) {
        last->next = tree;
        head = node;
    } else {
        LastOf(tree)->next = node;
    }
    _PT_ParseTreeRenumber(head);
    return node;
}

PT_ParseTree* PT_ParseTreeInsert(PT_ParseTree* tree, PT_ParseTree* parent, uint8_t first,
                                 int32_t kind, const char* data, uint32_t length) {
    PT_ParseTree* node = PT_ParseTreeCreate(kind, data, length);
    // If the node cannot be created the tree is left untouched and the result is null.
    return node ? PT_ParseTreeInsertNode(tree, parent, node, first) : nullptr;
}

PT_ParseTree* PT_ParseTreeInsertUnicode(PT_ParseTree* tree, PT_ParseTree* parent, uint8_t first,
                                        int32_t kind, const UString* data, uint32_t count) {
    PT_ParseTree* node = PT_ParseTreeCreateUnicode(kind, data, count);
    return node ? PT_ParseTreeInsertNode(tree, parent, node, first) : nullptr;
}

// Returns the head, which changes when the first top-level node goes and is null when nothing is
// left, so the caller must keep the result. A node that is not disposed of becomes a tree of its
// own for the caller.
PT_ParseTree* PT_ParseTreeRemove(PT_ParseTree* tree, PT_ParseTree* node, uint8_t dispose,
                                 uint8_t withChildren) {
    if (!tree || !node || node->root != tree->root) return tree;
    PT_ParseTree* head = tree;
    PT_ParseTree* parent = PT_ParseTreeGetParent(tree, node);
    // Points at the pointer that leads to the node, so a first child or the head itself needs no
    // separate case.
    PT_ParseTree** link = parent ? &parent->child : &head;
    while (*link && *link != node) link = &(*link)->next;
    if (!*link) return tree;
    if (withChildren || !node->child) {
        *link = node->next;
    } else {
        // The children take the node's place in order: A, N(c1, c2), B becomes A, c1, c2, B.
        LastOf(node->child)->next = node->next;
        *link = node->child;
        // The children now belong to the tree; still linked here, they would be disposed of with
        // the node.
        node->child = nullptr;
    }
    // Cut off before disposal or renumbering, which would otherwise run on into the siblings that
    // stay.
    node->next = nullptr;
    _PT_ParseTreeRenumber(head);
    if (dispose)
        PT_ParseTreeDispose(node);
    else
        _PT_ParseTreeRenumber(node);
    return head;
}

// Each chain is copied in order; the children of every copied node wait on a stack with the
// place their copies go, so depth costs no recursion.
PT_ParseTree* PT_ParseTreeClone(PT_ParseTree* tree) {
    struct Pending {
        const PT_ParseTree* source;
        PT_ParseTree** link;
    };
    PT_ParseTree* head = nullptr;
    try {
        std::vector<Pending> pending{{tree, &head}};
        while (!pending.empty()) {
            Pending p = pending.back();
            pending.pop_back();
            for (const PT_ParseTree* s = p.source; s; s = s->next) {
                PT_ParseTree* copy = CopyNode(s);
                // Handled like a failed push_back, so both go through the one clean-up below.
                if (!copy) throw std::bad_alloc();
                *p.link = copy;
                // Moving on to the copy's own next pointer keeps the siblings in order.
                p.link = &copy->next;
                // The address stays valid while the stack grows, because it lies in the node and
                // not in the vector.
                if (s->child) pending.push_back({s->child, &copy->child});
            }
        }
    } catch (const std::bad_alloc&) {
        // Each copy is linked before the next step that can fail, so all of them hang from head
        // and are freed here.
        PT_ParseTreeDispose(head);
        return nullptr;
    }
    // CopyNode makes each copy its own root; this pass joins them into one tree.
    _PT_ParseTreeRenumber(head);
    return head;
}

}  // extern "C"
