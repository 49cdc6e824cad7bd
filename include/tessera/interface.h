/**
 * @file
 * Tessera interface tool: windows described by markup shown as views, whose pages are made
 * of items. Each item belongs to an element of the page whose tag has a registered item
 * handler; the handler receives numbered messages (IT_MSG_*) and does all the item's work,
 * calling back into the tool through the IT_ItemCallback* functions while it runs.
 *
 * Everything here runs on the game's event thread.
 */
#ifndef TESSERA_INTERFACE_H
#define TESSERA_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "tessera/core.h"
#include "tessera/display.h"
#include "tessera/input.h"
#include "tessera/parsetree.h"
#include "tessera/system.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Error codes of the interface tool (the core's -7000 to -7009 apply as well). */
enum {
    kITErrSystem = -8400,       /**< a system service failed, or a URL reached the file-link split */
    kITErrNoPage = -8401,       /**< the interface has no page of that name */
    kITErrBadLink = -8402,      /**< a link that may not be followed */
    kITErrFocusRefused = -8404, /**< an item refused to give up the focus */
    kITErrNoInterface = -8405   /**< the markup holds no usable INTERFACE element */
};

/** A view: one window (or a nested area of one) showing an interface. */
typedef struct IT_ViewRecord* IT_View;
/** One item of a view's current page. */
typedef struct IT_ItemRecord* IT_Item;

/**
 * An item handler: receives every message of the items of its tag.
 * @param window  the window of the item's view
 * @param port    for IT_MSG_DRAW the port of the top view's off-screen surface when it has
 *                one; otherwise the window's port
 * @param node    the item's element in the view's parse tree
 * @param priv    the item's own buffer, empty before IT_MSG_CREATE, freed after
 *                IT_MSG_DISPOSE; the handler sizes it and keeps its state in it
 * @param message an IT_MSG_* number
 * @param param   the message's argument (a number or a pointer; see IT_MSG_*)
 * @param result  where the message's answer goes (see IT_MSG_*); may be null
 * @return 0 or an error code; 0 for messages the handler does not handle.
 */
typedef TSError (*IT_ItemHandler)(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                                  Indirect priv, uint32_t message, uintptr_t param,
                                  void* result);

/** @name Item messages
 * The param and result of each message are in its comment; "16-50" messages are not
 * delivered while the item reports itself invisible.
 * @{ */
#define IT_MSG_CREATE 0u        /**< first message: allocate state, read attributes */
#define IT_MSG_CREATED 1u       /**< after the rectangle, title and activation of creation */
#define IT_MSG_CLOSE 2u         /**< the item is about to be disposed */
#define IT_MSG_DISPOSE 3u       /**< last message: free the state */
#define IT_MSG_OWNS 16u         /**< param focus ID (or a system control); result uint8_t 1 when it is the item's */
#define IT_MSG_CLICKTEST 17u    /**< param const MouseEvent*; result uint8_t 1 when the click hits */
#define IT_MSG_DRAW 18u         /**< param const DT_Rect* update area, or null for all */
#define IT_MSG_IDLE 19u         /**< idle time */
#define IT_MSG_TRACK 21u        /**< param const MouseEvent*; result IT_ActionRecord* */
#define IT_MSG_KEY 22u          /**< param const KeyEvent*; result IT_ActionRecord* */
#define IT_MSG_SHORTCUT 23u     /**< a character of the item's KEYS attribute was typed */
#define IT_MSG_CURSOR 24u       /**< param const MouseEvent*; result int16_t cursor ID to set */
#define IT_MSG_EDIT 32u         /**< plus n: Edit menu item n (33 undo, 35 cut, 36 copy, 37 paste, 38 clear, 40 select all); result IT_ActionRecord* */
#define IT_MSG_ACTIVATE 48u     /**< creation, window activated */
#define IT_MSG_DEACTIVATE 49u   /**< window deactivated */
#define IT_MSG_LISTFOCUS 50u    /**< result Indirect, emptied: append the item's uint32_t focus IDs */
#define IT_MSG_FOCUS 51u        /**< param the focus ID gained, 0 when the focus leaves */
#define IT_MSG_GETRECT 64u      /**< result DT_Rect* */
#define IT_MSG_SETRECT 65u      /**< param const DT_Rect* in window coordinates */
#define IT_MSG_GETTITLE 66u     /**< result Indirect to replace with the title */
#define IT_MSG_SETTITLE 67u     /**< param Indirect: 8-bit, or UTF-16 led by the Unicode tag */
#define IT_MSG_GETDATA 68u      /**< result Indirect to replace with the data or text */
#define IT_MSG_SETDATA 69u      /**< param Indirect with the new data or text */
#define IT_MSG_GETVALUE 70u     /**< result uintptr_t value */
#define IT_MSG_SETVALUE 71u     /**< param the value */
#define IT_MSG_GETVISIBLE 72u   /**< result uint8_t flag */
#define IT_MSG_SETVISIBLE 73u   /**< param 0 or 1 */
#define IT_MSG_GETENABLED 74u   /**< result uint8_t flag */
#define IT_MSG_SETENABLED 75u   /**< param 0 or 1 */
#define IT_MSG_GETFGCOLOR 76u   /**< param the focus ID of the part; result DT_Color* */
#define IT_MSG_SETFGCOLOR 77u   /**< result const DT_Color* to take */
#define IT_MSG_GETBGCOLOR 78u   /**< param the focus ID of the part; result DT_Color* */
#define IT_MSG_SETBGCOLOR 79u   /**< result const DT_Color* to take */
/** @} */

