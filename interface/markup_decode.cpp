// Entity decoding of texts and attribute values read from markup.
#include <cstring>

#include "interface/markup_codec.h"
#include "interface/markup_node.h"

namespace {

constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;

// The characters of the named entities the writer uses in attribute values.
uint32_t WriterEntity(const char* name) {
    static const struct {
        const char* name;
        uint32_t codePoint;
    } kNames[] = {{"&amp;", 0x26}, {"&lt;", 0x3C},    {"&gt;", 0x3E},
                  {"&nbsp;", 0xA0}, {"&copy;", 0xA9}, {"&reg;", 0xAE}};
    for (const auto& entry : kNames)
        if (std::strcmp(entry.name, name) == 0) return entry.codePoint;
    return kNoCharacter;
}

// "&#N;" at text[0]: the code point and the units it spans, or kNoCharacter.
template <typename Unit>
uint32_t NumericReference(const Unit* text, size_t count, size_t* span) {
    if (count < 4 || text[1] != '#') return kNoCharacter;
    uint32_t value = 0;
    size_t i = 2;
    for (; i < count && i < 10 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + uint32_t(text[i] - '0');
    if (i == 2 || i >= count || text[i] != ';' || value == 0 || value > 0x10FFFF)
        return kNoCharacter;
    *span = i + 1;
    return value;
}

// "&name;" at text[0] with one to six characters in the name: its code point (8-bit text:
// the character's code point through the current encoding), or kNoCharacter.
template <typename Unit>
uint32_t NamedReference(const Unit* text, size_t count, bool url, size_t* span) {
    char name[9];
    name[0] = '&';
    size_t i = 1;
    for (; i < count && i <= 7; ++i) {
        const uint32_t c = text[i];
        if (c == '&' || c == 0 || c > 127) return kNoCharacter;
        name[i] = char(c);
        if (c == ';') break;
    }
    if (i >= count || i > 7 || text[i] != ';' || i == 1) return kNoCharacter;
    name[i + 1] = 0;
    *span = i + 1;
    if (url) return WriterEntity(name);
    if constexpr (sizeof(Unit) == 1) {
        const char c = EncodingLookupTag(name);
        return c ? Char8_2UnicodePoint(uint8_t(c)) : kNoCharacter;
    } else {
        const uint32_t c = UnicodeLookupTag(name);
        return c ? c : kNoCharacter;
    }
}

// Writes one code point at out and returns the units written.
template <typename Unit>
size_t Put(Unit* out, uint32_t c) {
    if constexpr (sizeof(Unit) == 1) {
        out[0] = uint8_t(c < 128 ? c : uint8_t(UnicodePoint2Char8(c)));
        return 1;
    } else {
        if (c < 0x10000) {
            out[0] = uint16_t(c);
            return 1;
        }
        c -= 0x10000;
        out[0] = uint16_t(0xD800 + (c >> 10));
        out[1] = uint16_t(0xDC00 + (c & 0x3FF));
        return 2;
    }
}

}  // namespace

namespace pt {

template <typename Unit>
size_t Decode(Unit* text, size_t count, bool url) {
    size_t read = 0, written = 0;
    while (read < count) {
        if (text[read] == '&') {
            size_t span = 0;
            uint32_t c = NumericReference(text + read, count - read, &span);
            if (c == kNoCharacter) c = NamedReference(text + read, count - read, url, &span);
            if (c != kNoCharacter) {
                written += Put(text + written, c);
                read += span;
                continue;
            }
        }
        text[written++] = text[read++];
    }
    return written;
}

template size_t Decode<uint8_t>(uint8_t*, size_t, bool);
template size_t Decode<uint16_t>(uint16_t*, size_t, bool);

}  // namespace pt

extern "C" TSError PT_ParseDecode(Indirect buffer, uint8_t unicode, uint8_t url) {
    if (!buffer) return kTSErrParam;
    if (IndirectGetLock(buffer)) return kTSErrState;
    const uint32_t size = IndirectGetSize(buffer);
    size_t length;
    if (unicode) {
        length = pt::Decode(reinterpret_cast<uint16_t*>(*buffer), size / 2, url) * 2;
        if (size & 1) (*buffer)[length++] = (*buffer)[size - 1];
    } else
        length = pt::Decode(reinterpret_cast<uint8_t*>(*buffer), size, url);
    return length == size ? kTSNoError : IndirectSetSize(buffer, uint32_t(length));
}
