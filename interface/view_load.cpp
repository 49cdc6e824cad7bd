// Loading a markup file into a view: the INTERFACE chosen by name, its attributes and
// background, its pages, and opening a page; unloading.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "interface/item_internal.h"

namespace {

// Loads a markup file into a view and takes it out again. _IT_ViewChange drives the work: it asks
// leave of the open page, unloads the old content, loads the tree, picks an INTERFACE, reads its
// attributes and background, builds the page list and opens a page. The tree may come straight
// from the file or through an index that picks a file by language. Partial results are stored in
// the view as they arrive, so _IT_ViewUnload can free them after a failure.
constexpr uint32_t kMaxMarkupFile = 204800;

void Name8(const PT_ParseTree* node, const char* attribute, char out[256]) {
    const void* v = _IT_SimpleFindAttribute(const_cast<PT_ParseTree*>(node), attribute);
    out[0] = '\0';
    if (!v) return;
    if (node->unicode)
        U2CStringCopySafe(out, static_cast<const UString*>(v), 256, 255);
    else
        std::snprintf(out, 256, "%s", static_cast<const char*>(v));
}

void Upper(char* s) {
    for (; *s; ++s) *s = char(std::toupper(static_cast<unsigned char>(*s)));
}

// Loads the file's tree in the tuple; see _IT_ParseTupleCreate.
TSError LoadTuple(IT_View view, IT_ParseTuple* tuple, FT_PathID folder, FT_PathID file,
                  PT_Localization index) {
    // The index is kept in the view, not in the tuple. A null index makes the code below look for
    // one in the file.
    view->localization = index;
    PT_ParseTree* plain = nullptr;
    FT_FileInfo info{};
    TSError err = FT_FileGetFlags(folder, file, &info, 0);
    if (err != kTSNoError) return err;
    FT_Path path = 0;
    if ((err = FT_PathCreate(folder, file, &path)) != kTSNoError) return err;
    std::string name = info.name;
    // A folder stands for the index.iml inside it, and the tuple takes over the path. For a file
    // the tuple gets the parent folder instead, and the path is freed.
    if (info.folder) {
        tuple->folder = path;
        name = "index.iml";
    } else {
        err = FT_PathCreate(FT_PathID(path), kFTPathParent, &tuple->folder);
        FT_PathDispose(path);
        if (err != kTSNoError) return err;
    }
    if (!view->localization) {
        // An index file gives the view an index; a plain interface file its tree at once.
        PT_Localization found = nullptr;
        if (PT_LocalizationLoad(FT_PathID(tuple->folder), name.c_str(), &found, &plain) == kTSNoError)
            view->localization = found;
        if (found) {
            // The index's folder and name are remembered because a later language change looks the
            // file up again through them.
            FT_PathDispose(view->indexFolder);
            view->indexFolder = 0;
            FT_PathCreate(FT_PathID(tuple->folder), 0, &view->indexFolder);
            std::snprintf(view->indexName, sizeof view->indexName, "%s", name.c_str());
        }
    }
    if (view->localization) {
        PT_ParseTreeDispose(plain);
        plain = nullptr;
        char reference[256] = "";
        // Tries the view's language first, then no language. The second try is skipped without a
        // hint, as it would repeat the first. If neither finds an entry, the name from above stays
        // in use.
        if (PT_InterfaceLookup(view->localization, view->interfaceName, view->languageHint, reference,
                               nullptr, nullptr, nullptr, nullptr) == kTSNoError ||
            (view->languageHint[0] &&
             PT_InterfaceLookup(view->localization, view->interfaceName, "", reference, nullptr,
                                nullptr, nullptr, nullptr) == kTSNoError)) {
            // For "fr/main.iml#home" this leaves "fr/main.iml"; the folder then becomes the one
            // holding the file, and the name "main.iml".
            reference[std::strcspn(reference, "#")] = '\0';  // the file part only
            if (_PT_PathCheck(reference) != kTSNoError) return kTSErrParam;
            // The file the index names, relative to the index's folder, and its own folder.
            FT_Path file = 0, parent = 0;
            err = FT_PathCreate(FT_PathID(tuple->folder), FT_PathID(reference), &file);
            if (err == kTSNoError) err = FT_PathCreate(FT_PathID(file), kFTPathParent, &parent);
            FT_PathDispose(file);
            if (err != kTSNoError) return err;
            // The old folder is released only after both new paths exist, so the tuple holds a
            // valid folder if a step above fails.
            FT_PathDispose(tuple->folder);
            tuple->folder = parent;
            const char* slash = std::strrchr(reference, '/');
            name = slash ? slash + 1 : reference;
        }
    }
    std::snprintf(tuple->fileName, sizeof tuple->fileName, "%s", name.c_str());
    // The index check has already parsed a plain interface file, so it is not read a second time.
    if (plain) {
        tuple->tree = plain;
        return kTSNoError;
    }
    err = FT_FileGetFlags(FT_PathID(tuple->folder), FT_PathID(name.c_str()), nullptr, 0);
    // When the caller named a folder, this code is reported as a missing interface; for a file it
    // goes back unchanged.
    if (info.folder && err == -7203) return kITErrNoInterface;
    if (err != kTSNoError) return err;
    Indirect text = nullptr;
    err = FT_FileLoad(FT_PathID(tuple->folder), FT_PathID(name.c_str()), kMaxMarkupFile, 0, &text);
    if (err != kTSNoError) return err;
    err = _PT_ParseTreeLoadMarkup(text, &tuple->tree);
    // The text is released whether or not the parse succeeded.
    IndirectDeallocate(text);
    return err;
}

// The file's folder and name, and its tree, moved into the view.
TSError LoadTree(IT_View view, FT_PathID folder, FT_PathID file, PT_Localization index) {
    IT_ParseTuple tuple{};
    TSError err = _IT_ParseTupleCreate(view, &tuple, folder, file, index);
    // Moved even after an error: the tuple may already own a folder, and _IT_ViewChange frees it
    // by unloading the view.
    view->folder = tuple.folder;
    view->tree = tuple.tree;
    std::snprintf(view->fileName, sizeof view->fileName, "%s", tuple.fileName);
    return err;
}

TSError FindInterface(IT_View view) {
    PT_ParseTree* found = nullptr;
    bool any = false;
    for (PT_ParseTree* e = _IT_ParseTreeFindNextTag(view->tree, nullptr, "INTERFACE", 1); e;
         e = _IT_ParseTreeFindNextTag(view->tree, e, "INTERFACE", 1)) {
        any = true;
        char name[256];
        Name8(e, "NAME", name);
        Upper(name);
        // The first match in the file wins. An element without a NAME fits any request, and a view
        // without an interface name takes the first INTERFACE. Both names are upper case by now,
        // so case does not matter.
        if (!view->interfaceName[0] || !name[0] || std::strcmp(name, view->interfaceName) == 0) {
            found = e;
            break;
        }
    }
    // No INTERFACE at all, or a chosen one without a PAGE, gives kITErrNoPage; only a name that
    // fits none gives kTSErrNotFound.
    if (!any) return kITErrNoPage;
    if (!found) return kTSErrNotFound;
    view->interfaceElement = found;
    if (!_IT_ParseTreeFindNextTag(view->tree, found, "PAGE", 0)) return kITErrNoPage;
    return kTSNoError;
}

void ReadAttributes(IT_View view) {
    PT_ParseTree* e = view->interfaceElement;
    const uint8_t u = e->unicode;
    // RECT takes precedence over WIDTH and HEIGHT. Each of those has its own default: WIDTH 500
    // without HEIGHT gives 500 by 300.
    if (const void* rect = _IT_SimpleFindAttribute(e, "RECT")) {
        _IT_ParseAttributeGetRect(&view->interfaceRect, u, rect);
    } else {
        const void* w = _IT_SimpleFindAttribute(e, "WIDTH");
        const void* h = _IT_SimpleFindAttribute(e, "HEIGHT");
        view->interfaceRect = {0, 0, w ? _IT_ParseAttributeGetNumber(u, w) : 400,
                               h ? _IT_ParseAttributeGetNumber(u, h) : 300};
    }
    if (const void* t = _IT_SimpleFindAttribute(e, "TITLE")) {
        if (u) {
            const auto* s = static_cast<const UString*>(t);
            uint32_t i = 0;
            // Stops at 255 units to leave room for the zero, so a title of 300 units keeps its
            // first 255.
            for (; s[i] && i < 255; ++i) view->title[i] = s[i];
            view->title[i] = 0;
        } else {
            C2UStringCopySafe(view->title, static_cast<const char*>(t), sizeof view->title, 255);
        }
    }
    // Without these attributes the black and white set by _IT_ViewChange stay in force.
    if (const void* c = _IT_SimpleFindAttribute(e, "FGCOLOR"))
        view->foreground = _IT_ParseAttributeGetColor(u, c);
    if (const void* c = _IT_SimpleFindAttribute(e, "BGCOLOR"))
        view->background = _IT_ParseAttributeGetColor(u, c);
}

// BACKGROUND: a missing (or refused) file leaves the background colour.
TSError LoadBackground(IT_View view) {
    char name[256];
    Name8(view->interfaceElement, "BACKGROUND", name);
    if (!name[0] || _PT_PathCheck(name) != kTSNoError) return kTSNoError;
    TSError err = FT_FileGetFlags(FT_PathID(view->folder), FT_PathID(name), nullptr, 0);
    if (err == -7203) return kTSNoError;
    if (err != kTSNoError) return err;
    Indirect data = nullptr;
    // The image comes from the same folder as the markup file and is held to the same size limit.
    err = FT_FileLoad(FT_PathID(view->folder), FT_PathID(name), kMaxMarkupFile, 0, &data);
    if (err != kTSNoError) return err;
    err = DT_ImageFileLoad(data, &view->backgroundImage, &view->backgroundMask,
                           &view->backgroundAlpha, nullptr);
    IndirectDeallocate(data);
    if (err == kTSNoError && view->backgroundImage)
        DT_ImagePreflightTile(view->backgroundImage, view->backgroundMask);
    return err;
}

}  // namespace

