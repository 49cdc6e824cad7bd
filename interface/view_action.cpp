// Pages, clicks, keys, Edit commands and hits at view level, and the actions items run:
// QUIT, BEEP and links to pages, files and the browser.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/item_internal.h"
#include "interface/sound_channel.h"

namespace {

// Turns clicks, keys, Edit commands and hits into action records and runs them, and moves a view
// between its pages. A handler clears the record, lets the items fill it and hands it to Finish,
// which runs it in a top view. From there control passes through _IT_ViewExecute and
// _IT_ItemExecute to _IT_ViewFollowLink, which opens the browser, loads another file or changes
// the page. IT_ViewGoToPage asks _IT_ViewCheckPage before it leaves a page. Callbacks on the way
// can dispose of the view, so the code tests view->disposed or IT_ViewExists after them.
void Attr8(PT_ParseTree* node, const char* attribute, char out[256]) {
    const void* v = node ? _IT_SimpleFindAttribute(node, attribute) : nullptr;
    out[0] = '\0';
    if (!v) return;
    if (node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(v), 256, 255);
    else
        std::snprintf(out, 256, "%s", static_cast<const char*>(v));
}

void ClearRecord(IT_ActionRecord* record) { std::memset(record, 0, sizeof *record); }

// The result is malloc'ed with its terminator and belongs to the caller, who frees it with
// std::free; null means no memory.
char* Copy(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// A file part of a link stays inside the view's folder: relative, no "." or ".." names.
bool Confined(const char* file) {
    if (_PT_PathCheck(file) != kTSNoError) return false;
    std::string rest = file;
    // Checks one name between slashes at a time: "a/../b" gives "a", then "..", and is refused.
    // The <= lets the last name, or an empty one after a trailing slash, take its turn too.
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string name = rest.substr(at, end - at);
        if (name == "." || name == "..") return false;
        at = end + 1;
    }
    return true;
}

// Runs the record in a top view; then validates it when it is still there.
TSError Finish(IT_View view, IT_ActionRecord* record, bool beepUnhandled) {
    if (view->parent) return kTSNoError;  // the top view's own call runs the record
    TSError err = _IT_ViewExecute(record);
    if (err != kTSNoError) return err;
    if (beepUnhandled && !record->handled) SysBeep(7);
    // Running the record may have disposed of the view, as QUIT does, so its existence is tested
    // before dirty is read.
    if (IT_ViewExists(view) && view->dirty) _IT_ViewValidate(view);
    return kTSNoError;
}

}  // namespace

uint8_t _IT_LinkIsURL(const char* link) {
    if (!link) return 0;
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (strncasecmp(link, scheme, std::strlen(scheme)) == 0) return 1;
    return 0;
}

// Splits a link at its first '#': "b.iml#two" gives "b.iml" and "two". A part that is empty comes
// back null, and the caller frees both parts. Both outputs are null after an error.
TSError _IT_ViewDissectLink(IT_View view, const char* link, char** file, char** page) {
    if (!file || !page) return kTSErrParam;
    *file = nullptr;
    *page = nullptr;
    if (!link || !link[0]) return kTSNoError;
    if (std::strstr(link, "://")) return kITErrSystem;  // a URL is no file link
    std::string f = link, p;
    const char* hash = std::strchr(link, '#');
    if (hash) {
        f.assign(link, size_t(hash - link));
        p = hash + 1;
        // A link of the form "#two" names the view's own file, so the file part is filled in from
        // the view.
        if (f.empty() && view) f = view->fileName;
    }
    *file = f.empty() ? nullptr : Copy(f);
    *page = p.empty() ? nullptr : Copy(p);
    // A null result counts as a failure only where there was text to copy; then the part that did
    // succeed is freed as well.
    if ((!f.empty() && !*file) || (!p.empty() && !*page)) {
        std::free(*file);
        std::free(*page);
        *file = *page = nullptr;
        return kTSErrMemory;
    }
    return kTSNoError;
}

// Asks the page's handler, then the focused item, whether the page may be left. A refusal is
// reported through mayLeave with kTSNoError, so callers must test the error, mayLeave and
// view->disposed before they go on.
TSError _IT_ViewCheckPage(IT_View view, uint8_t* mayLeave) {
    if (!view || !mayLeave) return kTSErrParam;
    ViewHold hold(view);
    *mayLeave = 1;
    if (!view->currentPage) return kTSNoError;
    TSError answer = _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_PAGECLOSING);
    if (answer == kITErrFocusRefused) {
        *mayLeave = 0;
        return kTSNoError;
    }
    if (answer != kTSNoError) return answer;
    if (view->disposed) return kTSNoError;
    // Setting no focus makes the current item give it up, and that can be refused as well.
    answer = _IT_ViewSetFocus(view, nullptr, 0, 0);
    if (answer == kITErrFocusRefused) {
        *mayLeave = 0;
        return kTSNoError;
    }
    return answer;
}

