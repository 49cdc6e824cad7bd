// Item lists of pages: their PARAM placeholders, the substitution of game-supplied markup
// into them (bounded in depth and size), and markup inserted as items.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/item_internal.h"

namespace {

// The node after the last node of the run's enclosing element (null: the tree's end).
PT_ParseTree* RunEnd(PT_ParseTree* tree, PT_ParseTree* first) {
    // A run is first with its following siblings, so it ends where the parent's content does. A
    // null first also gives null.
    return first && first->parent ? _PT_ParseTreeSkip(tree, first->parent) : nullptr;
}

bool IsParam(const PT_ParseTree* node) {
    return _PT_ParseTreeIsElement(node, "PARAM") || _PT_ParseTreeIsElement(node, "PARAMETER");
}

// Records join at the tail, which leaves earlier indexes unchanged and lets a loop over the list
// reach records added while it runs. With placeholders 0 and 1 present, one found in substituted
// markup becomes 2.
TSError AppendParam(IT_ItemList list, PT_ParseTree* element, uint32_t depth) {
    auto* record = static_cast<IT_ParamRecord*>(std::calloc(1, sizeof(IT_ParamRecord)));
    if (!record) return kTSErrMemory;
    record->list = list;
    record->node = element;
    record->depth = depth;
    IT_ParamRecord** at = &list->params;
    while (*at) at = &(*at)->next;
    *at = record;
    return kTSNoError;
}

// Nodes from node up to (not including) end, in document order.
template <typename Visit>
TSError Walk(PT_ParseTree* tree, PT_ParseTree* node, PT_ParseTree* end, Visit visit) {
    // The next node is read after the visit, so visit must not remove the node it is given.
    for (; node && node != end; node = PT_ParseTreeGetNext(tree, node)) {
        TSError err = visit(node);
        if (err != kTSNoError) return err;
    }
    return kTSNoError;
}

// Whether node lies in the content of element (by preorder numbers).
bool Inside(PT_ParseTree* tree, PT_ParseTree* element, PT_ParseTree* node) {
    // Numbers rise in document order. If the element is 5 and the node after its content is 9,
    // nodes 6 to 8 are inside. Without a following node, every higher number is.
    PT_ParseTree* after = _PT_ParseTreeSkip(tree, element);
    return node->number > element->number && (!after || node->number < after->number);
}

// Items whose elements are about to leave the tree with element's content go first.
void DisposeItemsInside(IT_View view, IT_ItemList list, PT_ParseTree* element) {
    for (IT_Item item = list->items; item;) {
        // Read first, because disposing the item can free its record.
        IT_Item next = item->next;
        if (item->node && (item->node == element || Inside(view->tree, element, item->node)))
            _IT_ItemDispose(view, list, item);
        item = next;
    }
}

void DisposeParamsInside(IT_View view, IT_ItemList list, PT_ParseTree* element) {
    for (IT_ParamRecord* r = list->params; r;) {
        IT_ParamRecord* next = r->next;
        // The element's own record is left out; _IT_ParamDispose calls this function for its own
        // element and would otherwise recurse without end.
        if (r->node != element && Inside(view->tree, element, r->node)) {
            _IT_ParamDispose(view, list, r);
            // Disposing a record also disposes those nested in its element, and the saved next may
            // be one of them.
            next = list->params;  // the list changed: start again
        }
        r = next;
    }
}

// text in the tree's form as a buffer for the parser.
Indirect MarkupBuffer(const void* text, uint8_t textIsUnicode, uint8_t treeIsUnicode) {
    const UString tag = kUnicodeTag;
    if (textIsUnicode) {
        const auto* u = static_cast<const UString*>(text);
        uint32_t count = 0;
        while (u[count]) ++count;
        // The parsed nodes have to match the tree they will join, so the text is converted to the
        // tree's form and not kept in its own.
        if (treeIsUnicode) {
            Indirect out = IndirectInitialize(&tag, sizeof tag);
            if (out && IndirectAppendData(out, u, count * 2u) != kTSNoError) {
                IndirectDeallocate(out);
                return nullptr;
            }
            return out;
        }
        std::vector<char> narrow(size_t(count) + 1);
        U2CStringCopySafe(narrow.data(), u, count + 1, count);
        return IndirectInitialize(narrow.data(), uint32_t(std::strlen(narrow.data())));
    }
    const char* c = static_cast<const char*>(text);
    if (!treeIsUnicode) return IndirectInitialize(c, uint32_t(std::strlen(c)));
    uint32_t bytes = C2UStringByteCount(c);
    // Room for the tag, the text and a terminator. A byte count of 6 gives 5 units, and the buffer
    // takes 6 + 2 = 8 bytes: the tag and three units, without the terminator.
    std::vector<UString> wide(bytes / 2 + 2);
    wide[0] = tag;
    C2UStringCopySafe(wide.data() + 1, c, bytes + 2, kUnicodeNoLimit);
    return IndirectInitialize(wide.data(), bytes + 2);
}

TSError ParseMarkup(const void* text, uint8_t textIsUnicode, uint8_t treeIsUnicode,
                    PT_ParseTree** out) {
    *out = nullptr;
    Indirect buffer = MarkupBuffer(text, textIsUnicode, treeIsUnicode);
    if (!buffer) return kTSErrMemory;
    // Can succeed with a null tree, so callers test the markup as well as the error.
    TSError err = PT_ParseTreeLoad(buffer, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, out);
    IndirectDeallocate(buffer);
    return err;
}

// Counts without the terminator, in the form given and not the tree's: 10 characters are 10 bytes
// as 8-bit text and 20 as UTF-16.
uint32_t TextBytes(const void* text, uint8_t textIsUnicode) {
    if (!textIsUnicode) return uint32_t(std::strlen(static_cast<const char*>(text)));
    const auto* u = static_cast<const UString*>(text);
    uint32_t count = 0;
    while (u[count]) ++count;
    return count * 2u;
}

// An index past the end, or a null list, gives null.
IT_ParamRecord* ParamAt(IT_ItemList list, uint32_t index) {
    IT_ParamRecord* r = list ? list->params : nullptr;
    for (; r && index; --index) r = r->next;
    return r;
}

}  // namespace