/** What a click, key or Edit command asks of the view: filled by the item (or its list)
 *  and then run by the top view. */
typedef struct IT_ActionRecord {
    uint8_t handled;        /**< 1: the event was consumed */
    IT_View view;           /**< the view of the item whose action runs */
    IT_Item item;           /**< that item */
    uint8_t languageChange; /**< 1: the action changes the language */
    char language[256];     /**< the language list to set */
    char link[1024];        /**< a link to follow in place of SCRIPT and HREF; empty: use them */
} IT_ActionRecord;

/**
 * The game's view procedure: hears what happens in a view. While it runs no handler is
 * current; it may call any function of the tool, disposing views included.
 * @param view    the view concerned (a nested view has its owner's procedure)
 * @param refcon  the game's value given at creation
 * @param message an IT_VIEWMSG_* number
 * @param page    the NAME of the page concerned, or null
 * @param index   the item's index in the page's item list, or -1
 * @param item    the item's NAME (8-bit), or null
 * @return 0, or a value whose effect the message's comment gives.
 */
typedef TSError (*IT_ViewProc)(IT_View view, uintptr_t refcon, uint32_t message,
                               const char* page, int32_t index, const char* item);

/** @name View procedure messages
 * @{ */
#define IT_VIEWMSG_CREATED 0u       /**< end of creation; non-zero fails it */
#define IT_VIEWMSG_DISPOSED 1u      /**< at disposal; result ignored */
#define IT_VIEWMSG_PAGEOPENING 2u   /**< a page became current, no items yet; non-zero leaves it without items */
#define IT_VIEWMSG_PAGEOPENED 3u    /**< the page's items exist */
#define IT_VIEWMSG_IDLE 4u          /**< idle time while a page shows */
#define IT_VIEWMSG_PAGECLOSING 6u   /**< before the page is left; -8404 keeps it */
#define IT_VIEWMSG_FOCUSCHANGED 7u  /**< the item now focused */
#define IT_VIEWMSG_ACTION 9u        /**< before an item's action; non-zero stops it */
#define IT_VIEWMSG_FOCUSLEAVING 11u /**< the item losing the focus; -8404 refuses */
#define IT_VIEWMSG_PRESS 12u        /**< a button or link was pressed */
#define IT_VIEWMSG_LEFT 13u         /**< the pointer left the pressed item */
#define IT_VIEWMSG_BACK 14u         /**< the pointer came back into it */
#define IT_VIEWMSG_RELEASE 15u      /**< the pressed item was released */
#define IT_VIEWMSG_LANGUAGE 16u     /**< the language hint changed; non-zero: no reload */
/** @} */

/** The window kind of every window that carries a view. */
#define IT_WINDOW_KIND 0x4954

/**
 * Registers a handler for a tag, first in the view's list, or in the global list for a null
 * view. The newest entry for a tag hides older ones; a null proc is stored like any other
 * and hides the handlers behind it.
 * @param view the view, or null for every view
 * @param tag  the element name (any case, at most 255 characters are kept)
 * @param proc the handler; may be null
 * @return 0, or -7004 when memory runs out (-7001 for a null tag). Game thread.
 */
