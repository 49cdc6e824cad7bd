// Walkers that send one message to the items of a list: drawing, idle, activation, ID
// searches, clicks, cursors, Edit commands and keys.
#include <cstring>

#include "interface/item_internal.h"

namespace {

// Messages reach items through _IT_ItemCallback. Broadcasts share SendAll, and ID searches share
// Owner, which asks the items in turn whether an ID is theirs. Point tests take list order as
// stacking order, last on top, and a point on a rect's right or bottom edge is outside it. Edit
// commands and keys start from the focus of the top view. Handlers answer in an IT_ActionRecord
// that is cleared first and, if they set handled but no view, completed with the item asked.
bool Holds(const DT_Rect& r, DT_Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Edges that only touch do not count: 0 to 10 and 10 to 20 do not meet. The tests on a alone
// reject an item rect without width or height, which the overlap tests could accept.
bool Meets(const DT_Rect& a, const DT_Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom &&
           a.left < a.right && a.top < a.bottom;
}

// Sends message to every item in order; the first error stops. The next item is taken
// before the call, so an item that disposes itself does not end the walk.
TSError SendAll(IT_View view, IT_ItemList list, uint32_t message, uintptr_t param,
                const DT_Rect* update) {
    if (!view || !list) return kTSErrParam;
    for (IT_Item item = list->items; item;) {
        IT_Item next = item->next;
        if (!update || Meets(item->rect, *update)) {
            TSError err = _IT_ItemCallback(view, item, message, param, nullptr);
            if (err != kTSNoError) return err;
        }
        item = next;
    }
    return kTSNoError;
}

// The first item to set owns wins, and later items are not asked. An item that leaves owns alone
// counts as a no, and a null list gives null.
IT_Item Owner(IT_View view, IT_ItemList list, uint32_t id) {
    for (IT_Item item = list ? list->items : nullptr; item; item = item->next) {
        uint8_t owns = 0;
        _IT_ItemCallback(view, item, IT_MSG_OWNS, id, &owns);
        if (owns) return item;
    }
    return nullptr;
}

void ClearRecord(IT_ActionRecord* record) { std::memset(record, 0, sizeof *record); }

// The focused view and item of the top view, both null without a focus.
IT_Item FocusedItem(IT_View view, IT_View* focusView) {
    IT_View top = _IT_ViewGetTop(view);
    *focusView = top ? top->focusView : nullptr;
    return top && top->focusView ? top->focusItem : nullptr;
}

// node->unicode tells whether the KEYS string is read as UString or as char. The match is
// case-sensitive, and c must not be 0, since strchr would then find the terminator and report a
// match.
bool KeysHold(const PT_ParseTree* node, char c) {
    const void* keys = _IT_SimpleFindAttribute(const_cast<PT_ParseTree*>(node), "KEYS");
    if (!keys) return false;
    if (node->unicode) {
        for (const auto* u = static_cast<const UString*>(keys); *u; ++u)
            if (*u == UString(static_cast<unsigned char>(c))) return true;
        return false;
    }
    return std::strchr(static_cast<const char*>(keys), c) != nullptr;
}

constexpr VirtKey kVirtTab = 146;
constexpr VirtKey kVirtReturn = 145;
constexpr VirtKey kVirtEnter = 149;
constexpr VirtKey kVirtEscape = 160;

// Maps a Command key to the character sought in KEYS: 'k' becomes 'K' (107 - 97 + 65 = 75), digits
// stay, and the period becomes '-', the sign Escape also gives. 0 means no shortcut.
char CommandShortcut(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return char(c);
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c == '.') return '-';
    return 0;
}

}  // namespace

TSError _IT_ItemListHandleActivate(IT_View view, IT_ItemList list, uint8_t active) {
    return SendAll(view, list, active ? IT_MSG_ACTIVATE : IT_MSG_DEACTIVATE, 0, nullptr);
}

TSError _IT_ItemListHandleDraw(IT_View view, IT_ItemList list, const DT_Rect* update) {
    // update serves twice, as the message parameter and as the filter in SendAll; null sends the
    // message to all items.
    return SendAll(view, list, IT_MSG_DRAW, reinterpret_cast<uintptr_t>(update), update);
}

TSError _IT_ItemListHandleIdle(IT_View view, IT_ItemList list) {
    return SendAll(view, list, IT_MSG_IDLE, 0, nullptr);
}