TSError _IT_ParamCreate(IT_View view, IT_ItemList list, PT_ParseTree* element) {
    if (!view || !list || !element) return kTSErrParam;
    return AppendParam(list, element, 0);
}

TSError _IT_ParamDispose(IT_View view, IT_ItemList list, IT_ParamRecord* record) {
    if (!view || !list || !record) return kTSErrParam;
    // Nested records and items go while the element is still in the tree, because finding them
    // depends on its node numbers and on the nodes they point to.
    DisposeParamsInside(view, list, record->node);
    DisposeItemsInside(view, list, record->node);
    for (IT_ParamRecord** at = &list->params; *at; at = &(*at)->next)
        if (*at == record) {
            *at = record->next;
            break;
        }
    // The tree pointer is taken from the result, since the removal can change which node the tree
    // starts with.
    if (view->tree) view->tree = PT_ParseTreeRemove(view->tree, record->node, 1, 1);
    std::free(record);
    return kTSNoError;
}

TSError _IT_ParamModify(IT_View view, uint32_t index, const void* text, uint8_t textIsUnicode) {
    if (!view) return kTSErrParam;
    IT_ItemList list = view->list;
    IT_ParamRecord* record = ParamAt(list, index);
    if (!record) return kTSErrNotFound;
    // The placeholder may have been filled before, so whatever its old content created is disposed
    // before that content is removed.
    DisposeParamsInside(view, list, record->node);
    DisposeItemsInside(view, list, record->node);
    while (record->node->child)
        view->tree = PT_ParseTreeRemove(view->tree, record->node->child, 1, 1);
    // Null text is the way to empty a placeholder.
    if (!text) return kTSNoError;
    // Substituted markup may hold placeholders of its own: past the bounds they stay empty.
    uint32_t bytes = TextBytes(text, textIsUnicode);
    // Going past a limit is not an error: the placeholder stays empty and the page still loads.
    // The depth limit stops markup that contains its own placeholder, and the byte limit stops
    // markup that multiplies by holding several.
    if (record->depth >= IT_PARAM_DEPTH_LIMIT ||
        list->paramBytes + bytes > IT_PARAM_BYTE_LIMIT)
        return kTSNoError;
    // The total runs for the life of the list and is not reduced when text is replaced, so
    // repeated changes use up the same allowance.
    list->paramBytes += bytes;
    PT_ParseTree* markup = nullptr;
    TSError err = ParseMarkup(text, textIsUnicode, record->node->unicode, &markup);
    if (err != kTSNoError) return err;
    if (!markup) return kTSNoError;
    // Nested placeholders are recorded while the markup is still a tree of its own, so a failure
    // can be undone without touching the page. Each is one level deeper than the placeholder being
    // filled.
    err = Walk(markup, markup, nullptr, [&](PT_ParseTree* node) {
        return IsParam(node) ? AppendParam(list, node, record->depth + 1) : kTSNoError;
    });
    if (err != kTSNoError) {
        // Drop the records of the markup that will not join the tree.
        for (IT_ParamRecord* r = list->params; r;) {
            IT_ParamRecord* next = r->next;
            // Depth alone would also match records from other substitutions; the root tells this
            // markup's records apart, as it has not joined the page yet.
            if (r->depth == record->depth + 1 && r->node->root == markup) {
                for (IT_ParamRecord** at = &list->params; *at; at = &(*at)->next)
                    if (*at == r) { *at = r->next; break; }
                std::free(r);
            }
            r = next;
        }
        PT_ParseTreeDispose(markup);
        return err;
    }
    PT_ParseTreeInsertNode(view->tree, record->node, markup, 0);
    return kTSNoError;
}

