// Detects and normalises untrusted text, as every markup file and string table
// goes through: to tagged host-order UTF-16 and to Mac Roman, through Indirect
// buffers and through an unterminated byte string.
// Input: one byte choosing the encoding name (or detection), then the text.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

const char* const kNames[] = {nullptr,    "",      "Latin1",   "Windows-1252",
                              "MacRoman", "UTF-8", "US-ASCII", "KOI8-R"};

bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whole units, every surrogate in a pair.
bool IsWellFormedUTF16(Indirect h) {
    const uint32_t size = IndirectGetSize(h);
    if (size % 2) return false;
    std::vector<uint16_t> units(size / 2);
    if (size) std::memcpy(units.data(), *h, size);
    for (size_t i = 0; i < units.size(); ++i) {
        if (IsHigh(units[i])) {
            if (i + 1 >= units.size() || !IsLow(units[i + 1])) return false;
            ++i;
        } else if (IsLow(units[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithTag(Indirect h) {
    return IndirectGetSize(h) >= 2 && uint8_t((*h)[0]) == 0xFF && uint8_t((*h)[1]) == 0xFE;
}

bool IsNameTerminated(const char* name) { return std::memchr(name, 0, 256) != nullptr; }

void DetectAndNormalizeUnicode(const uint8_t* text, size_t size, const char* encoding) {
    Indirect h = IndirectInitialize(text, uint32_t(size));
    if (!h) return;
    char name[256];
    int32_t kind = 0;
    uint32_t signature = 0;
    const uint32_t code = _IndirectGetEncoding(h, name, &kind, &signature);
    if (!IsNameTerminated(name)) abort();
    if (kind != kEncodingKindUnknown && kind != kEncodingKind7Bit && kind != kEncodingKind8Bit &&
        kind != kEncodingKindUnicode)
        abort();
    IndirectIsNormalizedEncoding(h);
    IndirectIsUnicode(h, name);
    if (!IsNameTerminated(name)) abort();

    const bool detect = !encoding || !encoding[0];
    const TSError error = IndirectNormalizeUnicode(h, encoding);
    if (!error && detect) {
        const uint32_t newSize = IndirectGetSize(h);
        if (kind == kEncodingKind8Bit &&
            (code == kEncodingISOLatin1 || code == kEncodingWindows1252)) {
            // Widened 8-bit text: every byte one unit, behind the tag.
            if (newSize != 2 * size + 2 || !StartsWithTag(h) || !IsWellFormedUTF16(h)) abort();
        } else if (kind == kEncodingKindUnicode && signature != kSignatureUTF16LE &&
                   signature != kSignatureUTF16BE) {
            // Converted from UTF-8 or UTF-32: illegal input became U+0013.
            if (!IsWellFormedUTF16(h)) abort();
            if (signature == kSignatureUTF8 && !StartsWithTag(h)) abort();
        } else if (newSize != size) {
            abort();
        }
    }
    IndirectRemoveUnicodeTag(h);
    IndirectInsertUnicodeTag(h);
    IndirectDeallocate(h);
}

void NormalizeToMacRoman(const uint8_t* text, size_t size, const char* encoding) {
    Indirect h = IndirectInitialize(text, uint32_t(size));
    if (!h) return;
    if (IndirectNormalizeEncoding(h, encoding) == kTSNoError && IndirectGetSize(h) != size) abort();
    IndirectDeallocate(h);

    // An exact-size string without a terminator, the limit at its end.
    char* s = static_cast<char*>(std::malloc(size ? size : 1));
    if (!s) return;
    if (size) std::memcpy(s, text, size);
    EncodingNormalize(s, uint32_t(size), encoding);
    std::free(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool open = PlatformOpen() == kTSNoError;
    if (!open || size < 1) return 0;
    const char* encoding = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    ++data;
    --size;
    if (size > 4096) return 0;
    DetectAndNormalizeUnicode(data, size, encoding);
    NormalizeToMacRoman(data, size, encoding);
    return 0;
}
