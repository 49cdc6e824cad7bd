/* The start window: an interface described in markup, loaded through its localisation index
 * in the user's preferred languages, with every text taken from the string table of the
 * language the window shows: item titles by NAME, and the text boxes' PARAM placeholders. The
 * view procedure hears the buttons' and the link's actions and the language pop-up; scripted
 * clicks and keys go through the same event path as the user's. Page links name the index
 * ("index.iml#lobby"), so a page opened through one keeps the window's languages. */
#include <stdio.h>
#include <string.h>

#include "act2.h"
#include "tessera/system.h"

DemoWindowActions gDemoActions;

static IT_View gView = NULL;
static FT_Path gFolder = NULL;
static PT_StringTable gStrings = NULL;
static char gStringsLanguage[256] = "";
static char gStringsWanted[520] = "";
static char gPage[256] = "";

/* The top view of a view: nested views (the frame's) take their texts from it. */
static IT_View TopView(IT_View view) {
    IT_View parent;
    while ((parent = IT_ViewGetParentView(view)) != NULL) view = parent;
    return view;
}

/* Loads the string table of the view's language, unless it is the one loaded already: the
 * language of its localisation index when it has one (a page link loads the page's file
 * again, without the index), then the view's language list. */
static TSError LoadStrings(IT_View view) {
    char language[256] = "", iso[256] = "", hint[256] = "", wanted[520];
    PT_StringTable table = NULL;
    TSError error;
    IT_ViewGetLanguageHint(TopView(view), hint);
    if (IT_ViewGetLanguage(TopView(view), language, iso, NULL) == 0 && iso[0])
        snprintf(wanted, sizeof wanted, "%s,%s", iso, hint);
    else
        snprintf(wanted, sizeof wanted, "%s", hint);
    if (gStrings && strcmp(wanted, gStringsWanted) == 0) return 0;
    error = PT_StringTableLocalizeAndLoad((FT_PathID)gFolder, "index.iml", "strings", wanted, 1,
                                          &table, language, iso, NULL);
    if (error) return error;
    HashDispose(gStrings);
    gStrings = table;
    StringCopySafe(gStringsWanted, wanted, sizeof gStringsWanted);
    StringCopySafe(gStringsLanguage, iso, sizeof gStringsLanguage);
    printf("strings: the %s table\n", iso);
    return 0;
}

const char* DemoText(const char* key) {
    const char* text = gStrings ? HashLookup(gStrings, key, NULL) : NULL;
    return text ? text : key;
}

const char* DemoWindowLanguage(void) { return gStringsLanguage; }

/* The PARAM placeholders of the interface, each filled with the string of its NAME. */
static const char* const kParams[] = {"nametext", "introtext", "moretext", "abouttext"};

/* A string as markup text: "<" and "&" escaped (the string tables hold plain text). */
static void Escape(const char* text, char* out, size_t size) {
    size_t n = 0;
    for (; *text && n + 6 < size; ++text) {
        const char* entity = *text == '<' ? "&lt;" : *text == '&' ? "&amp;" : NULL;
        if (entity) {
            memcpy(out + n, entity, strlen(entity));
            n += strlen(entity);
        } else {
            out[n++] = *text;
        }
    }
    out[n] = 0;
}

/* Fills the placeholders from the current string table, for every view. */
static void FillParams(void) {
    size_t i;
    for (i = 0; i < sizeof kParams / sizeof kParams[0]; ++i) {
        char markup[2048];
        Escape(DemoText(kParams[i]), markup, sizeof markup);
        IT_ViewParamText(NULL, kParams[i], markup);
    }
}

/* Gives every item of the view's page whose NAME has a string that string as its title. */
static void Localize(IT_View view) {
    uint32_t i, count = IT_ViewGetItemCount(view);
    if (LoadStrings(view) != 0) return;
    for (i = 0; i < count; ++i) {
        char name[256];
        const char* text;
        if (IT_ViewGetItemName(view, (int32_t)i, name) != 0 || !name[0]) continue;
        text = HashLookup(gStrings, name, NULL);
        if (text) IT_ViewSetItemTitle(view, (int32_t)i, text);
    }
}

