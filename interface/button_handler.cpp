// The BUTTON, IMAGE and IMG handler: its messages, tracking and the shortcut flash.
#include <cstring>

#include "interface/button_internal.h"
#include "tessera/input.h"
#include "tessera/internal/parsetree.h"

namespace {

// Serves an item in one of two forms, settled at IT_MSG_CREATED: with an image table the item
// draws and tracks itself, without one a system control does. From then on a null s->control marks
// the image form. Messages enter at IT_ButtonHandler, which makes and frees the record and passes
// the rest to Message. The order is create, created, close, dispose: close releases the control
// and images, dispose the title and the record.
constexpr uint16_t kCursorArrow = 0, kCursorHand = 5;

// Case is ignored. The cut at 32 characters is longer than the words compared, so a longer KIND
// cannot match by being shortened.
bool Is(uint8_t unicode, const void* value, const char* word) {
    return value && strcasecmp(_IT_ButtonText(unicode, value, 32).c_str(), word) == 0;
}

TSError Create(PT_ParseTree* node, Indirect priv) {
    TSError err = IndirectSetSize(priv, sizeof(IT_ButtonState));
    if (err) return err;
    // Locked before the address is taken, because s points straight into the buffer.
    IndirectSetLock(priv, 1);
    auto* s = reinterpret_cast<IT_ButtonState*>(*priv);
    memset(s, 0, sizeof *s);
    // A failure here leaves a zeroed record with a null title, which the dispose branch accepts.
    if (!(s->title = IndirectAllocate(0))) return kTSErrMemory;
    s->active = s->visible = 1;
    const uint8_t unicode = _PT_ParseTreeUnicode(node->root ? node->root : node);
    const void* kind = IT_ItemCallbackGetParam("KIND", 0);
    s->isCheckbox = Is(unicode, kind, "CHECKBOX") || Is(unicode, kind, "CHECK");
    s->isRadio = Is(unicode, kind, "RADIOBUTTON") || Is(unicode, kind, "RADIO");
    if (const void* v = IT_ItemCallbackGetParam("VALUE", 0))
        s->value = static_cast<uint32_t>(IT_ItemCallbackGetNumber(v));
    s->enabled = IT_ItemCallbackGetParam("HREF", 0) || IT_ItemCallbackGetParam("SCRIPT", 0);
    // A missing KEYS gives an empty text, and so no default mark.
    s->isDefault = _IT_ButtonText(unicode, IT_ItemCallbackGetParam("KEYS", 0), 255).find('+') != std::string::npos;
    return 0;
}

bool Live(const IT_ButtonState* s) { return s->enabled && IT_ItemCallbackIsViewEnabled(); }

// Runs change on the control with the control hidden (without drawing) meanwhile.
template <class F>
void Hidden(IT_ButtonState* s, F change) {
    // Remembered so that a control already hidden on entry stays hidden after the change.
    const bool visible = SysIsControlVisible(s->control);
    if (visible) SysSetControlVisibility(s->control, false, false);
    change();
    if (visible) SysSetControlVisibility(s->control, true, false);
}

TSError Redraw(IT_ButtonState* s, CGrafPtr port, uint32_t state) {
    // Stored before the drawing call because Draw picks the picture from s->state.
    s->state = state;
    return IT_ItemCallbackDrawRect(port, &s->rect);
}

TSError Track(WindowRef window, CGrafPtr port, IT_ButtonState* s, const MouseEvent* event,
              IT_ActionRecord* record) {
    if (s->control) {
        const Point p{static_cast<int16_t>(event->local.y), static_cast<int16_t>(event->local.x)};
        if (SysTrackControl(s->control, p) && record) record->handled = 1;
        return 0;
    }
    if (!Live(s)) return 0;
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_PRESS);
    TSError err = Redraw(s, port, 2);
    if (err) return err;
    bool inside = true;
    MouseEvent now;
    while (InputReadMouseState(window, &now) && (now.modifiers & kInputStillDown)) {
        const bool in = DT_IsPointInRect(&now.local, &s->rect) != 0;
        // Redraws and sounds happen when the mouse crosses the edge, not on each read. Press, drag
        // out, drag back and release inside gives the states 2, 0, 2, 0.
        if (in == inside) continue;
        inside = in;
        if ((err = Redraw(s, port, in ? 2 : 0))) return err;
        IT_ItemCallbackSoundEvent(in ? IT_VIEWMSG_BACK : IT_VIEWMSG_LEFT);
    }
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_RELEASE);
    // Dragging out has already redrawn the button at rest, so a release outside draws nothing and
    // does not mark the record as handled.
    if (!inside) return 0;
    if ((err = Redraw(s, port, 0))) return err;
    if (record) record->handled = 1;
    return 0;
}

