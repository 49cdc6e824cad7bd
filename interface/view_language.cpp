// The language list that picks localised interface files, per view and by default.
#include <cstdio>
#include <cstring>
#include <string>

#include "interface/item_internal.h"

char gIT_LanguageHint[256] = "";

void IT_ViewGetLanguageHint(IT_View view, char* out) {
    if (!out) return;
    std::snprintf(out, 256, "%s", view ? view->languageHint : gIT_LanguageHint);
}

TSError IT_ViewSetLanguageHint(IT_View view, const char* hint) {
    if (!hint) hint = "";
    if (!view) {
        std::snprintf(gIT_LanguageHint, sizeof gIT_LanguageHint, "%s", hint);
        return kTSNoError;
    }
    if (!IT_ViewExists(view)) return kTSErrParam;
    ViewHold hold(view);
    std::snprintf(view->languageHint, sizeof view->languageHint, "%s", hint);
    if (!view->currentPage) return _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_LANGUAGE);
    // The reload needs copies: unloading frees what the view holds.
    // Through an index the file is looked up again for the new language.
    const bool indexed = view->localization && view->indexFolder;
    FT_Path folder = 0;
    TSError err = FT_PathCreate(FT_PathID(indexed ? view->indexFolder : view->folder), 0, &folder);
    if (err != kTSNoError) return err;
    const std::string file = indexed ? view->indexName : view->fileName,
                      page = view->currentPage->name, name = view->interfaceName;
    err = _IT_ViewCallback(view, nullptr, nullptr, IT_VIEWMSG_LANGUAGE);
    if (err == kTSNoError && IT_ViewExists(view))
        err = _IT_ViewChange(view, FT_PathID(folder), FT_PathID(file.c_str()),
                             name.empty() ? nullptr : name.c_str(), page.c_str(),
                             view->localization);
    FT_PathDispose(folder);
    return err;
}
