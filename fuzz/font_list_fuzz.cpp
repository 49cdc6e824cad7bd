// Resolves untrusted font name lists (they come from markup): whatever the bytes,
// the result is either nothing (and an empty name) or the name of an installed
// font made only of name characters.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/internal/display.h"
#include "platform/sys_font.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SysFontUseFake({"DejaVu Sans", "Serif", "Hyphen-Name", "Long Family Name With Blanks"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    char out[256];
    std::memset(out, 0x55, sizeof out);
    const char* result = _DT_GetFontByNameList(nullptr, list.c_str(), out);
    if (!result) {
        if (out[0] != 0) abort();
        return 0;
    }
    if (result != out) abort();
    const size_t length = strnlen(out, sizeof out);
    if (length == 0 || length > 255) abort();
    for (size_t i = 0; i < length; ++i) {
        const char c = out[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && c != ' ' && c != '-') abort();
    }
    char system[256];
    SysFontGetName(kSysFontSystem, system);
    if (SysFontGetFNum(out) == 0 && !SysFontNamesEqual(out, system)) abort();
    return 0;
}
