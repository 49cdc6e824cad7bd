/**
 * @file
 * Interface tool internals: the records of views, items, PARAM placeholders and handler
 * entries, the message dispatcher, item creation and disposal, and the list walkers. Game's
 * event thread only.
 */
#ifndef TESSERA_INTERNAL_INTERFACE_H
#define TESSERA_INTERNAL_INTERFACE_H

#include "tessera/interface.h"
#include "tessera/internal/parsetree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IT_ItemListRecord* IT_ItemList;

/** A registered handler: entries form the global list and one list per view, newest first. */
typedef struct IT_HandlerEntry {
    struct IT_HandlerEntry* next; /**< next (older) entry */
    IT_ItemHandler proc;          /**< the handler; may be null */
    char tag[256];                /**< the tag, upper-cased */
} IT_HandlerEntry;

/** One handled element of the current page. */
typedef struct IT_ItemRecord {
    struct IT_ItemRecord* next; /**< next item in document (and drawing) order */
    IT_ItemList list;           /**< the owning list */
    Indirect focusIDs;          /**< the uint32_t focus IDs the item listed */
    PT_ParseTree* node;         /**< the item's element */
    DT_Rect rect;               /**< window coordinates; empty at (0, 0) without RECT */
    IT_ItemHandler handler;     /**< the handler found at creation */
    Indirect priv;              /**< the handler's state */
    uint8_t inserted;           /**< came from IT_ViewInsertItem: disposing removes the element */
    uint8_t visible;            /**< the copy of the item's visibility the poll refreshes */
    uint8_t disposed;           /**< disposed while busy: gone for the game, freed when idle */
    uint32_t busy;              /**< handler calls of this item on the stack */
} IT_ItemRecord;

/** A PARAM or PARAMETER placeholder of the page. */
typedef struct IT_ParamRecord {
    struct IT_ParamRecord* next; /**< next record */
    IT_ItemList list;            /**< the owning list */
    PT_ParseTree* node;          /**< the element */
    uint32_t depth;              /**< substitutions enclosing it: 0 for the page's own */
} IT_ParamRecord;

/** The items of a view's current page. */
typedef struct IT_ItemListRecord {
    PT_ParseTree* first;     /**< the first node of the page's content */
    IT_Item items;           /**< the first item */
    IT_ParamRecord* params;  /**< the first PARAM record */
    uint64_t paramBytes;     /**< substituted PARAM text of this page so far */
} IT_ItemListRecord;

/** A page of the current INTERFACE. */
typedef struct IT_Page {
    struct IT_Page* next;       /**< next page in document order */
    struct IT_Page* nextInBucket; /**< next page of the same hash bucket */
    PT_ParseTree* element;      /**< the PAGE element */
    char name[256];             /**< NAME, 8-bit; empty without one */
    UString title[256];         /**< TITLE */
} IT_Page;

/** Buckets of a page list. */
#define IT_PAGE_BUCKETS 31u

/** The pages of an INTERFACE, in document order and by name. */
typedef struct IT_PageList {
    PT_ParseTree* first;              /**< the first node of the INTERFACE's content */
    uint32_t count;                   /**< pages */
    IT_Page* pages;                   /**< the first page */
    IT_Page* buckets[IT_PAGE_BUCKETS]; /**< bucket heads */
} IT_PageList;

/** An image of a top view's cache. */
typedef struct IT_ImageCacheEntry {
    struct IT_ImageCacheEntry* next; /**< next entry */
    DT_Image image;                  /**< the image, null for a missing file */
    DT_Image mask;                   /**< its mask, or null */
    DT_AlphaInfo alpha;              /**< its alpha information */
    uint32_t lastUse;                /**< TimerGetElapsedSeconds of the last use */
    uint8_t pending;                 /**< named by PRELOAD, not loaded yet */
    char name[256];                  /**< the file name */
} IT_ImageCacheEntry;

/** A loaded interface file: its folder, name and tree, and the INTERFACE shown. */
typedef struct IT_ParseTuple {
    FT_Path folder;                  /**< the folder holding the file */
    char fileName[256];              /**< the file's name in it */
    PT_ParseTree* tree;              /**< the parse tree */
    PT_ParseTree* interfaceElement;  /**< the current INTERFACE element */
} IT_ParseTuple;

