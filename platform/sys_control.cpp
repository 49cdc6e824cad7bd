/*
 * Creates, draws, tests and tracks the controls of windows, kept in creation order in gControls.
 * That list is also the test of life: public calls that take a control look it up there before
 * reading through it, and do nothing or answer 0 for one that is gone. The internal drawing
 * helpers skip this check and rely on their callers. Tracking runs its own loop until the mouse
 * button is up, redrawing on changes, then settles the value and returns the part.
 */
#include "platform/sys_control.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_host_window.h"
#include "platform/sys_input_state.h"
#include "platform/sys_port_procs.h"

namespace {

constexpr int16_t kBoxSide = 12;      // check box and radio button square
constexpr int16_t kTitleGap = 5;      // between the square and the title
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kGrey{0x8000, 0x8000, 0x8000};

std::vector<SysControl*> gControls;

// Clears the 8 of the window-font variants, so 9 is treated as check box kind 1; the pop-up's 1008
// stays as it is.
int16_t BaseKind(int16_t kind) { return kind == kSysPopupMenuProc ? kind : int16_t(kind & ~8); }

// The right and bottom edges lie outside, so rectangles that touch do not both claim a point.
bool Inside(const Rect& r, Point p) { return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom; }

// Draws text in the port with its baseline centred on the rectangle's height.
void DrawTitle(SysPort* port, const std::string& text, int16_t left, const Rect& r, bool dim) {
    const SysFontInfo info = SysFontGetInfo(SysFontStyle{port->txFont, port->txSize, port->txFace});
    const int32_t height = r.bottom - r.top;
    // For a rectangle 20 high at top 100, with ascent 12 and descent 3, this is 100 + 2 + 12 =
    // 114.
    const int32_t baseline = r.top + (height - (info.ascent + info.descent)) / 2 + info.ascent;
    const RGBColor fore = port->fore;
    port->fore = dim ? kGrey : kBlack;
    SysPortMoveTo(port, left, int16_t(baseline));
    SysPortDrawText(port, text.data(), int32_t(text.size()));
    port->fore = fore;
}

int16_t TitleWidth(const SysPort* port, const std::string& text) {
    return int16_t(SysPortTextWidth(port, text.data(), int32_t(text.size())));
}

Rect BoxOf(const SysControl* c) {
    // In a control 20 high the 12-pixel square starts 4 below the top.
    const int16_t top = int16_t(c->bounds.top + (c->bounds.bottom - c->bounds.top - kBoxSide) / 2);
    return Rect{top, c->bounds.left, int16_t(top + kBoxSide), int16_t(c->bounds.left + kBoxSide)};
}

// A negative d grows the rectangle, as the default button's ring needs.
Rect Inset(const Rect& r, int16_t d) {
    return Rect{int16_t(r.top + d), int16_t(r.left + d), int16_t(r.bottom - d), int16_t(r.right - d)};
}

constexpr int16_t kLineHeight = 16;

// Where a pop-up's lines show while it is tracked: below the control, one line each.
Rect MenuRect(const SysControl* c) {
    const int16_t lines = SysCountMenuItems(c->menu);
    return Rect{c->bounds.bottom, c->bounds.left, int16_t(c->bounds.bottom + lines * kLineHeight), c->bounds.right};
}

// The point is tested first, which keeps line within 1 to the item count before it is used as an
// index. A point 20 below the menu's top gives 20 / 16 + 1 = 2. Separators and disabled lines
// answer 0, as a miss does.
int16_t LineAt(const SysControl* c, Point p) {
    const Rect m = MenuRect(c);
    if (!Inside(m, p)) return 0;
    const int16_t line = int16_t((p.v - m.top) / kLineHeight + 1);
    const SysMenuItem& item = c->menu->items[size_t(line) - 1];
    return item.enabled && !item.separator ? line : 0;
}

void DrawButton(SysPort* port, const SysControl* c, bool dim, bool pressed) {
    SysPortRect(port, kSysErase, c->bounds);
    SysPortRect(port, kSysFrame, c->bounds);
    if (c->isDefault) SysPortRect(port, kSysFrame, Inset(c->bounds, -3));
    const int16_t width = TitleWidth(port, c->title);
    const int16_t left = int16_t(c->bounds.left + (c->bounds.right - c->bounds.left - width) / 2);
    DrawTitle(port, c->title, left, c->bounds, dim);
    // Inverting comes last because it flips what is already drawn; the inset leaves the frame
    // alone.
    if (pressed) SysPortRect(port, kSysInvert, Inset(c->bounds, 1));
}

void DrawMark(SysPort* port, const SysControl* c, bool dim, bool pressed) {
    const Rect box = BoxOf(c);
    SysPortRect(port, kSysErase, box);
    SysPortRect(port, kSysFrame, box);
    if (pressed) SysPortRect(port, kSysFrame, Inset(box, 1));
    if (c->value) {
        if (BaseKind(c->kind) == kSysCheckBoxProc) {
            // A cross corner to corner.
            SysPortMoveTo(port, box.left, box.top);
            SysPortLineTo(port, int16_t(box.right - 1), int16_t(box.bottom - 1));
            SysPortMoveTo(port, int16_t(box.right - 1), box.top);
            SysPortLineTo(port, box.left, int16_t(box.bottom - 1));
        } else {
            SysPortRect(port, kSysPaint, Inset(box, 3));
        }
    }
    DrawTitle(port, c->title, int16_t(box.right + kTitleGap), c->bounds, dim);
}

void DrawPopup(SysPort* port, const SysControl* c, bool dim) {
    SysPortRect(port, kSysErase, c->bounds);
    SysPortRect(port, kSysFrame, c->bounds);
    // The title, then the selected line, then the arrow at the right.
    int16_t left = int16_t(c->bounds.left + 4);
    if (!c->title.empty()) {
        DrawTitle(port, c->title, left, c->bounds, dim);
        left = int16_t(left + TitleWidth(port, c->title) + kTitleGap);
    }
    DrawTitle(port, SysGetMenuItemText(c->menu, c->value), left, c->bounds, dim);
    const int16_t mid = int16_t((c->bounds.top + c->bounds.bottom) / 2);
    // Four one-pixel rows, 8, 6, 4 and 2 wide, form a triangle pointing down.
    for (int16_t i = 0; i < 4; ++i)
        SysPortRect(port, kSysPaint,
                    Rect{int16_t(mid - 2 + i), int16_t(c->bounds.right - 14 + i), int16_t(mid - 1 + i),
                         int16_t(c->bounds.right - 6 - i)});
}

// Paints the whole menu each time, so the previous highlight goes without being undone; selected 0
// highlights no line.
void DrawMenu(SysPort* port, const SysControl* c, int16_t selected) {
    const Rect m = MenuRect(c);
    SysPortRect(port, kSysErase, m);
    SysPortRect(port, kSysFrame, m);
    for (int16_t line = 1; line <= SysCountMenuItems(c->menu); ++line) {
        const Rect r{int16_t(m.top + (line - 1) * kLineHeight), m.left, int16_t(m.top + line * kLineHeight), m.right};
        const SysMenuItem& item = c->menu->items[size_t(line) - 1];
        if (item.separator) {
            const int16_t mid = int16_t((r.top + r.bottom) / 2);
            SysPortRect(port, kSysPaint, Rect{mid, int16_t(r.left + 1), int16_t(mid + 1), int16_t(r.right - 1)});
            continue;
        }
        DrawTitle(port, item.text, int16_t(r.left + 4), r, !item.enabled);
        if (line == selected) SysPortRect(port, kSysInvert, Inset(r, 1));
    }
}

// Callers must have checked that c is live. A hidden control draws nothing, so setters can call
// this without testing visibility.
void Draw(SysControl* c, bool pressed) {
    if (!c->visible) return;
    SysPort* port = &c->window->port;
    const bool dim = c->hilite == kSysHiliteDisabled || c->hilite == kSysHiliteInactive;
    const bool lit = pressed || (c->hilite > 0 && c->hilite < kSysHiliteDisabled);
    switch (BaseKind(c->kind)) {
        case kSysCheckBoxProc:
        case kSysRadioButtonProc:
            DrawMark(port, c, dim, lit);
            break;
        case kSysPopupMenuProc:
            DrawPopup(port, c, dim);
            break;
        default:
            DrawButton(port, c, dim, lit);
            break;
    }
}

void Erase(SysControl* c) { SysPortRect(&c->window->port, kSysErase, c->bounds); }

int16_t PartOf(const SysControl* c) {
    switch (BaseKind(c->kind)) {
        case kSysCheckBoxProc:
        case kSysRadioButtonProc:
            return kSysPartCheckBox;
        case kSysPopupMenuProc:
            return kSysPartMenu;
        default:
            return kSysPartButton;
    }
}

// When maximum is below minimum, minimum wins: a range of 1 to 0 gives the value 1.
void Pin(SysControl* c) {
    c->value = std::max(c->minimum, std::min(c->maximum, c->value));
}

// Needs c->menu set, which SysTrackControl checks. The menu is drawn over the window's content
// with no saved copy, so its area is invalidated at the end whether or not a line was picked.
int16_t TrackPopup(SysControl* c) {
    SysPort* port = &c->window->port;
    int16_t selected = 0;
    DrawMenu(port, c, 0);
    SysWindowFlush(c->window);
    while (SysStillDown()) {
        const int16_t line = LineAt(c, SysGlobalToLocal(c->window, SysGetMouseGlobal()));
        if (line != selected) {
            selected = line;
            DrawMenu(port, c, selected);
            SysWindowFlush(c->window);
        }
    }
    // The mouse may have moved since the loop's last reading, so the line let go on is read
    // afresh.
    selected = LineAt(c, SysGlobalToLocal(c->window, SysGetMouseGlobal()));
    // The menu's area is drawn again by whoever owns it.
    SysInvalWindowRect(c->window, MenuRect(c));
    if (!selected) return 0;
    c->value = selected;
    Draw(c, false);
    return kSysPartMenu;
}

}  // namespace

