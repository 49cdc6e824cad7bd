// Converts untrusted TextEdit styled text (it comes from the clipboard and resources) to
// UTF-16 text with a style-run stream: whatever the bytes, the result is 0 or an error,
// and a stream made reads back with the other conversion.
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

// The input: u16 text size, the 8-bit text, then the style table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t textSize = size_t(data[0]) | size_t(data[1]) << 8;
    if (textSize > size - 2) textSize = size - 2;
    Handle text = HandleOf(data + 2, textSize);
    Handle table = HandleOf(data + 2 + textSize, size - 2 - textSize);
    Handle units = IndirectAllocate(0), stream = IndirectAllocate(0);
    Handle back = IndirectAllocate(0), backStyles = IndirectAllocate(0);
    if (!text || !table || !units || !stream || !back || !backStyles) abort();
    if (ATSUConvertFromTEStyledText(text, table, units, stream) == 0) {
        const int32_t again = ATSUConvertToTEStyledText(units, stream, back, backStyles);
        if (again != 0 && again != -50) abort();  // -50 only for the TextEdit limits
    }
    for (Handle h : {text, table, units, stream, back, backStyles}) IndirectDeallocate(h);
    return 0;
}
