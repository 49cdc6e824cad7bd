// Drawing a view through its top view's off-screen surface, keeping the window in step
// (invalidation and validation), and idle work.
#include <climits>
#include <string>
#include <vector>

#include "interface/item_internal.h"
#include "platform/sys_host_window.h"

namespace {

// Clips a context for the duration of a change or a drawing and puts the old clip back.
class ClipScope {
public:
    // Saves the old clip before setting the new one. A null context makes the whole scope do
    // nothing.
    ClipScope(DT_Context context, const DT_Rect& clip) : context_(context) {
        if (!context_) return;
        saved_ = DT_GetClipRegion(context_);
        DT_SetClipRect(context_, &clip);
    }
    // The saved region belongs to this scope, so it is disposed of after it has been put back.
    ~ClipScope() {
        if (!context_ || !saved_) return;
        DT_SetClipRegion(context_, saved_);
        DT_RegionDispose(saved_);
    }
    // A copy would restore and dispose of the same saved region a second time.
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    DT_Context context_;
    DT_Region saved_ = nullptr;
};

}  // namespace

TSError _IT_ViewHandleDraw(IT_View view, const DT_Rect* update, uint8_t noBlit) {
    if (!view) return kTSErrParam;
    // While an item's handler runs, just the given view is drawn; otherwise drawing starts at the
    // top view, so that nested views are drawn in place.
    IT_View target = gIT_CurrentItem ? view : _IT_ViewGetTop(view);
    IT_View top = _IT_ViewGetTop(target);
    DT_Surface surface = top ? top->surface : nullptr;
    // Draws to the top view's surface if there is one, else straight to the view's own context.
    // With neither there is nothing to draw on, and that is no error.
    DT_Context context = surface ? surface : target->context;
    if (!context) return kTSNoError;
    const DT_Rect area = update ? *update : target->rect;
    TSError err = kTSNoError;
    {
        ClipScope clip(context, area);
        if (target->backgroundImage) {
            DT_DrawImageTile(context, &area, nullptr, target->backgroundImage,
                             target->backgroundMask, &target->backgroundAlpha, nullptr);
        } else {
            DT_SetFillBackColor(context, &target->background);
            // Erases the whole view rectangle, but the clip set above limits the effect to the
            // area being updated.
            DT_EraseRect(context, &target->rect);
        }
        if (target->list) err = _IT_ItemListHandleDraw(target, target->list, update);
    }
    // The blit waits until the old clip is back. With noBlit the drawing stays on the surface and
    // the window is not touched.
    if (surface && !noBlit) DT_SurfaceBlitRects(surface, 1, &area);
    // Marks the area as drawn, so the window does not ask for it again.
    if (target->context) DT_AddValidRect(target->context, &area);
    return err;
}

TSError _IT_ViewInvalidate(IT_View view) {
    if (!view) return kTSErrParam;
    view->dirty = 1;
    // The largest possible rectangle covers the view whatever its size. The dirty mark stays until
    // _IT_ViewValidate clears it.
    const DT_Rect all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    if (view->context) DT_AddInvalidRect(view->context, &all);
    return kTSNoError;
}

namespace {

// An owned window shows the interface's TITLE, then " / " and the page's TITLE.
void ShowTitle(IT_View view) {
    std::vector<UString> title;
    for (const UString* u = view->title; *u; ++u) title.push_back(*u);
    const UString* page = view->currentPage ? view->currentPage->title : nullptr;
    // The separator appears only between two titles: "Setup" and "Fonts" give "Setup / Fonts",
    // while an empty interface title gives just "Fonts".
    if (page && *page) {
        if (!title.empty())
            for (char c : std::string(" / ")) title.push_back(UString(c));
        for (; *page; ++page) title.push_back(*page);
    }
    // The conversion calls below get no length, so the text must end in a zero.
    title.push_back(0);
    std::string utf8(UString2UTF8ByteCount(title.data()) + 1, '\0');
    UString2UTF8CopySafe(utf8.data(), title.data(), uint32_t(utf8.size()), kUnicodeNoLimit);
    SysSetWTitle(view->window, utf8.c_str());
    RGBColor content{};
    CopyDT_2SysColor(&content, &view->background);
    SysSetWindowContentColor(view->window, content);
}

}  // namespace

// Queues the view's own rectangle for drawing, brings an owned window's title and colour up to
// date and clears the dirty mark.
TSError _IT_ViewValidate(IT_View view) {
    if (!view) return kTSErrParam;
    if (view->window && view->context) DT_AddInvalidRect(view->context, &view->rect);
    if (view->window && view->ownsWindow) ShowTitle(view);
    view->dirty = 0;
    return kTSNoError;
}

TSError _IT_ViewHandleIdle(IT_View view) {
    // Runs before the existence test, since a view whose window has gone may be removed by it.
    _IT_CheckForMissingWindows();
    if (!IT_ViewExists(view)) return kTSErrParam;
    ViewHold hold(view);
    TSError result = kTSNoError;
    if (view->currentPage) result = _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_IDLE);
    if (view->disposed || !view->list) return result;
    // An error from the items replaces the callback's result; otherwise that result is returned at
    // the end.
    TSError err = _IT_ItemListHandleIdle(view, view->list);
    if (err != kTSNoError) return err;
    // One preload step at most every 500 ms.
    if (!view->disposed && !view->parent && view->imageCache &&
        uint64_t(TimerGetTicks() - view->preloadTicks) * 1000u / TimerGetTickRate() >= 500) {
        _IT_ViewPreloadIdle(view);
        // The clock is read again after the step, so the time the step took does not count towards
        // the next wait.
        view->preloadTicks = TimerGetTicks();
    }
    return result;
}

TSError IT_ItemCallbackSoundEvent(uint32_t message) {
    // Works only while an item's handler is running, because the message is sent to that view and
    // item.
    if (!gIT_CurrentView || !gIT_CurrentItem) return kTSErrState;
    return _IT_ViewCallback(gIT_CurrentView, nullptr, gIT_CurrentItem, message);
}

TSError IT_ItemCallbackDrawRect(CGrafPtr port, const DT_Rect* rect) {
    (void)port;
    if (!gIT_CurrentView || !rect) return kTSErrState;
    IT_View top = _IT_ViewGetTop(gIT_CurrentView);
    IT_View savedView = gIT_CurrentView;
    IT_Item savedItem = gIT_CurrentItem;
    gIT_CurrentItem = nullptr;  // the top view redraws, not the running handler's view
    TSError err = _IT_ViewHandleDraw(top, rect, 0);
    // The running handler relies on both globals, and the item was cleared for the drawing, so
    // both are put back before returning.
    gIT_CurrentView = savedView;
    gIT_CurrentItem = savedItem;
    return err;
}
