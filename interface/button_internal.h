// The BUTTON, IMAGE and IMG handler's private record, and the text and control helpers it
// shares with the POPUP and FRAME handlers.
#pragma once
#include <string>

#include "platform/sys_control.h"
#include "tessera/internal/interface.h"

// The handler's record, kept in the item's private buffer (locked from create to dispose).
struct IT_ButtonState {
    Indirect title;      // the last title given: 8-bit, or UTF-16 led by the Unicode tag
    Indirect images;     // packed IT_ButtonImage groups of three, or null for a system control
    uint8_t isDefault;   // KEYS holds "+"
    uint8_t isCheckbox;  // KIND CHECKBOX or CHECK
    uint8_t isRadio;     // KIND RADIOBUTTON or RADIO
    DT_Rect rect;        // window coordinates
    uint32_t value;      // VALUE, later IT_MSG_SETVALUE; the image group drawn
    uint32_t state;      // image item: 0 at rest, 2 pressed
    uint8_t active;
    uint8_t visible;
    uint8_t enabled;  // HREF or SCRIPT given
    SysControl* control;
};

// An attribute value of the tree's text form as 8-bit text (UTF-16 mapped to Mac Roman),
// at most limit bytes; empty for null.
std::string _IT_ButtonText(uint8_t unicode, const void* value, size_t limit);

// A title as a control's Mac Roman text: 8-bit cut to 255 bytes, UTF-16 (led by the
// Unicode tag) mapped character by character.
std::string _IT_ButtonTitleText(Indirect title);

// Builds the image table from the element's IMAGE children, else its own SRC; leaves
// images null when there is none. @return 0 or -7004 (the table is then null).
TSError _IT_ButtonBuildImages(PT_ParseTree* tree, PT_ParseTree* node, IT_ButtonState* s);

// The system control: made in window, given its title, default mark and hilite.
TSError _IT_ButtonControlCreate(WindowRef window, IT_ButtonState* s);
// Gives the control the stored title (8-bit cut to 255 bytes, UTF-16 mapped to Mac Roman).
void _IT_ButtonControlTitle(IT_ButtonState* s);
// Draws a control with the view's erase procedures on its window's port, so that it does
// not erase the view's background behind it; the port's own procedures are put back.
void _IT_ButtonDrawControl(SysControl* control);
// The hilite that matches active, enabled and the view's state.
void _IT_ButtonControlHilite(IT_ButtonState* s);