// Draws a state straight into the port and shows it.
TSError DrawNow(CGrafPtr port, IT_ButtonState* s, uint32_t state) {
    DT_Context c = DT_ContextCreateRaw(port, 0);
    if (!c) return kTSErrMemory;
    // The state is passed directly and s->state is left alone, so a flash does not change what a
    // later Draw shows.
    TSError err = _IT_ButtonDraw(port, c, &s->rect, s->images, s->value, state);
    // Flash waits straight after the pressed picture, so without the flush it might not reach the
    // screen in time.
    DT_ContextFlush(c);
    DT_ContextDispose(c);
    return err;
}

TSError Flash(CGrafPtr port, IT_ButtonState* s) {
    if (s->control) {
        // Kept so that the flash ends in the hilite the control had, which may be the inactive or
        // disabled one.
        const uint8_t hilite = SysGetControlHilite(s->control);
        SysHiliteControl(s->control, kSysPartButton);
        SystemWait(120);
        SysHiliteControl(s->control, hilite);
        return 0;
    }
    if (!Live(s)) return 0;
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_PRESS);
    TSError err = DrawNow(port, s, 2);
    if (err) return err;
    SystemWait(120);
    IT_ItemCallbackSoundEvent(IT_VIEWMSG_RELEASE);
    return DrawNow(port, s, 0);
}

TSError Draw(IT_ButtonState* s, CGrafPtr port) {
    if (s->control) {
        _IT_ButtonDrawControl(s->control);
        return 0;
    }
    // A disabled button, or one in a disabled view, takes the dim picture whatever s->state holds.
    // The null context makes _IT_ButtonDraw create and dispose its own.
    return _IT_ButtonDraw(port, nullptr, &s->rect, s->images, s->value, Live(s) ? s->state : 1);
}

uint32_t Value(const IT_ButtonState* s) {
    // A control is asked for its current value, since s->value holds the number last given and can
    // differ from it.
    return s->control ? static_cast<uint32_t>(static_cast<int32_t>(SysGetControlValue(s->control))) : s->value;
}

