// The system control of a BUTTON without pictures: a host push button, check box or
// radio button in the view's window, its title, default mark and hilite.
#include <cstring>

#include "interface/button_internal.h"
#include "platform/sys_port_procs.h"
#include "platform/sys_video.h"

namespace {

// Creation makes the host control with an empty title, then gives it the stored title, the default
// mark and the hilite. The title and hilite helpers read the state record afresh and push the
// result into s->control, which must exist by then, so later changes to the record can reuse them.
// Drawing swaps the port's procedures around the host's draw call and puts the old ones back.
Rect SystemRect(const DT_Rect& r) {
    return Rect{static_cast<int16_t>(r.top), static_cast<int16_t>(r.left),
                static_cast<int16_t>(r.bottom), static_cast<int16_t>(r.right)};
}

}  // namespace

std::string _IT_ButtonTitleText(Indirect title) {
    const uint32_t size = IndirectGetSize(title);
    const char* p = *title;
    if (size >= 2 && *reinterpret_cast<const uint16_t*>(p) == kUnicodeTag) {
        std::string out;
        const uint16_t* u = reinterpret_cast<const uint16_t*>(p) + 1;
        // The size is in bytes and includes the tag, so a 10-byte title yields 10 / 2 - 1 = 4
        // characters. A bare tag yields an empty text, and an odd last byte is left out.
        for (uint32_t i = 0; i < size / 2 - 1 && out.size() < 255; ++i) out.push_back(UnicodePoint2Char8(u[i]));
        return out;
    }
    return std::string(p, size < 255 ? size : 255);
}

void _IT_ButtonControlTitle(IT_ButtonState* s) {
    const std::string text = _IT_ButtonTitleText(s->title);
    SysSetControlTitle(s->control, text.data(), text.size());
}

void _IT_ButtonDrawControl(SysControl* control) {
    if (!SysControlIsLive(control)) return;
    SysPort* port = &control->window->port;
    const SysPortProcs* installed = SysGetPortProcs(port);
    // Copied by value before the swap. A port that had no procedures installed gets null back, not
    // an empty table.
    const SysPortProcs saved = installed ? *installed : SysPortProcs{};
    SysSetPortProcs(port, &gIT_EraseProcs);
    SysDrawControl(control);
    SysSetPortProcs(port, installed ? &saved : nullptr);
}

void _IT_ButtonControlHilite(IT_ButtonState* s) {
    uint8_t target = 0;
    // Inactive wins over disabled: a disabled button that is also inactive shows the inactive
    // hilite until activation runs this again.
    if (!s->active) target = kSysHiliteInactive;
    else if (!s->enabled || !IT_ItemCallbackIsViewEnabled()) target = kSysHiliteDisabled;
    const bool visible = SysIsControlVisible(s->control);
    SysHiliteControl(s->control, target);
    if (SysGetControlHilite(s->control) != target) SysHiliteControl(s->control, target);
    if (visible) SysSetControlVisibility(s->control, true, false);
}

TSError _IT_ButtonControlCreate(WindowRef window, IT_ButtonState* s) {
    int16_t kind = kSysPushButtonProc, maximum = 0;
    if (s->isRadio) kind = kSysRadioButtonProc, maximum = 1;
    else if (s->isCheckbox) kind = kSysCheckBoxProc, maximum = 1;
    // The maximum is 0 for a push button and 1 for the other kinds, so a VALUE of 5 becomes 0 or 1
    // here. The comparison is unsigned, so a negative number, seen as a huge one, also ends at the
    // maximum.
    if (s->value > static_cast<uint32_t>(maximum)) s->value = static_cast<uint32_t>(maximum);
    s->control = SysNewControl(window, SystemRect(s->rect), "", s->visible != 0,
                               static_cast<int16_t>(s->value), 0, maximum, kind, 0);
    if (!s->control) return kTSErrMemory;
    _IT_ButtonControlTitle(s);
    // The host always draws the default ring, so a push button marked "+" gets it.
    if (s->isDefault && !s->isCheckbox && !s->isRadio) SysSetControlDefault(s->control, true);
    _IT_ButtonControlHilite(s);
    return 0;
}
