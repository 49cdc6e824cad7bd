// Converts untrusted TextEdit styled text (it comes from the clipboard and resources) to
// UTF-16 text with a style-run stream: whatever the bytes, the result is 0 or an error,
// and a stream made reads back with the other conversion.
#include <cstdlib>

#include "style_text_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StyleTextFuzzSetUp();
    return 0;
}

// The input: u16 text size, the 8-bit text, then the style table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t textSize = FirstPartSize(data, size);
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
