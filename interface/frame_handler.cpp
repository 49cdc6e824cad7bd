// The FRAME handler: a nested view in the item's rectangle showing the interface its link
// names, with drawing, idle time, clicks, keys, the cursor, edit commands, activation and
// the focus passed on to it. A frame may not show an interface that encloses it, nor nest
// deeper than IT_FRAME_DEPTH_LIMIT views: such a frame stays empty and the page opens.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/button_internal.h"
#include "tessera/internal/parsetree.h"

namespace {

struct IT_FrameState {
    IT_View view;    // the nested view as created; null after IT_MSG_CLOSE
    IT_View loaded;  // the same view once its file is loaded: the target of every message
    uint32_t serial; // the view's serial: a later view at a freed one's address is not it
    DT_Rect rect;
    uint8_t active;
    uint8_t visible;  // 0 until loaded
};

// Clears the running view and item while a nested view works, so the callbacks its own
// items make address that view; puts them back after.
class Detached {
public:
    Detached() : view_(gIT_CurrentView), item_(gIT_CurrentItem) { gIT_CurrentView = nullptr, gIT_CurrentItem = nullptr; }
    ~Detached() { gIT_CurrentView = view_, gIT_CurrentItem = item_; }

private:
    IT_View view_;
    IT_Item item_;
};

constexpr TSError kWebLink = kITErrSystem;  // a frame shows files, never a web page

uint32_t Depth(IT_View view) {
    uint32_t depth = 0;
    for (IT_View v = view; v; v = v->parent) ++depth;
    return depth;
}

// Whether a view enclosing view shows the interface view loaded (the same element of the
// same file), so that view would repeat itself without end.
bool RepeatsAnAncestor(IT_View view) {
    if (!view->interfaceElement) return false;
    for (IT_View v = view->parent; v; v = v->parent)
        if (v->interfaceElement && strcmp(v->fileName, view->fileName) == 0 &&
            v->interfaceElement->number == view->interfaceElement->number)
            return true;
    return false;
}

TSError Load(WindowRef window, PT_ParseTree* node, IT_FrameState* s) {
    IT_View owner = IT_ItemCallbackGetViewRef();
    if (!owner) return kTSErrState;
    const uint8_t unicode = _PT_ParseTreeUnicode(node->root ? node->root : node);
    const void* value = _IT_SimpleFindAttribute(node, "SOURCE");
    if (!value) value = _IT_SimpleFindAttribute(node, "SRC");
    const std::string link = _IT_ButtonText(unicode, value, 255);
    if (link.find("://") != std::string::npos) return kWebLink;
    char* file = nullptr;
    char* name = nullptr;
    TSError err = _IT_ViewDissectLink(owner, link.c_str(), &file, &name);
    if (!err && file) err = _PT_PathCheck(file);
    // An empty link, or a frame as deep as frames may nest: an empty frame.
    if (!err && file && Depth(owner) < IT_FRAME_DEPTH_LIMIT) {
        IT_View view = nullptr;
        err = IT_ViewCreate(window, &s->rect, owner->proc, owner->refcon, 0, &view);
        s->view = view;
        if (view) s->serial = view->serial;
        if (!err && view) {
            strncpy(view->languageHint, owner->languageHint, sizeof view->languageHint - 1);
            err = IT_ViewChange(view, FT_PathID(owner->folder), FT_PathID(file), name, nullptr);
            if (!err && RepeatsAnAncestor(view)) {
                // The frame stays empty and the page opens.
                Detached d;
                IT_ViewDispose(view);
                s->view = nullptr;
            } else if (!err) {
                s->loaded = view;
                s->visible = 1;
            }
        }
    }
    std::free(file);
    std::free(name);
    return err;
}

// The nested view's drawing is kept inside the rect less its left column and top row.
class Clip {
public:
    Clip(IT_View view, const DT_Rect& rect) : context_(view ? view->context : nullptr) {
        if (!context_) return;
        saved_ = DT_GetClipRegion(context_);
        DT_Region inner = DT_RegionCreate();
        if (!saved_ || !inner) {
            failed_ = true;
            DT_RegionDispose(inner);
            return;
        }
        const DT_Rect r{rect.left + 1, rect.top + 1, rect.right, rect.bottom};
        DT_SetRegionRect(inner, &r);
        DT_RegionIntersect(inner, inner, saved_);
        DT_SetClipRegion(context_, inner);
        DT_RegionDispose(inner);
    }
    ~Clip() {
        if (!saved_) return;
        DT_SetClipRegion(context_, saved_);
        DT_RegionDispose(saved_);
    }
    bool failed() const { return failed_; }

private:
    DT_Context context_;
    DT_Region saved_ = nullptr;
    bool failed_ = false;
};

TSError Message(WindowRef window, PT_ParseTree* node, IT_FrameState* s, uint32_t message, uintptr_t param,
                void* result) {
    IT_View v = s->loaded;
    auto flag = [result](uint8_t f) {
        if (result) *static_cast<uint8_t*>(result) = f;
    };
    switch (message) {
        case IT_MSG_CREATED: return Load(window, node, s);
        case IT_MSG_CLOSE:
            if (s->view) {
                Detached d;
                IT_ViewDispose(s->view);
            }
            s->view = s->loaded = nullptr;
            return 0;
        case IT_MSG_OWNS:
            flag(0);
            return v ? _IT_ViewHandleTest(v, static_cast<uint32_t>(param), static_cast<uint8_t*>(result)) : 0;
        case IT_MSG_CLICKTEST: {
            const auto* e = reinterpret_cast<const MouseEvent*>(param);
            flag(s->rect.right > s->rect.left && s->rect.bottom > s->rect.top && DT_IsPointInRect(&e->local, &s->rect));
            return 0;
        }
        case IT_MSG_DRAW: {
            if (!v) return 0;
            // The view layer clips the top view's surface to the area it draws, so the area
            // itself leaves out the frame's left column and top row.
            DT_Rect area{s->rect.left + 1, s->rect.top + 1, s->rect.right, s->rect.bottom};
            if (const auto* update = reinterpret_cast<const DT_Rect*>(param)) DT_RectIntersect(&area, &area, update);
            if (DT_IsRectEmpty(&area)) return 0;
            // With the running item kept, the view layer draws this view and not its top
            // view, which would draw this frame again without end.
            return _IT_ViewHandleDraw(v, &area, 1);
        }
        case IT_MSG_IDLE: {
            if (!v) return 0;
            Detached d;
            return _IT_ViewHandleIdle(v);
        }
        case IT_MSG_TRACK: {
            if (!v) return 0;
            Detached d;
            return _IT_ViewHandleClick(v, reinterpret_cast<const MouseEvent*>(param), static_cast<IT_ActionRecord*>(result));
        }
        case IT_MSG_KEY: {
            if (!v) return 0;
            Detached d;
            return _IT_ViewHandleKey(v, reinterpret_cast<const KeyEvent*>(param), static_cast<IT_ActionRecord*>(result));
        }
        case IT_MSG_CURSOR: {
            if (!v) return 0;
            Detached d;
            return _IT_ViewHandleCursor(v, reinterpret_cast<const MouseEvent*>(param), static_cast<int16_t*>(result));
        }
        case IT_MSG_EDIT + 1: case IT_MSG_EDIT + 3: case IT_MSG_EDIT + 4: case IT_MSG_EDIT + 5:
        case IT_MSG_EDIT + 6: case IT_MSG_EDIT + 8: {
            if (!v) return 0;
            IT_Item focused = nullptr;
            _IT_ViewGetFocus(v, &focused, nullptr, nullptr);
            if (!focused) return 0;
            Detached d;
            IT_ActionRecord scratch{};
            return _IT_ViewHandleEdit(v, static_cast<int16_t>(message - IT_MSG_EDIT), &scratch);
        }
        case IT_MSG_ACTIVATE:
        case IT_MSG_DEACTIVATE: {
            s->active = message == IT_MSG_ACTIVATE;
            if (!v) return 0;
            Detached d;
            return _IT_ViewHandleActivate(v, s->active);
        }
        case IT_MSG_LISTFOCUS: {
            Indirect out = static_cast<Indirect>(result);
            TSError err = IndirectSetSize(out, 0);
            if (!v) return err;
            Detached d;
            TSError q = _IT_ViewQueryFocus(v, out);
            return q ? q : err;
        }
        case IT_MSG_FOCUS: {
            if (!v) return 0;
            Detached d;
            return _IT_ViewSetFocus(v, nullptr, static_cast<uint32_t>(param), 0);
        }
        case IT_MSG_GETRECT:
            if (result) *static_cast<DT_Rect*>(result) = s->rect;
            return 0;
        case IT_MSG_SETRECT: {
            const DT_Rect r = *reinterpret_cast<const DT_Rect*>(param);
            if (v) {
                Detached d;
                v->rect = r;
                if (TSError err = _IT_ViewInvalidate(v)) return err;
            }
            s->rect = r;
            return 0;
        }
        case IT_MSG_GETTITLE:
        case IT_MSG_GETDATA: return IndirectSetSize(static_cast<Indirect>(result), 0);
        case IT_MSG_SETDATA:
        case IT_MSG_SETVALUE: return kTSErrUnsupported;
        case IT_MSG_GETVALUE:
            // The nested view, pointer-sized as every handler result.
            if (result) *static_cast<uintptr_t*>(result) = reinterpret_cast<uintptr_t>(s->view);
            return 0;
        case IT_MSG_GETVISIBLE: flag(s->visible); return 0;
        case IT_MSG_SETVISIBLE: {
            s->visible = param != 0;
            if (!v) return 0;
            Detached d;
            v->visible = s->visible;
            return _IT_ViewInvalidate(v);
        }
        case IT_MSG_GETENABLED: flag(v ? v->enabled : 0); return 0;
        case IT_MSG_SETENABLED: {
            if (!v) return 0;
            Detached d;
            v->enabled = param != 0;
            return _IT_ViewInvalidate(v);
        }
        case IT_MSG_GETFGCOLOR:
        case IT_MSG_GETBGCOLOR:
            if (v && result) *static_cast<DT_Color*>(result) = message == IT_MSG_GETFGCOLOR ? v->foreground : v->background;
            return 0;
        case IT_MSG_SETFGCOLOR:
        case IT_MSG_SETBGCOLOR: {
            if (!v || !result) return 0;
            (message == IT_MSG_SETFGCOLOR ? v->foreground : v->background) = *static_cast<const DT_Color*>(result);
            Detached d;
            return _IT_ViewInvalidate(v);
        }
        default: return 0;
    }
}

}  // namespace

