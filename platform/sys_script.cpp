// A Roman-only script system with its variables pinned.
#include "platform/sys_script.h"

#include "platform/sys_font.h"

int16_t SysScriptOfFont(int16_t) { return kSysScriptRoman; }

int32_t SysScriptVariable(int16_t script, int16_t selector) {
    if (script != kSysScriptRoman) return 0;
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