SysControl* SysNewControl(SysWindow* window, const Rect& bounds, const char* title, bool visible, int16_t value,
                          int16_t minimum, int16_t maximum, int16_t kind, uintptr_t refCon) {
    if (!SysWindowIsLive(window)) return nullptr;
    auto* c = new (std::nothrow) SysControl;
    if (!c) return nullptr;
    SysHostWindowWatchDisposal();
    c->window = window;
    c->bounds = bounds;
    c->title = title ? title : "";
    c->kind = kind;
    c->visible = visible;
    c->refCon = refCon;
    c->value = value;
    c->minimum = minimum;
    c->maximum = maximum;
    if (kind == kSysPopupMenuProc) {
        // For a pop-up, minimum arrives as a menu ID and is then replaced by the first line
        // number. Taking the menu out of the list leaves this control its owner, so
        // SysDisposeControl disposes it. The range is set before Pin runs, or the value would be
        // held against the menu ID.
        c->menu = SysGetMenuHandle(minimum);
        if (c->menu) SysDeleteMenu(minimum);
        c->minimum = 1;
        c->maximum = SysCountMenuItems(c->menu);
    }
    Pin(c);
    gControls.push_back(c);
    return c;
}

// Looking the pointer up before using it makes null or a second disposal a no-op.
void SysDisposeControl(SysControl* c) {
    auto it = std::find(gControls.begin(), gControls.end(), c);
    if (it == gControls.end()) return;
    gControls.erase(it);
    SysDisposeMenu(c->menu);
    delete c;
}

