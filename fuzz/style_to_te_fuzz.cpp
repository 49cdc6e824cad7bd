// Converts untrusted style-run streams (they come from the clipboard and resources) with
// UTF-16 text to TextEdit styled text: whatever the bytes, the result is 0 or an error,
// and the outputs keep within the TextEdit limits or the call failed.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/sys_font.h"
#include "platform/sys_script.h"
#include "tessera/core.h"
#include "tessera/display.h"

namespace {

Handle HandleOf(const uint8_t* data, size_t size) {
    Handle h = IndirectAllocate(uint32_t(size));
    if (h && size) std::memcpy(*h, data, size);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlatformOpen();
    // Both scripts take part; the second one's fonts are those of family 1.
    SysScriptInstallSecond(kSysScriptCentralEuropean, 1);
    // Fonts pinned, and every table (fontconfig's, the catalog's) made before the first
    // input, so that what they keep does not count as that input's leak.
    SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu"});
    Handle text = IndirectAllocate(4), out = IndirectAllocate(0), styles = IndirectAllocate(0);
    std::memcpy(*text, "a\0b\0", 4);
    ATSUConvertToTEStyledText(text, nullptr, out, styles);
    ATSUConvertFromTEStyledText(out, styles, text, out);
    for (Handle h : {text, out, styles}) IndirectDeallocate(h);
    return 0;
}

// The input: u16 text size in bytes, the text, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t textSize = size_t(data[0]) | size_t(data[1]) << 8;
    if (textSize > size - 2) textSize = size - 2;
    Handle text = HandleOf(data + 2, textSize);
    Handle stream = HandleOf(data + 2 + textSize, size - 2 - textSize);
    Handle out = IndirectAllocate(0), styles = IndirectAllocate(0);
    if (!text || !stream || !out || !styles) abort();
    const int32_t status = ATSUConvertToTEStyledText(text, stream, out, styles);
    if (status == 0) {
        const uint32_t tableSize = IndirectGetSize(styles);
        int16_t count = 0;
        if (tableSize < 2) abort();
        std::memcpy(&count, *styles, 2);
        if (count < 0 || count > 1600 || tableSize != 2u + uint32_t(count) * 20) abort();
        if (IndirectGetSize(out) > 32000) abort();
    }
    for (Handle h : {text, stream, out, styles}) IndirectDeallocate(h);
    return 0;
}