// Closes the open page if it differs, then opens the given one; a null page only closes. It does
// not ask for leave, so callers run _IT_ViewCheckPage first.
TSError _IT_ViewGoToPage(IT_View view, IT_Page* page) {
    if (!view) return kTSErrParam;
    ViewHold hold(view);
    if (view->currentPage && view->currentPage != page) {
        _IT_ViewInvalidate(view);
        if (view->list) _IT_ItemListDispose(view, view->list);
        view->currentPage = nullptr;
        view->page = nullptr;
    }
    if (page && page->element && view->currentPage != page) {
        // The page becomes current before PAGEOPENING is sent, so a handler already finds it in
        // the view. The items are created only after that message, and PAGEOPENED follows once
        // they exist.
        view->currentPage = page;
        view->page = page->element;
        TSError err = _IT_ViewCallback(view, page, nullptr, IT_VIEWMSG_PAGEOPENING);
        if (err != kTSNoError || view->disposed) return err;
        _IT_ViewInvalidate(view);
        if (!_IT_ItemListCreate(view, page->element->child)) return kTSErrMemory;
        err = _IT_ViewCallback(view, page, nullptr, IT_VIEWMSG_PAGEOPENED);
        if (err != kTSNoError || view->disposed) return err;
        IT_View top = _IT_ViewGetTop(view);
        IT_View running = gIT_CurrentView ? _IT_ViewGetTop(gIT_CurrentView) : nullptr;
        // The first focus is set unless an item's handler is running in a top view that already
        // has a focused item; that focus is left alone.
        if (!gIT_CurrentItem || !running || !running->focusItem)
            _IT_ViewMoveFocus(top, 1, nullptr, nullptr, 0);
        if (view->disposed) return kTSNoError;
        _IT_ViewPreload(view, page->element->child);
    }
    if (view->dirty) _IT_ViewValidate(view);
    return kTSNoError;
}

TSError IT_ViewGoToPage(IT_View view, const char* name) {
    if (!IT_ViewExists(view)) return kTSErrParam;
    ViewHold hold(view);
    uint8_t mayLeave = 1;
    TSError err = _IT_ViewCheckPage(view, &mayLeave);
    // A null name passes a null page, which closes the current page and opens none.
    if (err == kTSNoError && mayLeave && !view->disposed)
        err = _IT_ViewGoToPage(view, name ? _IT_GetPageByName(view->pages, name) : nullptr);
    if (IT_ViewExists(view)) _IT_ViewValidate(view);
    return err;
}