TS_API TSError IT_ItemHandlerInstall(IT_View view, const char* tag, IT_ItemHandler proc);

/**
 * The handler of a tag: the view's entries first, then the global ones; the first entry
 * with that tag (compared upper-cased) decides, even when its proc is null.
 * @param view the view, or null for the global list only
 * @param tag  the element name, any case
 * @return the handler, or null. Game thread.
 */
TS_API IT_ItemHandler IT_ItemHandlerLookup(IT_View view, const char* tag);

/**
 * Parses markup and adds its handled elements as items of the view's current page, first or
 * last as atStart says; the markup joins the page in the tree and leaves with its items.
 * @param view    the view; may not be null
 * @param atStart 1: before the page's other items, 0: after them
 * @param markup  the markup, NUL-terminated Mac Roman
 * @return 0, -7002 when the view shows no page, -7004, or the parser's error. Game thread.
 */
TS_API TSError IT_ViewInsertItem(IT_View view, uint8_t atStart, const char* markup);

/** IT_ViewInsertItem for NUL-terminated UTF-16 markup. */
TS_API TSError IT_ViewInsertItemUnicode(IT_View view, uint8_t atStart, const UString* markup);

/**
 * Makes a view in a window of the game.
 * @param window   the window; may not be null
 * @param rect     the view's rectangle in window coordinates, or null for the whole window
 * @param proc     the view procedure, or null
 * @param refcon   passed to proc
 * @param reserved ignored
 * @param out      receives the view, null on failure; may not be null
 * @return 0, -7001, -7004, or the procedure's answer to IT_VIEWMSG_CREATED. A view made while
 *         an item handler runs is nested in that handler's view. Game thread.
 */
TS_API TSError IT_ViewCreate(WindowRef window, const DT_Rect* rect, IT_ViewProc proc,
                             uintptr_t refcon, uintptr_t reserved, IT_View* out);

/**
 * Loads a markup file into the view and opens a page.
 * @param view      the view
 * @param folder    the folder (or base path) of file; with file 0 as well the view is emptied
 * @param file      the file, relative to folder (0 or "" when folder names the file)
 * @param interfaceName the INTERFACE NAME wanted (any case), or null for the first
 * @param page      the page NAME (case-sensitive), or null for the first page
 * @return 0; -8401 without INTERFACE or PAGE; -7005 when no INTERFACE has that name; file and
 *         parser errors. A failed load leaves the view empty. Game thread.
 */
TS_API TSError IT_ViewChange(IT_View view, FT_PathID folder, FT_PathID file,
                             const char* interfaceName, const char* page);

/** The title of IT_ViewCreateParam that makes a modal dialog box without a title bar. */
#define IT_MODAL_TITLE ((const char*)(intptr_t)-1)

/**
 * Makes a dialog window with a view and loads the interface into it.
 * @param title     the window title (Mac Roman); IT_MODAL_TITLE for a modal box; null or
 *                  "" for none
 * @param closeBox  1: a close box (a titled window)
 * @param show      1: show and draw the window at once
 * @param bounds    the window's content on the desktop, or null to size it from the
 *                  INTERFACE and centre it on the main screen (a modal box a sixth higher)
 * @param reserved1 ignored
 * @param folder    the folder of file
 * @param file      the markup file
 * @param interfaceName the INTERFACE NAME, or null for the first
 * @param page      the page NAME, or null for the first
 * @param proc      the view procedure, or null
 * @param refcon    passed to proc
 * @param reserved2 ignored
 * @param out       receives the view (which owns the window), null on failure
 * @return 0, -7004, or the loading errors of IT_ViewChange. Game thread.
 */
TS_API TSError IT_ViewCreateParam(const char* title, uint8_t closeBox, uint8_t show,
                                  const DT_Rect* bounds, uintptr_t reserved1, FT_PathID folder,
                                  FT_PathID file, const char* interfaceName, const char* page,
                                  IT_ViewProc proc, uintptr_t refcon, uintptr_t reserved2,
                                  IT_View* out);

/**
 * Shows the interface as a modal dialog and returns when its view has gone; clicks outside
 * it beep and are dropped.
 * @param result at least 256 bytes: the NAME of the item whose QUIT ended the dialog, or "";
 *               may be null
 * @return 0, or the errors of IT_ViewCreateParam. Game thread.
 */