/** A view. */
typedef struct IT_ViewRecord {
    struct IT_ViewRecord* next;  /**< next view of gIT_ViewList */
    IT_ViewProc proc;            /**< the game's view procedure, or null */
    uintptr_t refcon;            /**< passed to proc */
    uint8_t dirty;               /**< the window must be brought in step at the next idle */
    uint8_t ownsWindow;          /**< the view made its window and disposes it */
    uint8_t disposed;            /**< disposed while busy: freed when the last call returns */
    int16_t savedKind;           /**< the window's kind before the view changed it; -1 none */
    DT_Context context;          /**< drawing context; a nested view's is its top view's */
    DT_Surface surface;          /**< top views: the off-screen surface, or null */
    FT_Path folder;              /**< the folder of the loaded file, or 0 */
    IT_PageList* pages;          /**< pages of the current INTERFACE, or null */
    IT_Page* currentPage;        /**< the current page, or null */
    DT_Color foreground;         /**< FGCOLOR of the INTERFACE */
    DT_Color background;         /**< BGCOLOR of the INTERFACE */
    DT_Rect interfaceRect;       /**< RECT of the INTERFACE, or 0, 0, WIDTH, HEIGHT */
    DT_Image backgroundImage;    /**< BACKGROUND, tiled, or null */
    DT_Image backgroundMask;     /**< its mask, or null */
    DT_AlphaInfo backgroundAlpha; /**< its alpha information */
    UString title[256];          /**< TITLE of the INTERFACE */
    char interfaceName[256];     /**< the wanted INTERFACE NAME upper-cased; empty: the first */
    char fileName[256];          /**< the loaded file's name in its folder */
    char languageHint[256];      /**< the language list that picks localised files */
    char* modalResult;           /**< top views of the modal loop: where QUIT writes the NAME */
    IT_ImageCacheEntry* imageCache; /**< top views: images loaded for items and PRELOAD */
    uint32_t preloadTicks;       /**< tick count of the last preload step */
    PT_Localization localization; /**< the index the file was loaded through, or null */
    FT_Path indexFolder;         /**< with an index: the folder it was loaded from */
    char indexName[256];         /**< with an index: its file name there */
    WindowRef window;            /**< the view's window */
    struct IT_ViewRecord* parent;/**< the enclosing view of a nested view, null for a top view */
    IT_ItemList list;            /**< the current page's items, or null */
    IT_HandlerEntry* handlers;   /**< this view's own handler entries */
    PT_ParseTree* tree;          /**< the interface's parse tree */
    PT_ParseTree* interfaceElement; /**< the current INTERFACE element */
    PT_ParseTree* page;          /**< the current page element, or null */
    DT_Rect rect;                /**< the view's rectangle in window coordinates */
    CGrafPtr surfacePort;        /**< port of the off-screen surface, or null */
    Hash* paramHash;             /**< PARAM texts of this view (UTF-16 keys), or null */
    uint8_t visible;             /**< the view is visible */
    uint8_t enabled;             /**< the view is enabled */
    IT_View focusView;           /**< top view: the view of the focused item, or null */
    IT_Item focusItem;           /**< top view: the focused item, or null */
    uint32_t focusID;            /**< top view: the focused ID, 0 for none */
    Indirect focusRing;          /**< top view: the uint32_t focus IDs in ring order */
    uint32_t busy;               /**< handler and view-procedure calls of this view running */
    uint32_t serial;             /**< tells this view from a later one at the same address */
} IT_ViewRecord;

/** Deepest nesting of PARAM texts substituted into PARAM texts. */
#define IT_PARAM_DEPTH_LIMIT 8u
/** Most PARAM text substituted into one page, in bytes. */
#define IT_PARAM_BYTE_LIMIT (256u * 1024u)

/** The global handler list. */
TS_API extern IT_HandlerEntry* gIT_HandlerList;
/** The view whose handler is running, or null. */
TS_API extern IT_View gIT_CurrentView;
/** The item whose handler is running, or null. */
TS_API extern IT_Item gIT_CurrentItem;
/** Global PARAM texts (UTF-16 keys, caseless), or null. */
TS_API extern Hash* gIT_DefaultHash;

/** Frees the entries of a handler list. */
TS_API void _IT_HandlerListDispose(IT_HandlerEntry** list);

