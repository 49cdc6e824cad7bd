// Converts untrusted style-run streams (they come from the clipboard and resources) with
// UTF-16 text to TextEdit styled text: whatever the bytes, the result is 0 or an error,
// and the outputs keep within the TextEdit limits or the call failed.
#include <cstdlib>

#include "style_text_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StyleTextFuzzSetUp();
    return 0;
}

// The input: u16 text size in bytes, the text, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t textSize = FirstPartSize(data, size);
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