TS_API TSError IT_ViewCreateModal(FT_PathID folder, FT_PathID file, const char* interfaceName,
                                  IT_ViewProc proc, uintptr_t refcon, char* result);

/** The language of a view loaded through a localisation index: its name, ISO code and
 *  title (each may be null); empty without an index. @return 0 or the lookup's error. */
TS_API TSError IT_ViewGetLanguage(IT_View view, char* language, char* iso, UString* title);

/** 1 when the view's localisation index has its interface in one of these languages. */
TS_API uint8_t IT_ViewHasLanguage(IT_View view, const char* languages);

/** Disposes a view (its nested views, items and, when it made it, its window). A view
 *  disposed while one of its handlers or its procedure runs is gone at once for the game
 *  and freed when they return. @return 0, -7001 for an unknown view. Game thread. */
TS_API TSError IT_ViewDispose(IT_View view);

/** 1 while the view exists. Game thread. */
TS_API uint8_t IT_ViewExists(IT_View view);
/** The view's refcon, 0 for a view that does not exist. Game thread. */
TS_API uintptr_t IT_ViewGetRefcon(IT_View view);
/** The view's window, null for a view that does not exist. Game thread. */
TS_API WindowRef IT_ViewFindWindow(IT_View view);
/** The view handling the window's events (one that made it, else its top view), or null. */
TS_API IT_View IT_WindowFindView(WindowRef window);
/** 1 when the view's tree is UTF-16. Game thread. */
TS_API uint8_t IT_ViewGetUnicode(IT_View view);
/** No script engine: always 0. */
TS_API uintptr_t IT_ViewGetJSContext(void);

/**
 * Opens the page named name of the view's interface; the current page may refuse to be
 * left (the view procedure's -8404 to IT_VIEWMSG_PAGECLOSING), which is no error. A name
 * that matches no page (case-sensitive) or null leaves no page open.
 * @return 0, -7001 for an unknown view, or the procedure's answers. Game thread.
 */
TS_API TSError IT_ViewGoToPage(IT_View view, const char* name);

/** The language list (up to 255 characters) of a view, or the default one for null, into
 *  out (256 bytes). Game thread. */
TS_API void IT_ViewGetLanguageHint(IT_View view, char* out);

/**
 * Sets the language list ("fr,en") of a view, or the default for new views with null. A
 * view showing a page hears IT_VIEWMSG_LANGUAGE and, unless it answers non-zero, reloads
 * its file, interface and page in the new language.
 * @return 0, the procedure's answer, or the reload's error. Game thread.
 */
TS_API TSError IT_ViewSetLanguageHint(IT_View view, const char* hint);

/**
 * Opens a URL with the desktop's handler. Valid %XX escapes are kept; other characters
 * outside the printable ASCII range, blanks and quotes are escaped as the %XX of their
 * UTF-8 bytes (the text is Mac Roman).
 * @param url http://, https:// or mailto: link
 * @return 0; -8402 for any other scheme (with a beep); -7001 for a URL the opener refuses;
 *         -7003 without a display or handler; -7004. Game thread.
 */
TS_API TSError IT_OpenBrowser(const char* url);

/* ---------------------------------------------------------------------------
 * Items of a view's current page by index (0 for the first in list order). Every call
 * clears its outputs first and gives -7001 for a negative index, -7005 past the last item
 * (a view showing no page has none), else the handler's result. Setters invalidate the
 * item's rectangle grown by 4 and validate the view after a success. Texts handed out hold
 * at most 255 characters: char[256] or UString[256]. Game thread.
 * ------------------------------------------------------------------------- */

