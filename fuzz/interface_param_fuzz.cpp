// PARAM substitution with an arbitrary text that may name its own placeholder: the depth
// and size bounds hold, and the items made from it go again with the page.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessera/internal/interface.h"

namespace {

TSError Counter(WindowRef, CGrafPtr, PT_ParseTree*, Indirect, uint32_t message, uintptr_t,
                void* result) {
    if (message == IT_MSG_GETVISIBLE) *static_cast<uint8_t*>(result) = 1;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0;
    if (!opened) return 0;
    // The text, as UTF-16 units; a fixed page with two placeholders of the same name.
    std::vector<uint16_t> text(size / 2 + 1, 0);
    if (size >= 2) std::memcpy(text.data(), data, (size / 2) * 2);
    for (auto& u : text)
        if (u == 0) u = ' ';
    text.back() = 0;
    static const char kPage[] = "<INTERFACE><PAGE><PARAM NAME=p></PARAM><T></T><PARAM NAME=P></PARAM></PAGE></INTERFACE>";
    Indirect markup = IndirectInitialize(kPage, sizeof kPage - 1);
    IT_ViewRecord view{};
    if (_PT_ParseTreeLoadMarkup(markup, &view.tree) != 0) std::abort();
    IndirectDeallocate(markup);
    view.interfaceElement = view.tree;
    view.page = view.tree->child;
    view.visible = view.enabled = 1;
    IT_ItemHandlerInstall(&view, "T", Counter);
    IT_ItemHandlerInstall(&view, "B", Counter);
    gIT_DefaultHash = HashCreate(HASH_UNICODE | HASH_CASELESS);
    const uint16_t key[] = {'p', 0};
    HashInsertUnicode(gIT_DefaultHash, key, text.data());
    IT_ItemList list = _IT_ItemListCreate(&view, view.page->child);
    if (list) {
        uint32_t params = 0;
        for (IT_ParamRecord* r = list->params; r; r = r->next) {
            ++params;
            if (r->depth > IT_PARAM_DEPTH_LIMIT) std::abort();
        }
        if (list->paramBytes > IT_PARAM_BYTE_LIMIT) std::abort();
        _IT_ItemListDispose(&view, list);
    }
    HashDispose(gIT_DefaultHash);
    gIT_DefaultHash = nullptr;
    _IT_HandlerListDispose(&view.handlers);
    IndirectDeallocate(view.focusRing);
    PT_ParseTreeDispose(view.tree);
    return 0;
}