IT_ItemList _IT_ItemListCreate(IT_View view, PT_ParseTree* first) {
    if (!view) return nullptr;
    auto* list = static_cast<IT_ItemListRecord*>(std::calloc(1, sizeof(IT_ItemListRecord)));
    if (!list) return nullptr;
    list->first = first;
    // Set before the substitution, because _IT_ParamModify works on view->list.
    view->list = list;
    PT_ParseTree* end = RunEnd(view->tree, first);
    TSError err = Walk(view->tree, first, end, [&](PT_ParseTree* node) {
        return IsParam(node) ? AppendParam(list, node, 0) : kTSNoError;
    });
    uint32_t index = 0;
    // The loop also reaches records that _IT_ParamModify appends, so placeholders inside
    // substituted markup are filled in turn until the limits stop them. The index advances even
    // for a record without a NAME, which keeps it in step with ParamAt.
    for (IT_ParamRecord* r = list->params; r && err == kTSNoError; r = r->next, ++index) {
        const void* name = _IT_SimpleFindAttribute(r->node, "NAME");
        if (!name) continue;
        std::vector<UString> key;
        if (r->node->unicode) {
            for (const auto* u = static_cast<const UString*>(name); *u; ++u) key.push_back(*u);
        } else {
            const char* c = static_cast<const char*>(name);
            key.resize(C2UStringByteCount(c) / 2 + 1);
            C2UStringCopySafe(key.data(), c, uint32_t(key.size() * 2), kUnicodeNoLimit);
            // Drops the terminator from the conversion, so both branches meet at the push below
            // with exactly one still to add.
            key.pop_back();
        }
        key.push_back(0);
        const uint16_t* text = nullptr;
        // The view's own values come first; the default table is asked only when they have no text
        // for the name.
        if (view->paramHash) text = HashLookupUnicode(view->paramHash, key.data(), nullptr);
        if (!text && gIT_DefaultHash) text = HashLookupUnicode(gIT_DefaultHash, key.data(), nullptr);
        if (text) err = _IT_ParamModify(view, index, text, 1);
        // Substitution changes the tree, so the end is found again before the walk for items uses
        // it.
        end = RunEnd(view->tree, list->first);
    }
    for (PT_ParseTree* node = first; node && node != end && err == kTSNoError;) {
        char tag[256];
        _IT_NodeName(node, tag);
        if (node->name && IT_ItemHandlerLookup(view, tag)) {
            err = _IT_ItemCreate(view, list, node, 0, 0);
            // The content of an element with a handler belongs to that item. The walk resumes
            // after its last node, and elements nested inside do not become items of the list.
            node = PT_ParseTreeGetNext(view->tree, _IT_ParseTreeFindLastNode(view->tree, node));
        } else {
            node = PT_ParseTreeGetNext(view->tree, node);
        }
    }
    // The ring is built once, after all items have listed their IDs.
    if (err == kTSNoError) err = _IT_ViewQueryFocus(_IT_ViewGetTop(view), nullptr);
    if (err != kTSNoError) {
        // A failure undoes everything, including the items already created, so a page has either a
        // full list or none.
        _IT_ItemListDispose(view, list);
        return nullptr;
    }
    return list;
}

TSError _IT_ViewInsertItem(IT_View view, uint8_t atStart, const void* text,
                           uint8_t textIsUnicode) {
    if (!view || !text) return kTSErrParam;
    // Insertion needs a loaded page: its element becomes the parent, and its form decides how the
    // markup is parsed.
    if (!view->page || !view->list) return kTSErrState;
    PT_ParseTree* markup = nullptr;
    TSError err = ParseMarkup(text, textIsUnicode, view->page->unicode, &markup);
    if (err != kTSNoError || !markup) return err;
    PT_ParseTree* last = markup;
    while (last->next) last = last->next;
    // The markup joins the page first, so that handlers see what encloses their elements.
    PT_ParseTreeInsertNode(view->tree, view->page, markup, atStart);
    // Found after the insertion, because at the start of the page other nodes follow the markup
    // and must not be taken for new items.
    PT_ParseTree* end = _PT_ParseTreeSkip(view->tree, last);
    // Gathered before any item is created, since creation runs handlers and those may change the
    // tree during the walk.
    std::vector<PT_ParseTree*> elements;
    for (PT_ParseTree* node = markup; node && node != end;) {
        char tag[256];
        _IT_NodeName(node, tag);
        if (node->name && IT_ItemHandlerLookup(view, tag)) {
            elements.push_back(node);
            node = PT_ParseTreeGetNext(view->tree, _IT_ParseTreeFindLastNode(view->tree, node));
        } else {
            node = PT_ParseTreeGetNext(view->tree, node);
        }
    }
    // Each goes first in turn at the start: the list holds them in reverse document order.
    for (size_t i = 0; i < elements.size() && err == kTSNoError; ++i)
        err = _IT_ItemCreate(view, view->list, elements[i], atStart, 1);
    // After an error the items created earlier stay on the page; only the one that failed has been
    // disposed, by _IT_ItemCreate.
    return err;
}

TSError IT_ViewInsertItem(IT_View view, uint8_t atStart, const char* markup) {
    return _IT_ViewInsertItem(view, atStart, markup, 0);
}

TSError IT_ViewInsertItemUnicode(IT_View view, uint8_t atStart, const UString* markup) {
    return _IT_ViewInsertItem(view, atStart, markup, 1);
}
