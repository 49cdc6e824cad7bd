// The game's access to the items of a view's current page by index: kinds, names, nodes,
// rectangles, values, titles and texts in both text forms, visibility and enabling, focus
// by index and deletion.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"

namespace {

// Finds the item of index (rule 1 and 3 of the family).
TSError ItemAt(IT_View view, int32_t index, IT_Item* out) {
    *out = nullptr;
    // Indexes count from 0. A null view or a negative index is a parameter error, while an index
    // past the end, or a view without a list, is reported as not found.
    if (!view || index < 0) return kTSErrParam;
    IT_Item item = view->list ? view->list->items : nullptr;
    for (; item && index; --index) item = item->next;
    if (!item) return kTSErrNotFound;
    *out = item;
    return kTSNoError;
}

// Adds a margin of 4 on each side: {10, 10, 50, 30} becomes {6, 6, 54, 34}.
DT_Rect Grown(const DT_Rect& r) { return {r.left - 4, r.top - 4, r.right + 4, r.bottom + 4}; }

// A setter's frame: the item's area is invalidated around the change, and after a success
// the view is validated so that the change shows with the next update.
void Invalidate(IT_View view, const DT_Rect& r) {
    const DT_Rect grown = Grown(r);
    if (view->context) DT_AddInvalidRect(view->context, &grown);
}

// The size is checked first because reading the tag takes two bytes. An empty or one-byte buffer
// therefore counts as 8-bit text.
bool IsUnicodeBuffer(Indirect h) {
    return h && IndirectGetSize(h) >= 2 && *reinterpret_cast<const UString*>(*h) == kUnicodeTag;
}

// The units of a buffer's UTF-16 text after the tag, up to a NUL.
std::vector<UString> Units(Indirect h) {
    std::vector<UString> out;
    const auto* u = reinterpret_cast<const UString*>(*h);
    // Starts at 1 to skip the tag. Halving the size drops an odd last byte: 7 bytes give 3 units,
    // the tag and at most two of text.
    for (uint32_t i = 1, n = IndirectGetSize(h) / 2u; i < n && u[i]; ++i) out.push_back(u[i]);
    return out;
}

std::string Bytes(Indirect h) {
    const char* c = *h;
    // The buffer need not end in a NUL, so its size bounds the scan as well.
    uint32_t n = IndirectGetSize(h);
    uint32_t len = 0;
    while (len < n && c[len]) ++len;
    return std::string(c, len);
}

// Text out of a handler's buffer, as 8 bits into 256 bytes.
void To8(Indirect h, char* out) {
    out[0] = '\0';
    if (IsUnicodeBuffer(h)) {
        std::vector<UString> u = Units(h);
        // Units returns the text without a terminator, and the copy below is given no source
        // length, so one is added.
        u.push_back(0);
        U2CStringCopySafe(out, u.data(), 256, 255);
    } else {
        std::snprintf(out, 256, "%s", Bytes(h).c_str());
    }
}

// Text out of a handler's buffer, as UTF-16 into 256 units; a surrogate pair is not cut.
void To16(Indirect h, UString* out) {
    out[0] = 0;
    std::vector<UString> u;
    if (IsUnicodeBuffer(h)) {
        u = Units(h);
    } else {
        std::string b = Bytes(h);
        // One unit more than the byte count asks for, which leaves room for the terminator. The
        // second resize then trims the vector to the text in front of the NUL.
        u.resize(C2UStringByteCount(b.c_str()) / 2 + 1);
        C2UStringCopySafe(u.data(), b.c_str(), uint32_t(u.size() * 2), kUnicodeNoLimit);
        u.resize(std::char_traits<char16_t>::length(reinterpret_cast<char16_t*>(u.data())));
    }
    size_t n = u.size() < 255 ? u.size() : 255;
    // With 300 units and a high surrogate in u[254], its low half would be u[255] and fall outside
    // the limit, so 254 units are kept. The test for n == 255 also guarantees that u[254] exists.
    if (n == 255 && u[254] >= 0xD800 && u[254] < 0xDC00) n = 254;
    for (size_t i = 0; i < n; ++i) out[i] = u[i];
    out[n] = 0;
}

// Builds the buffer that a set message carries; the caller must free it. Neither form stores a
// terminator: "abc" takes 3 bytes as 8-bit text and 8 bytes as UTF-16, the tag and three units.
// Null means that memory ran out.
Indirect BufferOf(const void* text, bool unicode) {
    if (!unicode) {
        const char* c = static_cast<const char*>(text);
        return IndirectInitialize(c, uint32_t(std::strlen(c)));
    }
    const auto* u = static_cast<const UString*>(text);
    uint32_t n = 0;
    while (u[n]) ++n;
    const UString tag = kUnicodeTag;
    Indirect h = IndirectInitialize(&tag, 2);
    // A buffer holding just the tag would pass for an empty text, so a failed append frees it and
    // reports null.
    if (h && IndirectAppendData(h, u, n * 2u) != kTSNoError) {
        IndirectDeallocate(h);
        return nullptr;
    }
    return h;
}

// Sends a getter message that fills a new buffer, handing the buffer to use.
TSError GetBuffer(IT_View view, int32_t index, uint32_t message, Indirect* out) {
    *out = nullptr;
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err != kTSNoError) return err;
    // The handler fills this buffer through the message's output pointer. On success it passes to
    // the caller, who must free it; on failure it is freed here and out stays null.
    Indirect h = IndirectAllocate(0);
    if (!h) return kTSErrMemory;
    err = _IT_ItemCallback(view, item, message, 0, h);
    if (err != kTSNoError) {
        IndirectDeallocate(h);
        return err;
    }
    *out = h;
    return kTSNoError;
}