/** The item element's tag name. */
TS_API TSError IT_ViewGetItemKind(IT_View view, int32_t index, char* out);
/** The element's NAME, "" without one. */
TS_API TSError IT_ViewGetItemName(IT_View view, int32_t index, char* out);
/** The item's element in the view's tree. */
TS_API TSError IT_ViewGetItemNode(IT_View view, int32_t index, PT_ParseTree** out);
/** The item's rectangle in window coordinates (no message). */
TS_API TSError IT_ViewGetItemRect(IT_View view, int32_t index, DT_Rect* out);
/** IT_MSG_GETVALUE (a FRAME answers its nested view). */
TS_API TSError IT_ViewGetItemValue(IT_View view, int32_t index, uintptr_t* out);
/** IT_MSG_GETVISIBLE. */
TS_API TSError IT_ViewGetItemVisible(IT_View view, int32_t index, uint8_t* out);
/** IT_MSG_GETENABLED. */
TS_API TSError IT_ViewGetItemEnabled(IT_View view, int32_t index, uint8_t* out);
/** The characters of the item's data (a surrogate pair counts once). */
TS_API TSError IT_ViewGetItemChars(IT_View view, int32_t index, uint32_t* out);
/** The title, 8-bit. */
TS_API TSError IT_ViewGetItemTitle(IT_View view, int32_t index, char* out);
/** The title, UTF-16. */
TS_API TSError IT_ViewGetItemTitleUnicode(IT_View view, int32_t index, UString* out);
/** The text, 8-bit. */
TS_API TSError IT_ViewGetItemText(IT_View view, int32_t index, char* out);
/** The text, UTF-16. */
TS_API TSError IT_ViewGetItemTextUnicode(IT_View view, int32_t index, UString* out);
/** The data as 8-bit text in a new buffer the caller frees (converted from UTF-16). */
TS_API TSError IT_ViewGetItemData(IT_View view, int32_t index, Indirect* out);
/** The data as UTF-16 led by the Unicode tag in a new buffer the caller frees. */
TS_API TSError IT_ViewGetItemDataUnicode(IT_View view, int32_t index, Indirect* out);
/** IT_MSG_SETRECT; the item keeps the rectangle after a success. */
TS_API TSError IT_ViewSetItemRect(IT_View view, int32_t index, const DT_Rect* rect);
/** IT_MSG_SETVALUE. */
TS_API TSError IT_ViewSetItemValue(IT_View view, int32_t index, uintptr_t value);
/** IT_MSG_SETTITLE with an 8-bit title. */
TS_API TSError IT_ViewSetItemTitle(IT_View view, int32_t index, const char* title);
/** IT_MSG_SETTITLE with a UTF-16 title. */
TS_API TSError IT_ViewSetItemTitleUnicode(IT_View view, int32_t index, const UString* title);
/** IT_MSG_SETDATA with an 8-bit text. */
TS_API TSError IT_ViewSetItemText(IT_View view, int32_t index, const char* text);
/** IT_MSG_SETDATA with a UTF-16 text. */
TS_API TSError IT_ViewSetItemUnicode(IT_View view, int32_t index, const UString* text);
/** IT_MSG_SETDATA with the caller's buffer (its form, 8-bit or tagged UTF-16, tells). */
TS_API TSError IT_ViewSetItemData(IT_View view, int32_t index, Indirect data);
/** The same as IT_ViewSetItemData. */
TS_API TSError IT_ViewSetItemDataUnicode(IT_View view, int32_t index, Indirect data);
/** Shows or hides the item; the focus leaves a hidden item and comes to a shown one when
 *  nothing holds it. */
TS_API TSError IT_ViewSetItemVisible(IT_View view, int32_t index, uint8_t visible);
/** Enables or disables the item, the focus as for visibility. */
TS_API TSError IT_ViewSetItemEnabled(IT_View view, int32_t index, uint8_t enabled);
/** Gives the focus to the item's first focus ID (none: removes the focus). */
TS_API TSError IT_ViewSetFocusItem(IT_View view, int32_t index);
/** Beeps to tell the user the item's entry is not acceptable. */
TS_API TSError IT_ViewFlagInvalidItem(IT_View view, int32_t index);
/** Disposes the item. */
TS_API TSError IT_ViewDeleteItem(IT_View view, int32_t index);

/** The view this one is nested in, null for a top view. */
TS_API IT_View IT_ViewGetParentView(IT_View view);
/** The current page's NAME into out (256 bytes). @return 0, -7002 without a page. */
TS_API TSError IT_ViewGetPageName(IT_View view, char* out);
/** The current PAGE element. @return 0, -7002 without a page. */
TS_API TSError IT_ViewGetPageNode(IT_View view, PT_ParseTree** out);
/** Items of the current page (0 without one). */
TS_API uint32_t IT_ViewGetItemCount(IT_View view);
/** Index of the first item whose NAME equals name without case; -1 for none. */
TS_API int32_t IT_ViewGetNamedItem(IT_View view, const char* name);
/** Index of the focused item in this view, -1 when nothing here is focused. */
TS_API int32_t IT_ViewGetFocusItem(IT_View view);
/** Items in nested order: each item, and after a FRAME the items of its nested view. */
TS_API int32_t IT_ViewGetNestedCount(IT_View view);
/**
 * The item at position n of the nested order.
 * @param outView receives its view (null when none); may be null
 * @param depth   receives its nesting depth, 0 for the view's own; may be null
 * @return its index in its own view, -1 past the end, 0 for a negative n.
 */
