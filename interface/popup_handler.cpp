// The POPUP handler: a host pop-up menu control whose lines come from ITEM elements, or,
// with LANGUAGE, from the languages of the view's localisation index.
#include <cstring>
#include <string>

#include "interface/button_internal.h"
#include "interface/sound_channel.h"
#include "tessera/internal/parsetree.h"

namespace {

// Lives in the handler's private Indirect, sized by Create and kept until IT_MSG_DISPOSE. The
// rectangle, title and flags are kept here so that they can be set before the control exists;
// Build then applies them.
struct IT_PopupState {
    Indirect title;  // the label beside the menu: 8-bit, or UTF-16 led by the Unicode tag
    uint8_t isLanguage;
    DT_Rect rect;
    uint32_t value;  // the 0-based default line until the game sets a value
    uint8_t active;
    uint8_t visible;
    uint8_t enabled;
    SysControl* control;  // owns its menu: both go at IT_MSG_CLOSE
};

// Build tries IDs upwards from here until one has no menu.
constexpr int16_t kFirstMenuID = -30000;

// The index is 0-based; false for an index past the last language ends the loop in BuildItems.
bool LanguageTitle(uint32_t index, std::string* out) {
    UString title[256] = {};
    if (!IT_ItemCallbackGetLanguageTitleByIndex(index, title)) return false;
    *out = _IT_ButtonText(1, title, 255);
    return true;
}

Rect SystemRect(const DT_Rect& r) {
    return Rect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left), static_cast<int16_t>(r.bottom),
                static_cast<int16_t>(r.right)};
}

// Makes a change while the control is hidden. Visibility is read beforehand, so a control that was
// hidden stays hidden.
template <class F>
void Hidden(SysControl* c, F change) {
    const bool visible = SysIsControlVisible(c);
    if (visible) SysSetControlVisibility(c, false, false);
    change();
    if (visible) SysSetControlVisibility(c, true, false);
}

// Inactive takes precedence over disabled. The normal state, 0, needs both the popup and the whole
// view to be enabled.
uint8_t TargetHilite(const IT_PopupState* s) {
    if (!s->active) return kSysHiliteInactive;
    return s->enabled && IT_ItemCallbackIsViewEnabled() ? 0 : kSysHiliteDisabled;
}

void Hilite(IT_PopupState* s) {
    // Read before the hilite changes, so that the control is shown again just if it was visible.
    const bool visible = SysIsControlVisible(s->control);
    SysHiliteControl(s->control, TargetHilite(s));
    if (visible) SysSetControlVisibility(s->control, true, false);
}

// The ITEM elements of the popup: those inside it, or for a POPUP without content those
// of the siblings that follow, up to the next POPUP. An ITEM belongs to the POPUP
// enclosing it most closely, so no walk runs into another popup's lines.
template <class F>
TSError EachItem(PT_ParseTree* tree, PT_ParseTree* popup, F take) {
    // Finds the nearest POPUP at or above n. Callers here pass a parent, so a node is not taken as
    // its own owner.
    auto owner = [tree](PT_ParseTree* n) { return n ? _IT_ParseTreeFindParentTag(tree, n, "POPUP") : nullptr; };
    PT_ParseTree* end = nullptr;  // the last node that may hold its items
    PT_ParseTree* context = popup;
    if (!popup->child) {
        // Items among the siblings are not inside this popup: their nearest POPUP is the one
        // around it, or none, and that is what they are compared with.
        context = owner(popup->parent);
        PT_ParseTree* last = popup;
        for (PT_ParseTree* s = popup->next; s && !_PT_ParseTreeIsElement(s, "POPUP"); s = s->next) last = s;
        end = _IT_ParseTreeFindLastNode(tree, last);
    } else {
        end = _IT_ParseTreeFindLastNode(tree, popup);
    }
    // Numbers run in document order, so this one marks the end of the range. It holds only while
    // the tree's numbering is current.
    uint32_t endNumber = end->number;
    // Nor past the next popup, wherever the markup put it.
    if (PT_ParseTree* next = _IT_ParseTreeFindNextTag(tree, popup, "POPUP", 1))
        if (next->number <= endNumber) endNumber = next->number - 1;
    for (PT_ParseTree* n = _IT_ParseTreeFindNextTag(tree, popup, "ITEM", 0); n && n->number <= endNumber;
         n = _IT_ParseTreeFindNextTag(tree, n, "ITEM", 0)) {
        // Passes over items of a popup nested inside this one.
        if (owner(n->parent) != context) continue;
        if (TSError err = take(n)) return err;
    }
    return 0;
}

