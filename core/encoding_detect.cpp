// Telling which encoding a buffer holds: Unicode signature, first-line
// declaration, byte statistics.
#include <cstring>

#include "core/encoding_tables.h"

namespace {

// Works out the encoding of a buffer by trying evidence in a fixed order. A leading byte pattern
// that names a Unicode form settles it; failing that, a declaration on the first line supplies a
// name and perhaps a code, and the flags of the bytes above 127 can fill in what is still
// undecided. _IndirectGetEncoding runs this chain, while the yes-or-no functions reduce its
// outcome, or that of the pattern match alone. Nothing is cached, so each call reads the buffer
// again.
constexpr size_t kNameBytes = 256;

struct Signature {
    uint8_t bytes[4];
    uint8_t count;  // how many of the bytes must match
    // Null in the lone EF row: it matches, yet callers test the name, so such a buffer goes on to
    // the declaration and byte checks.
    const char* name;
    uint32_t code;
    uint32_t signature;
};

// Matched top down; the first matching row decides.
const Signature kSignatures[] = {
    {{0xEF, 0xBB, 0xBF, 0}, 3, "UTF-8", kEncodingUTF8, kSignatureUTF8},
    {{0xEF, 0, 0, 0}, 1, nullptr, kEncodingUnknown, kSignatureNone},
    {{0xFE, 0xFF, 0, 0}, 2, "UTF-16", kEncodingUTF16, kSignatureUTF16BE},
    {{0xFF, 0xFE, 0, 0}, 2, "UTF-16", kEncodingUTF16, kSignatureUTF16LE},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32BE},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32BESwapped},
    {{0x00, 0x00, 0x00, 0x3C}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32BE},
    {{0x00, 0x00, 0x3C, 0x00}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32BESwapped},
    {{0x00, 0x3C, 0x00, 0x00}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32LESwapped},
    {{0x00, 0x3C, 0, 0}, 2, "UTF-16", kEncodingUTF16, kSignatureUTF16BE},
    {{0x3C, 0x00, 0x00, 0x00}, 4, "UTF-32", kEncodingUTF32, kSignatureUTF32LE},
    {{0x3C, 0x00, 0, 0}, 2, "UTF-16", kEncodingUTF16, kSignatureUTF16LE},
};

const Signature* MatchSignature(Indirect h) {
    uint8_t head[4] = {0, 0, 0, 0};
    const uint32_t size = IndirectGetSize(h);
    if (size) std::memcpy(head, *h, size < 4 ? size : 4);
    // Longer patterns must precede their own prefixes: 3C 00 00 00 is UTF-32 here, but placed
    // after the shorter 3C 00 row it would be taken for UTF-16.
    for (const Signature& row : kSignatures)
        if (std::memcmp(head, row.bytes, row.count) == 0) return &row;
    return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The declared name of the first line ("encoding = 'name'"), or false when there is
// none. Without memory for the scratch copy the buffer counts as undeclared.
bool FindDeclaration(const char* text, uint32_t size, char* name) {
    uint32_t line = 0;
    while (line < size && text[line] != '\r' && text[line] != '\n') ++line;
    if (line == 0xFFFFFFFFu) return false;
    // The loop below writes no terminator, so strstr relies on the cleared extra byte. The check
    // above keeps line + 1 from wrapping to 0.
    auto* upper = static_cast<char*>(MemoryAllocateClear(line + 1));
    if (!upper) return false;
    for (uint32_t i = 0; i < line; ++i) {
        const char c = text[i];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    const char* found = std::strstr(upper, "ENCODING");
    bool declared = false;
    if (found) {
        uint32_t at = uint32_t(found - upper) + 8;
        while (at < line && IsBlank(upper[at])) ++at;
        if (at < line && upper[at] == '=') {
            declared = true;
            ++at;
            while (at < line && IsBlank(upper[at])) ++at;
            if (at < line && (upper[at] == '\'' || upper[at] == '"')) ++at;
            uint32_t length = 0;
            // The name is read from text rather than upper to keep its case; offsets are the same
            // in both. For encoding='utf-8' the closing quote ends the count at 5. An empty name
            // still counts as declared.
            while (at + length < line && IsNameCharacter(text[at + length]) &&
                   length < kNameBytes - 1)
                ++length;
            std::memcpy(name, text + at, length);
            name[length] = 0;
        }
    }
    MemoryDeallocate(upper);
    return declared;
}

// The encoding bits common to every byte above 127, 0xFF when there is none, 0
// when the text holds a 0 byte.
uint8_t ByteStatistics(const uint8_t* text, uint32_t size) {
    uint8_t set = 0xFF;
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t b = text[i];
        if (b == 0) return 0;
        // An encoding's bit survives only if every byte above 127 carries it.
        // _EncodingPreflightMappings must have filled the flags beforehand; until then they are
        // zero and one such byte empties the set.
        if (b > 127) set &= gTextMappingsFlags[b];
    }
    return set;
}

}  // namespace