TS_API int32_t IT_ViewGetNestedItem(IT_View view, int32_t n, IT_View* outView, int32_t* depth);
/** PARAM placeholders of the current page. */
TS_API uint32_t IT_ViewGetParamCount(IT_View view);
/** Index of the first PARAM whose NAME equals name without case; -1 for none. */
TS_API int32_t IT_ViewGetNamedParam(IT_View view, const char* name);
/** The PARAM element of index. @return 0, -7001 negative, -7005 past the end. */
TS_API TSError IT_ViewGetParamNode(IT_View view, int32_t index, PT_ParseTree** out);
/**
 * Stores the markup text that fills the PARAM elements of that NAME whenever a page's items
 * are made, for the view or (null) for every view; the view's text comes first. The text is
 * markup: a game that puts a player's words in it must escape "<" and "&" first.
 * @return 0, -7001, -7004. Game thread.
 */
TS_API TSError IT_ViewParamText(IT_View view, const char* name, const char* text);
/** IT_ViewParamText for a UTF-16 text. */
TS_API TSError IT_ViewParamUnicode(IT_View view, const char* name, const UString* text);

/* ---------------------------------------------------------------------------
 * The tool: opening, idle time, events, cursors, sounds
 * ------------------------------------------------------------------------- */

/** 1 while the tool is open. */
TS_API extern uint8_t gIT_Open;
/** 1: the host draws controls with a theme (the BUTTON handler marks default buttons). */
TS_API extern uint8_t gIT_Appearance;
/** 0: links are opened through the desktop's URL opener, not Internet Config. */
TS_API extern uint8_t gIT_InternetConfig;
/** The default language list of new views ("en,fr"), filled at open from the user's. */
TS_API extern char gIT_LanguageHint[256];
/** The cursor shown: 0 arrow, 1-4 the system's I-beam, cross, plus and watch, 5 the
 *  pointing hand, others 'CURS' resources; -1 none yet. */
TS_API extern int16_t gIT_CursorID;
/** The copy of the current 'CURS' cursor, null for the built-in ones. */
TS_API extern Indirect gIT_Cursor;
/** The tool's sounds that play or wait to be freed (the tool's own records). */
TS_API extern void* gIT_SoundList;
/* gIT_EventProc, the input tool's event procedure, is declared in tessera/input.h. */

/**
 * Opens the tool: the platform, file and display tools, the idle and quit procedures, the
 * user's languages, and the standard item handlers (BORDER, BUTTON, IMAGE, IMG, POPUP, FRAME).
 * @return 0 (also when open), or the first failure (the tool stays closed). Game thread.
 */
TS_API TSError IT_Open(void);
/** Closes the tool: every view goes, the global handlers and PARAM texts are freed, and
 *  sounds still playing get about 2 s to end before they are stopped (none in a quit from
 *  a signal). Game thread. */
TS_API void IT_Close(void);
/** gIT_Open. */
TS_API uint8_t IT_IsOpen(void);
/** The tool's idle work: finished sounds are freed, dirty views validated and every view's
 *  idle run (views disposed meanwhile are passed over). Game thread. */
TS_API void IT_Idle(void);

/**
 * Hands an event to the tool: clicks, keys, updates, activation and suspend or resume of
 * windows with views; a handled event becomes a null event. High-level events are left to
 * the game.
 * @param event    the event; its kind may be changed to nullEvent
 * @param editItem the Edit menu item the game found for a menu-bar click or command key,
 *                 0 for none
 * @param cursor   receives the cursor the mouse position asks for (set it with
 *                 IT_SetCursor); may be null
 * @return 0, a view function's error or the view procedure's non-zero answer. Game thread.
 */
TS_API TSError IT_HandleMacEvent(EventRecord* event, int16_t editItem, int16_t* cursor);

/** Shows a cursor (see gIT_CursorID); -1 or the current one changes nothing.
 *  @return 0, -7005 for a missing 'CURS', -7000 when the copy fails. Game thread. */
TS_API TSError IT_SetCursor(int16_t id);

