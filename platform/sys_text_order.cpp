// Collation through one shared ICU root collator (safe to share: comparing only reads it).
#include "platform/sys_text_order.h"

#include <unicode/ucol.h>

#include <string>

#include "platform/sys_script.h"
#include "platform/sys_script_text.h"

namespace {

// Orders names by decoding both to UTF-16 and comparing them with a collator that is opened on
// first use and then kept. Scripts and languages are ordered by their plain codes, with one
// favoured code moved to the front.
UCollator* Collator() {
    static UCollator* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* made = ucol_open("", &status);
        if (U_FAILURE(status)) return static_cast<UCollator*>(nullptr);
        ucol_setStrength(made, UCOL_PRIMARY);
        return made;
    }();
    return collator;
}

std::u16string Read(const uint8_t* bytes, size_t length, int16_t script) {
    std::u16string text;
    if (!SysScriptToUnicode(script, bytes, length, &text))
        SysScriptToUnicode(kSysScriptRoman, bytes, length, &text);
    return text;
}

// Equality is tested first, or two favoured codes would answer -1. With first 0, the codes 3, 0
// and 1 sort as 0, 1, 3.
int16_t Preference(int16_t a, int16_t b, int16_t first) {
    if (a == b) return 0;
    if (a == first) return -1;
    if (b == first) return 1;
    return a < b ? -1 : 1;
}

}  // namespace

int16_t SysTextOrder(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength,
                     int16_t aScript, int16_t bScript, int16_t, int16_t) {
    const std::u16string x = Read(a, aLength, aScript), y = Read(b, bLength, bScript);
    UCollator* collator = Collator();
    // A failed open is remembered as null, so later calls keep using this order by UTF-16 code
    // units and don't switch rules midway.
    if (!collator) return x == y ? 0 : (x < y ? -1 : 1);
    const UCollationResult result =
        ucol_strcoll(collator, reinterpret_cast<const UChar*>(x.data()), int32_t(x.size()),
                     reinterpret_cast<const UChar*>(y.data()), int32_t(y.size()));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

int16_t SysScriptOrder(int16_t a, int16_t b) { return Preference(a, b, kSysScriptRoman); }

int16_t SysLanguageOrder(int16_t a, int16_t b) { return Preference(a, b, 0); }
