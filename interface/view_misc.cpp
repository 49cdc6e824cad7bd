// What FRAME items ask of their nested views (moving, enabling, colours), and the language
// of a view's interface.
#include "interface/item_internal.h"

// Moves, enables and colours a nested view for the item that holds it, and answers which interface
// language the view uses. Moving and enabling go through the item list: each item's own rectangle
// or flag is read and set again while the view's record changes, so the items follow. The colour
// and language calls hand the question to the view's item list or localization table and change
// nothing in the view.
TSError _IT_ViewSetRect(IT_View view, const DT_Rect* rect) {
    if (!view || !rect) return kTSErrParam;
    // The offset must be taken before the new rectangle is stored. A view going from left 10 to 25
    // has dx 15, so an item at 12..20 goes to 27..35; a change of size alone moves no item.
    const int32_t dx = rect->left - view->rect.left, dy = rect->top - view->rect.top;
    if (dx || dy) {
        for (int32_t i = int32_t(IT_ViewGetItemCount(view)) - 1; i >= 0; --i) {
            DT_Rect r{};
            IT_ViewGetItemRect(view, i, &r);
            r = DT_Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            IT_ViewSetItemRect(view, i, &r);
        }
    }
    view->rect = *rect;
    return kTSNoError;
}

TSError _IT_ViewSetEnabled(IT_View view, uint8_t visible, uint8_t enabled) {
    if (!view) return kTSErrParam;
    view->visible = visible;
    view->enabled = enabled;
    // The view's new flags are already stored when each item gets its own flag back.
    for (int32_t i = int32_t(IT_ViewGetItemCount(view)) - 1; i >= 0; --i) {
        uint8_t on = 0;
        IT_ViewGetItemEnabled(view, i, &on);
        IT_ViewSetItemEnabled(view, i, on);
    }
    return kTSNoError;
}

TSError _IT_ViewGetItemColor(IT_View view, uint32_t id, DT_Color* fg, DT_Color* bg, uint8_t* found) {
    if (!view || !found) return kTSErrParam;
    *found = 0;
    // A view without a list succeeds with found 0, so callers must test found, not just the error.
    return view->list ? _IT_GetItemColor(view, view->list, id, fg, bg, found) : kTSNoError;
}

TSError IT_ViewGetLanguage(IT_View view, char* language, char* iso, UString* title) {
    if (language) language[0] = '\0';
    if (title) title[0] = 0;
    if (!IT_ViewExists(view)) return kTSErrParam;
    // Without a localization table this still succeeds, leaving the strings empty.
    if (!view->localization || (!language && !title)) return kTSNoError;
    return PT_InterfaceLookup(view->localization, view->interfaceName, view->languageHint, nullptr,
                              language, iso, title, nullptr);
}

uint8_t IT_ViewHasLanguage(IT_View view, const char* languages) {
    if (!IT_ViewExists(view) || !view->localization || !languages) return 0;
    char language[256];
    return PT_InterfaceLookup(view->localization, view->interfaceName, languages, nullptr, language,
                              nullptr, nullptr, nullptr) == kTSNoError ? 1 : 0;
}