TSError GetText8(IT_View view, int32_t index, uint32_t message, char* out) {
    if (!out) return kTSErrParam;
    // Cleared before the lookup, so that a bad index or a refusing handler leaves an empty string
    // instead of old contents.
    out[0] = '\0';
    Indirect h = nullptr;
    TSError err = GetBuffer(view, index, message, &h);
    if (err == kTSNoError) To8(h, out);
    IndirectDeallocate(h);
    return err;
}

TSError GetText16(IT_View view, int32_t index, uint32_t message, UString* out) {
    if (!out) return kTSErrParam;
    out[0] = 0;
    Indirect h = nullptr;
    TSError err = GetBuffer(view, index, message, &h);
    if (err == kTSNoError) To16(h, out);
    IndirectDeallocate(h);
    return err;
}

// Runs send on the item at index as one complete change. The old area is invalidated before send,
// since send may move or remove the item. Send's error is returned unchanged, and it skips the
// validation.
template <typename Send>
TSError Setter(IT_View view, int32_t index, Send send) {
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err != kTSNoError) return err;
    // Lives until the function returns, so it covers both the callback and the existence check
    // after it.
    ViewHold hold(view);
    Invalidate(view, item->rect);
    err = send(item);
    // The callback can lead to the view being disposed, so its existence is checked again before
    // it is used.
    if (err == kTSNoError && IT_ViewExists(view)) _IT_ViewValidate(view);
    return err;
}

TSError SetText(IT_View view, int32_t index, uint32_t message, const void* text, bool unicode) {
    if (!text) return kTSErrParam;
    return Setter(view, index, [&](IT_Item item) {
        // The buffer is made inside the callback, so a bad index costs no allocation. It is freed
        // as soon as the message returns, whatever the result, so a handler has to copy what it
        // wants to keep.
        Indirect h = BufferOf(text, unicode);
        if (!h) return TSError(kTSErrMemory);
        TSError err = _IT_ItemCallback(view, item, message, reinterpret_cast<uintptr_t>(h), nullptr);
        IndirectDeallocate(h);
        return err;
    });
}