extern "C" TSError IT_FrameHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node, Indirect priv,
                                   uint32_t message, uintptr_t param, void* result) {
    if (message >= 80) return 0;
    SysPort* saved = SysPortCurrent();
    if (port) SysPortSetCurrent(port);
    TSError err = 0;
    if (message == IT_MSG_CREATE) {
        err = IndirectSetSize(priv, sizeof(IT_FrameState));
        if (!err) {
            IndirectSetLock(priv, 1);
            memset(*priv, 0, sizeof(IT_FrameState));
        }
    } else if (IndirectGetSize(priv) >= sizeof(IT_FrameState)) {
        auto* s = reinterpret_cast<IT_FrameState*>(*priv);
        // The game's view procedure hears the nested view's messages and may dispose it:
        // the frame is then empty.
        if (s->view && (!IT_ViewExists(s->view) || s->view->serial != s->serial)) s->view = s->loaded = nullptr;
        if (message == IT_MSG_DISPOSE) {
            IndirectSetLock(priv, 0);
            err = IndirectSetSize(priv, 0);
        } else if (message > IT_MSG_DISPOSE && port) {
            Clip clip(s->loaded, s->rect);
            err = clip.failed() ? kTSErrMemory : Message(window, node, s, message, param, result);
        } else {
            err = Message(window, node, s, message, param, result);
        }
    }
    SysPortSetCurrent(saved);
    return err;
}
