// The editable TEXTBOX: one-style text in the host's editor, framed, with a character
// filter, single-line mode, the focus and caret, keys and the Edit commands.
#include <cstring>
#include <string>

#include "interface/sound_channel.h"
#include "interface/text_internal.h"
#include "platform/sys_host_window.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_scrap.h"
#include "platform/sys_pixel_format.h"
#include "platform/sys_textedit.h"
#include "platform/sys_video.h"
#include "tessera/input.h"

namespace {

// Runs an editable TEXTBOX on a host editor record, s->te: _IT_TextFieldCreate makes it,
// _IT_TextAppendField fills it, _IT_TextFieldStyle styles it, and _IT_TextFieldMessage then routes
// drawing, mouse, key, focus and Edit messages to it until _IT_TextFieldClose frees it. The
// editor's text is 8-bit, so lengths and selections count bytes. UpdateCaret derives the caret
// from the active, focused, visible and enabled state, and has to run after a change to these.
constexpr int16_t kSingleLineWidth = 32000;
constexpr uint32_t kAllowLimit = 255;

// Virtual keys.
constexpr VirtKey kReturn = 0x91, kDelete = 0x93, kHelp = 0x96, kForwardDelete = 0x97, kHome = 0x98,
                  kEnd = 0x99, kPageUp = 0x9A, kPageDown = 0x9B, kLeft = 0x9C, kDown = 0x9D, kRight = 0x9E,
                  kUp = 0x9F;

// Rect takes top before left, and its 16-bit edges are clamped so that a large coordinate does not
// wrap round to the other side.
Rect QD(const DT_Rect& r) {
    return Rect{SysClamp16(r.top), SysClamp16(r.left), SysClamp16(r.bottom), SysClamp16(r.right)};
}

int32_t Length(const IT_TextState* s) { return static_cast<int32_t>(s->te->text.size()); }

// The port in the field's colours for the scope.
class Colors {
public:
    // Both port colours are saved even when the field sets only one or neither, because the
    // destructor puts both back. A colour that was not given leaves the port's own in use; a null
    // port makes the whole object do nothing.
    Colors(const IT_TextState* s, CGrafPtr port) : port_(port) {
        if (!port_) return;
        fore_ = port_->fore;
        back_ = port_->back;
        if (s->fgSet) port_->fore = DT_2SysColor(&s->fg);
        if (s->bgSet) port_->back = DT_2SysColor(&s->bg);
    }
    ~Colors() {
        if (!port_) return;
        port_->fore = fore_;
        port_->back = back_;
    }
    Colors(const Colors&) = delete;
    Colors& operator=(const Colors&) = delete;

private:
    CGrafPtr port_;
    RGBColor fore_{}, back_{};
};

// The field takes input only while both it and the view around it are enabled.
bool Live(const IT_TextState* s) { return s->enabled && IT_ItemCallbackIsViewEnabled(); }

void UpdateCaret(IT_TextState* s) {
    if (!s->te) return;
    if (s->active && s->focused && s->visible && Live(s)) SysTEActivate(s->te);
    else SysTEDeactivate(s->te);
    // The field is invalidated whether the caret came or went; without a window only the editor's
    // state changes.
    if (SysWindow* w = SysWindowOfPort(s->te->port)) SysInvalWindowRect(w, s->te->viewRect);
}

// Whether length more characters fit in place of the selection.
bool Fits(const IT_TextState* s, size_t length) {
    // The selection is replaced, so it does not count: with 10 characters of which 4 are selected,
    // 6 are kept.
    const size_t kept = s->te->text.size() - static_cast<size_t>(s->te->selEnd - s->te->selStart);
    return kept + length <= static_cast<size_t>(kSysTEMaxLength);
}

// The editor's code for an accepted key; 0 when the key is refused.
uint8_t KeyCode(const IT_TextState* s, const KeyEvent* key) {
    switch (key->virtKey) {
        case kReturn: return s->single ? 0 : 0x0D;
        case kDelete: return 0x08;
        case kHelp: return 0;  // the field has no help to give
        case kForwardDelete: return 0x7F;
        case kHome: return 0x01;
        case kEnd: return 0x04;
        case kPageUp: return 0x0B;
        case kPageDown: return 0x0C;
        case kLeft: return 0x1C;
        case kRight: return 0x1D;
        case kUp: return 0x1E;
        case kDown: return 0x1F;
        // Only keys that reach this case go through the allow table; deleting and moving work
        // whatever ALLOW says. As 0 means refused, character 0 cannot be typed.
        default: return s->allow[key->character] ? key->character : 0;
    }
}

// Codes that add no text. Key lets them through without asking Fits, so a full field can still be
// deleted from and moved in.
bool Moves(uint8_t code) {
    return code == 0x08 || code == 0x7F || code == 0x01 || code == 0x04 || code == 0x0B || code == 0x0C ||
           (code >= 0x1C && code <= 0x1F);
}

TSError Key(IT_TextState* s, CGrafPtr port, const KeyEvent* key, IT_ActionRecord* record) {
    // A key that is not for this field is no error: the record is left unhandled and 0 returned.
    if (!key || !s->visible || !s->focused || !Live(s)) return 0;
    const uint8_t code = KeyCode(s, key);
    if (!code) return 0;
    // A character past the most a field holds is refused (the view beeps for it).
    if (!Moves(code) && code >= 0x20 && !Fits(s, 1)) return 0;
    {
        Colors colors(s, port);
        SysTEKey(s->te, code);
    }
    if (record) record->handled = 1;
    return 0;
}

TSError Paste(IT_TextState* s) {
    std::string text;
    if (!SysScrapGetText(&text)) return kTSErrMemory;
    // A paste is all or nothing: one refused byte, or a text that does not fit, leaves the field
    // as it was. This is checked before the editor is touched.
    bool refused = !Fits(s, text.size());
    for (size_t i = 0; i < text.size() && !refused; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        refused = !s->allow[c] || (s->single && (c == '\r' || c == '\n'));
    }
    if (refused) {
        SysBeep(7);
        return 0;
    }
    // SysTEPaste works from the editor's own scrap, so the system's text has to be brought in
    // first.
    if (!SysTEFromScrap()) return kTSErrMemory;
    SysTEPaste(s->te);
    return 0;
}

TSError Edit(IT_TextState* s, uint32_t command, IT_ActionRecord* record) {
    TSError err = 0;
    switch (command) {
        // Cut and copy fill the editor's own scrap, which is then passed on to the system; the
        // order matters.
        case 35: SysTECut(s->te); SysTEToScrap(); break;
        case 36: SysTECopy(s->te); SysTEToScrap(); break;
        case 37: err = Paste(s); break;
        case 38: SysTEDelete(s->te); break;
        case 40: SysTESetSelect(s->te, 0, Length(s)); break;
        default: return 0;  // undo: nothing to undo
    }
    // Also set when a paste was refused or failed, since the command was still this field's to
    // answer.
    if (record) record->handled = 1;
    return err;
}

TSError Track(IT_TextState* s, CGrafPtr port, const MouseEvent* event) {
    if (!event || !Live(s)) return 0;
    Colors colors(s, port);
    // Raised around the grab so that an IT_MSG_FOCUS arriving during it leaves the selection
    // alone; the click below sets it. Otherwise gaining the focus selects the whole text.
    s->grabbing = 1;
    const TSError err = IT_ItemCallbackGrabFocus(s->focusID);
    s->grabbing = 0;
    // If the focus cannot be had, the click must not move the selection.
    if (!err)
        SysTEClick(s->te, Point{SysClamp16(event->local.y), SysClamp16(event->local.x)},
                   (event->modifiers & kInputShift) != 0);
    return err;
}

TSError Draw(IT_TextState* s, CGrafPtr port, const DT_Rect* area) {
    if (!port) return 0;
    Colors colors(s, port);
    // The frame lies outside the text: a rect with top 10, left 10, bottom 30, right 100 gives 8,
    // 8, 31, 102.
    const Rect frame{SysClamp16(s->rect.top - 2), SysClamp16(s->rect.left - 2), SysClamp16(s->rect.bottom + 1),
                     SysClamp16(s->rect.right + 2)};
    SysPortEraseRect(port, frame);
    SysPortRect(port, kSysFrame, frame);
    SysPort* own = s->te->port;
    const SysPortProcs* installed = SysGetPortProcs(port);
    const SysPortProcs saved = installed ? *installed : SysStdProcs();
    // The editor draws into the port its record names, so the record is pointed at the target port
    // for the update. The port and the drawing procs are both put back afterwards.
    s->te->port = port;
    SysSetPortProcs(port, &gIT_EraseProcs);
    SysTEUpdate(s->te, QD(area ? *area : s->rect));
    SysSetPortProcs(port, installed ? &saved : nullptr);
    s->te->port = own;
    return 0;
}

void SetRect(IT_TextState* s, const DT_Rect& r) {
    s->rect = r;
    s->te->viewRect = QD(r);
    s->te->destRect = QD(r);
    // A single-line field keeps its unbroken line when it moves.
    if (s->single) s->te->destRect.right = kSingleLineWidth;
    // The line breaks depend on the rectangles, so they are worked out again after these change.
    SysTECalText(s->te);
}

// A field that is hidden or disabled must not keep the focus; one without it has nothing to give
// up.
TSError Hide(IT_TextState* s) { return s->focused ? IT_ItemCallbackGrabFocus(0) : 0; }

TSError SetData(IT_TextState* s, CGrafPtr port, Indirect param) {
    if (!param) return kTSErrParam;
    std::string bytes;
    const uint32_t size = IndirectGetSize(param);
    if (IndirectIsNormalizedUnicode(param)) {
        const auto* units = reinterpret_cast<const char16_t*>(*param);
        // The first unit is the Unicode tag, not text: 8 bytes are 4 units, the tag and 3
        // characters.
        bytes = _IT_TextToMacRoman(std::u16string(units + 1, units + size / 2));
    } else {
        bytes.assign(*param, size);
    }
    SysTESetText(s->te, bytes.data(), bytes.size());  // cut at the most a field holds
    // The new text needs the field's one style again; this also lays it out and leaves all of it
    // selected.
    return _IT_TextFieldStyle(s, port);
}

}  // namespace

