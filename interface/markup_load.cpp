// Markup as the interface tool loads it: normalised to UTF-16, parsed with its element lists.
#include "interface/markup_node.h"

extern "C" TSError _PT_ParseTreeLoadMarkup(Indirect text, PT_ParseTree** out) {
    if (out) *out = nullptr;
    if (!text || !out) return kTSErrParam;
    if (!IndirectIsNormalizedUnicode(text)) {
        TSError e = IndirectNormalizeUnicode(text, nullptr);
        if (e) return e;
        // Plain ASCII and Mac Roman stay 8-bit through normalisation; widen them too.
        if (!IndirectIsNormalizedUnicode(text) && (e = IndirectConvertC2U(text, text, 1)) != 0)
            return e;
    }
    return PT_ParseTreeLoad(text, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, nullptr, out);
}
