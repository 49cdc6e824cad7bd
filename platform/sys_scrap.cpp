/*
 * Puts, gets and clears clipboard text, choosing anew at each call between the desktop's
 * clipboard, with conversion both ways, and the variables below.
 */
#include "platform/sys_scrap.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/sys_clipboard_text.h"
#include "platform/sys_host_window.h"

namespace {

std::string gText;
// Tells an empty text that was put, which the getter reports with true, from no text.
bool gHasText = false;

bool OnDesktop() { return SysHostOnSdl(); }

}  // namespace

bool SysScrapPutText(const char* macRoman, size_t length) {
    if (!macRoman) return false;
    if (OnDesktop()) return SDL_SetClipboardText(SysClipboardToDesktop(macRoman, length).c_str()) == 0;
    gText.assign(macRoman, length);
    gHasText = true;
    return true;
}

bool SysScrapGetText(std::string* out) {
    out->clear();
    if (OnDesktop()) {
        if (!SDL_HasClipboardText()) return false;
        char* utf8 = SDL_GetClipboardText();
        if (!utf8) return false;
        *out = SysClipboardFromDesktop(utf8, std::strlen(utf8));
        // SDL hands out a copy that the caller frees.
        SDL_free(utf8);
    } else {
        if (!gHasText) return false;
        *out = gText;
    }
    if (out->size() > kSysScrapMaxText) out->resize(kSysScrapMaxText);
    return true;
}

void SysScrapClear() {
    if (OnDesktop()) SDL_SetClipboardText("");
    gText.clear();
    gHasText = false;
}
