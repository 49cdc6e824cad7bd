// A Roman-only script system with its variables pinned.
#include "platform/sys_script.h"

#include "platform/sys_font.h"

namespace {

int16_t gSecondScript = kSysScriptRoman;  // none
// Means something only while gSecondScript is not Roman.
int16_t gSecondFont = 0;

}  // namespace

void SysScriptInstallSecond(int16_t script, int16_t font) {
    gSecondScript = script;
    gSecondFont = font;
}

int16_t SysScriptSecond() { return gSecondScript; }

int16_t SysScriptOfFont(int16_t font) {
    if (gSecondScript != kSysScriptRoman && font == gSecondFont) return gSecondScript;
    return kSysScriptRoman;
}

int32_t SysScriptVariable(int16_t script, int16_t selector) {
    // With no second script gSecondScript is Roman, so every other script gets 0.
    if (script != kSysScriptRoman && script != gSecondScript) return 0;
    // Only the application font differs for the second script; its other selectors take Roman's
    // answers from the switch, for example kSysFontDefaultSize for both size selectors.
    if (script != kSysScriptRoman && selector == kSysScriptAppFont) return gSecondFont;
    switch (selector) {
    case kSysScriptAppFont: return kSysFontApplication;
    case kSysScriptLanguage: return 0;
    case kSysScriptRegion: return 0;
    case kSysScriptPreferredSize: return kSysFontDefaultSize;
    case kSysScriptAppFontSize: return kSysFontDefaultSize;
    default: return 0;
    }
}

int16_t SysScriptSystemDirection() { return 0; }