TSError BuildItems(PT_ParseTree* node, IT_PopupState* s, SysMenu* menu) {
    // Searching from the root lets the owner lookup see popups that enclose this one.
    PT_ParseTree* tree = node->root ? node->root : node;
    const uint8_t unicode = _PT_ParseTreeUnicode(tree);
    if (s->isLanguage) {
        std::string title;
        for (uint32_t i = 0; LanguageTitle(i, &title); ++i) {
            SysAppendMenu(menu, " ", 1);
            // Menu lines count from 1, language indexes from 0.
            SysSetMenuItemText(menu, static_cast<int16_t>(i + 1), title.data(), title.size());
        }
        // The current language becomes the default line; Build adds 1 when it sets the control.
        s->value = IT_ItemCallbackGetLanguageIndex(nullptr, nullptr);
        return 0;
    }
    return EachItem(tree, node, [&](PT_ParseTree* item) {
        const std::string title = _IT_ButtonText(unicode, _IT_SimpleFindAttribute(item, "TITLE"), 255);
        // Separators take a line number too, so they count in values: with "A", "-", "B" and
        // DEFAULT on B, the line is 3 and the value 2.
        if (title.empty() || title == "-") {
            SysAppendMenu(menu, "-", 1);
            return TSError{0};
        }
        SysAppendMenu(menu, " ", 1);
        const int16_t line = SysCountMenuItems(menu);
        SysSetMenuItemText(menu, line, title.data(), title.size());
        // The attribute's presence is enough, whatever its value. If several items carry it, the
        // last one wins.
        if (_IT_SimpleFindAttribute(item, "DEFAULT")) s->value = static_cast<uint32_t>(line - 1);
        return TSError{0};
    });
}

TSError Build(WindowRef window, PT_ParseTree* node, IT_PopupState* s) {
    int16_t id = kFirstMenuID;
    while (SysGetMenuHandle(id) && id < INT16_MAX) ++id;
    SysMenu* menu = SysNewMenu(id, "");
    if (!menu) return kTSErrMemory;
    SysInsertMenu(menu, -1);
    const std::string title = _IT_ButtonTitleText(s->title);
    // The control is given the menu by ID, so the menu is created and inserted first.
    s->control = SysNewControl(window, SystemRect(s->rect), title.c_str(), s->visible != 0, 0, id, 0,
                               kSysPopupMenuProc, 0);
    if (!s->control) {
        SysDisposeMenu(menu);  // the menu goes with the item that failed to get it
        return kTSErrMemory;
    }
    // Items change this just when one carries DEFAULT, so it starts at the first line.
    s->value = 0;
    TSError err = BuildItems(node, s, s->control->menu);
    // Guarantees at least one line, which keeps the line range from being empty.
    if (SysCountMenuItems(s->control->menu) == 0) SysAppendMenu(s->control->menu, "none", 4);
    // The maximum is set ahead of the value, which has to lie within the range.
    SysSetControlMaximum(s->control, SysCountMenuItems(s->control->menu));
    SysSetControlValue(s->control, static_cast<int16_t>(s->value + 1));
    Hilite(s);
    return err;
}

