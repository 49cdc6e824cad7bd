// Entity and URL escapes of texts written as markup.
#include <cstdio>
#include <cstring>
#include <new>

#include "interface/markup_codec.h"
#include "interface/markup_node.h"

namespace {

// One character of the text: its code point, its byte in the current 8-bit encoding and
// the units it takes.
struct Character {
    uint32_t codePoint;
    uint8_t byte;
    size_t units;
};

// Needs count of at least 1. In UTF-16 a high surrogate followed by a low one is joined into one
// code point of two units: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate
// without its partner is returned as it stands, as one unit.
template <typename Unit>
Character Read(const Unit* text, size_t count) {
    if constexpr (sizeof(Unit) == 1) {
        const uint8_t b = text[0];
        return {uint32_t(b < 128 ? b : Char8_2UnicodePoint(b)), b, 1};
    } else {
        uint32_t c = text[0];
        size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && count > 1 && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            units = 2;
        }
        return {c, uint8_t(c < 128 ? c : uint8_t(UnicodePoint2Char8(c))), units};
    }
}

template <typename Unit>
void Append(std::vector<Unit>& out, const char* ascii) {
    for (; *ascii; ++ascii) out.push_back(Unit(uint8_t(*ascii)));
}

// Null tells Encode to fall back on the numeric form.
const char* EntityName(uint32_t c) {
    switch (c) {
        case 0x26: return "&amp;";
        case 0x3C: return "&lt;";
        case 0x3E: return "&gt;";
        case 0xA0: return "&nbsp;";
        case 0xA9: return "&copy;";
        case 0xAE: return "&reg;";
        default: return nullptr;
    }
}

}  // namespace

namespace pt {

// Appends to out without clearing it. The mode picks the table bits that force an escape; code
// points above 126 are escaped whatever the mask says, and that test also keeps the table index in
// range.
template <typename Unit>
void Encode(const Unit* text, size_t count, EncodeMode mode, std::vector<Unit>& out) {
    uint8_t mask = mode.url ? PT_CHAR_URL_ESCAPE : PT_CHAR_ENTITY_ESCAPE;
    if (mode.whiteSpace) mask |= PT_CHAR_SPACE;
    if (mode.quotes) mask |= PT_CHAR_QUOTE;
    bool escaped = false;
    char scratch[16];
    for (size_t i = 0; i < count;) {
        const Character c = Read(text + i, count - i);
        const bool plain = c.codePoint <= 126 && !(__PT_ParseFlags[c.codePoint] & mask);
        // A "%" as the very last unit of a URL stays bare as long as nothing before it was
        // escaped, so "100%" comes out unchanged.
        const bool trailingPercent = mode.url && c.codePoint == '%' && i + 1 == count && !escaped;
        if (plain || trailingPercent) {
            out.insert(out.end(), text + i, text + i + c.units);
        } else if (mode.url) {
            // UTF-16 text writes 0x20AC as "%u20AC", while lower code points and all 8-bit text
            // use the byte of the current encoding in two hex digits.
            if (c.codePoint > 254 && sizeof(Unit) == 2)
                std::snprintf(scratch, sizeof scratch, "%%u%04X", unsigned(c.codePoint));
            else
                std::snprintf(scratch, sizeof scratch, "%%%02X", unsigned(c.byte));
            Append(out, scratch);
            escaped = true;
        } else if (const char* name = EntityName(c.codePoint)) {
            Append(out, name);
        } else {
            // Reached for characters without a name: a double quote selected by the mask becomes
            // "&#34;".
            std::snprintf(scratch, sizeof scratch, "&#%u;", unsigned(c.codePoint));
            Append(out, scratch);
        }
        // Steps over both halves of a surrogate pair, so the second is not read again as a
        // character.
        i += c.units;
    }
}

template void Encode<uint8_t>(const uint8_t*, size_t, EncodeMode, std::vector<uint8_t>&);
template void Encode<uint16_t>(const uint16_t*, size_t, EncodeMode, std::vector<uint16_t>&);

}  // namespace pt

extern "C" TSError PT_ParseEncode(Indirect buffer, uint8_t unicode, uint8_t url, uint8_t whiteSpace,
                                  uint8_t quotes) {
    if (!buffer) return kTSErrParam;
    // A locked buffer is refused before any work, since the result replaces its contents and may
    // differ in size.
    if (IndirectGetLock(buffer)) return kTSErrState;
    const pt::EncodeMode mode{url != 0, whiteSpace != 0, quotes != 0};
    const uint32_t size = IndirectGetSize(buffer);
    try {
        if (unicode) {
            std::vector<uint16_t> out;
            // Size counts bytes, so 6 bytes give 3 units. The result grows in a separate vector,
            // and running out of memory while encoding leaves the buffer as it was.
            std::vector<uint16_t> in(size / 2, 0);
            if (size >= 2) std::memcpy(in.data(), *buffer, in.size() * 2);
            pt::Encode(in.data(), in.size(), mode, out);
            return IndirectReplaceData(buffer, out.data(), uint32_t(out.size() * 2));
        }
        std::vector<uint8_t> out;
        pt::Encode(reinterpret_cast<const uint8_t*>(*buffer), size, mode, out);
        return IndirectReplaceData(buffer, out.data(), uint32_t(out.size()));
    } catch (const std::bad_alloc&) {
        return kTSErrMemory;
    }
}