/** Plays a 'snd ' resource by name (when not empty) or ID without waiting.
 *  @return 0, -7005 missing, -7004, -8400 when the channel refuses. Game thread. */
TS_API TSError IT_PlaySound(const char* name, int16_t id);

/** The user's preferred languages ("en,fr,de": regions cut, at most five, 255 characters)
 *  into out (256 bytes). @return 0, -8400 when the system gives none. Game thread. */
TS_API TSError IT_GetPreferredLanguage(char* out);

/** The BORDER item handler: a filled, outlined, bevelled box (or a rule when its height
 *  is 0) with its title set into the top edge. See IT_ItemHandler. */
TS_API TSError IT_BorderHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                                Indirect priv, uint32_t message, uintptr_t param,
                                void* result);

/* ---------------------------------------------------------------------------
 * Calls a handler makes while it runs. They act on the view and item whose handler is
 * running and give null, 0 or -7002 outside a handler call. Game thread.
 * ------------------------------------------------------------------------- */

/** The view of the running handler's item. */
TS_API IT_View IT_ItemCallbackGetViewRef(void);

/** 1 when that view and every view enclosing it are visible and enabled. */
TS_API uint8_t IT_ItemCallbackIsViewEnabled(void);

/** The item's element name (char* or UString* as the tree is). */
TS_API const void* IT_ItemCallbackGetLabel(void);

/**
 * An attribute of the item's element, or with inherit of its nearest enclosing element that
 * has it, within the interface.
 * @param name    the attribute name, any case
 * @param inherit 1 to look in the enclosing elements too
 * @return the value (char* or UString* as the tree is), or null.
 */
TS_API const void* IT_ItemCallbackGetParam(const char* name, uint8_t inherit);

/**
 * An attribute of the nearest element named tag that is the item's element or encloses it.
 * @return the value, or null when there is no such element or attribute is null.
 */
TS_API const void* IT_ItemCallbackGetNesting(const char* tag, const char* attribute);

/** Moves the window's focus to id (0 removes it); the view procedure's refusal is passed
 *  over. */
TS_API TSError IT_ItemCallbackGrabFocus(uint32_t id);

/**
 * The next non-empty text run of the item's content after the run whose text is text (null:
 * from the start), with its font; the outputs may be null.
 * @return the run's text (char* or UString*), or null after the last.
 */
TS_API const void* IT_ItemCallbackGetNextRun(const void* text, const char** face, int32_t* size,
                                             uint32_t* style, DT_Color* color, const char** link,
                                             uint32_t* parent);

/** The node after node (null: the first) within the item's content, with its font. */
TS_API PT_ParseTree* IT_ItemCallbackGetNextNode(PT_ParseTree* node, const char** face,
                                                int32_t* size, uint32_t* style, DT_Color* color,
                                                const char** link, uint32_t* parent);

/**
 * An image file of the interface's folder, loaded once per window and kept in its cache.
 * @return 0 with the image (null for a file found missing before), -7203 the first time a
 *         file is missing, or the load's error. The images stay the cache's.
 */
TS_API TSError IT_ItemCallbackGetImage(const char* file, DT_Image* image, DT_Image* mask,
                                       DT_AlphaInfo* alpha);

/** 1 when the view was loaded through a localisation index. */
TS_API uint8_t IT_ItemCallbackIsLocalized(void);
/** The languages of the view's interface (1 without an index). */
TS_API uint32_t IT_ItemCallbackGetLanguageCount(void);
/** The language shown (language 256 bytes, title 256 units; each may be null) and its
 *  position. */
TS_API uint32_t IT_ItemCallbackGetLanguageIndex(char* language, UString* title);
/** The language at index: 1 when there is one. */
TS_API uint8_t IT_ItemCallbackGetLanguageNameByIndex(uint32_t index, char* language);
/** The title of the language at index: 1 when there is one. */
TS_API uint8_t IT_ItemCallbackGetLanguageTitleByIndex(uint32_t index, UString* title);

/** Sends view-procedure message (IT_VIEWMSG_PRESS ...) about the running handler's item.
 *  @return the procedure's result. */
TS_API TSError IT_ItemCallbackSoundEvent(uint32_t message);

/** The top view redraws rect (window coordinates) at once and shows it; port is not used. */
TS_API TSError IT_ItemCallbackDrawRect(CGrafPtr port, const DT_Rect* rect);