// Fills the table that typed and pasted characters are checked against. Without ALLOW every byte
// is accepted; with it the table starts at zero and only listed characters from 32 to 126 are
// marked, so an empty list refuses all ordinary characters.
void _IT_TextReadAllow(IT_TextState* s, uint8_t unicode) {
    const void* allow = IT_ItemCallbackGetParam("ALLOW", 0);
    std::memset(s->allow, allow ? 0 : 1, sizeof s->allow);
    if (!allow) return;
    std::string chars;
    if (unicode) chars = _IT_TextToMacRoman(reinterpret_cast<const char16_t*>(allow));
    else chars = static_cast<const char*>(allow);
    if (chars.size() > kAllowLimit) chars.resize(kAllowLimit);
    for (unsigned char c : chars)
        if (c >= 32 && c <= 126) s->allow[c] = 1;
}

TSError _IT_TextFieldCreate(IT_TextState* s, WindowRef window, CGrafPtr port) {
    // SINGLE decides when it is given; otherwise the height does.
    if (const void* single = IT_ItemCallbackGetParam("SINGLE", 0)) {
        s->single = IT_ItemCallbackGetFlag(single);
    } else {
        int32_t size = 0;
        // The size comes from the first run of text inside the box, or from the item's font when
        // there is no run.
        if (!IT_ItemCallbackGetNextRun(nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr))
            IT_ItemCallbackGetFont(nullptr, &size, nullptr, nullptr, nullptr);
        // With size 12 a box 24 high is single-line and one 25 high is not. The product is 64-bit,
        // so a huge size cannot overflow it.
        s->single = s->rect.bottom - s->rect.top <= 2 * static_cast<int64_t>(size);
    }
    Rect dest = QD(s->rect);
    // The editor wraps at the destination rectangle, not the view, so a very wide one keeps the
    // text on one line.
    if (s->single) dest.right = kSingleLineWidth;
    // UpdateCaret later finds the window through the port given here.
    SysPort* home = window ? &window->port : port;
    if (!(s->te = SysTENew(home, dest, QD(s->rect)))) return kTSErrMemory;
    if (s->alignGiven)
        SysTESetAlignment(s->te, s->align == 0 ? kSysTECenter : s->align > 0 ? kSysTEFlushRight : kSysTEFlushLeft);
    s->focusID = _IT_ViewNewFocusID(IT_ItemCallbackGetViewRef());
    return 0;
}

