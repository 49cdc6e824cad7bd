// The keyboard focus of a window: one record in the top view, the rings of focus IDs that
// items list, setting the focus (with the view procedure's right to refuse) and moving it.
#include <vector>

#include "interface/item_internal.h"

namespace {

// Returns a copy, so callers can walk the IDs while handlers rebuild the ring. The buffer's size
// is in bytes: 12 bytes hold 3 IDs.
std::vector<uint32_t> RingIDs(Indirect ring) {
    std::vector<uint32_t> ids;
    if (!ring) return ids;
    const auto* words = reinterpret_cast<const uint32_t*>(*ring);
    ids.assign(words, words + IndirectGetSize(ring) / 4u);
    return ids;
}

bool Holds(Indirect ids, uint32_t id) {
    for (uint32_t x : RingIDs(ids))
        if (x == id) return true;
    return false;
}

// Changes the record only. Telling the item that it lost the focus is up to the caller.
void ClearRecord(IT_View top) {
    top->focusView = nullptr;
    top->focusItem = nullptr;
    top->focusID = 0;
}

}  // namespace

TSError _IT_ViewGetFocus(IT_View view, IT_Item* item, int32_t* index, uint32_t* id) {
    IT_View top = _IT_ViewGetTop(view);
    // The record lives in the top view and covers the whole window, so a view that does not hold
    // the focus itself reports null, -1 and 0.
    const bool here = top && top->focusView == view && top->focusItem;
    if (item) *item = here ? top->focusItem : nullptr;
    if (index) *index = here ? _IT_GetItemIndex(view->list, top->focusItem) : -1;
    if (id) *id = here ? top->focusID : 0;
    return kTSNoError;
}

TSError _IT_ViewQueryFocus(IT_View view, Indirect out) {
    if (!view) return kTSErrParam;
    // The ring is allocated on first use and then reused, emptied before each refill.
    if (!view->focusRing && !(view->focusRing = IndirectAllocate(0))) return kTSErrMemory;
    IndirectSetSize(view->focusRing, 0);
    TSError err = _IT_ItemListQueryFocus(view, view->list, view->focusRing);
    // Appended only once this view's ring has been filled without error, and after what out
    // already holds.
    if (err == kTSNoError && out) err = IndirectAppend(out, view->focusRing);
    return err;
}

uint8_t _IT_ViewValidateFocus(IT_View view) {
    (void)view;
    return 1;
}

TSError _IT_ViewSetFocus(IT_View view, IT_Item item, uint32_t id, uint8_t keepOnRefusal) {
    IT_View top = _IT_ViewGetTop(view);
    if (!top) return kTSErrParam;
    IT_View targetView = view;
    IT_Item target = item;
    // An item without an ID means its first listed one, and an ID without an item is looked up. If
    // both are given they are taken as they are; if neither is, the focus is only removed.
    if (item && !id) {
        if (_IT_ItemFocusCount(item)) {
            id = reinterpret_cast<const uint32_t*>(*item->focusIDs)[0];
            _IT_GetObjectItem(view, view->list, id, &targetView, &target);
            // The ID was not found through the view's list, so the item that was passed in stands.
            if (!target) targetView = view, target = item;
        } else {
            // An item that lists no IDs cannot take the focus, so the call only clears the present
            // one.
            target = nullptr;
        }
    } else if (!item && id) {
        _IT_GetObjectItem(view, view->list, id, &targetView, &target);
    }
    if (targetView && targetView->list) {
        // Asking for the ID that already has the focus sends no messages.
        if (top->focusID && top->focusID != id) {
            IT_View oldView = top->focusView;
            IT_Item oldItem = top->focusItem;
            // The view procedure is asked before anything changes, so another error can still
            // return with the focus intact. Without keepOnRefusal a refusal is overridden. With
            // it, moving from 5 to 9 sends the old item 0 and then 5 again.
            TSError answer = _IT_ViewCallback(oldView, nullptr, oldItem, IT_VIEWMSG_FOCUSLEAVING);
            if (answer == kITErrFocusRefused && keepOnRefusal) {
                // Refused: the focus leaves and comes straight back to the same part.
                targetView = oldView;
                target = oldItem;
                id = top->focusID;
            } else if (answer != kTSNoError && answer != kITErrFocusRefused) {
                return answer;
            }
            // Cleared before the old item hears of it, so a focus query made from its handler
            // finds none.
            ClearRecord(top);
            TSError err = _IT_ItemCallback(oldView, oldItem, IT_MSG_FOCUS, 0, nullptr);
            if (err != kTSNoError) return err;
        }
        if (id && target && id != top->focusID) {
            // The record is written only after the item accepts. If its handler fails, nothing has
            // the focus.
            TSError err = _IT_ItemCallback(targetView, target, IT_MSG_FOCUS, id, nullptr);
            if (err != kTSNoError) return err;
            top->focusView = targetView;
            top->focusItem = target;
            top->focusID = id;
            err = _IT_ViewCallback(targetView, nullptr, target, IT_VIEWMSG_FOCUSCHANGED);
            if (err != kTSNoError) return err;
        }
    }
    if (top->dirty && !top->disposed) _IT_ViewValidate(top);
    return kTSNoError;
}

TSError _IT_ViewMoveFocus(IT_View view, uint8_t forwards, IT_View exceptView, IT_Item exceptItem,
                          uint32_t onlyID) {
    IT_View top = _IT_ViewGetTop(view);
    if (!top || !top->list) return kTSNoError;
    // A copy of the ring as last built; changes to items show here only after _IT_ViewQueryFocus
    // has run.
    std::vector<uint32_t> ids = RingIDs(top->focusRing);
    const size_t n = ids.size();
    if (!n) return kTSNoError;
    size_t start = n;  // nothing focused: forwards from the first, backwards from the last
    for (size_t i = 0; i < n; ++i)
        if (top->focusID && ids[i] == top->focusID) start = i;
    // The focused ID is left out of the round, so a ring with just that one has no candidates.
    const size_t candidates = start == n ? n : n - 1;
    for (size_t step = 1; step <= candidates; ++step) {
        // Wraps at both ends. With 4 IDs, forwards from index 3 gives (3 + 1) % 4 = 0, and
        // backwards from 0 gives (0 + 4 - 1) % 4 = 3. With nothing focused, backwards starts at 4
        // - 1 = 3.
        size_t at = start == n ? (forwards ? step - 1 : n - step)
                               : (forwards ? (start + step) % n : (start + n - step) % n);
        uint32_t id = ids[at];
        if (onlyID && id != onlyID) continue;
        if (exceptItem && Holds(exceptItem->focusIDs, id)) continue;
        if (exceptView && Holds(exceptView->focusRing, id)) continue;
        // The first ID that passes the filters is the only one tried; its result is returned as it
        // is.
        return _IT_ViewSetFocus(top, nullptr, id, 0);
    }
    // Nothing was eligible although the caller wanted the focus elsewhere, so it is removed. Here
    // the view procedure may refuse and keep it, which is why _IT_ItemDispose tests again
    // afterwards.
    if (exceptView || exceptItem || onlyID) return _IT_ViewSetFocus(top, nullptr, 0, 1);
    return kTSNoError;
}

uint32_t _IT_ViewNewFocusID(IT_View) {
    // One counter for the process keeps IDs unique within every window; 0 is no focus.
    static uint32_t next = 0;
    // The counter wraps from 4294967295 to 0, and the second step makes that 1.
    if (++next == 0) ++next;
    return next;
}
