// The page list of an INTERFACE: pages in document order and in 31 buckets by NAME.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/item_internal.h"

// Walks a parse tree once and builds a list of its PAGE elements, each linked twice: in document
// order, for lookup by index, and in a hash bucket, for lookup by name. The hash of a name decides
// the bucket both when a page is added and when it is looked up, so the two must use the same
// function. The list owns its page records but only points at the tree's nodes.
uint32_t _IT_PageBucket(const char* name) {
    uint32_t h = 0;
    // Bytes are read unsigned so that characters above 127 hash without sign extension. "AB" gives
    // 65, then 260 ^ 66 = 326, which is bucket 16 of 31; a null or empty name gives bucket 0.
    for (const auto* c = reinterpret_cast<const unsigned char*>(name); c && *c; ++c)
        h = (h << 2) ^ (h >> 29) ^ *c;
    return h % IT_PAGE_BUCKETS;
}

namespace {

// A missing NAME leaves an empty string, and a long one is cut to 255 characters.
void CopyName(char out[256], const PT_ParseTree* node) {
    const void* name = _IT_SimpleFindAttribute(const_cast<PT_ParseTree*>(node), "NAME");
    out[0] = '\0';
    if (!name) return;
    if (node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(name), 256, 255);
    else
        std::snprintf(out, 256, "%s", static_cast<const char*>(name));
}

void CopyTitle(UString out[256], const PT_ParseTree* node) {
    const void* title = _IT_SimpleFindAttribute(const_cast<PT_ParseTree*>(node), "TITLE");
    out[0] = 0;
    if (!title) return;
    if (node->unicode) {
        const auto* u = static_cast<const UString*>(title);
        uint32_t i = 0;
        // Stops at 255 units to leave room for the terminating zero.
        for (; u[i] && i < 255; ++i) out[i] = u[i];
        out[i] = 0;
    } else {
        C2UStringCopySafe(out, static_cast<const char*>(title), 256 * sizeof(UString), 255);
    }
}

}  // namespace

IT_PageList* _IT_PageListCreate(PT_ParseTree* first) {
    auto* list = static_cast<IT_PageList*>(std::calloc(1, sizeof(IT_PageList)));
    if (!list) return nullptr;
    list->first = first;
    PT_ParseTree* tree = first ? first->root : nullptr;
    // The walk ends at the node after the parent's subtree; a null end lets it run to the end of
    // the tree.
    PT_ParseTree* end = first && first->parent ? _PT_ParseTreeSkip(tree, first->parent) : nullptr;
    IT_Page** tail = &list->pages;
    for (PT_ParseTree* node = first; node && node != end;) {
        if (!_PT_ParseTreeIsElement(node, "PAGE")) {
            node = PT_ParseTreeGetNext(tree, node);
            continue;
        }
        auto* page = static_cast<IT_Page*>(std::calloc(1, sizeof(IT_Page)));
        if (!page) {
            // Pages linked so far are freed with the list, so the caller gets a whole list or
            // none.
            _IT_PageListDispose(list);
            return nullptr;
        }
        page->element = node;
        CopyName(page->name, node);
        CopyTitle(page->title, node);
        *tail = page;
        tail = &page->next;
        // Appending at the bucket's end keeps document order there, so of two pages with the same
        // name the lookup finds the earlier one.
        IT_Page** bucket = &list->buckets[_IT_PageBucket(page->name)];
        while (*bucket) bucket = &(*bucket)->nextInBucket;
        *bucket = page;
        ++list->count;
        node = _PT_ParseTreeSkip(tree, node);  // a PAGE inside a PAGE is no page
    }
    return list;
}

void _IT_PageListDispose(IT_PageList* list) {
    if (!list) return;
    while (list->pages) {
        // The next link is read before its page is freed. Buckets share these records and need no
        // pass of their own.
        IT_Page* next = list->pages->next;
        std::free(list->pages);
        list->pages = next;
    }
    std::free(list);
}

uint32_t _IT_GetPageCount(IT_PageList* list) { return list ? list->count : 0; }

// Names match exactly, including case.
IT_Page* _IT_GetPageByName(IT_PageList* list, const char* name) {
    if (!list || !name) return nullptr;
    for (IT_Page* p = list->buckets[_IT_PageBucket(name)]; p; p = p->nextInBucket)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

// The index counts from 0; one past the end, or a null list, gives null.
IT_Page* _IT_GetPageByIndex(IT_PageList* list, uint32_t index) {
    IT_Page* p = list ? list->pages : nullptr;
    for (; p && index; --index) p = p->next;
    return p;
}