TSError _IT_ItemListHandleTest(IT_View view, IT_ItemList list, uint32_t id, uint8_t* found) {
    if (!found) return kTSErrParam;
    *found = Owner(view, list, id) ? 1 : 0;
    return kTSNoError;
}

TSError _IT_ItemListHandleHit(IT_View view, IT_ItemList list, uint32_t id,
                              IT_ActionRecord* record) {
    if (!record) return kTSErrParam;
    ClearRecord(record);
    IT_Item item = Owner(view, list, id);
    if (item) {
        record->handled = 1;
        record->view = view;
        record->item = item;
    }
    return kTSNoError;
}

// Follows an ID down through nested views. An owner that is not a frame item is the answer; a
// frame item is asked for its value, taken as the view inside it, and the search goes on there.
// Both outputs stay null, without an error, if a level has no owner, a frame gives no view, or 64
// levels pass.
TSError _IT_GetObjectItem(IT_View view, IT_ItemList list, uint32_t id, IT_View* outView,
                          IT_Item* outItem) {
    if (!outView || !outItem) return kTSErrParam;
    *outView = nullptr;
    *outItem = nullptr;
    for (int depth = 0; view && depth < 64; ++depth) {
        IT_Item item = Owner(view, list, id);
        if (!item) return kTSNoError;
        if (!gIT_FrameHandler || item->handler != gIT_FrameHandler) {
            *outView = view;
            *outItem = item;
            return kTSNoError;
        }
        uintptr_t nested = 0;
        _IT_ItemCallback(view, item, IT_MSG_GETVALUE, 0, &nested);
        view = reinterpret_cast<IT_View>(nested);
        list = view ? view->list : nullptr;
    }
    return kTSNoError;
}

TSError _IT_GetItemColor(IT_View view, IT_ItemList list, uint32_t id, DT_Color* fg, DT_Color* bg,
                         uint8_t* found) {
    if (!fg || !bg || !found) return kTSErrParam;
    IT_Item item = Owner(view, list, id);
    *found = item ? 1 : 0;
    if (!item) return kTSNoError;
    TSError err = _IT_ItemCallback(view, item, IT_MSG_GETFGCOLOR, id, fg);
    if (err == kTSNoError) err = _IT_ItemCallback(view, item, IT_MSG_GETBGCOLOR, id, bg);
    return err;
}

TSError _IT_ItemListHandleClick(IT_View view, IT_ItemList list, const MouseEvent* event,
                                IT_ActionRecord* record) {
    if (!view || !list || !event || !record) return kTSErrParam;
    ClearRecord(record);
    IT_Item hit = nullptr;
    for (IT_Item item = list->items; item; item = item->next) {
        if (!item->visible || !Holds(item->rect, event->local)) continue;
        hit = item;  // the last one under the point is on top; ask the topmost first below
    }
    // Visit from the last to the first: the list is singly linked, so walk backwards by index.
    for (IT_Item candidate = hit; candidate; candidate = _IT_GetPreviousItem(list, candidate)) {
        if (!candidate->visible || !Holds(candidate->rect, event->local)) continue;
        uint8_t yes = 0;
        _IT_ItemCallback(view, candidate, IT_MSG_CLICKTEST, reinterpret_cast<uintptr_t>(event),
                         &yes);
        // A refusal lets the click fall through to the items below. The first item that accepts
        // gets the track message and ends the walk, whatever the result.
        if (!yes) continue;
        TSError err = _IT_ItemCallback(view, candidate, IT_MSG_TRACK,
                                       reinterpret_cast<uintptr_t>(event), record);
        // A handler that already named a view keeps its answer, so an action inside a nested view
        // is not credited to the outer item.
        if (record->handled && !record->view) {
            record->view = view;
            record->item = candidate;
        }
        return err;
    }
    return kTSNoError;
}

// Only the topmost visible item under the point is asked, with no click test and no fall-through.
// Where no item lies, cursor keeps the value the caller gave it.
TSError _IT_ItemListHandleCursor(IT_View view, IT_ItemList list, const MouseEvent* event,
                                 int16_t* cursor) {
    if (!view || !list || !event || !cursor) return kTSErrParam;
    IT_Item over = nullptr;
    for (IT_Item item = list->items; item; item = item->next)
        if (item->visible && Holds(item->rect, event->local)) over = item;
    if (!over) return kTSNoError;
    return _IT_ItemCallback(view, over, IT_MSG_CURSOR, reinterpret_cast<uintptr_t>(event), cursor);
}

