// Creating and disposing items, and the item lists of pages.
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/sys_video.h"

#include "interface/item_internal.h"

// Gives an empty string for a null node or one without a name, so the result can go to a lookup
// without a test.
void _IT_NodeName(const PT_ParseTree* node, char out[256]) {
    out[0] = '\0';
    if (!node || !node->name) return;
    if (node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(node->name), 256, 255);
    else
        std::snprintf(out, 256, "%s", static_cast<const char*>(node->name));
}

namespace {

// KEYS is matched against upper-case shortcut characters: fold it once, in the tree.
void UpperKeys(PT_ParseTree* node) {
    // The const is cast away to change the attribute where it is stored. That works because
    // folding replaces units one for one and never changes the length.
    void* keys = const_cast<void*>(_IT_SimpleFindAttribute(node, "KEYS"));
    if (!keys) return;
    if (node->unicode) {
        // Only a to z are folded in UTF-16 text: 'q' becomes 'Q', while accented letters stay as
        // they are.
        for (auto* u = static_cast<UString*>(keys); *u; ++u)
            if (*u >= 'a' && *u <= 'z') *u = UString(*u - 'a' + 'A');
    } else {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which char can hold.
        for (auto* c = static_cast<char*>(keys); *c; ++c)
            *c = char(std::toupper(static_cast<unsigned char>(*c)));
    }
}

// The TITLE attribute in the tree's form: UTF-16 led by the Unicode tag, or 8-bit.
Indirect TitleBuffer(PT_ParseTree* node) {
    const void* title = _IT_SimpleFindAttribute(node, "TITLE");
    if (!node->unicode) {
        const char* text = title ? static_cast<const char*>(title) : "";
        // The length leaves out the terminator, so a missing title gives an empty buffer and not a
        // null one.
        return IndirectInitialize(text, uint32_t(std::strlen(text)));
    }
    const UString tag = kUnicodeTag;
    // The tag is there even without a title. "Hi" gives 2 + 2 * 2 = 6 bytes here, against 2 bytes
    // in the 8-bit form.
    Indirect out = IndirectInitialize(&tag, sizeof tag);
    if (out && title) {
        const auto* u = static_cast<const UString*>(title);
        uint32_t count = 0;
        while (u[count]) ++count;
        if (IndirectAppendData(out, u, count * 2u) != kTSNoError) {
            IndirectDeallocate(out);
            return nullptr;
        }
    }
    return out;
}

// Works on the address of a link instead of on an item, so an empty list, the head and the tail
// need no separate cases.
void Link(IT_ItemList list, IT_Item item, uint8_t atStart) {
    IT_Item* at = &list->items;
    if (!atStart)
        while (*at) at = &(*at)->next;
    item->next = *at;
    *at = item;
}

void Unlink(IT_ItemList list, IT_Item item) {
    for (IT_Item* at = &list->items; *at; at = &(*at)->next)
        if (*at == item) {
            *at = item->next;
            break;
        }
    // Cleared even if the item was not in the list, so a disposed item never points at a neighbour
    // that may be freed before it.
    item->next = nullptr;
}

TSError SendCreation(IT_View view, IT_Item item, Indirect title) {
    // The order is part of what handlers rely on: the item is created, then gets its rectangle and
    // title, and lists its focus IDs last. The first error ends the sequence.
    const uint32_t messages[] = {IT_MSG_CREATE, IT_MSG_SETRECT,  IT_MSG_SETTITLE,
                                 IT_MSG_ACTIVATE, IT_MSG_CREATED, IT_MSG_LISTFOCUS};
    for (uint32_t message : messages) {
        uintptr_t param = 0;
        void* result = nullptr;
        if (message == IT_MSG_SETRECT) param = reinterpret_cast<uintptr_t>(&item->rect);
        if (message == IT_MSG_SETTITLE) param = reinterpret_cast<uintptr_t>(title);
        if (message == IT_MSG_LISTFOCUS) {
            // Emptied first so that the handler fills the list from nothing.
            IndirectSetSize(item->focusIDs, 0);
            result = item->focusIDs;
        }
        TSError err = _IT_ItemCallback(view, item, message, param, result);
        if (err != kTSNoError) return err;
        if (item->disposed) return kTSErrState;
    }
    return kTSNoError;
}

}  // namespace

