// The TEXTBOX handler: its record, the attributes read at creation, and the message
// table shared by static text and editable fields.
#include <cstring>

#include "interface/text_internal.h"
#include "platform/sys_port.h"
#include "tessera/input.h"
#include "tessera/internal/parsetree.h"

namespace {

// Answers the messages of a TEXTBOX item: IT_TextHandler makes the port current and sends creation
// to Create, disposal to Close and the rest to Message, which answers from the record or passes on
// to the static or the field code by the editable flag. The IT_TextState record lives in the
// item's priv block, sized in Create and emptied at disposal. IT_MSG_CREATE must come first, as it
// reads the attributes; IT_MSG_CREATED then builds the text from them.
constexpr int16_t kCursorArrow = 0, kCursorIBeam = 1, kCursorHand = 5;

TSError Create(PT_ParseTree* node, Indirect priv) {
    if (TSError err = IndirectSetSize(priv, sizeof(IT_TextState))) return err;
    // The record is used through plain pointers across calls that may allocate memory, so its
    // block stays locked until disposal.
    IndirectSetLock(priv, 1);
    auto* s = reinterpret_cast<IT_TextState*>(*priv);
    // Zeroed so that text, links, layout and editor start as null, which lets a close tell what
    // was never made.
    std::memset(s, 0, sizeof *s);
    s->fg = gDT_ColorBlack;
    s->bg = gDT_ColorWhite;
    s->linkColor = DT_Color{255, 0, 0, 238};
    s->active = s->visible = s->enabled = 1;
    // A node with no root is taken to be the root itself.
    s->unicode = _PT_ParseTreeUnicode(node->root ? node->root : node);
    s->alignGiven = IT_ItemCallbackGetAlign(&s->align);
    const void* editable = IT_ItemCallbackGetParam("EDITABLE", 0);
    s->editable = editable && IT_ItemCallbackGetFlag(editable);
    if (const void* fg = IT_ItemCallbackGetParam("FGCOLOR", 1)) {
        s->fg = IT_ItemCallbackGetColor(fg);
        // Tells a given colour from the default: a field overrides the port's colours only where
        // one was given.
        s->fgSet = 1;
    }
    if (const void* bg = IT_ItemCallbackGetParam("BGCOLOR", 1)) {
        s->bg = IT_ItemCallbackGetColor(bg);
        s->bgSet = 1;
    }
    _IT_TextReadAllow(s, s->unicode);
    return 0;
}

TSError Created(IT_TextState* s, WindowRef window, CGrafPtr port) {
    if (!s->editable) {
        if (TSError err = _IT_TextLayoutCreate(s)) return err;
        return _IT_TextBuild(s, port);
    }
    // The order is fixed: the editor must exist before _IT_TextBuild appends to it, and the style
    // is set once the text is in.
    if (TSError err = _IT_TextFieldCreate(s, window, port)) return err;
    if (TSError err = _IT_TextBuild(s, port)) return err;
    return _IT_TextFieldStyle(s, port);
}

TSError Close(IT_TextState* s) {
    const TSError status = _IT_TextCloseStatic(s);
    // Runs whatever the static close returned, and does nothing for static text, which has no
    // editor.
    _IT_TextFieldClose(s);
    return status;
}

int16_t Cursor(WindowRef window, CGrafPtr port, IT_TextState* s, const MouseEvent* event) {
    if (!s->enabled) return kCursorArrow;
    if (s->editable) return kCursorIBeam;
    if (!event) return kCursorArrow;
    IT_ActionRecord scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // The same check as a click gets, but with 0 where IT_MSG_TRACK passes 1, and a scratch record
    // so that the caller's is untouched. A handled result means the mouse is over a link.
    if (_IT_TextCheck(window, port, s, &event->local, 0, &scratch)) return kCursorArrow;
    return scratch.handled ? kCursorHand : kCursorArrow;
}

// Static text's data: its UTF-16 text led by the Unicode tag (text built from markup holds
// none), so that readers of item data tell it from 8-bit text.
TSError GetStaticText(const IT_TextState* s, Indirect out) {
    if (!s->text) return 0;
    const uint32_t size = IndirectGetSize(s->text);
    const auto* units = reinterpret_cast<const UniChar*>(*s->text);
    // The size test comes first so that an empty text is not read. Empty text gives the tag alone,
    // while a missing text gives nothing at all.
    if (size < 2 || units[0] != kUnicodeTag) {
        const UniChar tag = kUnicodeTag;
        if (TSError err = IndirectAppendData(out, &tag, sizeof tag)) return err;
    }
    return IndirectAppend(out, s->text);
}

// Messages that only a field answers, and those the two forms answer apart.
bool FieldOnly(uint32_t message) {
    // The range takes in the 8 Edit commands after IT_MSG_EDIT, but not IT_MSG_EDIT itself.
    return message == IT_MSG_IDLE || message == IT_MSG_KEY || message == IT_MSG_LISTFOCUS ||
           message == IT_MSG_OWNS || (message > IT_MSG_EDIT && message <= IT_MSG_EDIT + 8);
}

TSError Message(WindowRef window, CGrafPtr port, IT_TextState* s, uint32_t message, uintptr_t param,
                void* result) {
    auto flag = [result](uint8_t v) {
        if (result) *static_cast<uint8_t*>(result) = v;
    };
    // Static text returns 0 here without writing to result, so the caller's initial value stands.
    if (FieldOnly(message)) return s->editable ? _IT_TextFieldMessage(s, window, port, message, param, result) : 0;
    switch (message) {
        case IT_MSG_CREATED: return Created(s, window, port);
        case IT_MSG_CLOSE: return Close(s);
        case IT_MSG_CLICKTEST: {
            const auto* e = reinterpret_cast<const MouseEvent*>(param);
            // A null event or an empty rectangle gives 0, not an error.
            flag(e && !DT_IsRectReallyEmpty(&s->rect) && DT_IsPointInRect(&e->local, &s->rect));
            return 0;
        }
        case IT_MSG_DRAW:
            if (s->editable) return _IT_TextFieldMessage(s, window, port, message, param, result);
            return _IT_TextDrawStatic(s, port);
        case IT_MSG_TRACK: {
            if (s->editable) return _IT_TextFieldMessage(s, window, port, message, param, result);
            const auto* e = reinterpret_cast<const MouseEvent*>(param);
            auto* record = static_cast<IT_ActionRecord*>(result);
            return e && record ? _IT_TextCheck(window, port, s, &e->local, 1, record) : 0;
        }
        case IT_MSG_CURSOR:
            if (result) *static_cast<int16_t*>(result) = Cursor(window, port, s, reinterpret_cast<const MouseEvent*>(param));
            return 0;
        case IT_MSG_ACTIVATE:
        case IT_MSG_DEACTIVATE:
            s->active = message == IT_MSG_ACTIVATE;
            // The flag is kept for both forms, but only a field has a caret to update.
            return s->editable ? _IT_TextFieldMessage(s, window, port, message, param, result) : 0;
        case IT_MSG_FOCUS:
            if (s->editable) return _IT_TextFieldMessage(s, window, port, message, param, result);
            // Static text cannot take the focus, so being given it is an error, while losing it is
            // fine.
            return param ? kTSErrState : 0;
        case IT_MSG_GETRECT:
            if (result) *static_cast<DT_Rect*>(result) = s->rect;
            return 0;
        case IT_MSG_SETRECT:
            // Before IT_MSG_CREATED a field has no editor yet, so the rectangle is only stored;
            // _IT_TextFieldCreate then sizes the editor from it.
            if (s->editable && s->te) return _IT_TextFieldMessage(s, window, port, message, param, result);
            s->rect = *reinterpret_cast<const DT_Rect*>(param);
            return 0;
        case IT_MSG_GETTITLE: return result ? IndirectSetSize(static_cast<Indirect>(result), 0) : 0;
        case IT_MSG_GETDATA:
            // The data is appended to result, so unlike the other getters this one cannot go on
            // without it.
            if (!result) return kTSErrParam;
            if (s->editable) return _IT_TextFieldMessage(s, window, port, message, param, result);
            return GetStaticText(s, static_cast<Indirect>(result));
        case IT_MSG_SETDATA:
            if (s->editable) return _IT_TextFieldMessage(s, window, port, message, param, result);
            return _IT_TextSetStatic(s, port, reinterpret_cast<Indirect>(param));
        case IT_MSG_GETVALUE:
            if (result) *static_cast<uintptr_t*>(result) = 0;
            return 0;
        case IT_MSG_GETVISIBLE: flag(s->visible); return 0;
        case IT_MSG_GETENABLED: flag(s->enabled); return 0;
        case IT_MSG_SETVISIBLE:
        case IT_MSG_SETENABLED:
            // As with the rectangle, a field without an editor only records the flag, with no
            // focus to give up or caret to update.
            if (s->editable && s->te) return _IT_TextFieldMessage(s, window, port, message, param, result);
            (message == IT_MSG_SETVISIBLE ? s->visible : s->enabled) = param != 0;
            return 0;
        case IT_MSG_GETFGCOLOR:
        case IT_MSG_GETBGCOLOR:
            if (result) *static_cast<DT_Color*>(result) = message == IT_MSG_GETFGCOLOR ? s->fg : s->bg;
            return 0;
        case IT_MSG_SETFGCOLOR:
            // The colour comes in through result, not param. Marking it as set makes a field draw
            // in it from now on.
            if (result) s->fg = *static_cast<const DT_Color*>(result), s->fgSet = 1;
            return 0;
        case IT_MSG_SETBGCOLOR:
            if (result) s->bg = *static_cast<const DT_Color*>(result), s->bgSet = 1;
            return 0;
        default: return 0;
    }
}

}  // namespace

extern "C" TSError IT_TextHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node, Indirect priv,
                                  uint32_t message, uintptr_t param, void* result) {
    // Numbers past the last known message leave before the port or the record is touched.
    if (message > IT_MSG_SETBGCOLOR) return 0;
    // No path below returns early, so the caller's current port is put back whatever the outcome.
    SysPort* saved = SysPortCurrent();
    if (port) SysPortSetCurrent(port);
    TSError err = 0;
    if (message == IT_MSG_CREATE) {
        err = Create(node, priv);
    } else if (IndirectGetSize(priv) >= sizeof(IT_TextState)) {
        // The size test above keeps messages away from a block that holds no record, as before
        // creation or after disposal.
        auto* s = reinterpret_cast<IT_TextState*>(*priv);
        if (message == IT_MSG_DISPOSE) {
            Close(s);  // nothing is left after a close; a failed creation may leave some
            // The lock from Create is released before the block is resized. At size 0 a second
            // IT_MSG_DISPOSE fails the size test and does nothing.
            IndirectSetLock(priv, 0);
            err = IndirectSetSize(priv, 0);
        } else {
            err = Message(window, port, s, message, param, result);
        }
    }
    SysPortSetCurrent(saved);
    return err;
}