/** An attribute value read as a number, in the item's text form. */
TS_API int32_t IT_ItemCallbackGetNumber(const void* value);
/** An attribute value read as a colour. */
TS_API DT_Color IT_ItemCallbackGetColor(const void* value);
/** An attribute value read as a rectangle. */
TS_API DT_Rect IT_ItemCallbackGetRect(const void* value);
/** An attribute value read as a flag (0 for FALSE or NONE). */
TS_API uint8_t IT_ItemCallbackGetFlag(const void* value);

/**
 * The item's ALIGN, searched from its element upwards within the nearest enclosing CENTER
 * (else the interface).
 * @param align out: 1 right, -1 left, 0 centre; 0 when not found; may not be null
 * @return 1 when an ALIGN was found.
 */
TS_API uint8_t IT_ItemCallbackGetAlign(int32_t* align);

/**
 * The item's font from its surroundings (FACE, SIZE, the style elements, FGCOLOR and the
 * nearest link); each output may be null and is filled only when given.
 */
TS_API void IT_ItemCallbackGetFont(const char** face, int32_t* size, uint32_t* style,
                                   DT_Color* color, const char** link);

/**
 * The handler of BUTTON, IMAGE and IMG items: a push button, check box or radio button
 * of the host, or, when the element holds IMAGE elements or has an SRC, a button drawn
 * from image files (normal, DIM and LIT pictures per value) that reports PRESS, LEFT,
 * BACK and RELEASE to the view procedure while it tracks the mouse. A click let go
 * inside an item with HREF or SCRIPT is its action. Called by the item layer on the game
 * thread; see IT_ItemHandler.
 */
TS_API TSError IT_ButtonHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                                Indirect priv, uint32_t message, uintptr_t param,
                                void* result);

/**
 * The handler of POPUP items: a host pop-up menu whose lines are the TITLE attributes of
 * the ITEM elements inside the POPUP (for a POPUP without content, of the siblings that
 * follow it up to the next POPUP), a missing, empty or "-" TITLE making a separator, the
 * last ITEM with DEFAULT the first choice; with LANGUAGE, the view's languages, a choice
 * switching the view's language. The menu goes with the item. Called by the item layer on
 * the game thread; see IT_ItemHandler.
 */
TS_API TSError IT_PopupHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                               Indirect priv, uint32_t message, uintptr_t param,
                               void* result);

/**
 * The handler of FRAME items: a view nested in the item's rectangle showing the interface
 * that SOURCE (else SRC) names ("file#name", "#name" for the enclosing view's file, or
 * "file"), in the enclosing view's folder, clipped to the rectangle less its left column
 * and top row; drawing, idle time, clicks, keys, the cursor, edit commands, activation and
 * the focus go to it. A frame that would show an interface enclosing it, or nest deeper
 * than 8 views (the top one counted), stays empty; a web link fails with -8400. IT_MSG_GETVALUE
 * gives the nested view. Called by the item layer on the game thread; see IT_ItemHandler.
 */
TS_API TSError IT_FrameHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                               Indirect priv, uint32_t message, uintptr_t param,
                               void* result);

/**
 * The handler of TEXTBOX items. Static text (the default): the element's content as
 * UTF-16 text in style runs (FACE, SIZE, B, I, U, TT, PRE, FGCOLOR), whitespace collapsed
 * outside PRE, P, BR, DT, DD and LI giving line breaks, wrapped in the item's rectangle;
 * text inside A elements with an HREF is a link, underlined in blue, that shows the hand
 * cursor, highlights while pressed, reports PRESS, LEFT, BACK and RELEASE to the view
 * procedure and, released over it, is the action's link; IT_MSG_GETDATA gives the text as
 * UTF-16 led by the Unicode tag. With EDITABLE: a framed one-style
 * field of at most 32767 characters (IT_MSG_GETDATA gives Mac Roman bytes) that takes the
 * focus, filters typed and pasted characters through ALLOW (printable ASCII only), is one
 * line when SINGLE says so or its height is at most twice its SIZE, and answers the Edit
 * commands through the clipboard. Called by the item layer on the game thread; see
 * IT_ItemHandler.
 */
TS_API TSError IT_TextHandler(WindowRef window, CGrafPtr port, PT_ParseTree* node,
                              Indirect priv, uint32_t message, uintptr_t param,
                              void* result);

#ifdef __cplusplus
}
#endif

#endif