/** The top view: view followed through its parents. */
TS_API IT_View _IT_ViewGetTop(IT_View view);

/**
 * Sends a message to an item: not delivered (0) for 16-50 while the item is invisible or for
 * an item disposed meanwhile; the visibility poll follows all but 3, 16, 17 and 72.
 * @return the handler's result, 0 without a handler.
 */
TS_API TSError _IT_ItemCallback(IT_View view, IT_Item item, uint32_t message, uintptr_t param,
                                void* result);

/** Creates an item for element, first or last in list. @return 0, -7004 or the handler's
 *  error (the item is then disposed). */
TS_API TSError _IT_ItemCreate(IT_View view, IT_ItemList list, PT_ParseTree* element,
                              uint8_t atStart, uint8_t inserted);
/** Disposes an item (CLOSE, DISPOSE, unlink); while its handler runs, the freeing waits for
 *  it to return. */
TS_API TSError _IT_ItemDispose(IT_View view, IT_ItemList list, IT_Item item);
/** Disposes every item and PARAM record of list and clears the view's list. */
TS_API TSError _IT_ItemListDispose(IT_View view, IT_ItemList list);
/** Makes the items of the page content starting at first; null on any failure. */
TS_API IT_ItemList _IT_ItemListCreate(IT_View view, PT_ParseTree* first);

/** Adds a PARAM record for element. */
TS_API TSError _IT_ParamCreate(IT_View view, IT_ItemList list, PT_ParseTree* element);
/** Removes a PARAM record, its element and what lies in it. */
TS_API TSError _IT_ParamDispose(IT_View view, IT_ItemList list, IT_ParamRecord* record);
/** Replaces the content of PARAM record index with parsed text (null empties it).
 *  @return 0, -7005 for an unknown index, -7004, or the parser's error. */
TS_API TSError _IT_ParamModify(IT_View view, uint32_t index, const void* text,
                               uint8_t textIsUnicode);
/** Parses and inserts markup into the current page as items. */
TS_API TSError _IT_ViewInsertItem(IT_View view, uint8_t atStart, const void* text,
                                  uint8_t textIsUnicode);

/** Index of item in list order from 0, -1 when absent. */
TS_API int32_t _IT_GetItemIndex(IT_ItemList list, IT_Item item);
/** The item before item, null for the first or an absent one. */
TS_API IT_Item _IT_GetPreviousItem(IT_ItemList list, IT_Item item);

/** IT_MSG_ACTIVATE or IT_MSG_DEACTIVATE to every item; the first error stops. */
TS_API TSError _IT_ItemListHandleActivate(IT_View view, IT_ItemList list, uint8_t active);
/** IT_MSG_DRAW to every item meeting update (all for null); the first error stops. */
TS_API TSError _IT_ItemListHandleDraw(IT_View view, IT_ItemList list, const DT_Rect* update);
/** IT_MSG_IDLE to every item; the first error stops. */
TS_API TSError _IT_ItemListHandleIdle(IT_View view, IT_ItemList list);
/** found = 1 when an item owns the focus ID. */
TS_API TSError _IT_ItemListHandleTest(IT_View view, IT_ItemList list, uint32_t id,
                                      uint8_t* found);
/** The record names the item owning the focus ID, with handled set. */
TS_API TSError _IT_ItemListHandleHit(IT_View view, IT_ItemList list, uint32_t id,
                                     IT_ActionRecord* record);
/** The view and item owning the focus ID, following nested views; nulls when none. */
TS_API TSError _IT_GetObjectItem(IT_View view, IT_ItemList list, uint32_t id, IT_View* outView,
                                 IT_Item* outItem);
/** The colours of the part with the focus ID; found = 1 when an item owns it. */
TS_API TSError _IT_GetItemColor(IT_View view, IT_ItemList list, uint32_t id, DT_Color* fg,
                                DT_Color* bg, uint8_t* found);
/** Click: the topmost visible item under the point that accepts it tracks the mouse. */
TS_API TSError _IT_ItemListHandleClick(IT_View view, IT_ItemList list, const MouseEvent* event,
                                       IT_ActionRecord* record);
/** The cursor of the topmost visible item under the point. */
TS_API TSError _IT_ItemListHandleCursor(IT_View view, IT_ItemList list, const MouseEvent* event,
                                        int16_t* cursor);
