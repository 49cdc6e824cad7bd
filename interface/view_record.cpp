// View records: making views in windows, the view list, the view procedure, disposal
// (deferred while a handler or procedure of the view runs), and views whose windows went.
#include <cstdlib>
#include <cstring>

#include "interface/item_internal.h"
#include "platform/sys_host_window.h"
#include "tessera/system.h"

// Keeps every live view in one global list, newest first, and uses membership in it as the test of
// whether a view pointer still stands for a view. Creation links the record in before the
// procedure first hears of it; disposal tells the procedure, unlinks the record, then takes down
// nested views and resources. A busy count holds the memory while a callback or disposal runs, and
// the record is freed once it is both disposed and no longer busy. Views whose windows have gone
// are swept out by the existence test and by window lookup.
IT_View gIT_ViewList = nullptr;

namespace {

// Compares pointers without reading the view, so it can be asked about a record that may already
// be freed.
bool Listed(IT_View view) {
    for (IT_View v = gIT_ViewList; v; v = v->next)
        if (v == view) return true;
    return false;
}

void Unlist(IT_View view) {
    // Walking the links instead of the records lets the head of the list be removed like any other
    // entry.
    for (IT_View* at = &gIT_ViewList; *at; at = &(*at)->next)
        if (*at == view) {
            *at = view->next;
            break;
        }
    // A loop standing on this view can no longer go on from it, which is why the loops that
    // dispose views restart at the head.
    view->next = nullptr;
}

bool WindowAlive(WindowRef window) {
    for (WindowRef w = SYS_FrontWindow(); w; w = SYS_NextWindow(w))
        if (w == window) return true;
    return false;
}

void ItemName(IT_Item item, char out[256]) {
    // The empty string must be in place first: strncat below appends to it, up to 255 characters
    // and a terminator. An item without a NAME leaves it empty, and the procedure then gets a null
    // name.
    out[0] = '\0';
    const void* name = item && item->node ? _IT_SimpleFindAttribute(item->node, "NAME") : nullptr;
    if (!name) return;
    if (item->node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(name), 256, 255);
    else
        std::strncat(out, static_cast<const char*>(name), 255);
}

}  // namespace

// Sends one message to the view's procedure. A null page means the current page, and a null item
// gives index -1. After the call the view may be freed, so a caller that still needs the record
// must hold its own busy count or ask whether it is still listed.
TSError _IT_ViewCallback(IT_View view, IT_Page* page, IT_Item item, uint32_t message) {
    if (!view || !view->proc) return kTSNoError;
    if (!page) page = view->currentPage;
    char itemName[256];
    ItemName(item, itemName);
    const int32_t index = item ? _IT_GetItemIndex(view->list, item) : -1;
    IT_View savedView = gIT_CurrentView;
    IT_Item savedItem = gIT_CurrentItem;
    // With no current view, a view the procedure creates gets no parent. The saved values are put
    // back afterwards, so nested callbacks unwind in order.
    gIT_CurrentView = nullptr;
    gIT_CurrentItem = nullptr;
    // A disposal from inside the procedure only marks the record while this count is up; the
    // release below then frees it.
    ++view->busy;
    TSError err = view->proc(view, view->refcon, message, page ? page->name : nullptr, index,
                             itemName[0] ? itemName : nullptr);
    gIT_CurrentView = savedView;
    gIT_CurrentItem = savedItem;
    --view->busy;
    _IT_ViewRelease(view);
    return err;
}

void _IT_ViewRelease(IT_View view) {
    // Frees only when both conditions hold, so the last one out, disposal or callback, does the
    // freeing.
    if (view && view->disposed && view->busy == 0) std::free(view);
}

TSError IT_ViewCreate(WindowRef window, const DT_Rect* rect, IT_ViewProc proc, uintptr_t refcon,
                      uintptr_t reserved, IT_View* out) {
    (void)reserved;
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (!window) return kTSErrParam;
    _IT_CheckForMissingWindows();
    auto* view = static_cast<IT_ViewRecord*>(std::calloc(1, sizeof(IT_ViewRecord)));
    if (!view) return kTSErrMemory;
    static uint32_t serials = 0;
    view->serial = ++serials;
    view->next = gIT_ViewList;
    // Listed before anything can fail, because the error path uses IT_ViewDispose, which refuses
    // unlisted views.
    gIT_ViewList = view;
    // A view made while another is current becomes nested in it.
    view->parent = gIT_CurrentView;
    view->window = window;
    const SysBox& bounds = window->port.portRect;
    view->rect = rect ? *rect : DT_Rect{bounds.left, bounds.top, bounds.right, bounds.bottom};
    // -1 means there is no window kind to restore. A second view in the same window finds the kind
    // already set and keeps -1, so its disposal leaves the kind alone.
    view->savedKind = -1;
    if (SysGetWindowKind(window) != IT_WINDOW_KIND) {
        view->savedKind = SysGetWindowKind(window);
        SysSetWindowKind(window, IT_WINDOW_KIND);
    }
    view->foreground = gDT_ColorBlack;
    view->background = gDT_ColorWhite;
    view->visible = view->enabled = view->dirty = 1;
    view->proc = proc;
    view->refcon = refcon;
    view->focusRing = IndirectAllocate(0);
    TSError err = view->focusRing ? kTSNoError : kTSErrMemory;
    IT_View top = _IT_ViewGetTop(view);
    if (err == kTSNoError && top == view) {
        view->context = DT_ContextCreate(window, 0);
        view->surface = DT_SurfaceCreateFromWindow(window);
        if (!view->context || !view->surface) err = kTSErrMemory;
    } else if (err == kTSNoError) {
        // A nested view borrows the top view's context and has no surface of its own; disposal
        // therefore releases these only for a view without a parent.
        view->context = top->context;
    }
    if (err == kTSNoError) err = _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_CREATED);
    if (err != kTSNoError) {
        // The procedure gets the closing messages here even if creation failed before it was sent
        // CREATED.
        IT_ViewDispose(view);
        return err;
    }
    // A new view speaks its parent's languages, else the user's; without a page yet this
    // only tells the procedure.
    const IT_View parent = view->parent;
    IT_ViewSetLanguageHint(view, parent && parent->languageHint[0] ? parent->languageHint : gIT_LanguageHint);
    if (!IT_ViewExists(view)) return kTSNoError;  // the procedure disposed it
    *out = view;
    return kTSNoError;
}