// The flag reads 0 when the lookup fails, so callers who need to tell "off" from "no such item"
// must look at the error.
TSError GetFlag(IT_View view, int32_t index, uint32_t message, uint8_t* out) {
    if (!out) return kTSErrParam;
    *out = 0;
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    return err != kTSNoError ? err : _IT_ItemCallback(view, item, message, 0, out);
}

// Showing, hiding, enabling and disabling: the focus leaves what goes off and comes to
// what goes on when nothing holds it.
TSError SetFlag(IT_View view, int32_t index, uint32_t message, uint8_t on) {
    return Setter(view, index, [&](IT_Item item) {
        IT_View top = _IT_ViewGetTop(view);
        // Done before the message, while the item can still give up the focus in its normal state.
        // The item itself is passed along with the move.
        if (!on && top->focusItem == item) _IT_ViewMoveFocus(view, 1, nullptr, item, 0);
        TSError err = _IT_ItemCallback(view, item, message, on ? 1 : 0, nullptr);
        // After the message the view may be disposed or the item gone from the list. Touching item
        // would then be invalid, so the handler's result, which may be success, is returned at
        // once.
        if (err != kTSNoError || view->disposed || _IT_GetItemIndex(view->list, item) < 0) return err;
        // The focus IDs are emptied and asked for again, because showing or enabling can change
        // what the item offers. This must come before the focus query and the move below.
        IndirectSetSize(item->focusIDs, 0);
        _IT_ItemCallback(view, item, IT_MSG_LISTFOCUS, 0, item->focusIDs);
        _IT_ViewQueryFocus(top, nullptr);
        if (on && !top->focusID) _IT_ViewMoveFocus(view, 1, nullptr, nullptr, 0);
        return TSError(kTSNoError);
    });
}

void Upper255(const char* in, char out[256]) {
    size_t i = 0;
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // have. Text is cut at 255 bytes, so names that differ only beyond that compare as equal.
    for (; in[i] && i < 255; ++i) out[i] = char(std::toupper(static_cast<unsigned char>(in[i])));
    out[i] = '\0';
}

// Brings an attribute to 8-bit form, whichever form the node stores. A missing attribute and an
// empty one both give an empty string.
void NodeAttr8(PT_ParseTree* node, const char* attribute, char out[256]) {
    const void* v = _IT_SimpleFindAttribute(node, attribute);
    out[0] = '\0';
    if (!v) return;
    if (node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(v), 256, 255);
    else
        std::snprintf(out, 256, "%s", static_cast<const char*>(v));
}

// Without the first test, an item with a null handler would pass for a frame while
// gIT_FrameHandler is null.
bool IsFrame(IT_Item item) { return gIT_FrameHandler && item->handler == gIT_FrameHandler; }

// A frame's value is its nested view. Null can mean a failed message or a frame with no view in
// it; err tells the two apart.
IT_View NestedView(IT_View view, IT_Item item, TSError* err) {
    uintptr_t nested = 0;
    *err = _IT_ItemCallback(view, item, IT_MSG_GETVALUE, 0, &nested);
    return *err == kTSNoError ? reinterpret_cast<IT_View>(nested) : nullptr;
}

}  // namespace

TSError IT_ViewGetItemKind(IT_View view, int32_t index, char* out) {
    if (!out) return kTSErrParam;
    out[0] = '\0';
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err == kTSNoError) _IT_NodeName(item->node, out);
    return err;
}

TSError IT_ViewGetItemName(IT_View view, int32_t index, char* out) {
    if (!out) return kTSErrParam;
    out[0] = '\0';
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err == kTSNoError) NodeAttr8(item->node, "NAME", out);
    return err;
}

TSError IT_ViewGetItemNode(IT_View view, int32_t index, PT_ParseTree** out) {
    if (!out) return kTSErrParam;
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    *out = item ? item->node : nullptr;
    // On failure out has been set to null. On success it points at the item's own node, not at a
    // copy.
    return err;
}