// Selects the first line whose text equals the wanted one, compared up to 255 characters. Without
// a match the selection stays as it was.
TSError SelectText(IT_PopupState* s, Indirect text) {
    const uint32_t size = IndirectGetSize(text);
    const std::string wanted(*text, size < 255 ? size : 255);
    for (int16_t line = s->control->minimum; line <= s->control->maximum; ++line) {
        if (SysGetMenuItemText(s->control->menu, line) != wanted.c_str()) continue;
        Hidden(s->control, [&] { SysSetControlValue(s->control, line); });
        return 0;
    }
    return kTSErrNotFound;
}

TSError Track(IT_PopupState* s, const MouseEvent* e, IT_ActionRecord* record) {
    // A Point takes the vertical coordinate first.
    const Point p{static_cast<int16_t>(e->local.y), static_cast<int16_t>(e->local.x)};
    // Zero means the mouse was not released on a part of the control, so no action is reported.
    if (!SysTrackControl(s->control, p)) return 0;
    // An ordinary popup reports just that it was used; its value is read through IT_MSG_GETVALUE.
    // A language popup puts the chosen language into the record.
    if (!s->isLanguage) {
        if (record) record->handled = 1;
        return 0;
    }
    char language[256];
    const int16_t line = SysGetControlValue(s->control);
    // The menu shows titles, but the record needs the language's name, fetched with the 0-based
    // index. If that fails, the record is left unhandled.
    if (line < 1 || !IT_ItemCallbackGetLanguageNameByIndex(static_cast<uint32_t>(line - 1), language)) {
        SysBeep(7);
        return 0;
    }
    if (record) {
        strncpy(record->language, language, sizeof record->language - 1);
        // strncpy adds no terminator when the name fills the field.
        record->language[sizeof record->language - 1] = 0;
        record->handled = 1;
        record->languageChange = 1;
    }
    return 0;
}

TSError Create(Indirect priv) {
    TSError err = IndirectSetSize(priv, sizeof(IT_PopupState));
    if (err) return err;
    // Locked before its address is taken: the state is used through a plain pointer, which a
    // moving block would invalidate.
    IndirectSetLock(priv, 1);
    auto* s = reinterpret_cast<IT_PopupState*>(*priv);
    // A null control stands for "not built yet", which Message tests before using it.
    memset(s, 0, sizeof *s);
    if (!(s->title = IndirectAllocate(0))) return kTSErrMemory;
    s->isLanguage = IT_ItemCallbackGetParam("LANGUAGE", 0) != nullptr;
    s->active = s->visible = s->enabled = 1;
    // With one language or none there is nothing to choose, so the popup starts hidden.
    if (s->isLanguage && IT_ItemCallbackGetLanguageCount() <= 1) s->visible = 0;
    return 0;
}