static TSError ViewProc(IT_View view, uintptr_t refcon, uint32_t message, const char* page,
                        int32_t index, const char* item) {
    (void)refcon;
    (void)page;
    (void)index;
    switch (message) {
        case IT_VIEWMSG_PAGEOPENING:
            /* Before the items are made: the placeholders in the page's language. */
            if (LoadStrings(view) == 0) FillParams();
            break;
        case IT_VIEWMSG_PAGEOPENED:
            Localize(view);
            break;
        case IT_VIEWMSG_ACTION:
            /* The buttons and the link then follow their own links to their pages; the name
             * field's edits are actions too, and make no sound. */
            if (!item) break;
            if (strcmp(item, "host") == 0) gDemoActions.host = 1;
            else if (strcmp(item, "join") == 0) gDemoActions.join = 1;
            else if (strcmp(item, "leave") == 0) gDemoActions.leave = 1;
            else if (strcmp(item, "more") == 0) gDemoActions.more = 1;
            else if (strcmp(item, "back") == 0) gDemoActions.back = 1;
            else break;
            DemoPlayClick();
            break;
        case IT_VIEWMSG_LANGUAGE:
            gDemoActions.language = 1;
            break;
        default:
            break;
    }
    return 0;
}

int DemoWindowOpen(const char* folder) {
    char hint[256];
    TSError error = DemoHostFolder(folder, &gFolder);
    if (error) return DemoFail(folder, error);
    IT_ViewGetLanguageHint(NULL, hint);
    printf("preferred languages: %s\n", hint);
    error = IT_ViewCreateParam(NULL, 1, 1, NULL, 0, (FT_PathID)gFolder, (FT_PathID) "", "start",
                               "start", ViewProc, 0, 0, &gView);
    if (error) return DemoFail("opening the start window", error);
    printf("start window: %s, page %s, %u items\n", DemoWindowLanguage(), DemoWindowPage(),
           (unsigned)IT_ViewGetItemCount(gView));
    return 0;
}

void DemoWindowClose(void) {
    if (gView && IT_ViewExists(gView)) IT_ViewDispose(gView);
    gView = NULL;
    HashDispose(gStrings);
    gStrings = NULL;
    FT_PathDispose(gFolder);
    gFolder = NULL;
}

IT_View DemoWindowView(void) { return gView && IT_ViewExists(gView) ? gView : NULL; }

FT_Path DemoWindowFolder(void) { return gFolder; }

const char* DemoWindowPage(void) {
    if (!DemoWindowView() || IT_ViewGetPageName(gView, gPage) != 0) gPage[0] = 0;
    return gPage;
}

/* One event to the interface tool; 1 when it asks the demo to quit. */
static int HandleEvent(EventRecord* event) {
    int16_t cursor = -1;
    if (event->what == kHighLevelEvent) return SYS_ProcessAppleEvent(event) == 0;
    IT_HandleMacEvent(event, 0, &cursor);
    if (cursor >= 0) IT_SetCursor(cursor);
    return 0;
}

int DemoWindowPump(uint32_t milliseconds) {
    EventRecord event;
    int quit = 0;
    if (SYS_WaitMacEvent(everyEvent, &event, (milliseconds * 60 + 999) / 1000)) {
        quit |= HandleEvent(&event);
        while (SYS_GetMacEvent(everyEvent, &event)) quit |= HandleEvent(&event);
    }
    IT_Idle();
    return quit || !DemoWindowView();
}

int DemoWindowClick(const char* name) {
    SYS_Event event;
    DT_Rect r;
    int32_t index = gView ? IT_ViewGetNamedItem(gView, name) : -1;
    int i;
    if (index < 0 || IT_ViewGetItemRect(gView, index, &r) != 0)
        return DemoFail(name, kTSErrNotFound);
    /* A window that another program's window pushed back takes clicks only once it is
     * active again; without a window manager to give it the focus, the script does. */
    memset(&event, 0, sizeof event);
    event.window = IT_ViewFindWindow(gView);
    SYS_WindowSelect(event.window);
    event.kind = kSYS_EventActivate;
    SYS_PostEvent(&event);
    for (i = 0; i < 4; ++i) DemoWindowPump(0);
    event.x = (r.left + r.right) / 2;
    event.y = (r.top + r.bottom) / 2;
    event.key = 1;
    event.kind = kSYS_EventMouseDown;
    SYS_PostEvent(&event);
    event.kind = kSYS_EventMouseUp;
    SYS_PostEvent(&event);
    printf("click: %s\n", name);
    for (i = 0; i < 4; ++i) DemoWindowPump(0);
    return 0;
}

