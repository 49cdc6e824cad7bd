// Helpers shared by the item files of the interface tool.
#pragma once
#include "tessera/internal/interface.h"

// Sends the last messages to an item already unlinked from its list and frees it.
void _IT_ItemFinish(IT_View view, IT_Item item);

// Text of an element name narrowed to 8 bits (at most 255 characters).
void _IT_NodeName(const PT_ParseTree* node, char out[256]);

// The uint32_t focus IDs the item listed.
inline uint32_t _IT_ItemFocusCount(IT_Item item) {
    return item->focusIDs ? IndirectGetSize(item->focusIDs) / 4u : 0u;
}
