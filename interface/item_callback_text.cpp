// Handler calls about the item's content (its runs of text and nodes with their fonts),
// the focus, redrawing, and the languages of the view's interface.
#include <cstdio>
#include <cstring>

#include "interface/item_internal.h"

namespace {

// Guards each call that reads the item's element, which may be null once the item was disposed
// during its own handler.
bool Running() { return gIT_CurrentView && gIT_CurrentItem && gIT_CurrentItem->node; }

PT_ParseTree* Root() {
    return gIT_CurrentView->interfaceElement ? gIT_CurrentView->interfaceElement : gIT_CurrentView->tree;
}

// Shared by the run and node walks. The font search is skipped when the caller wants none of its
// outputs, and a null node leaves the outputs as Clear set them.
void Fonts(PT_ParseTree* node, const char** face, int32_t* size, uint32_t* style, DT_Color* color,
           const char** link, uint32_t* parent) {
    if (!node) return;
    if (face || size || style || color || link)
        _IT_ParseTreeGetFontAttributes(Root(), node, face, size, style, color, link);
    // A node without a parent reports 0.
    if (parent) *parent = node->parent ? node->parent->number : 0;
}

// Called before the early returns, so a walk that ends or fails leaves no stale values. Color is
// not among the cleared outputs.
void Clear(const char** face, int32_t* size, uint32_t* style, const char** link, uint32_t* parent) {
    if (face) *face = nullptr;
    if (size) *size = 0;
    if (style) *style = 0;
    if (link) *link = nullptr;
    if (parent) *parent = 0;
}

// The node after the item's last content node (null: the tree's end).
PT_ParseTree* ContentEnd(PT_ParseTree* element) { return _PT_ParseTreeSkip(element->root, element); }

}  // namespace

TSError IT_ItemCallbackGrabFocus(uint32_t id) {
    if (!gIT_CurrentView) return kTSErrState;
    IT_View top = _IT_ViewGetTop(gIT_CurrentView);
    // The search starts at the top view, so the ID may belong to another item than the caller. The
    // last argument, 0, means that a refusal by the view procedure does not hold the focus back;
    // an ID of 0 takes the focus away.
    return _IT_ViewSetFocus(top, nullptr, id, 0);
}

// An iterator: pass null for the first run, then the pointer returned last. The position is
// recognised by that pointer and not by the characters, so a copy of the text does not work.
const void* IT_ItemCallbackGetNextRun(const void* text, const char** face, int32_t* size, uint32_t* style,
                                      DT_Color* color, const char** link, uint32_t* parent) {
    Clear(face, size, style, link, parent);
    if (!Running()) return nullptr;
    PT_ParseTree* element = gIT_CurrentItem->node;
    if (!element->child) return nullptr;
    PT_ParseTree* start = element;
    if (text) {
        start = nullptr;
        for (PT_ParseTree* n = element->child, *end = ContentEnd(element); n && n != end;
             n = PT_ParseTreeGetNext(element->root, n))
            if (n->data == text) start = n;
        // A pointer that belongs to no node of this item ends the walk.
        if (!start) return nullptr;
    }
    PT_ParseTree* end = ContentEnd(element);
    // The step comes before the test, so the start node is never returned; for a first call that
    // start is the element itself, and its first child is the first candidate.
    for (PT_ParseTree* n = PT_ParseTreeGetNext(element->root, start); n && n != end;
         n = PT_ParseTreeGetNext(element->root, n)) {
        if (n->kind != PT_KIND_TEXT || !n->data) continue;
        // Only the first unit is read, at the width the node uses, so a non-null result is a run
        // with at least one character.
        const bool empty = n->unicode ? *static_cast<const UString*>(n->data) == 0
                                      : *static_cast<const char*>(n->data) == 0;
        if (empty) continue;
        Fonts(n, face, size, style, color, link, parent);
        return n->data;
    }
    return nullptr;
}

PT_ParseTree* IT_ItemCallbackGetNextNode(PT_ParseTree* node, const char** face, int32_t* size,
                                         uint32_t* style, DT_Color* color, const char** link,
                                         uint32_t* parent) {
    Clear(face, size, style, link, parent);
    if (!Running()) return nullptr;
    PT_ParseTree* element = gIT_CurrentItem->node;
    if (!element->child) return nullptr;
    PT_ParseTree* end = ContentEnd(element);
    // Visits elements as well as text, without skipping empty ones. A given node has to come from
    // this item's element, since the walk simply continues from it up to the end of the content.
    PT_ParseTree* next = node ? PT_ParseTreeGetNext(element->root, node) : element->child;
    if (!next || next == end) return nullptr;
    Fonts(next, face, size, style, color, link, parent);
    return next;
}

uint8_t IT_ItemCallbackIsLocalized(void) { return gIT_CurrentView && gIT_CurrentView->localization ? 1 : 0; }

uint32_t IT_ItemCallbackGetLanguageCount(void) {
    if (!gIT_CurrentView) return 0;
    // A view without localization counts as having one language, index 0, which the title calls
    // report as "English".
    if (!gIT_CurrentView->localization) return 1;
    const int32_t n = PT_InterfaceCount(gIT_CurrentView->localization, gIT_CurrentView->interfaceName);
    // A negative count becomes 0 instead of wrapping to a huge unsigned value.
    return n > 0 ? uint32_t(n) : 0;
}

// A title buffer needs room for 256 units. Without localization the language code stays empty
// while the title is filled.
uint32_t IT_ItemCallbackGetLanguageIndex(char* language, UString* title) {
    if (language) language[0] = '\0';
    if (title) title[0] = 0;
    if (!gIT_CurrentView) return 0;
    if (!gIT_CurrentView->localization) {
        if (title) C2UStringCopySafe(title, "English", 256 * sizeof(UString), 255);
        return 0;
    }
    // Starts at 0, so a lookup that sets no position yields index 0; the lookup's own result is
    // not examined.
    int32_t position = 0;
    PT_InterfaceLookup(gIT_CurrentView->localization, gIT_CurrentView->interfaceName,
                       gIT_CurrentView->languageHint, nullptr, language, nullptr, title, &position);
    return position > 0 ? uint32_t(position) : 0;
}

uint8_t IT_ItemCallbackGetLanguageNameByIndex(uint32_t index, char* language) {
    if (language) language[0] = '\0';
    if (!gIT_CurrentView) return 0;
    // Index 0 succeeds with an empty language code, which agrees with the count of 1; other
    // indexes fail.
    if (!gIT_CurrentView->localization) return index == 0 ? 1 : 0;
    return PT_InterfaceIndex(gIT_CurrentView->localization, gIT_CurrentView->interfaceName,
                             int32_t(index), nullptr, language, nullptr, nullptr) == kTSNoError ? 1 : 0;
}

uint8_t IT_ItemCallbackGetLanguageTitleByIndex(uint32_t index, UString* title) {
    if (title) title[0] = 0;
    if (!gIT_CurrentView) return 0;
    if (!gIT_CurrentView->localization) {
        // Tested before the title is written, so a failed call leaves it empty.
        if (index != 0) return 0;
        if (title) C2UStringCopySafe(title, "English", 256 * sizeof(UString), 255);
        return 1;
    }
    return PT_InterfaceIndex(gIT_CurrentView->localization, gIT_CurrentView->interfaceName,
                             int32_t(index), nullptr, nullptr, nullptr, title) == kTSNoError ? 1 : 0;
}
