// Helpers the parse-tree files share: node records, their texts and names.
#ifndef TESSERA_INTERFACE_MARKUP_NODE_H
#define TESSERA_INTERFACE_MARKUP_NODE_H

#include <cstdint>
#include <string>

#include "tessera/internal/parsetree.h"

namespace pt {

// A node with its text or name and attribute table, or null when memory runs out. text holds
// count units (bytes, or UTF-16 units when unicode is set), copied as they are: names must be
// given upper-cased already.
PT_ParseTree* NewNode(int32_t kind, const void* text, uint32_t count, uint8_t unicode);

// Frees one node's name, text and attribute table and the node itself (not its children).
void FreeNode(PT_ParseTree* node);

// Units of a NUL-terminated 8-bit or UTF-16 string.
uint32_t UnitCount(const void* s, uint8_t unicode);

// An 8-bit ASCII string widened unit by unit to UTF-16 (for names and attribute keys).
std::u16string Widen(const char* s);

// True when node is an element (kind 1 or 2 with a name).
inline bool IsElement(const PT_ParseTree* node) {
    return node && (node->kind == PT_KIND_EMPTY || node->kind == PT_KIND_ELEMENT) && node->name;
}

// The closing partner of a special tag's delimiter: "]" for "[", "}" for "{", ")" for "(",
// else the delimiter itself.
inline uint32_t Partner(uint32_t c) {
    return c == '[' ? ']' : c == '{' ? '}' : c == '(' ? ')' : c;
}

}  // namespace pt

#endif

namespace pt {

// An attribute's value as UTF-16 whichever form the node holds; present tells whether the
// element has it (null when not needed).
std::u16string AttributeText(const PT_ParseTree* node, const char* attribute,
                             bool* present = nullptr);

// Replaces every entry of an attribute by one with the value. 0 or the table's error.
TSError SetAttributeText(PT_ParseTree* node, const char* attribute, const std::u16string& value);

// UTF-16 text narrowed to the current 8-bit encoding into a buffer of 256 bytes (null: none).
void CopyOut(char* out, const std::u16string& text);

}  // namespace pt