void SysDisposeWindowControls(SysWindow* w) {
    // Collected first because SysDisposeControl erases from gControls, which would invalidate a
    // loop still running over it.
    std::vector<SysControl*> gone;
    for (SysControl* c : gControls)
        if (c->window == w) gone.push_back(c);
    for (SysControl* c : gone) SysDisposeControl(c);
}

bool SysControlIsLive(const SysControl* c) {
    return std::find(gControls.begin(), gControls.end(), c) != gControls.end();
}

void SysDrawControl(SysControl* c) {
    if (SysControlIsLive(c)) Draw(c, false);
}

int16_t SysTestControl(const SysControl* c, Point local) {
    if (!SysControlIsLive(c) || !c->visible || c->hilite >= kSysHiliteDisabled) return 0;
    return Inside(c->bounds, local) ? PartOf(c) : 0;
}

int16_t SysTrackControl(SysControl* c, Point start) {
    // This covers liveness and visibility too, since SysTestControl answers 0 for both.
    if (!SysTestControl(c, start)) return 0;
    if (BaseKind(c->kind) == kSysPopupMenuProc) return c->menu ? TrackPopup(c) : 0;
    bool over = true;
    Draw(c, true);
    SysWindowFlush(c->window);
    while (SysStillDown()) {
        const bool now = Inside(c->bounds, SysGlobalToLocal(c->window, SysGetMouseGlobal()));
        if (now == over) continue;
        over = now;
        Draw(c, over);
        SysWindowFlush(c->window);
    }
    // The place of release decides the outcome, not the state last drawn.
    over = Inside(c->bounds, SysGlobalToLocal(c->window, SysGetMouseGlobal()));
    if (over && BaseKind(c->kind) == kSysCheckBoxProc) c->value = c->value ? 0 : 1;
    if (over && BaseKind(c->kind) == kSysRadioButtonProc) c->value = 1;
    // Pin can undo the change: a check box whose maximum is 0 stays at 0.
    Pin(c);
    Draw(c, false);
    SysWindowFlush(c->window);
    return over ? PartOf(c) : 0;
}