/** Edit item n to the focused item. */
TS_API TSError _IT_ItemListHandleEdit(IT_View view, IT_ItemList list, int16_t n,
                                      IT_ActionRecord* record);
/** A key: Tab moves the focus, the focused item gets the key, then KEYS shortcuts. */
TS_API TSError _IT_ItemListHandleKey(IT_View view, IT_ItemList list, const KeyEvent* event,
                                     IT_ActionRecord* record);
/** Appends every item's focus IDs to ring. */
TS_API TSError _IT_ItemListQueryFocus(IT_View view, IT_ItemList list, Indirect ring);

/** Rebuilds the view's focus ring from its items and appends it to out (may be null). */
TS_API TSError _IT_ViewQueryFocus(IT_View view, Indirect out);
/** Checks nothing: 1. */
TS_API uint8_t _IT_ViewValidateFocus(IT_View view);
/** Moves the focus along the top view's ring (wrapping), passing over the IDs of
 *  exceptView and exceptItem and, with onlyID, every other ID; with none left and an
 *  exclusion given, the focus is removed. */
TS_API TSError _IT_ViewMoveFocus(IT_View view, uint8_t forwards, IT_View exceptView,
                                 IT_Item exceptItem, uint32_t onlyID);
/** Gives the focus to item's first ID, to the owner of id, or to nobody; the view
 *  procedure may refuse with -8404 to IT_VIEWMSG_FOCUSLEAVING, which with keepOnRefusal
 *  gives the focus back. */
TS_API TSError _IT_ViewSetFocus(IT_View view, IT_Item item, uint32_t id, uint8_t keepOnRefusal);
/** The focused item, its index and ID when the focus is in this view; else null, -1, 0. */
TS_API TSError _IT_ViewGetFocus(IT_View view, IT_Item* item, int32_t* index, uint32_t* id);
/** Asks the current page whether it may be left (mayLeave 0 after a refusal). */
TS_API TSError _IT_ViewCheckPage(IT_View view, uint8_t* mayLeave);
/** A click: the item list finds and tracks the item, a top view runs the record. */
TS_API TSError _IT_ViewHandleClick(IT_View view, const MouseEvent* event, IT_ActionRecord* record);
/** A key: as a click; a key nothing takes beeps. */
TS_API TSError _IT_ViewHandleKey(IT_View view, const KeyEvent* event, IT_ActionRecord* record);
/** Edit item n for the focused item. */
TS_API TSError _IT_ViewHandleEdit(IT_View view, int16_t n, IT_ActionRecord* record);
/** Fires the item owning a focus ID as if it were clicked. */
TS_API TSError _IT_ViewHandleHit(IT_View view, uint32_t id, IT_ActionRecord* record);
/** found = 1 when an item of the view owns the ID. */
TS_API TSError _IT_ViewHandleTest(IT_View view, uint32_t id, uint8_t* found);
/** Activation or deactivation to the view's items. */
TS_API TSError _IT_ViewHandleActivate(IT_View view, uint8_t active);
/** The cursor over the view: the arrow (0) inside it, unless an item picks another. */
TS_API TSError _IT_ViewHandleCursor(IT_View view, const MouseEvent* event, int16_t* cursor);
/** Runs a filled record: a language change or the item's action. */
TS_API TSError _IT_ViewExecute(IT_ActionRecord* record);
/** An item's action: IT_VIEWMSG_ACTION, then link, SCRIPT (QUIT, BEEP) or HREF. */
TS_API TSError _IT_ItemExecute(IT_View view, IT_Item item, const char* link);
/** Follows a link: http://, https:// and mailto: to the browser, other schemes refused
 *  (-8402, a beep), else "file#page", "#page" or "file" from the view's folder (a file
 *  part that leaves it: -7001). */
TS_API TSError _IT_ViewFollowLink(IT_View view, const char* link);
/** 1 for a link the browser may open: http://, https:// or mailto:, any case. */
TS_API uint8_t _IT_LinkIsURL(const char* link);
/** Splits "file#page" into new blocks the caller frees (null for empty parts); "#page"
 *  takes the view's file. @return 0, -8400 for a URL, -7004. */
TS_API TSError _IT_ViewDissectLink(IT_View view, const char* link, char** file, char** page);
/** Stores a PARAM text for name in the view's table, or the global one for a null view. */
TS_API TSError _IT_ViewParamText(IT_View view, const char* name, const void* text,
                                 uint8_t textIsUnicode);