// Frees in order of dependence: the items first, then the pages, and last the tree whose elements
// the pages point into. The fields are cleared on the way, so a view that is already empty can be
// unloaded again.
void _IT_ViewUnload(IT_View view) {
    if (!view) return;
    if (view->list) _IT_ItemListDispose(view, view->list);
    _IT_PageListDispose(view->pages);
    view->pages = nullptr;
    view->currentPage = nullptr;
    view->page = nullptr;
    if (view->backgroundImage) DT_ImageDispose(view->backgroundImage);
    if (view->backgroundMask) DT_ImageDispose(view->backgroundMask);
    view->backgroundImage = nullptr;
    view->backgroundMask = nullptr;
    // Wraps the view's folder and tree in a tuple so that _IT_ParseTupleDispose frees them; the
    // fields are cleared afterwards because they now name freed data.
    IT_ParseTuple tuple{view->folder, {}, view->tree, view->interfaceElement};
    _IT_ParseTupleDispose(&tuple);
    view->tree = nullptr;
    view->interfaceElement = nullptr;
    view->folder = 0;
    // The index folder goes only together with the index. A caller that wants to keep both clears
    // view->localization first, as _IT_ViewChange does.
    if (view->localization) {
        PT_LocalizationDispose(view->localization);
        FT_PathDispose(view->indexFolder);
        view->indexFolder = 0;
    }
    view->localization = nullptr;
    // Anyone who needs the interface name after unloading must have copied it before.
    view->interfaceName[0] = '\0';
}

