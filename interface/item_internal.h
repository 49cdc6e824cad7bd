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

// Keeps a view's record allocated while a function still reads it after calls that may
// dispose the view (its procedure, handlers): disposal then only marks it, and the record
// goes when the last hold ends. Check view->disposed before using anything else in it.
class ViewHold {
public:
    explicit ViewHold(IT_View view) : view_(view) {
        if (view_) ++view_->busy;
    }
    ~ViewHold() {
        if (!view_) return;
        --view_->busy;
        _IT_ViewRelease(view_);
    }
    ViewHold(const ViewHold&) = delete;
    ViewHold& operator=(const ViewHold&) = delete;

private:
    IT_View view_;
};