/** Every view, nested ones included, newest first. */
TS_API extern IT_View gIT_ViewList;

/** Sends a view-procedure message about page (null: the current one) and item (or null).
 *  The view stays allocated while the procedure runs. @return the procedure's result. */
TS_API TSError _IT_ViewCallback(IT_View view, IT_Page* page, IT_Item item, uint32_t message);
/** Frees a view disposed while busy once nothing of it runs any more. */
TS_API void _IT_ViewRelease(IT_View view);
/** Loads a file, INTERFACE and page into the view (see IT_ViewChange). */
TS_API TSError _IT_ViewChange(IT_View view, FT_PathID folder, FT_PathID file,
                              const char* interfaceName, const char* page,
                              PT_Localization index);
/** Makes page current: the old page's items go, the new page's are made. */
TS_API TSError _IT_ViewGoToPage(IT_View view, IT_Page* page);
/** Drops the page list, items, background and tree. */
TS_API void _IT_ViewUnload(IT_View view);
/** Draws the view (update, or all for null) into the top view's surface, then, unless
 *  noBlit, shows it in the window. */
TS_API TSError _IT_ViewHandleDraw(IT_View view, const DT_Rect* update, uint8_t noBlit);
/** Marks the view dirty and the whole window invalid. */
TS_API TSError _IT_ViewInvalidate(IT_View view);
/** Invalidates the view's rectangle in its window and clears dirty. */
TS_API TSError _IT_ViewValidate(IT_View view);
/** Idle work: IT_VIEWMSG_IDLE, then the items. @return the procedure's result. */
TS_API TSError _IT_ViewHandleIdle(IT_View view);
/** Loads folder and file (a folder stands for its "index.iml"; a localisation index picks
 *  the file for the view's INTERFACE name and language hint) into a cleared tuple; the view
 *  takes the index, or keeps the one given. @return 0, -8405 for a folder without index,
 *  file and parser errors. */
TS_API TSError _IT_ParseTupleCreate(IT_View view, IT_ParseTuple* tuple, FT_PathID folder,
                                    FT_PathID file, PT_Localization index);
/** Frees the tuple's tree and folder. */
TS_API void _IT_ParseTupleDispose(IT_ParseTuple* tuple);
/** Queues the page's PRELOAD images in the top view's cache. */
TS_API TSError _IT_ViewPreload(IT_View view, PT_ParseTree* first);
/** Loads the first pending image of the top view's cache. */
TS_API TSError _IT_ViewPreloadIdle(IT_View top);
/** Frees the top view's image cache. */
TS_API void _IT_ImageCacheDispose(IT_View top);
/** Moves the view and its items to rect. */
TS_API TSError _IT_ViewSetRect(IT_View view, const DT_Rect* rect);
/** Stores the view's flags and lets its items redraw for them. */
TS_API TSError _IT_ViewSetEnabled(IT_View view, uint8_t visible, uint8_t enabled);
/** The colours of the part with the focus ID among the view's items. */
TS_API TSError _IT_ViewGetItemColor(IT_View view, uint32_t id, DT_Color* fg, DT_Color* bg,
                                    uint8_t* found);
/** The modal loop's filter: 1 when the dialog's view has gone. Clicks outside it beep and
 *  are dropped; other events go to IT_HandleMacEvent. */
TS_API uint8_t _IT_ModalFilter(IT_View view, EventRecord* event);
/** Disposes every view whose window is gone. */
TS_API void _IT_CheckForMissingWindows(void);

/** The pages of the content starting at first; null when memory runs out. */
TS_API IT_PageList* _IT_PageListCreate(PT_ParseTree* first);
/** Frees a page list; null does nothing. */
TS_API void _IT_PageListDispose(IT_PageList* list);
/** Pages of the list (0 for null). */
TS_API uint32_t _IT_GetPageCount(IT_PageList* list);
/** The first page with exactly that NAME, or null. */
TS_API IT_Page* _IT_GetPageByName(IT_PageList* list, const char* name);
/** The page at index in document order, or null. */
TS_API IT_Page* _IT_GetPageByIndex(IT_PageList* list, uint32_t index);
/** The bucket of a page name. */
TS_API uint32_t _IT_PageBucket(const char* name);

