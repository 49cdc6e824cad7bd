// The message dispatcher every item message goes through: the visibility rule, the port,
// the current view and item, the poll, and the busy counts that let a handler's caller
// dispose the item (or its view) while the handler is still running.
#include "platform/sys_video.h"
#include "tessera/internal/interface.h"
#include "interface/item_internal.h"

IT_View _IT_ViewGetTop(IT_View view) {
    while (view && view->parent) view = view->parent;
    return view;
}

namespace {

CGrafPtr PortFor(IT_View view, uint32_t message) {
    if (message == IT_MSG_DRAW) {
        IT_View top = _IT_ViewGetTop(view);
        if (top && top->surfacePort) return top->surfacePort;
    }
    return view->window ? &view->window->port : nullptr;
}

bool Polled(uint32_t message) {
    return message != IT_MSG_DISPOSE && message != IT_MSG_OWNS && message != IT_MSG_CLICKTEST &&
           message != IT_MSG_GETVISIBLE;
}

}  // namespace

TSError _IT_ItemCallback(IT_View view, IT_Item item, uint32_t message, uintptr_t param,
                         void* result) {
    if (!view || !item || item->disposed) return kTSNoError;
    if (message >= IT_MSG_OWNS && message <= IT_MSG_LISTFOCUS && !item->visible)
        return kTSNoError;
    if (!item->handler) return kTSNoError;
    CGrafPtr port = PortFor(view, message);
    IT_View savedView = gIT_CurrentView;
    IT_Item savedItem = gIT_CurrentItem;
    gIT_CurrentView = view;
    gIT_CurrentItem = item;
    ++item->busy;
    ++view->busy;
    TSError err = item->handler(view->window, port, item->node, item->priv, message, param, result);
    if (Polled(message) && !item->disposed) {
        uint8_t visible = item->visible;
        item->handler(view->window, port, item->node, item->priv, IT_MSG_GETVISIBLE, 0, &visible);
        item->visible = visible ? 1 : 0;
    }
    gIT_CurrentView = savedView;
    gIT_CurrentItem = savedItem;
    if (--item->busy == 0 && item->disposed) _IT_ItemFinish(view, item);
    --view->busy;
    _IT_ViewRelease(view);
    return err;
}