TSError Message(WindowRef window, CGrafPtr port, PT_ParseTree* node, IT_ButtonState* s,
                uint32_t message, uintptr_t param, void* result) {
    auto flag = [result](uint8_t v) {
        if (result) *static_cast<uint8_t*>(result) = v;
    };
    switch (message) {
        case IT_MSG_CREATED: {
            TSError err = _IT_ButtonBuildImages(node->root ? node->root : node, node, s);
            // Images are tried first; a system control is made when the build succeeds but finds
            // none.
            if (err || s->images) return err;
            return _IT_ButtonControlCreate(window, s);
        }
        case IT_MSG_CLOSE:
            if (s->control) SysDisposeControl(s->control);
            // Both pointers are cleared, so a repeated close releases nothing twice. The title
            // stays until dispose.
            s->control = nullptr;
            if (s->images) IndirectDeallocate(s->images);
            s->images = nullptr;
            return 0;
        case IT_MSG_OWNS:
            // The null test keeps a param of 0 from matching an image item, whose control is null.
            flag(s->control && param == reinterpret_cast<uintptr_t>(s->control));
            return 0;
        case IT_MSG_CLICKTEST: {
            const auto* e = reinterpret_cast<const MouseEvent*>(param);
            if (!s->control) flag(DT_IsPointInRect(&e->local, &s->rect));
            else flag(SysTestControl(s->control, Point{static_cast<int16_t>(e->local.y),
                                                       static_cast<int16_t>(e->local.x)}) != 0);
            return 0;
        }
        case IT_MSG_DRAW: return Draw(s, port);
        case IT_MSG_TRACK:
            return Track(window, port, s, reinterpret_cast<const MouseEvent*>(param),
                         static_cast<IT_ActionRecord*>(result));
        case IT_MSG_SHORTCUT: return Flash(port, s);
        case IT_MSG_CURSOR:
            if (result) *static_cast<int16_t*>(result) = (!s->control && s->visible && s->enabled) ? kCursorHand : kCursorArrow;
            return 0;
        case IT_MSG_ACTIVATE:
        case IT_MSG_DEACTIVATE:
            s->active = message == IT_MSG_ACTIVATE;
            if (s->control) _IT_ButtonControlHilite(s);
            return 0;
        case IT_MSG_GETRECT:
            if (result) *static_cast<DT_Rect*>(result) = s->rect;
            return 0;
        case IT_MSG_SETRECT:
            // Drawing and hit tests of an image item read this rect, so storing it is enough
            // there. A control keeps its own bounds and must be moved as well.
            s->rect = *reinterpret_cast<const DT_Rect*>(param);
            if (s->control)
                Hidden(s, [s] {
                    SysSetControlBounds(s->control, Rect{static_cast<int16_t>(s->rect.top), static_cast<int16_t>(s->rect.left),
                                                         static_cast<int16_t>(s->rect.bottom), static_cast<int16_t>(s->rect.right)});
                });
            return 0;
        case IT_MSG_GETTITLE: return IndirectReplace(static_cast<Indirect>(result), s->title);
        case IT_MSG_SETTITLE: {
            // The record changes first because the control's text is read from s->title. If the
            // replacement fails, the control is not touched.
            TSError err = IndirectReplace(s->title, reinterpret_cast<Indirect>(param));
            if (!err && s->control) Hidden(s, [s] { _IT_ButtonControlTitle(s); });
            return err;
        }
        case IT_MSG_GETDATA: {
            char text[16] = "";
            // A control reports its number as text, such as "1" for a checked box, while an image
            // item reports an empty text.
            if (s->control) StringFromNumber(text, Value(s));
            return IndirectReplaceData(static_cast<Indirect>(result), text, static_cast<uint32_t>(strlen(text)));
        }
        case IT_MSG_SETDATA: return kTSErrUnsupported;
        case IT_MSG_GETVALUE:
            if (result) *static_cast<uintptr_t*>(result) = Value(s);
            return 0;
        case IT_MSG_SETVALUE:
            // For an image item this picks the group: 2 draws from entries 6 to 8, and a group
            // past the table shows the placeholder. A control is set to 0 or 1 instead, so a param
            // of 5 stays 5 in the record but is passed to the control as 1.
            s->value = static_cast<uint32_t>(param);
            if (s->control) Hidden(s, [s, param] { SysSetControlValue(s->control, param ? 1 : 0); });
            return 0;
        case IT_MSG_GETVISIBLE: flag(s->visible); return 0;
        case IT_MSG_SETVISIBLE:
            s->visible = param != 0;
            if (s->control) SysSetControlVisibility(s->control, s->visible, false);
            return 0;
        case IT_MSG_GETENABLED: flag(s->enabled); return 0;
        case IT_MSG_SETENABLED:
            s->enabled = param != 0;
            if (s->control) _IT_ButtonControlHilite(s);
            return 0;
        default: return 0;
    }
}

}  // namespace

extern "C" TSError IT_ButtonHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node, Indirect priv,
                                    uint32_t message, uintptr_t param, void* result) {
    // Unknown higher messages leave before the current port is changed, so there is nothing to
    // restore.
    if (message > IT_MSG_SETENABLED) return 0;
    SysPort* saved = SysPortCurrent();
    TSError err = 0;
    if (port) SysPortSetCurrent(port);
    if (message == IT_MSG_CREATE) {
        err = Create(node, priv);
    } else if (IndirectGetSize(priv) >= sizeof(IT_ButtonState)) {
        // The size test above means that a message before create or after dispose finds no record
        // and returns 0.
        auto* s = reinterpret_cast<IT_ButtonState*>(*priv);
        if (message == IT_MSG_DISPOSE) {
            // The control and images are not released here, so close has to come before dispose.
            if (s->title) IndirectDeallocate(s->title);
            IndirectSetLock(priv, 0);
            err = IndirectSetSize(priv, 0);
        } else {
            err = Message(window, port, node, s, message, param, result);
        }
    }
    // Reached after errors too, so the caller gets its port back whatever the message did.
    SysPortSetCurrent(saved);
    return err;
}
