// The handler registry: a global list of entries and one per view, newest first, looked up
// by upper-cased tag.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tessera/internal/interface.h"

// Installing puts a handler at the head of a view's list or of the global one, and lookup searches
// the view's list before the global one. Both pass the tag through UpperTag, so its case does not
// matter, and a newer entry hides an older one with the same tag without removing it.
IT_HandlerEntry* gIT_HandlerList = nullptr;
IT_View gIT_CurrentView = nullptr;
IT_Item gIT_CurrentItem = nullptr;
Hash* gIT_DefaultHash = nullptr;
IT_ItemHandler gIT_FrameHandler = nullptr;

namespace {

void UpperTag(char* out, const char* tag) {
    size_t i = 0;
    // The cast keeps negative char values out of toupper, where they are undefined, and the bound
    // leaves room for the terminator in 256 bytes.
    for (; tag[i] && i < 255; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(tag[i])));
    out[i] = '\0';
}

const IT_HandlerEntry* Find(const IT_HandlerEntry* entry, const char* upper) {
    for (; entry; entry = entry->next)
        if (std::strcmp(entry->tag, upper) == 0) return entry;
    return nullptr;
}

}  // namespace

TSError IT_ItemHandlerInstall(IT_View view, const char* tag, IT_ItemHandler proc) {
    if (!tag) return kTSErrParam;
    auto* entry = static_cast<IT_HandlerEntry*>(std::calloc(1, sizeof(IT_HandlerEntry)));
    if (!entry) return kTSErrMemory;
    UpperTag(entry->tag, tag);
    entry->proc = proc;
    IT_HandlerEntry** list = view ? &view->handlers : &gIT_HandlerList;
    entry->next = *list;
    *list = entry;
    return kTSNoError;
}

IT_ItemHandler IT_ItemHandlerLookup(IT_View view, const char* tag) {
    if (!tag) return nullptr;
    char upper[256];
    UpperTag(upper, tag);
    // An entry with a null proc still counts as found, so it hides a global handler for the same
    // tag.
    const IT_HandlerEntry* entry = view ? Find(view->handlers, upper) : nullptr;
    if (!entry) entry = Find(gIT_HandlerList, upper);
    return entry ? entry->proc : nullptr;
}

void _IT_HandlerListDispose(IT_HandlerEntry** list) {
    while (list && *list) {
        IT_HandlerEntry* next = (*list)->next;
        std::free(*list);
        *list = next;
    }
}