/** The FRAME handler once registered (its items hold nested views), else null. */
TS_API extern IT_ItemHandler gIT_FrameHandler;

/** Deepest nesting of views through FRAME items, the top view counted. */
#define IT_FRAME_DEPTH_LIMIT 8u

/** One picture of an image button: a file of the view's image cache and its part. */
typedef struct IT_ButtonImage {
    DT_Rect source; /**< the part of the image drawn; empty for the whole image */
    char name[256]; /**< the file name, NUL-terminated 8-bit text */
} IT_ButtonImage;

/**
 * Draws an image button: entry group x 3 + state of the table (state 0 normal, 1 dim,
 * 2 lit) from the view's image cache into rect, or, for a missing entry or file, the
 * placeholder (a red and white light-grey pattern in a black frame, inverted when state is
 * not 0). Runs inside an item handler.
 * @param port    the port drawn in when context is null
 * @param context the drawing context to use, or null
 * @param rect    where to draw, in the port's coordinates
 * @param images  an Indirect of packed IT_ButtonImage entries, or null
 * @return 0, -7004 when no context could be made, or the image's or drawing's error.
 */
TS_API TSError _IT_ButtonDraw(CGrafPtr port, DT_Context context, const DT_Rect* rect,
                              Indirect images, uint32_t group, uint32_t state);

/* ---------------------------------------------------------------------------
 * The TEXTBOX handler's records
 * ------------------------------------------------------------------------- */

/** One link of static text: a stretch of the text that follows an HREF. */
typedef struct IT_TextLink {
    uint32_t start;  /**< offset of its first character, UTF-16 code units */
    uint32_t length; /**< its length in code units */
    char* href;      /**< a private NUL-terminated 8-bit copy of the HREF (the record's) */
    const PT_ParseTree* anchor; /**< the A element it was built from (runs join only within one) */
    DT_Rect rects[3];  /**< its part of its first line, of the lines between and of its last
                            line at the last drawing, window coordinates (unused ones empty) */
} IT_TextLink;

/** One cached run style of static text, in a list led by the newest entry. */
typedef struct IT_TextStyleEntry {
    struct IT_TextStyleEntry* next; /**< the next entry, or null */
    uint32_t key;    /**< the preorder number of the text's parent element; 0 = not cached */
    ATSUStyle style; /**< the style (the entry's; disposed with it) */
} IT_TextStyleEntry;

/** The TEXTBOX handler's private record, kept in the item's private buffer (locked from
 *  create to dispose). */
typedef struct IT_TextState {
    DT_Color fg;         /**< text colour; black at create */
    DT_Color bg;         /**< background colour; white at create */
    DT_Color linkColor;  /**< the link colour (0, 0, 238) */
    uint8_t fgSet;       /**< fg came from FGCOLOR or IT_MSG_SETFGCOLOR */
    uint8_t bgSet;       /**< bg came from BGCOLOR or IT_MSG_SETBGCOLOR */
    uint8_t editable;    /**< the EDITABLE flag */
    uint8_t unicode;     /**< the markup tree holds UTF-16 text */
    uint8_t single;      /**< a single-line field */
    int32_t align;       /**< -1 left, 0 centre, 1 right */
    uint8_t alignGiven;  /**< an ALIGN applies */
    uint8_t allow[256];  /**< per character code: 1 when the field accepts it */
    DT_Rect rect;        /**< the item's rectangle, window coordinates */
    uint8_t focused;     /**< the field holds the keyboard focus */
    uint8_t active;      /**< the window is active */
    uint8_t visible;     /**< the item shows */
    uint8_t enabled;     /**< the item is enabled */
    Indirect links;      /**< packed IT_TextLink entries (static text only), or null */
    struct SysTextEdit* te; /**< the editable field's editor, or null */
    uint32_t focusID;    /**< the field's focus ID, from _IT_ViewNewFocusID; 0 for static text */
    uint8_t grabbing;    /**< set while a click takes the focus */
    ATSUTextLayout layout; /**< the static text's layout, or null */
    Indirect text;       /**< the static text as UTF-16 without the Unicode tag */
    const UniChar* textPtr; /**< the address of text's units last given to the layout */
    Indirect lines;      /**< atsuLineInfo records of the last drawing */
    Fixed rotation;      /**< the layout's line rotation after drawing (always 0) */
    IT_TextStyleEntry* styles; /**< cached run styles */
} IT_TextState;