TSError _IT_TextAppendField(IT_TextState* s, const std::u16string& piece) {
    std::string bytes = _IT_TextToMacRoman(piece);
    const size_t room = static_cast<size_t>(kSysTEMaxLength) - s->te->text.size();
    if (bytes.size() > room) bytes.resize(room);  // a field holds no more
    // Insertion happens at the selection, so it is moved to the end first; otherwise a piece could
    // land inside or replace earlier text.
    SysTESetSelect(s->te, Length(s), Length(s));
    SysTEInsert(s->te, bytes.data(), bytes.size());
    return 0;
}

TSError _IT_TextFieldStyle(IT_TextState* s, CGrafPtr port) {
    SysTEStyle style;
    if (TSError err = _IT_TextWholeStyle(s, port, &style)) return err;
    // One style for the whole text and for what is typed next.
    SysTESetStyle(s->te, style);
    // The whole text is left selected, so a caller that wants another selection must set it
    // afterwards.
    SysTESetSelect(s->te, 0, Length(s));
    SysTECalText(s->te);
    SysTEAutoView(s->te);
    return 0;
}

// Clearing the pointer makes a second close harmless and makes _IT_TextFieldMessage ignore later
// messages.
void _IT_TextFieldClose(IT_TextState* s) {
    if (s->te) SysTEDispose(s->te);
    s->te = nullptr;
}