TSError IT_ViewDispose(IT_View view) {
    if (!view || !Listed(view)) return kTSErrParam;
    _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_PAGECLOSING);
    _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_DISPOSED);
    if (!Listed(view)) return kTSNoError;  // the procedure disposed it meanwhile
    // From here on lookups no longer find the view, and a second disposal of it returns an error.
    Unlist(view);
    ++view->busy;  // nothing frees the record before this call is done with it
    // Items that hold nested views (frames) dispose them as they go; nested views left
    // after that go with the view that holds them.
    _IT_ViewUnload(view);
    for (IT_View v = gIT_ViewList; v;) {
        if (v->parent == view) {
            IT_ViewDispose(v);
            // Disposing one view can remove others, its own nested views among them, so the search
            // starts over.
            v = gIT_ViewList;
        } else {
            v = v->next;
        }
    }
    // The window may have gone before the view, so it is looked up again before it is touched.
    if (view->window && view->savedKind >= 0 && WindowAlive(view->window))
        SysSetWindowKind(view->window, view->savedKind);
    if (view->window && view->ownsWindow && WindowAlive(view->window)) SYS_WindowDispose(view->window);
    if (!view->parent) {
        _IT_ImageCacheDispose(view);
        if (view->surface) DT_SurfaceDispose(view->surface);
        if (view->context) DT_ContextDispose(view->context);
    }
    view->surface = nullptr;
    view->context = nullptr;
    view->window = nullptr;
    view->ownsWindow = 0;
    if (view->paramHash) HashDispose(view->paramHash);
    view->paramHash = nullptr;
    IndirectDeallocate(view->focusRing);
    view->focusRing = nullptr;
    _IT_HandlerListDispose(&view->handlers);
    // Other views may hold the focus on this one; their links are cleared before the record can be
    // freed.
    for (IT_View v = gIT_ViewList; v; v = v->next)
        if (v->focusView == view) {
            v->focusView = nullptr;
            v->focusItem = nullptr;
            v->focusID = 0;
        }
    view->disposed = 1;
    --view->busy;
    _IT_ViewRelease(view);
    return kTSNoError;
}

void _IT_CheckForMissingWindows(void) {
    static bool recurse = false;
    // Disposal calls the view's procedure, which may call IT_ViewExists and come back here; the
    // flag stops a second sweep inside the first.
    if (recurse) return;
    recurse = true;
    for (IT_View v = gIT_ViewList; v;) {
        if (v->window && !WindowAlive(v->window)) {
            // Cleared first so that disposal neither restores the kind of a missing window nor
            // disposes it again.
            v->window = nullptr;
            v->ownsWindow = 0;
            if (!v->parent) {
                // The surface and context belonged to the window that went.
                if (v->surface) DT_SurfaceDispose(v->surface);
                v->surface = nullptr;
                if (v->context) DT_ContextDispose(v->context);
                v->context = nullptr;
            }
            IT_ViewDispose(v);
            v = gIT_ViewList;
        } else {
            v = v->next;
        }
    }
    recurse = false;
}

// Not a pure query: it may dispose views whose windows have gone, calling their procedures.
uint8_t IT_ViewExists(IT_View view) {
    _IT_CheckForMissingWindows();
    return view && Listed(view) ? 1 : 0;
}

uintptr_t IT_ViewGetRefcon(IT_View view) { return IT_ViewExists(view) ? view->refcon : 0; }

WindowRef IT_ViewFindWindow(IT_View view) { return IT_ViewExists(view) ? view->window : nullptr; }

IT_View IT_WindowFindView(WindowRef window) {
    _IT_CheckForMissingWindows();
    if (!window) return nullptr;
    // Three passes set the preference: the view that owns the window, then one without a parent,
    // then any view in it. Within a pass the newest wins, since the list runs newest first.
    for (IT_View v = gIT_ViewList; v; v = v->next)
        if (v->window == window && v->ownsWindow) return v;
    for (IT_View v = gIT_ViewList; v; v = v->next)
        if (v->window == window && !v->parent) return v;
    for (IT_View v = gIT_ViewList; v; v = v->next)
        if (v->window == window) return v;
    return nullptr;
}

uint8_t IT_ViewGetUnicode(IT_View view) {
    return IT_ViewExists(view) && view->tree ? view->tree->unicode : 0;
}

uintptr_t IT_ViewGetJSContext(void) { return 0; }
