// What a handler may ask of the tool while it runs: its view, its element's attributes read
// in the item's text form, and its font.
#include "interface/item_internal.h"

namespace {

// All three conditions matter: _IT_ItemDispose clears the node of a busy item whose element
// belongs to the page, so a handler still on the stack can outlive its element. The calls built on
// this test then return null or zero instead of reading the tree.
bool Running() { return gIT_CurrentView && gIT_CurrentItem && gIT_CurrentItem->node; }

uint8_t Unicode() { return Running() ? gIT_CurrentItem->node->unicode : 0; }

// Reads gIT_CurrentView without a test, so callers check Running() first.
PT_ParseTree* InterfaceElement() {
    return gIT_CurrentView->interfaceElement ? gIT_CurrentView->interfaceElement
                                             : gIT_CurrentView->tree;
}

}  // namespace

IT_View IT_ItemCallbackGetViewRef(void) { return gIT_CurrentView; }

uint8_t IT_ItemCallbackIsViewEnabled(void) {
    if (!gIT_CurrentView) return 0;
    // One hidden or disabled ancestor is enough for 0, even when the view's own flags are set.
    for (IT_View v = gIT_CurrentView; v; v = v->parent)
        if (!v->visible || !v->enabled) return 0;
    return 1;
}

const void* IT_ItemCallbackGetLabel(void) {
    return Running() ? gIT_CurrentItem->node->name : nullptr;
}

const void* IT_ItemCallbackGetParam(const char* name, uint8_t inherit) {
    if (!Running() || !name) return nullptr;
    return _IT_ParseTreeFindAttribute(InterfaceElement(), gIT_CurrentItem->node, nullptr, name,
                                      inherit);
}

const void* IT_ItemCallbackGetNesting(const char* tag, const char* attribute) {
    if (!Running() || !tag || !attribute) return nullptr;
    PT_ParseTree* element =
        _IT_ParseTreeFindParentTag(InterfaceElement(), gIT_CurrentItem->node, tag);
    return element ? _IT_SimpleFindAttribute(element, attribute) : nullptr;
}

// With no item running, Unicode() gives 0 and the value is read as 8-bit text.
int32_t IT_ItemCallbackGetNumber(const void* value) {
    return _IT_ParseAttributeGetNumber(Unicode(), value);
}

DT_Color IT_ItemCallbackGetColor(const void* value) {
    return _IT_ParseAttributeGetColor(Unicode(), value);
}

DT_Rect IT_ItemCallbackGetRect(const void* value) {
    // Zeroed first, so the caller gets a defined rectangle whatever the parser fills in.
    DT_Rect rect{};
    _IT_ParseAttributeGetRect(&rect, Unicode(), value);
    return rect;
}

uint8_t IT_ItemCallbackGetFlag(const void* value) {
    return _IT_ParseAttributeGetFlag(Unicode(), value) ? 1 : 0;
}

uint8_t IT_ItemCallbackGetAlign(int32_t* align) {
    if (!align) return 0;
    *align = 0;
    if (!Running()) return 0;
    PT_ParseTree* node = gIT_CurrentItem->node;
    // An enclosing CENTER element replaces the interface element as the root of the ALIGN search.
    PT_ParseTree* root = _IT_ParseTreeFindParentTag(InterfaceElement(), node, "CENTER");
    if (!root) root = InterfaceElement();
    const void* value = _IT_ParseTreeFindAttribute(root, node, nullptr, "ALIGN", 1);
    if (!value) return 0;
    *align = _IT_ParseAttributeGetAlign(node->unicode, value);
    // Returns 1 only if an ALIGN value was found; on the other paths *align stays 0.
    return 1;
}

// Color is the one output not reset here, so the caller presets it.
void IT_ItemCallbackGetFont(const char** face, int32_t* size, uint32_t* style, DT_Color* color,
                            const char** link) {
    if (face) *face = nullptr;
    if (size) *size = 0;
    if (style) *style = 0;
    if (link) *link = nullptr;
    if (!Running()) return;
    _IT_ParseTreeGetFontAttributes(InterfaceElement(), gIT_CurrentItem->node, face, size, style,
                                   color, link);
}
