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
#include "tessera/net.h"
#include "tessera/system.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A host dialog (owned by the host layer). */
typedef struct SysDialog* DialogRef;
/** A host control of a dialog item. */
typedef struct SysControl* ControlRef;
/** A host menu of a pop-up control. */
typedef struct SysMenu* MenuRef;
/** A list of the picker: one column of rows in a view rectangle, at most one selected. */
typedef struct PickerListRecord* ListRef;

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
/** Frames the list's view (15 pixels wider for its scroll bar, outset by 4) with a 2 x 2 pen:
 *  black when focusItem has the keyboard focus and the list is active, else white. */
TS_API void _DrawListFocus(DialogRef dialog, int16_t focusItem, ListRef list);
/** Frames the item's rectangle outset by 1 and draws the list's rows, erasing below them. */
TS_API void _DrawItemList(DialogRef dialog, int16_t item, ListRef list);
/** The family list's row drawing: message 1 draws the family (data: u16 family id, little-
 *  endian, then its length-prefixed name; length its bytes) centred in cell, 2 highlights;
 *  a selected row is highlighted over the whole cell. */
TS_API void _PickerListDef(int16_t message, uint8_t selected, const Rect* cell, const void* data, int16_t length,
                           ListRef list);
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

/* The address picker's dialog (items 1 to 9, then the loaded family's panel from base item 9)
 * and the dispatch to the loaded family. One picker at a time; its state is static. */

/** The families in the order tried: 4250 TCP/IP, 4260 AppleTalk. */
TS_API extern uint16_t gFamilies[2];
/** The resource id of the picker's 'DLOG' (4200). */
TS_API extern uint16_t gPickerID;

/** How many families of the NetworkStack mask stacks are usable (stack loaded). */
TS_API uint32_t _CountPickerList(uint32_t stacks);
/** Preflights the first usable family of stacks and loads its panel (type: the AppleTalk
 *  entity type). @return 0, the family's error, or -7002 when none is usable */
TS_API TSError _PreflightPickerList(uint32_t stacks, const char* type);
/** Unloads the panel and postflights its family. */
TS_API void _PostflightPickerList(void);
/** Loads the chosen family's panel after item 9 unless it is loaded already.
 *  @return 0, -7004 when the panel's items cannot be had, or the family's load error */
TS_API TSError _DispatchPickerLoad(void);
/** Unloads the family's panel, removing its items. */
TS_API void _DispatchPickerUnload(void);
/** The loaded family's validate: 1 when its input can be resolved; 0 when none is loaded. */
TS_API uint8_t _DispatchPickerValidate(void);
/** The loaded family's event operation: 1 when it handled event (item may be set). */
TS_API uint8_t _DispatchPickerEvent(EventRecord* event, int16_t* item);
/** The loaded family's item operation for a hit on panel item item. */
TS_API void _DispatchPickerItem(int16_t item);
/** The loaded family's resolve into address and name (256 bytes). @return 1 when found */
TS_API uint8_t _DispatchPickerResolve(Address* address, char* name);
/** Family list keys (Home 1, End 4, arrows 28 to 31): 1 when handled. */
TS_API uint8_t _DispatchPickerChange(uint8_t key);
/** Idle step: a null event to the family, OK enabled exactly while it validates, and the help
 *  line for the item under the mouse (always when force is set, else when the mouse moved). */
TS_API void _DispatchPickerIdle(uint8_t force);
/** The modal filter: clicks, Tab between text fields, keys to the family, the update.
 *  @return 1 when event was handled, with *item the item hit */
TS_API uint8_t _PickerFilter(DialogRef dialog, EventRecord* event, int16_t* item);

/* The TCP/IP panel of the address picker. Its items are numbered from the dialog's base item
 * (9): base + 2 is the host text field. The host text typed is kept across panel switches and
 * later dialogs. Game thread. */

/** 1 when the TCP/IP stack is loaded. */
TS_API uint8_t _PickerTCPIPAvailable(void);
/** Prepares the panel for one dialog (its answer and free queues); type is unused.
 *  @return 0, or the queue error */
TS_API TSError _PickerTCPIPPreflight(const char* type);
/** Undoes _PickerTCPIPPreflight. */
TS_API void _PickerTCPIPPostflight(void);
/** Fills the panel just appended: the kept host text goes into the field (not selected), or,
 *  when none is kept, the field's own text is kept. @return 0 */
