// What the two styled-text conversion fuzz targets share: handles made from input bytes, the
// input's split into its two parts, and a set-up that pins the fonts and makes every table
// (fontconfig's, the catalog's) before the first input, so that what they keep does not count
// as that input's leak.
#pragma once
#include <cstring>
#include <initializer_list>

#include "platform/sys_font.h"
#include "platform/sys_script.h"
#include "tessera/core.h"
#include "tessera/display.h"

inline Handle HandleOf(const uint8_t* data, size_t size) {
    Handle h = IndirectAllocate(uint32_t(size));
    if (h && size) std::memcpy(*h, data, size);
    return h;
}

// The first part's size as a little-endian u16 in front, cut to what the input holds.
inline size_t FirstPartSize(const uint8_t* data, size_t size) {
    const size_t first = size_t(data[0]) | size_t(data[1]) << 8;
    return first > size - 2 ? size - 2 : first;
}

inline void StyleTextFuzzSetUp() {
    PlatformOpen();
    // Both scripts take part; the second one's fonts are those of family 1.
    SysScriptInstallSecond(kSysScriptCentralEuropean, 1);
    SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu"});
    Handle text = IndirectAllocate(4), out = IndirectAllocate(0), styles = IndirectAllocate(0);
    std::memcpy(*text, "a\0b\0", 4);
    ATSUConvertToTEStyledText(text, nullptr, out, styles);
    ATSUConvertFromTEStyledText(out, styles, text, out);
    for (Handle h : {text, out, styles}) IndirectDeallocate(h);
}