TSError _IT_ViewChange(IT_View view, FT_PathID folder, FT_PathID file, const char* interfaceName,
                       const char* page, PT_Localization index) {
    if (!IT_ViewExists(view)) return kTSErrParam;
    ViewHold hold(view);
    uint8_t mayLeave = 1;
    TSError check = _IT_ViewCheckPage(view, &mayLeave);
    // A page that refuses to close leaves the view as it was, and the result is kTSNoError, so
    // success does not prove that the new file was loaded.
    if (check != kTSNoError || !mayLeave || view->disposed) return check;
    // Reloading through the view's own index keeps it.
    if (index && index == view->localization) view->localization = nullptr;
    _IT_ViewUnload(view);
    view->foreground = gDT_ColorBlack;
    view->background = gDT_ColorWhite;
    view->title[0] = 0;
    // With neither folder nor file the call just empties the view.
    if (!folder && !file) return _IT_ViewValidate(view);
    if (interfaceName) {
        // Set after the unload, which clears this field. A null name leaves it empty, and
        // FindInterface then takes the first INTERFACE.
        std::snprintf(view->interfaceName, sizeof view->interfaceName, "%s", interfaceName);
        Upper(view->interfaceName);
    }
    TSError err = LoadTree(view, folder, file, index);
    if (err == kTSNoError) err = FindInterface(view);
    if (err == kTSNoError) {
        ReadAttributes(view);
        err = LoadBackground(view);
    }
    if (err == kTSNoError) {
        view->pages = _IT_PageListCreate(view->interfaceElement->child);
        if (!view->pages) err = kTSErrMemory;
    }
    if (err == kTSNoError) {
        // A null or empty page name opens the first page.
        IT_Page* target = page && page[0] ? _IT_GetPageByName(view->pages, page)
                                          : _IT_GetPageByIndex(view->pages, 0);
        err = _IT_ViewGoToPage(view, target);
    }
    // A failed load leaves an empty view, not a half-loaded one. The test is needed because a page
    // handler may have disposed of the view.
    if (err != kTSNoError && IT_ViewExists(view)) _IT_ViewUnload(view);
    return err;
}

TSError IT_ViewChange(IT_View view, FT_PathID folder, FT_PathID file, const char* interfaceName,
                      const char* page) {
    // The null index means that the file itself decides again whether an index is used.
    return _IT_ViewChange(view, folder, file, interfaceName, page, nullptr);
}

TSError _IT_ParseTupleCreate(IT_View view, IT_ParseTuple* tuple, FT_PathID folder, FT_PathID file,
                             PT_Localization index) {
    if (!view || !tuple) return kTSErrParam;
    *tuple = IT_ParseTuple{};
    // After an error the tuple may still own a folder, so the caller has to dispose of it or take
    // it over in either case.
    return LoadTuple(view, tuple, folder, file, index);
}

void _IT_ParseTupleDispose(IT_ParseTuple* tuple) {
    if (!tuple) return;
    // Tree and folder belong to the tuple, so nothing may use the tree's elements after this. The
    // reset below drops the freed values, so they cannot be freed twice through this tuple.
    PT_ParseTreeDispose(tuple->tree);
    FT_PathDispose(tuple->folder);
    *tuple = IT_ParseTuple{};
}