// Runs an item's action in a fixed order: the ACTION callback, then the link given by the caller,
// then SCRIPT, then HREF. The first of the last three that is present decides.
TSError _IT_ItemExecute(IT_View view, IT_Item item, const char* link) {
    if (!view || !item) return kTSErrParam;
    ViewHold hold(view);
    TSError err = _IT_ViewCallback(view, nullptr, item, IT_VIEWMSG_ACTION);
    // The callback may have changed the page, so the item must still be in the view's list before
    // its node is read.
    if (err != kTSNoError || view->disposed || _IT_GetItemIndex(view->list, item) < 0) return err;
    char target[1024];
    std::snprintf(target, sizeof target, "%s", link ? link : "");
    if (!target[0]) {
        char script[256];
        Attr8(item->node, "SCRIPT", script);
        // The attribute's presence counts, not its text: an item with an unknown SCRIPT does
        // nothing and its HREF is not followed.
        if (_IT_SimpleFindAttribute(item->node, "SCRIPT")) {
            // Cuts the script at the first space or parenthesis, so "quit()" becomes "quit" and
            // then "QUIT".
            size_t n = std::strcspn(script, " ()");
            script[n] = '\0';
            for (char* c = script; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
            if (std::strcmp(script, "QUIT") == 0) {
                IT_View top = _IT_ViewGetTop(view);
                char name[256];
                Attr8(item->node, "NAME", name);
                // The item's NAME becomes the dialog's result. It must be copied before the
                // dispose, and the buffer given to IT_ViewCreateModal must hold 256 bytes.
                if (top->modalResult && name[0]) std::snprintf(top->modalResult, 256, "%s", name);
                IT_ViewDispose(top);
            } else if (std::strcmp(script, "BEEP") == 0) {
                SysBeep(7);
            }
            return kTSNoError;
        }
        Attr8(item->node, "HREF", target);
        if (!target[0]) return kTSNoError;
    }
    return _IT_ViewFollowLink(view, target);
}

TSError _IT_ViewFollowLink(IT_View view, const char* link) {
    if (_IT_LinkIsURL(link)) return IT_OpenBrowser(link);
    if (std::strstr(link, "://") || strncasecmp(link, "mailto:", 7) == 0 ||
        std::strchr(link, ':')) {
        SysBeep(7);  // any other scheme is refused
        return kITErrBadLink;
    }
    char* file = nullptr;
    char* page = nullptr;
    TSError err = _IT_ViewDissectLink(view, link, &file, &page);
    // Only the file part is confined; the page part is just a name to look up.
    if (err == kTSNoError && file && !Confined(file)) err = kTSErrParam;
    if (err == kTSNoError && file) {
        FT_Path folder = 0;
        // Folder and interface name are copied because IT_ViewChange unloads the view first, which
        // frees view->folder and empties view->interfaceName.
        err = FT_PathCreate(FT_PathID(view->folder), 0, &folder);
        if (err == kTSNoError) {
            char interfaceName[256];
            std::snprintf(interfaceName, sizeof interfaceName, "%s", view->interfaceName);
            err = IT_ViewChange(view, FT_PathID(folder), FT_PathID(file), interfaceName, page);
            FT_PathDispose(folder);
        }
    } else if (err == kTSNoError) {
        // Reached when the link has no file part and the view has no file name to fill in.
        err = IT_ViewGoToPage(view, page);
    }
    std::free(file);
    std::free(page);
    return err;
}

// An empty record, or one whose view has gone, is not an error: nothing runs. A language change
// takes precedence over the item's action.
TSError _IT_ViewExecute(IT_ActionRecord* record) {
    if (!record || !record->view || !record->item || !IT_ViewExists(record->view))
        return kTSNoError;
    if (record->languageChange) return IT_ViewSetLanguageHint(record->view, record->language);
    return _IT_ItemExecute(record->view, record->item, record->link[0] ? record->link : nullptr);
}

TSError _IT_ViewHandleClick(IT_View view, const MouseEvent* event, IT_ActionRecord* record) {
    if (!view || !event || !record) return kTSErrParam;
    ViewHold hold(view);
    ClearRecord(record);
    if (view->list) {
        TSError err = _IT_ItemListHandleClick(view, view->list, event, record);
        if (err != kTSNoError) return err;
    }
    return Finish(view, record, false);
}

TSError _IT_ViewHandleKey(IT_View view, const KeyEvent* event, IT_ActionRecord* record) {
    if (!view || !event || !record) return kTSErrParam;
    ViewHold hold(view);
    ClearRecord(record);
    if (view->list) {
        TSError err = _IT_ItemListHandleKey(view, view->list, event, record);
        if (err != kTSNoError) return err;
    }
    // Only keys beep when no item handled them; clicks, edits and hits pass false.
    return Finish(view, record, true);
}

TSError _IT_ViewHandleEdit(IT_View view, int16_t n, IT_ActionRecord* record) {
    if (!view || !record) return kTSErrParam;
    ViewHold hold(view);
    ClearRecord(record);
    if (view->list) {
        IT_View top = _IT_ViewGetTop(view);
        // An Edit command goes to the view that holds the focus, which may be nested in this one;
        // without a focus it goes to this view's items.
        IT_View where = top->focusItem ? top->focusView : view;
        TSError err = _IT_ItemListHandleEdit(where, where->list, n, record);
        if (err != kTSNoError) return err;
    }
    return Finish(view, record, false);
}

TSError _IT_ViewHandleHit(IT_View view, uint32_t id, IT_ActionRecord* record) {
    if (!view || !record) return kTSErrParam;
    ViewHold hold(view);
    ClearRecord(record);
    if (view->list) {
        // The id is turned into an item here, and Finish then runs that item's action as it would
        // after a click.
        _IT_GetObjectItem(view, view->list, id, &record->view, &record->item);
        record->handled = record->item ? 1 : 0;
    }
    return Finish(view, record, false);
}

TSError _IT_ViewHandleTest(IT_View view, uint32_t id, uint8_t* found) {
    if (!view || !found) return kTSErrParam;
    *found = 0;
    return view->list ? _IT_ItemListHandleTest(view, view->list, id, found) : kTSNoError;
}

TSError _IT_ViewHandleActivate(IT_View view, uint8_t active) {
    if (!view) return kTSErrParam;
    return view->list ? _IT_ItemListHandleActivate(view, view->list, active) : kTSNoError;
}

TSError _IT_ViewHandleCursor(IT_View view, const MouseEvent* event, int16_t* cursor) {
    if (!view || !event || !cursor) return kTSErrParam;
    if (!view->list) return kTSNoError;
    const DT_Rect& r = view->rect;
    // Right and bottom edges lie outside: with left 0 and right 100, x = 99 sets the plain cursor
    // and x = 100 does not. Items may then replace it.
    if (event->local.x >= r.left && event->local.x < r.right && event->local.y >= r.top &&
        event->local.y < r.bottom)
        *cursor = 0;
    return _IT_ItemListHandleCursor(view, view->list, event, cursor);
}