TSError IT_ViewGetItemRect(IT_View view, int32_t index, DT_Rect* out) {
    if (!out) return kTSErrParam;
    *out = DT_Rect{};
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (item) *out = item->rect;
    return err;
}

TSError IT_ViewGetItemValue(IT_View view, int32_t index, uintptr_t* out) {
    if (!out) return kTSErrParam;
    *out = 0;
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    return err != kTSNoError ? err : _IT_ItemCallback(view, item, IT_MSG_GETVALUE, 0, out);
}

TSError IT_ViewGetItemVisible(IT_View view, int32_t index, uint8_t* out) {
    return GetFlag(view, index, IT_MSG_GETVISIBLE, out);
}

TSError IT_ViewGetItemEnabled(IT_View view, int32_t index, uint8_t* out) {
    return GetFlag(view, index, IT_MSG_GETENABLED, out);
}

TSError IT_ViewGetItemChars(IT_View view, int32_t index, uint32_t* out) {
    if (!out) return kTSErrParam;
    *out = 0;
    Indirect h = nullptr;
    TSError err = GetBuffer(view, index, IT_MSG_GETDATA, &h);
    if (err != kTSNoError) return err;
    if (IsUnicodeBuffer(h)) {
        // The units 0x41, 0xD83D, 0xDE00 count as 2, since the low half is passed over. The 8-bit
        // branch counts bytes up to the first NUL.
        for (UString u : Units(h))
            if (u < 0xDC00 || u > 0xDFFF) ++*out;  // a pair counts once
    } else {
        *out = uint32_t(Bytes(h).size());
    }
    IndirectDeallocate(h);
    return kTSNoError;
}

TSError IT_ViewGetItemTitle(IT_View view, int32_t index, char* out) {
    return GetText8(view, index, IT_MSG_GETTITLE, out);
}
TSError IT_ViewGetItemTitleUnicode(IT_View view, int32_t index, UString* out) {
    return GetText16(view, index, IT_MSG_GETTITLE, out);
}
TSError IT_ViewGetItemText(IT_View view, int32_t index, char* out) {
    return GetText8(view, index, IT_MSG_GETDATA, out);
}
TSError IT_ViewGetItemTextUnicode(IT_View view, int32_t index, UString* out) {
    return GetText16(view, index, IT_MSG_GETDATA, out);
}

// Fetches the item's data in the form asked for, converting if the handler answered in the other
// one. The caller owns the buffer in out and must free it; on failure out is null.
static TSError GetData(IT_View view, int32_t index, Indirect* out, bool unicode) {
    if (!out) return kTSErrParam;
    Indirect h = nullptr;
    TSError err = GetBuffer(view, index, IT_MSG_GETDATA, &h);
    *out = nullptr;
    if (err != kTSNoError) return err;
    const bool isUnicode = IsUnicodeBuffer(h);
    // The handler's buffer already has the right form and is handed over whole, without copying or
    // cutting it at a NUL.
    if (isUnicode == unicode) {
        *out = h;
        return kTSNoError;
    }
    Indirect converted = nullptr;
    if (unicode) {
        std::string b = Bytes(h);
        // Two units beyond the text: one for the tag and one spare at the end. If the byte count
        // is 6, u has 5 units and the new buffer takes 4 of them, the tag and three of text.
        std::vector<UString> u(C2UStringByteCount(b.c_str()) / 2 + 2);
        u[0] = kUnicodeTag;
        C2UStringCopySafe(u.data() + 1, b.c_str(), uint32_t((u.size() - 1) * 2), kUnicodeNoLimit);
        converted = IndirectInitialize(u.data(), uint32_t(u.size() - 1) * 2u);
    } else {
        std::vector<UString> u = Units(h);
        u.push_back(0);
        std::vector<char> c(u.size() + 1);
        U2CStringCopySafe(c.data(), u.data(), uint32_t(c.size()), kUnicodeNoLimit);
        // The length comes from strlen, so the terminator is not part of the data, as in BufferOf.
        converted = IndirectInitialize(c.data(), uint32_t(std::strlen(c.data())));
    }
    IndirectDeallocate(h);
    if (!converted) return kTSErrMemory;
    *out = converted;
    return kTSNoError;
}