// Builds the record, links it and then runs the creation messages. With inserted set, the item
// owns its element and takes it along when it goes.
TSError _IT_ItemCreate(IT_View view, IT_ItemList list, PT_ParseTree* element, uint8_t atStart,
                       uint8_t inserted) {
    if (!view || !list || !element) return kTSErrParam;
    auto* item = static_cast<IT_ItemRecord*>(std::calloc(1, sizeof(IT_ItemRecord)));
    if (!item) return kTSErrMemory;
    item->list = list;
    item->node = element;
    item->inserted = inserted;
    item->visible = 1;
    UpperKeys(element);
    if (const void* rect = _IT_SimpleFindAttribute(element, "RECT")) {
        _IT_ParseAttributeGetRect(&item->rect, element->unicode, rect);
        // RECT is relative to the view's corner. With the view at left 100 and top 50, a RECT
        // starting at left 10 and top 20 ends up at 110 and 70; right and bottom move by the same
        // offsets, which keeps the size.
        item->rect.left += view->rect.left;
        item->rect.right += view->rect.left;
        item->rect.top += view->rect.top;
        item->rect.bottom += view->rect.top;
    }
    item->focusIDs = IndirectAllocate(0);
    item->priv = IndirectAllocate(0);
    if (!item->focusIDs || !item->priv) {
        // The item is not linked yet and no handler has seen it, so it is released directly,
        // without closing messages.
        IndirectDeallocate(item->focusIDs);
        IndirectDeallocate(item->priv);
        std::free(item);
        return kTSErrMemory;
    }
    char tag[256];
    _IT_NodeName(element, tag);
    // May be null; _IT_ItemCallback then answers kTSNoError to every message and the item exists
    // without behaviour.
    item->handler = IT_ItemHandlerLookup(view, tag);
    // Linked before the first message, so a handler that looks through the list already finds its
    // own item.
    Link(list, item, atStart);
    Indirect title = TitleBuffer(element);
    TSError err = title ? SendCreation(view, item, title) : kTSErrMemory;
    IndirectDeallocate(title);
    // A failed creation takes the normal disposal path, which unlinks the item and, for an
    // inserted one, removes its element too.
    if (err != kTSNoError) _IT_ItemDispose(view, list, item);
    return err;
}

void _IT_ItemFinish(IT_View view, IT_Item item) {
    // The handler is called directly because _IT_ItemCallback ignores items marked disposed.
    if (item->handler) {
        // Saved and restored because disposal can happen inside another item's handler, which
        // needs its own context back.
        IT_View savedView = gIT_CurrentView;
        IT_Item savedItem = gIT_CurrentItem;
        gIT_CurrentView = view;
        gIT_CurrentItem = item;
        ++item->busy;
        CGrafPtr port = view->window ? &view->window->port : nullptr;
        // The node is null here if a page's item was disposed while busy, so handlers cannot count
        // on an element in these two messages.
        item->handler(view->window, port, item->node, item->priv, IT_MSG_CLOSE, 0, nullptr);
        item->handler(view->window, port, item->node, item->priv, IT_MSG_DISPOSE, 0, nullptr);
        --item->busy;
        gIT_CurrentView = savedView;
        gIT_CurrentItem = savedItem;
    }
    IndirectDeallocate(item->focusIDs);
    IndirectDeallocate(item->priv);
    // Only an inserted element belongs to the item; others are freed with their tree.
    if (item->inserted && item->node) PT_ParseTreeDispose(item->node);
    std::free(item);
}

TSError _IT_ItemDispose(IT_View view, IT_ItemList list, IT_Item item) {
    // The disposed flag turns a second or nested disposal into an error instead of a double free.
    if (!view || !list || !item || item->disposed) return kTSErrParam;
    IT_View top = _IT_ViewGetTop(view);
    // The focus moves while the item can still receive messages. The view procedure may refuse and
    // put it back, hence the second test below.
    if (top && top->focusItem == item) _IT_ViewMoveFocus(view, 1, nullptr, item, 0);
    if (top && top->focusItem == item) {
        // Nothing could take the focus: it leaves the item whatever the procedure said.
        top->focusView = nullptr;
        top->focusItem = nullptr;
        top->focusID = 0;
        // Has to come before the disposed mark, after which the item would no longer hear that it
        // lost the focus.
        _IT_ItemCallback(view, item, IT_MSG_FOCUS, 0, nullptr);
    }
    item->disposed = 1;
    Unlink(list, item);
    // An inserted element leaves the tree now but lives until the item's last message.
    if (item->inserted && view->tree)
        view->tree = PT_ParseTreeRemove(view->tree, item->node, 0, 1);
    // A busy item has a handler on the stack using its record; _IT_ItemCallback finishes it when
    // the last such call returns.
    if (item->busy == 0)
        _IT_ItemFinish(view, item);
    else if (!item->inserted)
        item->node = nullptr;  // the page holding it may be gone before the handler returns
    // Rebuilds the top view's ring so that it no longer offers the IDs of this item.
    _IT_ViewQueryFocus(_IT_ViewGetTop(view), nullptr);
    return kTSNoError;
}

TSError _IT_ItemListDispose(IT_View view, IT_ItemList list) {
    if (!view || !list) return kTSErrParam;
    IT_View top = _IT_ViewGetTop(view);
    // Excludes the whole view at once; otherwise the focus would hop from item to item as each one
    // is disposed.
    if (top && top->focusView == view) _IT_ViewMoveFocus(view, 1, view, nullptr, 0);
    while (list->items) _IT_ItemDispose(view, list, list->items);
    while (list->params) _IT_ParamDispose(view, list, list->params);
    // The view may already hold another list, which must stay.
    if (view->list == list) view->list = nullptr;
    std::free(list);
    _IT_ViewQueryFocus(_IT_ViewGetTop(view), nullptr);
    return kTSNoError;
}

// Counts from 0; an unknown item or a null list gives -1.
int32_t _IT_GetItemIndex(IT_ItemList list, IT_Item item) {
    int32_t index = 0;
    for (IT_Item at = list ? list->items : nullptr; at; at = at->next, ++index)
        if (at == item) return index;
    return -1;
}

// Null means either that the item is first or that it is not in the list.
IT_Item _IT_GetPreviousItem(IT_ItemList list, IT_Item item) {
    IT_Item previous = nullptr;
    for (IT_Item at = list ? list->items : nullptr; at; previous = at, at = at->next)
        if (at == item) return previous;
    return nullptr;
}