/* The Mac key code and shift of a letter, a blank or a hyphen (the US layout). */
static int KeyOf(char c, uint32_t* key, uint32_t* modifiers) {
    static const char kLetters[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.";
    const char* at;
    *modifiers = 0;
    if (c == ' ') {
        *key = 0x31;
        return 1;
    }
    if (c >= 'A' && c <= 'Z') {
        *modifiers = shiftKey;
        c = (char)(c - 'A' + 'a');
    }
    at = c ? memchr(kLetters, c, sizeof kLetters - 1) : NULL;
    if (!at) return 0;
    *key = (uint32_t)(at - kLetters);
    return 1;
}

int DemoWindowType(const char* name, const char* text) {
    SYS_Event event;
    int i;
    if (DemoWindowClick(name)) return 1;
    memset(&event, 0, sizeof event);
    event.window = IT_ViewFindWindow(gView);
    for (; *text; ++text) {
        if (!KeyOf(*text, &event.key, &event.modifiers)) return DemoFail("a key to type", kTSErrParam);
        event.kind = kSYS_EventKeyDown;
        SYS_PostEvent(&event);
        event.kind = kSYS_EventKeyUp;
        SYS_PostEvent(&event);
    }
    for (i = 0; i < 4; ++i) DemoWindowPump(0);
    return 0;
}

int DemoWindowText(const char* name, char* out) {
    int32_t index = gView ? IT_ViewGetNamedItem(gView, name) : -1;
    TSError error = index >= 0 ? IT_ViewGetItemText(gView, index, out) : kTSErrNotFound;
    return error ? DemoFail(name, error) : 0;
}

/* Adds r to the areas where text lies. */
static void AddTextArea(const DT_Rect* r) {
    if (gDemoTextAreas.count < kDemoMaxTextAreas) gDemoTextAreas.areas[gDemoTextAreas.count++] = *r;
}

/* The text of the window's items: button and pop-up labels, and the band of each border's
 * title. */
static void ItemTextAreas(void) {
    int32_t n, count = IT_ViewGetNestedCount(gView);
    for (n = 0; n < count; ++n) {
        IT_View view = NULL;
        int32_t index = IT_ViewGetNestedItem(gView, n, &view, NULL);
        char kind[256];
        DT_Rect r;
        if (index < 0 || !view || IT_ViewGetItemKind(view, index, kind) != 0 ||
            IT_ViewGetItemRect(view, index, &r) != 0)
            continue;
        if (strcmp(kind, "BORDER") == 0) {
            r.bottom = r.top + 10;
            r.top -= 10;
        } else if (strcmp(kind, "BUTTON") != 0 && strcmp(kind, "POPUP") != 0 &&
                   strcmp(kind, "TEXTBOX") != 0) {
            continue;
        }
        DT_RectInset(&r, -2, -2);
        AddTextArea(&r);
    }
}

int DemoWindowShot(const char* folder, const char* name, const char* golden) {
    char shotPath[kFTHostPathMax], goldenPath[kFTHostPathMax];
    DT_Surface surface;
    int failures;
    if (!gView) return DemoFail("a screenshot without a window", kTSErrState);
    surface = DT_SurfaceCreateFromWindow(IT_ViewFindWindow(gView));
    if (!surface) return DemoFail("reaching the window's pixels", kTSErrMemory);
    failures = DemoSaveScene(surface, folder, name);
    DT_SurfaceDispose(surface);
    if (failures || !golden) return failures;
    snprintf(shotPath, sizeof shotPath, "%s/%s", folder, name);
    /* Golden pictures of another language than English carry its code: demo-start-fr.png. */
    if (gStringsLanguage[0] && strcmp(gStringsLanguage, "EN") != 0) {
        const char* dot = strrchr(name, '.');
        int stem = dot ? (int)(dot - name) : (int)strlen(name);
        char code[8];
        size_t i;
        for (i = 0; i + 1 < sizeof code && gStringsLanguage[i]; ++i)
            code[i] = (char)(gStringsLanguage[i] | 0x20);
        code[i] = 0;
        snprintf(goldenPath, sizeof goldenPath, "%s/demo-%.*s-%s%s", golden, stem, name, code,
                 dot ? dot : "");
    } else {
        snprintf(goldenPath, sizeof goldenPath, "%s/demo-%s", golden, name);
    }
    DemoArenaTextAreas(strcmp(DemoWindowPage(), "lobby") == 0);
    ItemTextAreas();
    return DemoCompare(shotPath, goldenPath);
}