TSError IT_ViewGetItemData(IT_View view, int32_t index, Indirect* out) {
    return GetData(view, index, out, false);
}
TSError IT_ViewGetItemDataUnicode(IT_View view, int32_t index, Indirect* out) {
    return GetData(view, index, out, true);
}

TSError IT_ViewSetItemRect(IT_View view, int32_t index, const DT_Rect* rect) {
    if (!rect) return kTSErrParam;
    return Setter(view, index, [&](IT_Item item) {
        // Setter invalidates the old rectangle and this adds the new one, so both places are
        // redrawn after a move.
        Invalidate(view, *rect);
        TSError err = _IT_ItemCallback(view, item, IT_MSG_SETRECT, reinterpret_cast<uintptr_t>(rect),
                                       nullptr);
        // The item takes the new rectangle after the handler accepts it, and after a check that
        // view and item are still there to be written to.
        if (err == kTSNoError && !view->disposed && _IT_GetItemIndex(view->list, item) >= 0)
            item->rect = *rect;
        return err;
    });
}

TSError IT_ViewSetItemValue(IT_View view, int32_t index, uintptr_t value) {
    return Setter(view, index, [&](IT_Item item) {
        return _IT_ItemCallback(view, item, IT_MSG_SETVALUE, value, nullptr);
    });
}

TSError IT_ViewSetItemTitle(IT_View view, int32_t index, const char* title) {
    return SetText(view, index, IT_MSG_SETTITLE, title, false);
}
TSError IT_ViewSetItemTitleUnicode(IT_View view, int32_t index, const UString* title) {
    return SetText(view, index, IT_MSG_SETTITLE, title, true);
}
TSError IT_ViewSetItemText(IT_View view, int32_t index, const char* text) {
    return SetText(view, index, IT_MSG_SETDATA, text, false);
}
TSError IT_ViewSetItemUnicode(IT_View view, int32_t index, const UString* text) {
    return SetText(view, index, IT_MSG_SETDATA, text, true);
}

TSError IT_ViewSetItemData(IT_View view, int32_t index, Indirect data) {
    if (!data) return kTSErrParam;
    // Unlike SetText, this passes the caller's own buffer to the handler and does not free it
    // here.
    return Setter(view, index, [&](IT_Item item) {
        return _IT_ItemCallback(view, item, IT_MSG_SETDATA, reinterpret_cast<uintptr_t>(data), nullptr);
    });
}
// Needs no conversion: the buffer goes on unchanged, and its form is marked by the tag at its
// start.
TSError IT_ViewSetItemDataUnicode(IT_View view, int32_t index, Indirect data) {
    return IT_ViewSetItemData(view, index, data);
}

TSError IT_ViewSetItemVisible(IT_View view, int32_t index, uint8_t visible) {
    return SetFlag(view, index, IT_MSG_SETVISIBLE, visible);
}
TSError IT_ViewSetItemEnabled(IT_View view, int32_t index, uint8_t enabled) {
    return SetFlag(view, index, IT_MSG_SETENABLED, enabled);
}

TSError IT_ViewSetFocusItem(IT_View view, int32_t index) {
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    return err != kTSNoError ? err : _IT_ViewSetFocus(view, item, 0, 1);
}

// The lookup decides whether the beep sounds; neither the item nor the focus is changed.
TSError IT_ViewFlagInvalidItem(IT_View view, int32_t index) {
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err == kTSNoError) SysBeep(7);
    return err;
}