const char* _IndirectGetUnicodeEncoding(Indirect h, uint32_t* code, uint32_t* signature) {
    const Signature* row = MatchSignature(h);
    if (code) *code = row ? row->code : kEncodingUnknown;
    if (signature) *signature = row ? row->signature : kSignatureNone;
    return row ? row->name : nullptr;
}

// Each output may be null, but nameOut needs room for kNameBytes. A null kindOut also skips the
// byte statistics, so undeclared text without a signature then comes back as Unknown.
uint32_t _IndirectGetEncoding(Indirect h, char* nameOut, int32_t* kindOut, uint32_t* signatureOut) {
    char name[kNameBytes] = "";
    int32_t kind = kEncodingKindUnknown;
    uint32_t signature = kSignatureNone;
    uint32_t code = kEncodingUnknown;
    const uint32_t size = IndirectGetSize(h);

    if (size == 0) {
        code = kEncodingASCII;
        kind = kEncodingKind7Bit;
        StringCopySafe(name, "US-ASCII", sizeof name);
    } else if (const char* unicode = _IndirectGetUnicodeEncoding(h, &code, &signature)) {
        kind = kEncodingKindUnicode;
        StringCopySafe(name, unicode, sizeof name);
    } else {
        code = kEncodingUnknown;
        char declared[kNameBytes];
        if (size >= 4 && FindDeclaration(*h, size, declared)) {
            if (const EncodingRecord* record = _EncodingLookupByName(declared)) {
                StringCopySafe(name, record->name, sizeof name);
                code = record->code;
                // A kind set here keeps the statistics from running, so these two declarations are
                // accepted without looking at the bytes.
                if (code == kEncodingASCII) kind = kEncodingKind7Bit;
                if (code == kEncodingUTF8) kind = kEncodingKindUnicode;
            } else {
                StringCopySafe(name, declared, sizeof name);
            }
        }
        if (kindOut && kind == kEncodingKindUnknown) {
            const uint8_t set = ByteStatistics(reinterpret_cast<const uint8_t*>(*h), size);
            const char* found = "Unknown";
            // With no byte above 127 the code becomes ASCII even if the declaration gave another
            // one, while a declared name is kept.
            if (set == 0xFF) {
                code = kEncodingASCII;
                kind = kEncodingKind7Bit;
                found = "US-ASCII";
            } else {
                kind = kEncodingKind8Bit;
                if (code == kEncodingUnknown) {
                    // The two encodings agree on A0 to FF, so Latin-1 text keeps both bits. Other
                    // mixtures, such as Windows-1252 with Mac Roman, leave the code unknown.
                    if (set == (kFlagISOLatin1 | kFlagWindows1252)) {
                        code = kEncodingISOLatin1;
                        found = "ISO-8859-1";
                    } else if (set == kFlagWindows1252) {
                        code = kEncodingWindows1252;
                        found = "Windows-1252";
                    } else if (set == kFlagMacRoman) {
                        code = kEncodingMacRoman;
                        found = "MacRoman";
                    }
                }
            }
            if (!name[0]) StringCopySafe(name, found, sizeof name);
        }
    }
    if (!name[0]) StringCopySafe(name, "Unknown", sizeof name);
    if (nameOut) StringCopySafe(nameOut, name, kNameBytes);
    if (kindOut) *kindOut = kind;
    if (signatureOut) *signatureOut = signature;
    return code;
}

uint32_t IndirectGetEncoding(Indirect h, char* name) {
    return _IndirectGetEncoding(h, name, nullptr, nullptr);
}

// Accepts 7-bit text, Mac Roman and little-endian UTF-16. Passing &kind makes the statistics
// available, so undeclared text is classed too.
uint8_t IndirectIsNormalizedEncoding(Indirect h) {
    int32_t kind = kEncodingKindUnknown;
    uint32_t signature = kSignatureNone;
    const uint32_t code = _IndirectGetEncoding(h, nullptr, &kind, &signature);
    switch (kind) {
        case kEncodingKind7Bit:
            return 1;
        case kEncodingKind8Bit:
            return code == kEncodingMacRoman;
        case kEncodingKindUnicode:
            return signature == kSignatureUTF16LE;
        default:
            return 0;
    }
}

uint8_t IndirectIsUnicode(Indirect h, char* name) {
    const char* unicode = _IndirectGetUnicodeEncoding(h, nullptr, nullptr);
    if (name) StringCopySafe(name, unicode ? unicode : "", kNameBytes);
    return unicode != nullptr;
}

// Judges by the leading bytes alone, so unlike IndirectIsNormalizedEncoding it answers 0 for plain
// 7-bit text.
uint8_t IndirectIsNormalizedUnicode(Indirect h) {
    uint32_t signature = kSignatureNone;
    _IndirectGetUnicodeEncoding(h, nullptr, &signature);
    return signature == kSignatureUTF16LE;
}