/**
 * Makes or finds the style of a run of a TEXTBOX's text.
 * Static text (s->editable 0): out is an ATSUStyle*; a run whose key is cached shares the
 * cached style (the record keeps it), else a new one is made and cached. An editable field:
 * out is the field's style (a SysTEStyle*), filled. Font: the application font in the run's
 * bold/italic/underline bits, size SIZE (12 for 0), colour the run's when IT_FONT_COLOR is
 * set, else fg; a FACE list picks the first installed font (made bold for a "SYSTEM" list
 * that resolves to Lucida Grande); TT and PRE take the monospace family 4; a link is
 * underlined in the link colour.
 * @param s     the handler's record
 * @param port  the port the handler runs with (not consulted), may be null
 * @param out   where the style goes
 * @param face  the run's FACE list, or null
 * @param size  its SIZE, 0 for none
 * @param flags its IT_FONT_* bits
 * @param color its FGCOLOR (used with IT_FONT_COLOR)
 * @param key   the preorder number of its parent element (0: do not cache)
 * @return 0; -7004 when no style or entry can be made; the first failure of the font,
 *         size, style or colour settings (a failed font setting is forgiven when a FACE or
 *         the monospace family replaces it). Game thread.
 */
TS_API TSError _IT_TextFormat(IT_TextState* s, CGrafPtr port, void* out, const char* face,
                              int32_t size, uint32_t flags, DT_Color color, uint32_t key);

/**
 * Finds the link of static text under a window-local point and, with track, follows the
 * mouse while the button is held: PRESS, then LEFT and BACK as the pointer leaves and
 * re-enters the link's highlight rects (every line it spans), then RELEASE; released
 * inside, the link's HREF goes into record->link and record->handled is set.
 * @param window the item's window
 * @param port   the port the highlight is drawn in (the window's)
 * @param s      the handler's record
 * @param point  the point, window coordinates
 * @param track  0: only ask (record->handled set over a link); 1: track
 * @param record the action record to fill; may not be null
 * @return 0, or the failure of a hit test. Game thread (tracking blocks it).
 */
TS_API TSError _IT_TextCheck(WindowRef window, CGrafPtr port, IT_TextState* s,
                             const DT_Point* point, uint8_t track, IT_ActionRecord* record);

/**
 * Inverts a link's highlight rects (empty ones are skipped) straight in the window, so
 * that a second call restores the picture, and shows the result.
 * @param window the item's window
 * @param port   the port to draw in (null: the window's)
 * @param s      the handler's record
 * @param rects  three rects in window coordinates
 */
TS_API void _IT_HiliteLink(WindowRef window, CGrafPtr port, IT_TextState* s, const DT_Rect* rects);

/** A new focus ID, unique among those handed out in this process (so within the window of
 *  view), never 0. Game thread. */
TS_API uint32_t _IT_ViewNewFocusID(IT_View view);

#ifdef __cplusplus
}

#include <string>
struct SysPort;
struct SysRegion;
struct SysPortProcs;
struct SndChannel;
struct SndCommand;
extern "C" {
/** The port procedures the standard handlers install while the host draws a control:
 *  the standard ones, except that erasing is dropped. */
TS_API extern SysPortProcs gIT_EraseProcs;
/** The rectangle procedure of gIT_EraseProcs: drops erasing, passes other verbs on. */
TS_API bool _IT_ViewEraseRect(SysPort* port, int16_t verb, const Rect& r);
/** The region procedure of gIT_EraseProcs. */
TS_API bool _IT_ViewEraseRgn(SysPort* port, int16_t verb, const SysRegion* region);
/** A sound channel's callback: marks the sound record named by the command done. */
TS_API void _IT_SoundCallback(SndChannel* channel, SndCommand* command);
/** Frees finished sounds; with wait, waits up to about 2 s for the others (not at all in a
 *  quit from a signal), then stops and frees them too. */
TS_API void _IT_SoundDispose(uint8_t wait);
}

/** A Mac Roman URL as UTF-8 with its valid %XX escapes kept and every other byte outside
 *  the printable ASCII range, blanks, quotes and angle brackets escaped. */
TS_API std::string _IT_EncodeURL(const char* url);
#endif

#endif
