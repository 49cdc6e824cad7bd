/*
 * Tessera network transport, internal layer: the address picker's dialog item utilities,
 * shared by the picker and its family panels. Each works on one item (numbered from 1) of a
 * host dialog; an item number that the dialog does not have does nothing and reads as zero.
 * Game thread, like the dialog itself.
 */
#ifndef TESSERA_INTERNAL_PICKER_H
#define TESSERA_INTERNAL_PICKER_H

#include "tessera/core.h"
#include "tessera/display.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A host dialog (owned by the host layer). */
typedef struct SysDialog* DialogRef;
/** A host control of a dialog item. */
typedef struct SysControl* ControlRef;
/** A host menu of a pop-up control. */
typedef struct SysMenu* MenuRef;

/** The item's type: its kind (4 button, 8 static text, 16 editable text, ...) with 128 set
 *  when disabled; 0 when there is no such item. */
TS_API int16_t _GetDialogItemType(DialogRef dialog, int16_t item);
/** The item's handle: its control for control items, else the word set with
 *  _SetDialogItemHandle; null when none. */
TS_API void* _GetDialogItemHandle(DialogRef dialog, int16_t item);
/** The item's control, or null. */
TS_API ControlRef _GetDialogItemControl(DialogRef dialog, int16_t item);
/** Copies the item's rectangle (local coordinates) into rect; an empty one when none. */
TS_API void _GetDialogItemRect(DialogRef dialog, int16_t item, Rect* rect);
/** Copies the item's text as a length-prefixed string (at most 255 bytes) into text. */
TS_API void _GetDialogItemString(DialogRef dialog, int16_t item, unsigned char text[256]);
/** The menu of the item's pop-up menu control, or null. */
TS_API MenuRef _GetDialogItemMenu(DialogRef dialog, int16_t item);
/** Replaces the item's type (with the disabled bit 128), keeping the rest. */
TS_API void _SetDialogItemType(DialogRef dialog, int16_t item, int16_t type);
/** Replaces the item's handle word (user items), keeping the rest. */
TS_API void _SetDialogItemHandle(DialogRef dialog, int16_t item, void* handle);
/** Replaces the item's control (the old one stays with the window), keeping the rest. */
TS_API void _SetDialogItemControl(DialogRef dialog, int16_t item, ControlRef control);
/** Replaces the item's rectangle, keeping the rest; a control item's control moves with it. */
TS_API void _SetDialogItemRect(DialogRef dialog, int16_t item, const Rect* rect);
/** Sets the item's text from the length-prefixed text; with select set, all of it becomes the
 *  dialog's selection (0 to 32000). */
TS_API void _SetDialogItemString(DialogRef dialog, int16_t item, const unsigned char* text, uint8_t select);
/** Saves (activate 0) the highlight of every control item into a new handle in *saved and makes
 *  them inactive (255); activate 1 restores them from *saved and frees it. */
TS_API void _ActivateDialog(DialogRef dialog, uint8_t activate, char*** saved);
/** Sets the font and size (points) that the dialog's texts are drawn in. */
TS_API void _UseDialogFont(DialogRef dialog, int16_t font, int16_t size);
/** Erases the item's rectangle and draws the length-prefixed text wrapped at blanks in it:
 *  justification 0 left, 1 centred, -1 right. */
TS_API void _DrawItemStringAlign(DialogRef dialog, int16_t item, const unsigned char* text, int16_t justification);
/** _DrawItemStringAlign, left-justified. */
TS_API void _DrawItemString(DialogRef dialog, int16_t item, const unsigned char* text);
/** Plots colour icon id ('cicn') in the item's rectangle; without that icon erases and frames
 *  the rectangle. */
TS_API void _DrawItemIconID(DialogRef dialog, int16_t item, int16_t id);
/** Frames the item's rectangle with the black (black 1) or the gray pattern. */
TS_API void _DrawItemFrame(DialogRef dialog, int16_t item, uint8_t black);
/** Invalidates the item's rectangle, erasing it first when erase is set. */
TS_API void _InvalDialogItem(DialogRef dialog, int16_t item, uint8_t erase);
/** Clears (enable 1) or sets (0) the disabled bit of the item's type. */
TS_API void _EnableDialogItem(DialogRef dialog, int16_t item, uint8_t enable);
/** Sets the button's highlight to 0 (enable 1) or 255 when it differs. */
TS_API void _EnableDialogButton(DialogRef dialog, int16_t item, uint8_t enable);
/** Flashes the button as pressed for 8 ticks and returns 1; 0 for an inactive button. */
TS_API uint8_t _HiliteDialogButton(DialogRef dialog, int16_t item);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_PICKER_H */