TSError IT_ViewDeleteItem(IT_View view, int32_t index) {
    IT_Item item = nullptr;
    TSError err = ItemAt(view, index, &item);
    if (err != kTSNoError) return err;
    // Must come before the disposal, because the item's rectangle cannot be read afterwards.
    Invalidate(view, item->rect);
    err = _IT_ItemDispose(view, view->list, item);
    if (err == kTSNoError && IT_ViewExists(view)) _IT_ViewValidate(view);
    return err;
}

IT_View IT_ViewGetParentView(IT_View view) { return view ? view->parent : nullptr; }

TSError IT_ViewGetPageName(IT_View view, char* out) {
    if (!view || !out) return kTSErrParam;
    out[0] = '\0';
    if (!view->currentPage) return kTSErrState;
    // Longer names are cut to 255 bytes, so out needs room for 256.
    std::snprintf(out, 256, "%s", view->currentPage->name);
    return kTSNoError;
}

TSError IT_ViewGetPageNode(IT_View view, PT_ParseTree** out) {
    if (!view || !out) return kTSErrParam;
    *out = view->currentPage ? view->currentPage->element : nullptr;
    // A view without a current page gives null together with a state error.
    return view->currentPage ? kTSNoError : kTSErrState;
}

uint32_t IT_ViewGetItemCount(IT_View view) {
    uint32_t n = 0;
    for (IT_Item i = view && view->list ? view->list->items : nullptr; i; i = i->next) ++n;
    return n;
}

// Compares without regard to case and returns the first match in list order, so later items with
// the same name are not found this way. The result is an index for the other item calls, or -1.
int32_t IT_ViewGetNamedItem(IT_View view, const char* name) {
    if (!view || !name) return -1;
    char wanted[256];
    Upper255(name, wanted);
    int32_t index = 0;
    for (IT_Item i = view->list ? view->list->items : nullptr; i; i = i->next, ++index) {
        char own[256], upper[256];
        NodeAttr8(i->node, "NAME", own);
        Upper255(own, upper);
        // The test of own[0] keeps items without a name from matching an empty search name.
        if (own[0] && std::strcmp(upper, wanted) == 0) return index;
    }
    return -1;
}

int32_t IT_ViewGetFocusItem(IT_View view) {
    IT_View top = _IT_ViewGetTop(view);
    // The focus is recorded in the top view. It can lie in another view of the same tree, and this
    // view then reports -1.
    if (!top || top->focusView != view || !top->focusItem) return -1;
    return _IT_GetItemIndex(view->list, top->focusItem);
}

// Counts the items of a view and, right after each frame, those of its nested view, to any depth.
// Three items whose second is a frame holding four give 7. If a frame fails to answer, the count
// so far is returned.
int32_t IT_ViewGetNestedCount(IT_View view) {
    int32_t count = 0;
    for (IT_Item i = view && view->list ? view->list->items : nullptr; i; i = i->next) {
        ++count;
        if (!IsFrame(i)) continue;
        TSError err = kTSNoError;
        IT_View nested = NestedView(view, i, &err);
        if (err != kTSNoError) break;
        if (nested) count += IT_ViewGetNestedCount(nested);
    }
    return count;
}

// Finds item n in the same order that IT_ViewGetNestedCount counts, so the two walks must stay in
// step. The result is an index within outView, and depth tells how many frames were entered. Past
// the end it is -1.
int32_t IT_ViewGetNestedItem(IT_View view, int32_t n, IT_View* outView, int32_t* depth) {
    if (n < 0) return 0;
    if (outView) *outView = nullptr;
    if (depth) *depth = 0;
    int32_t local = 0;
    for (IT_Item i = view && view->list ? view->list->items : nullptr; i; i = i->next, ++local) {
        // The frame itself uses up one number before its contents. With three items, the second a
        // frame of four, n = 1 is the frame, n = 3 is item 1 inside it at depth 1, and n = 6 is
        // the third item.
        if (n-- == 0) {
            if (outView) *outView = view;
            return local;
        }
        if (!IsFrame(i)) continue;
        TSError err = kTSNoError;
        IT_View nested = NestedView(view, i, &err);
        if (err != kTSNoError) return local;
        if (!nested) continue;
        const int32_t inside = IT_ViewGetNestedCount(nested);
        if (n < inside) {
            int32_t d = 0;
            int32_t result = IT_ViewGetNestedItem(nested, n, outView, &d);
            // The nested call counts from its own view, so each level on the way back adds one.
            if (depth) *depth = d + 1;
            return result;
        }
        // The wanted item lies behind this frame, so all its contents are skipped at once.
        n -= inside;
    }
    return -1;
}

