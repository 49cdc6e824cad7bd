// Shared pieces of the markup fuzz targets: input turned into 8-bit or UTF-16 markup, and
// the invariants every loaded tree keeps.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tessera/internal/parsetree.h"

namespace ptfuzz {

inline void Require(bool condition) {
    if (!condition) std::abort();
}

// First byte: bit 0 chooses UTF-16 (the rest read as host-order units), else 8-bit.
inline Indirect Markup(const uint8_t* data, size_t size, bool* wide) {
    *wide = size > 0 && (data[0] & 1);
    if (size) ++data, --size;
    if (!*wide) return IndirectInitialize(data, uint32_t(size));
    std::vector<uint16_t> units(1 + size / 2, 0xFEFF);
    if (size >= 2) std::memcpy(units.data() + 1, data, (size / 2) * 2);
    return IndirectInitialize(units.data(), uint32_t(units.size() * 2));
}

// Numbers run 1, 2, ... in document order; parents come before their children and hold
// them; the walk by GetNext visits every node once.
inline size_t CheckTree(PT_ParseTree* tree) {
    uint32_t expected = 0;
    for (PT_ParseTree* node = tree; node; node = PT_ParseTreeGetNext(tree, node)) {
        Require(node->number == ++expected);
        PT_ParseTree* parent = PT_ParseTreeGetParent(tree, node);
        Require(parent == node->parent);
        if (parent) {
            Require(parent->number < node->number);
            Require(parent->kind > 0 || parent->kind == PT_KIND_BARE);
        }
        if (node->kind >= PT_KIND_EMPTY) Require(node->name && node->data);
    }
    return expected;
}

}  // namespace ptfuzz
