// Rendering and line breaking over untrusted UTF-16 (lone surrogates, controls, long lines) at any
// width: every line moves forward, never ends inside a surrogate pair, and the lines
// together cover the text exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_text.h"
#include "tessera/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        PlatformOpen();
        SysFontUseDirectories({"/usr/share/fonts/truetype/dejavu"});
        return true;
    }();
    (void)ready;
    struct Header {
        int32_t width;
        uint8_t size;
        uint8_t face;
    } h;
    if (size < sizeof h) return 0;
    std::memcpy(&h, data, sizeof h);
    std::vector<uint16_t> text((size - sizeof h) / 2);
    if (text.size() > 2048) text.resize(2048);
    if (!text.empty()) std::memcpy(text.data(), data + sizeof h, text.size() * 2);
    unsigned sum = 0;
    const SysFontStyle style{kSysFontApplication, int16_t(h.size % 64), uint8_t(h.face & 3)};

    // Rendering the run touches every mask it is handed.
    SysTextWalkRun(style, text.data(), text.size(),
                   [](void* refcon, const SysFontGlyph& glyph, int64_t, int64_t) {
                       if (glyph.coverage.size() != size_t(glyph.width) * size_t(glyph.height))
                           abort();
                       for (uint8_t c : glyph.coverage) *static_cast<unsigned*>(refcon) += c;
                   },
                   &sum);
    size_t start = 0, lines = 0;
    while (start < text.size()) {
        const size_t end = SysTextBreakLine(style, text.data(), text.size(), start, h.width, nullptr);
        if (end <= start || end > text.size()) abort();
        const bool splitsPair = end < text.size() && (text[end] & 0xFC00) == 0xDC00 &&
                                (text[end - 1] & 0xFC00) == 0xD800;
        if (splitsPair) abort();
        start = end;
        if (++lines > text.size()) abort();
    }
    return 0;
}