void SysHiliteControl(SysControl* c, uint8_t hilite) {
    if (!SysControlIsLive(c) || c->hilite == hilite) return;
    c->hilite = hilite;
    Draw(c, false);
}

uint8_t SysGetControlHilite(const SysControl* c) { return SysControlIsLive(c) ? c->hilite : 0; }

void SysSetControlValue(SysControl* c, int16_t value) {
    if (!SysControlIsLive(c)) return;
    c->value = value;
    Pin(c);
    Draw(c, false);
}

int16_t SysGetControlValue(const SysControl* c) { return SysControlIsLive(c) ? c->value : 0; }

// Lowering the maximum from 10 to 3 brings a value of 5 down to 3, but nothing is redrawn.
void SysSetControlMaximum(SysControl* c, int16_t maximum) {
    if (!SysControlIsLive(c)) return;
    c->maximum = maximum;
    Pin(c);
}

// The length is explicit, so title needs no terminator and may be empty.
void SysSetControlTitle(SysControl* c, const char* title, size_t length) {
    if (!SysControlIsLive(c) || !title) return;
    c->title.assign(title, length);
    Draw(c, false);
}

void SysSetControlBounds(SysControl* c, const Rect& bounds) {
    if (SysControlIsLive(c)) c->bounds = bounds;
}

void SysSetControlVisibility(SysControl* c, bool visible, bool draw) {
    if (!SysControlIsLive(c) || c->visible == visible) return;
    // Erase works whatever the flag says, but Draw returns early for a hidden control, so the flag
    // has to change before Draw is called.
    if (!visible && draw) Erase(c);
    c->visible = visible;
    if (visible && draw) Draw(c, false);
}

bool SysIsControlVisible(const SysControl* c) { return SysControlIsLive(c) && c->visible; }

void SysSetControlDefault(SysControl* c, bool isDefault) {
    // Other kinds store false whatever is asked; a new ring shows at the next draw.
    if (SysControlIsLive(c)) c->isDefault = isDefault && BaseKind(c->kind) == kSysPushButtonProc;
}

// Where controls overlap, the one created first wins. Hidden, disabled and inactive ones are
// passed over, so a later control at the same point can answer. part is zeroed up front and so is
// set on a miss too.
SysControl* SysFindControl(SysWindow* w, Point local, int16_t* part) {
    if (part) *part = 0;
    for (SysControl* c : gControls) {
        if (c->window != w) continue;
        const int16_t p = SysTestControl(c, local);
        if (p) {
            if (part) *part = p;
            return c;
        }
    }
    return nullptr;
}
