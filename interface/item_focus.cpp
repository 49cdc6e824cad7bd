// The focus ring of a top view: every item's focus IDs in list order, and moving the focus
// along it.
#include <vector>

#include "interface/item_internal.h"

namespace {

std::vector<uint32_t> RingIDs(IT_View top) {
    std::vector<uint32_t> ids;
    if (!top->focusRing) return ids;
    uint32_t count = IndirectGetSize(top->focusRing) / 4u;
    const auto* words = reinterpret_cast<const uint32_t*>(*top->focusRing);
    ids.assign(words, words + count);
    return ids;
}

bool ItemHolds(IT_Item item, uint32_t id) {
    const auto* words = reinterpret_cast<const uint32_t*>(*item->focusIDs);
    for (uint32_t i = 0, n = _IT_ItemFocusCount(item); i < n; ++i)
        if (words[i] == id) return true;
    return false;
}

// Gives the focus to id (0: nobody), telling the item losing it and the one gaining it.
void SetFocus(IT_View top, IT_View view, IT_Item item, uint32_t id) {
    IT_View oldView = top->focusView;
    IT_Item oldItem = top->focusItem;
    top->focusView = view;
    top->focusItem = item;
    top->focusID = id;
    if (oldItem && (oldItem != item || !id)) _IT_ItemCallback(oldView, oldItem, IT_MSG_FOCUS, 0, nullptr);
    if (item && id) _IT_ItemCallback(view, item, IT_MSG_FOCUS, id, nullptr);
}

}  // namespace

TSError _IT_ViewQueryFocus(IT_View view) {
    IT_View top = _IT_ViewGetTop(view);
    if (!top) return kTSErrParam;
    if (!top->focusRing && !(top->focusRing = IndirectAllocate(0))) return kTSErrMemory;
    IndirectSetSize(top->focusRing, 0);
    return _IT_ItemListQueryFocus(top, top->list, top->focusRing);
}

TSError _IT_ViewMoveFocus(IT_View view, uint8_t forwards, IT_View exceptView, IT_Item exceptItem,
                          uint32_t exceptID) {
    IT_View top = _IT_ViewGetTop(view);
    if (!top) return kTSErrParam;
    std::vector<uint32_t> ids = RingIDs(top);
    const size_t n = ids.size();
    size_t start = n;  // nothing focused: forwards begins at 0, backwards at the last
    for (size_t i = 0; i < n; ++i)
        if (top->focusID && ids[i] == top->focusID) start = i;
    for (size_t step = 1; step <= n; ++step) {
        size_t at = start == n ? (forwards ? step - 1 : n - step)
                               : (forwards ? (start + step) % n : (start + n - step) % n);
        uint32_t id = ids[at];
        if (!id || id == exceptID || (exceptItem && ItemHolds(exceptItem, id))) continue;
        IT_View ownerView = nullptr;
        IT_Item owner = nullptr;
        _IT_GetObjectItem(top, top->list, id, &ownerView, &owner);
        if (!owner || (exceptView && ownerView == exceptView)) continue;
        SetFocus(top, ownerView, owner, id);
        return kTSNoError;
    }
    SetFocus(top, nullptr, nullptr, 0);
    return kTSNoError;
}