TS_API TSError _PickerTCPIPLoad(DialogRef dialog, int16_t base, uint16_t family);
/** Keeps the host field's text when it is not empty and forgets the family. */
TS_API void _PickerTCPIPUnload(DialogRef dialog, int16_t base);
/** 1 when the host field's text passes _TCPIPValidateString. */
TS_API uint8_t _PickerTCPIPValidate(DialogRef dialog, int16_t base);
/** Handles no event: 0. */
TS_API uint8_t _PickerTCPIPEvent(DialogRef dialog, int16_t base, EventRecord* event, int16_t* item);
/** A panel item was hit: nothing to do. */
TS_API void _PickerTCPIPItem(DialogRef dialog, int16_t base, int16_t item);
/** The help line for the host field ('STR#' 4251 index 1) into text; text is left as it is
 *  for any other item. */
TS_API void _PickerTCPIPDesc(DialogRef dialog, int16_t base, unsigned char text[256], int16_t item);
/** Checks the host text and resolves it, waiting up to 20 seconds. name (256 bytes) receives
 *  the normal form of a valid text, NUL-terminated, kept after a failure; address the first
 *  Address found. A failure (-7108 for an invalid text, no answer or an empty one; -7004
 *  without memory for the resolver; the resolver's own errors) shows the panel's alert.
 *  @return 1 when an Address was found, else 0 (the dialog stays open) */
TS_API uint8_t _PickerTCPIPResolve(DialogRef dialog, int16_t base, Address* address, char name[256]);

/* The AppleTalk panel (never usable here: this system has no AppleTalk). Items from base 9:
 * base + 1 zone pop-up, base + 2 its stand-in without zones, base + 3 to base + 5 the entity
 * list (base + 5 holds its focus). Object, type and zone names are cut to 32 characters; a
 * browse waits at most 10 seconds for the end of its lookup. Game thread. */

/** 1 when the AppleTalk stack is loaded. */
TS_API uint8_t _PickerATalkAvailable(void);
/** Keeps type (the entity type to browse, at most 255 bytes) and makes the two queues. */
TS_API TSError _PickerATalkPreflight(const char* type);
/** Disposes a remaining resolver, the queues with their elements and the zone lists. */
TS_API void _PickerATalkPostflight(void);
/** Fills the zones, makes the entity list and browses. @return 0, a zone or browse error,
 *  -7004 when the list cannot be made */
TS_API TSError _PickerATalkLoad(DialogRef dialog, int16_t base, uint16_t family);
/** Disposes the entity list. */
TS_API void _PickerATalkUnload(DialogRef dialog, int16_t base);
/** 1 when an entity is selected. */
TS_API uint8_t _PickerATalkValidate(DialogRef dialog, int16_t base);
/** Clicks (a double click hits the default item), keys and drawing of the entity list.
 *  @return 1 when handled */
TS_API uint8_t _PickerATalkEvent(DialogRef dialog, int16_t base, EventRecord* event, int16_t* item);
/** A hit on the zone pop-up browses the chosen zone. */
TS_API void _PickerATalkItem(DialogRef dialog, int16_t base, int16_t item);
/** The help line of the panel's items ('STR#' 4261) into text; left as it is for others. */
TS_API void _PickerATalkDesc(DialogRef dialog, int16_t base, unsigned char text[256], int16_t item);
/** Resolves the selected entity ("object:type@zone", into name, 256 bytes) through
 *  SimpleResolve; a failure (-7000 with no selection) shows the panel's alert.
 *  @return 1 when an Address was found */
TS_API uint8_t _PickerATalkResolve(DialogRef dialog, int16_t base, Address* address, char name[256]);
/** Fetches the zone lists once per dialog and fills the pop-up, or hides it without zones.
 *  @return 0 or the error of NetworkStackControl */
TS_API TSError _ATalkPopulateZones(DialogRef dialog, int16_t base);
/** Browses the entities of the type in the chosen zone ("*" without zones) into the list.
 *  @return 0; -7100 with no free element; -7004 with no resolver; the resolver's errors */
TS_API TSError _ATalkPopulateNames(DialogRef dialog, int16_t base);
/** Moves the entity list's selection for Home, End and the arrows. @return 1 when handled */
TS_API uint8_t _ATalkNavigateNames(uint8_t key);
/** Moves waiting answers into the entity list, selects row 0 when there are rows, redraws. */
TS_API void _ATalkIdleNames(DialogRef dialog);

#ifdef __cplusplus
}
#endif

#endif /* TESSERA_INTERNAL_PICKER_H */