TSError _IT_TextFieldMessage(IT_TextState* s, WindowRef, CGrafPtr port, uint32_t message, uintptr_t param,
                             void* result) {
    if (!s->te) return 0;
    auto* record = static_cast<IT_ActionRecord*>(result);
    switch (message) {
        case IT_MSG_DRAW: return Draw(s, port, reinterpret_cast<const DT_Rect*>(param));
        case IT_MSG_IDLE:
            if (s->focused) SysTEIdle(s->te);
            return 0;
        case IT_MSG_TRACK: return Track(s, port, reinterpret_cast<const MouseEvent*>(param));
        case IT_MSG_KEY: return Key(s, port, reinterpret_cast<const KeyEvent*>(param), record);
        case IT_MSG_ACTIVATE:
        case IT_MSG_DEACTIVATE:
            s->active = message == IT_MSG_ACTIVATE;
            UpdateCaret(s);
            return 0;
        case IT_MSG_LISTFOCUS:
            if (result && Live(s)) return IndirectAppendData(static_cast<Indirect>(result), &s->focusID, 4);
            return 0;
        case IT_MSG_OWNS:
            // A focus ID of 0 stands for no focus, so a field without an ID owns nothing, not even
            // a param of 0.
            if (result) *static_cast<uint8_t*>(result) = s->focusID && param == s->focusID;
            return 0;
        case IT_MSG_FOCUS:
            if (param) {
                if (!s->grabbing) SysTESetSelect(s->te, 0, Length(s));
                s->focused = 1;
            } else {
                s->focused = 0;
            }
            UpdateCaret(s);
            return 0;
        case IT_MSG_SETRECT: SetRect(s, *reinterpret_cast<const DT_Rect*>(param)); return 0;
        case IT_MSG_GETDATA:
            return IndirectAppendData(static_cast<Indirect>(result), s->te->text.data(),
                                      static_cast<uint32_t>(s->te->text.size()));
        case IT_MSG_SETDATA: return SetData(s, port, reinterpret_cast<Indirect>(param));
        case IT_MSG_SETVISIBLE:
            s->visible = param != 0;
            // The flag is cleared before the focus is given up, so a caret update that this causes
            // already sees the field as hidden.
            return s->visible ? 0 : Hide(s);
        case IT_MSG_SETENABLED: {
            s->enabled = param != 0;
            const TSError err = s->enabled ? 0 : Hide(s);
            // Comes after Hide so that the caret follows the final focus state, and it also runs
            // when the field had no focus to lose.
            UpdateCaret(s);
            return err;
        }
        default:
            // Edit gets the message number itself, not its offset from IT_MSG_EDIT.
            if (message > IT_MSG_EDIT && message <= IT_MSG_EDIT + 8) return Edit(s, message, record);
            return 0;
    }
}