uint32_t IT_ViewGetParamCount(IT_View view) {
    uint32_t n = 0;
    for (IT_ParamRecord* r = view && view->list ? view->list->params : nullptr; r; r = r->next) ++n;
    return n;
}

// Works like IT_ViewGetNamedItem, but over the parameter records: caseless, first match, nameless
// records passed over.
int32_t IT_ViewGetNamedParam(IT_View view, const char* name) {
    if (!view || !name) return -1;
    char wanted[256];
    Upper255(name, wanted);
    int32_t index = 0;
    for (IT_ParamRecord* r = view->list ? view->list->params : nullptr; r; r = r->next, ++index) {
        char own[256], upper[256];
        NodeAttr8(r->node, "NAME", own);
        Upper255(own, upper);
        if (own[0] && std::strcmp(upper, wanted) == 0) return index;
    }
    return -1;
}

TSError IT_ViewGetParamNode(IT_View view, int32_t index, PT_ParseTree** out) {
    if (!view || !out) return kTSErrParam;
    *out = nullptr;
    // A negative index is a parameter error and one past the last record is not found; out is null
    // in both cases.
    if (index < 0) return kTSErrParam;
    IT_ParamRecord* r = view->list ? view->list->params : nullptr;
    for (; r && index; --index) r = r->next;
    if (!r) return kTSErrNotFound;
    *out = r->node;
    return kTSNoError;
}

// Sets a named text for one view, or in the shared default table when view is null. Existing
// entries of that name are removed before the new one is appended, so a name keeps one value.
TSError _IT_ViewParamText(IT_View view, const char* name, const void* text, uint8_t textIsUnicode) {
    if (!name || !text) return kTSErrParam;
    Hash** hash = view ? &view->paramHash : &gIT_DefaultHash;
    // The table is made on first use. It ignores case, so a name set again in other capitals
    // replaces the earlier value.
    if (!*hash && !(*hash = HashCreate(HASH_UNICODE | HASH_CASELESS))) return kTSErrMemory;
    std::vector<UString> key(256);
    // Names are cut to 255 units, so longer ones that agree up to there share an entry.
    C2UStringCopySafe(key.data(), name, uint32_t(key.size() * 2), 255);
    while (HashLookupUnicode(*hash, key.data(), nullptr)) HashRemoveUnicode(*hash, key.data());
    Indirect buffer = nullptr;
    const uint16_t* value = static_cast<const uint16_t*>(text);
    // Declared outside the branch because value may point into it until the append at the end.
    // UTF-16 text is used directly from the caller's memory.
    std::vector<UString> wide;
    if (!textIsUnicode) {
        const char* c = static_cast<const char*>(text);
        wide.resize(C2UStringByteCount(c) / 2 + 1);
        C2UStringCopySafe(wide.data(), c, uint32_t(wide.size() * 2), kUnicodeNoLimit);
        value = wide.data();
    }
    (void)buffer;
    return HashAppendUnicode(*hash, key.data(), value);
}

TSError IT_ViewParamText(IT_View view, const char* name, const char* text) {
    return _IT_ViewParamText(view, name, text, 0);
}

TSError IT_ViewParamUnicode(IT_View view, const char* name, const UString* text) {
    return _IT_ViewParamText(view, name, text, 1);
}