TSError _IT_ItemListHandleEdit(IT_View view, IT_ItemList list, int16_t n,
                               IT_ActionRecord* record) {
    if (!view || !record) return kTSErrParam;
    (void)list;
    ClearRecord(record);
    IT_View focusView = nullptr;
    IT_Item focused = FocusedItem(view, &focusView);
    // Numbers 0 to 15 are sent as IT_MSG_EDIT + n; any other number, or no focus, leaves the
    // record cleared without an error.
    if (!focused || n < 0 || n > 15) return kTSNoError;
    TSError err = _IT_ItemCallback(focusView, focused, IT_MSG_EDIT + uint32_t(n), 0, record);
    if (record->handled && !record->view) {
        record->view = focusView;
        record->item = focused;
    }
    return err;
}

TSError _IT_ItemListHandleKey(IT_View view, IT_ItemList list, const KeyEvent* event,
                              IT_ActionRecord* record) {
    if (!view || !event || !record) return kTSErrParam;
    ClearRecord(record);
    // Tab is taken before anything else, so the focused item is not sent the key. It counts as
    // handled even if moving the focus fails.
    if (event->virtKey == kVirtTab) {
        record->handled = 1;
        return _IT_ViewMoveFocus(view, (event->modifiers & kInputShift) ? 0 : 1, nullptr, nullptr, 0);
    }
    TSError err = kTSNoError;
    char shortcut = 0;
    // Command keys skip the focused item and go straight to the KEYS search. Other keys go to the
    // focused item first, and only what it leaves unhandled can act as a shortcut.
    if (event->modifiers & kInputCommand) {
        shortcut = CommandShortcut(event->character);
    } else {
        IT_View focusView = nullptr;
        IT_Item focused = FocusedItem(view, &focusView);
        if (focused) {
            err = _IT_ItemCallback(focusView, focused, IT_MSG_KEY,
                                   reinterpret_cast<uintptr_t>(event), record);
            if (record->handled && !record->view) {
                record->view = focusView;
                record->item = focused;
            }
        }
        // An item whose KEYS hold '+' answers Return and Enter, and one with '-' answers Escape,
        // when the focused item does not take the key.
        if (event->virtKey == kVirtReturn || event->virtKey == kVirtEnter) shortcut = '+';
        if (event->virtKey == kVirtEscape) shortcut = '-';
    }
    // A held key must not fire a shortcut again and again; the focused item has already had its
    // turn with the repeat.
    if (event->modifiers & kInputAutoKey) shortcut = 0;
    if (!shortcut || record->handled || !list) return err;
    for (IT_Item item = list->items; item; item = item->next) {
        if (!KeysHold(item->node, shortcut)) continue;
        record->handled = 1;
        record->view = view;
        record->item = item;
        return _IT_ItemCallback(view, item, IT_MSG_SHORTCUT, 0, nullptr);
    }
    // No item here holds the key, so frame items are offered the event in order until one handles
    // it. The next item is read first in case the callback disposes this one.
    for (IT_Item item = list->items; item && !record->handled;) {
        IT_Item next = item->next;
        if (gIT_FrameHandler && item->handler == gIT_FrameHandler)
            err = _IT_ItemCallback(view, item, IT_MSG_KEY, reinterpret_cast<uintptr_t>(event),
                                   record);
        item = next;
    }
    return err;
}

TSError _IT_ItemListQueryFocus(IT_View view, IT_ItemList list, Indirect ring) {
    if (!view || !ring) return kTSErrParam;
    for (IT_Item item = list ? list->items : nullptr; item; item = item->next) {
        // Emptied first so that IDs from an earlier query do not pile up; the item refills it, and
        // the IDs join the ring in list order.
        IndirectSetSize(item->focusIDs, 0);
        TSError err = _IT_ItemCallback(view, item, IT_MSG_LISTFOCUS, 0, item->focusIDs);
        if (err == kTSNoError) err = IndirectAppend(ring, item->focusIDs);
        if (err != kTSNoError) return err;
    }
    return kTSNoError;
}