TSError Message(WindowRef window, PT_ParseTree* node, IT_PopupState* s, uint32_t message, uintptr_t param,
                void* result) {
    auto flag = [result](uint8_t v) {
        if (result) *static_cast<uint8_t*>(result) = v;
    };
    // Null before Build succeeds and after IT_MSG_CLOSE. The setters still record their state then
    // and leave the control alone.
    SysControl* c = s->control;
    switch (message) {
        case IT_MSG_CREATED: return Build(window, node, s);
        case IT_MSG_CLOSE:
            if (c) SysDisposeControl(c);  // and its menu
            // Cleared so that messages after the close do not reach a disposed control.
            s->control = nullptr;
            return 0;
        case IT_MSG_OWNS: flag(c && param == reinterpret_cast<uintptr_t>(c)); return 0;
        case IT_MSG_CLICKTEST: {
            const auto* e = reinterpret_cast<const MouseEvent*>(param);
            flag(c && SysTestControl(c, Point{static_cast<int16_t>(e->local.y), static_cast<int16_t>(e->local.x)}) != 0);
            return 0;
        }
        case IT_MSG_DRAW:
            if (c) _IT_ButtonDrawControl(c);
            return 0;
        case IT_MSG_TRACK:
            return c ? Track(s, reinterpret_cast<const MouseEvent*>(param), static_cast<IT_ActionRecord*>(result)) : 0;
        case IT_MSG_SHORTCUT:
            if (!c) return 0;
            // Shows the control pressed for a moment, then returns to the state its flags call
            // for.
            SysHiliteControl(c, kSysPartButton);
            SystemWait(120);
            SysHiliteControl(c, TargetHilite(s));
            return 0;
        case IT_MSG_CURSOR:
            if (result) *static_cast<int16_t*>(result) = 0;
            return 0;
        case IT_MSG_ACTIVATE:
        case IT_MSG_DEACTIVATE:
            s->active = message == IT_MSG_ACTIVATE;
            if (c) Hilite(s);
            return 0;
        case IT_MSG_GETRECT:
            if (result) *static_cast<DT_Rect*>(result) = s->rect;
            return 0;
        case IT_MSG_SETRECT:
            s->rect = *reinterpret_cast<const DT_Rect*>(param);
            if (c) Hidden(c, [&] { SysSetControlBounds(c, SystemRect(s->rect)); });
            return 0;
        case IT_MSG_GETTITLE: return IndirectReplace(static_cast<Indirect>(result), s->title);
        case IT_MSG_SETTITLE: {
            TSError err = IndirectReplace(s->title, reinterpret_cast<Indirect>(param));
            // The control's title follows just when the stored one was replaced, so the two stay
            // in step.
            if (!err && c)
                Hidden(c, [&] {
                    const std::string t = _IT_ButtonTitleText(s->title);
                    SysSetControlTitle(c, t.data(), t.size());
                });
            return err;
        }
        case IT_MSG_GETDATA: {
            const std::string text = c ? SysGetMenuItemText(c->menu, SysGetControlValue(c)) : std::string();
            return IndirectReplaceData(static_cast<Indirect>(result), text.data(), static_cast<uint32_t>(text.size()));
        }
        case IT_MSG_SETDATA: return c ? SelectText(s, reinterpret_cast<Indirect>(param)) : 0;
        case IT_MSG_GETVALUE:
            if (result)
                *static_cast<uintptr_t*>(result) =
                    c ? static_cast<uint32_t>(static_cast<int32_t>(SysGetControlValue(c))) : s->value;
            return 0;
        case IT_MSG_SETVALUE:
            s->value = static_cast<uint32_t>(param);
            // The value goes in as a line number counted from 1, without the 1 that Build adds to
            // its 0-based default.
            if (c) Hidden(c, [&] { SysSetControlValue(c, static_cast<int16_t>(param)); });
            return 0;
        case IT_MSG_GETVISIBLE: flag(s->visible); return 0;
        case IT_MSG_SETVISIBLE:
            s->visible = param != 0;
            if (c) SysSetControlVisibility(c, s->visible, false);
            return 0;
        case IT_MSG_GETENABLED: flag(s->enabled); return 0;
        case IT_MSG_SETENABLED:
            s->enabled = param != 0;
            if (c) Hilite(s);
            return 0;
        default: return 0;
    }
}

}  // namespace

extern "C" TSError IT_PopupHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node, Indirect priv,
                                   uint32_t message, uintptr_t param, void* result) {
    // Unknown messages return before the port or the private data is touched.
    if (message > IT_MSG_SETENABLED) return 0;
    SysPort* saved = SysPortCurrent();
    if (port) SysPortSetCurrent(port);
    TSError err = 0;
    if (message == IT_MSG_CREATE) {
        err = Create(priv);
    } else if (IndirectGetSize(priv) >= sizeof(IT_PopupState)) {
        auto* s = reinterpret_cast<IT_PopupState*>(*priv);
        if (message == IT_MSG_DISPOSE) {
            // The title is null if Create ran out of memory after sizing the block. The control is
            // not released here; IT_MSG_CLOSE does that and has to come first.
            if (s->title) IndirectDeallocate(s->title);
            // The lock is released before the block is resized.
            IndirectSetLock(priv, 0);
            err = IndirectSetSize(priv, 0);
        } else {
            err = Message(window, node, s, message, param, result);
        }
    }
    SysPortSetCurrent(saved);
    return err;
}
