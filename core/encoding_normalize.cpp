// Normalising text to host-order UTF-16 led by the Unicode tag, or to Mac Roman,
// and inserting and removing the tag.
#include <cstring>

#include "core/encoding_tables.h"
#include "core/utf_convert.h"

namespace {

const uint8_t kTagBytes[2] = {0xFF, 0xFE};  // U+FEFF in host order

uint8_t* Bytes(Indirect h) { return reinterpret_cast<uint8_t*>(*h); }

// Swaps the two bytes of every whole 16-bit unit; a trailing odd byte stays.
void Swap16(Indirect h) {
    uint8_t* p = Bytes(h);
    const uint32_t units = IndirectGetSize(h) / 2;
    for (uint32_t i = 0; i < units; ++i, p += 2) {
        const uint8_t t = p[0];
        p[0] = p[1];
        p[1] = t;
    }
}

// Reverses the bytes of every whole 32-bit unit; a trailing partial unit stays.
void Reverse32(Indirect h) {
    uint8_t* p = Bytes(h);
    const uint32_t units = IndirectGetSize(h) / 4;
    for (uint32_t i = 0; i < units; ++i, p += 4) {
        uint8_t t = p[0];
        p[0] = p[3];
        p[3] = t;
        t = p[1];
        p[1] = p[2];
        p[2] = t;
    }
}

using CountProc = uint32_t (*)(const void*, const void*);
using ConvertProc = void* (*)(void*, const void*, const void*, uint32_t, uint32_t, uint8_t);

// Converts the text (up to its first NUL character or the end of its whole units)
// into a new buffer of the counted size and copies that over the original, which
// stays unchanged on failure.
TSError ConvertToUTF16(Indirect h, uint32_t unitSize, CountProc count, ConvertProc convert) {
    const uint8_t* source = Bytes(h);
    const uint8_t* end = source + IndirectGetSize(h) / unitSize * unitSize;
    const uint64_t size = uint64_t(count(source, end)) + 2;
    if (size > 0xFFFFFFFFu) return kTSErrMemory;
    Indirect converted = IndirectAllocate(uint32_t(size));
    if (!converted) return kTSErrMemory;
    source = Bytes(h);
    end = source + IndirectGetSize(h) / unitSize * unitSize;
    convert(*converted, source, end, uint32_t(size), 0xFFFFFFFFu, 1);
    TSError error = IndirectSetSize(converted, uint32_t(size - 2));
    if (!error) error = IndirectReplace(h, converted);
    IndirectDeallocate(converted);
    return error;
}

TSError ConvertUTF32ToUTF16(Indirect h) {
    return ConvertToUTF16(h, 4, count_UTF32_to_UTF16_bounded, convert_UTF32_to_UTF16_bounded);
}

TSError NormalizeUnicodeText(Indirect h, uint32_t signature) {
    switch (signature) {
        case kSignatureUTF16LE:
            return kTSNoError;
        case kSignatureUTF16BE:
            Swap16(h);
            return kTSNoError;
        case kSignatureUTF8:
            return ConvertToUTF16(h, 1, count_UTF8_to_UTF16_bounded, convert_UTF8_to_UTF16_bounded);
        case kSignatureUTF32LE:
            return ConvertUTF32ToUTF16(h);
        case kSignatureUTF32BE: {
            Reverse32(h);
            const TSError error = ConvertUTF32ToUTF16(h);
            if (error) Reverse32(h);
            return error;
        }
        case kSignatureUTF32LESwapped: {  // 3-4-1-2: swapping the halves' bytes gives LE
            Swap16(h);
            const TSError error = ConvertUTF32ToUTF16(h);
            if (error) Swap16(h);
            return error;
        }
        case kSignatureUTF32BESwapped: {  // 2-1-4-3: swapping gives BE, reversing LE
            Swap16(h);
            Reverse32(h);
            const TSError error = ConvertUTF32ToUTF16(h);
            if (error) {
                Reverse32(h);
                Swap16(h);
            }
            return error;
        }
        default:
            return kTSErrWrongText;
    }
}

// Widens 8-bit text in place, from the end, and puts the tag in front.
TSError WidenToUTF16(Indirect h, const TextMapping* table) {
    const uint32_t size = IndirectGetSize(h);
    const uint64_t wide = uint64_t(size) * 2 + 2;
    if (wide > 0xFFFFFFFFu) return kTSErrMemory;
    if (TSError error = IndirectSetSize(h, uint32_t(wide))) return error;
    uint8_t* p = Bytes(h);
    for (uint32_t i = size; i-- > 0;) {
        const uint16_t unit = table[p[i]].unicode;
        std::memcpy(p + 2 + uint64_t(i) * 2, &unit, 2);
    }
    std::memcpy(p, kTagBytes, 2);
    return kTSNoError;
}

// The byte table of an 8-bit normalisation to Mac Roman, or null when the text
// stays as it is; *error is set when the text cannot be normalised.
const TextMapping* TableForCode(uint32_t code, TSError* error) {
    *error = kTSNoError;
    switch (code) {
        case kEncodingISOLatin1:
            return gTextMappingsIso;
        case kEncodingWindows1252:
            return gTextMappingsWin;
        case kEncodingUnknown:
        case kEncodingUTF8:
        case kEncodingUTF16:
        case kEncodingUTF32:
            *error = kTSErrWrongText;
            return nullptr;
        default:
            return nullptr;
    }
}

const TextMapping* TableForName(const char* encoding, TSError* error) {
    *error = kTSNoError;
    const EncodingRecord* record = _EncodingLookupByName(encoding);
    if (!record || record->code == kEncodingUTF8) {
        *error = kTSErrWrongText;
        return nullptr;
    }
    if (record->code == kEncodingASCII) return nullptr;
    return record->table;
}

bool HasName(const char* encoding) { return encoding && encoding[0]; }

}  // namespace

TSError IndirectNormalizeUnicode(Indirect h, const char* encoding) {
    if (!h) return kTSErrParam;
    if (IndirectGetLock(h)) return kTSErrState;
    uint32_t code = kEncodingUnknown;
    int32_t kind = kEncodingKindUnknown;
    uint32_t signature = kSignatureNone;
    if (!HasName(encoding)) {
        code = _IndirectGetEncoding(h, nullptr, &kind, &signature);
        if (code == kEncodingUnknown) return kTSErrWrongText;
    } else {
        const EncodingRecord* record = _EncodingLookupByName(encoding);
        if (!record) return kTSErrWrongText;
        code = record->code;
        kind = record->kind;
        if (kind == kEncodingKindUnicode) _IndirectGetUnicodeEncoding(h, nullptr, &signature);
    }
    EncodingEnsureMappings();
    if (kind == kEncodingKindUnicode) return NormalizeUnicodeText(h, signature);
    if (kind != kEncodingKind8Bit) return kTSNoError;
    if (code == kEncodingISOLatin1) return WidenToUTF16(h, gTextMappingsIso);
    if (code == kEncodingWindows1252) return WidenToUTF16(h, gTextMappingsWin);
    return kTSNoError;
}

TSError IndirectInsertUnicodeTag(Indirect h) {
    if (!h) return kTSErrParam;
    if (IndirectGetSize(h) >= 2 && std::memcmp(*h, kTagBytes, 2) == 0) return kTSErrState;
    return IndirectInsertData(h, kTagBytes, 2);
}

TSError IndirectRemoveUnicodeTag(Indirect h) {
    if (!h) return kTSErrParam;
    if (IndirectGetLock(h)) return kTSErrState;
    const char* name = _IndirectGetUnicodeEncoding(h, nullptr, nullptr);
    if (!name || std::strcmp(name, "UTF-16") != 0) return kTSErrWrongText;
    const uint8_t* p = Bytes(h);
    if (IndirectGetSize(h) >= 2 &&
        ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        return IndirectSpliceData(h, 0, 2, nullptr, 0);
    return kTSNoError;
}

TSError EncodingNormalize(char* s, uint32_t limit, const char* encoding) {
    if (!s) return kTSErrParam;
    TSError error = kTSNoError;
    const TextMapping* table = nullptr;
    if (HasName(encoding)) {
        table = TableForName(encoding, &error);
    } else {
        // The copy ends at the terminator: the string may be shorter than limit.
        Indirect copy = IndirectInitialize(s, uint32_t(strnlen(s, limit)));
        if (!copy) return kTSErrMemory;
        const uint32_t code = IndirectGetEncoding(copy, nullptr);
        IndirectDeallocate(copy);
        table = TableForCode(code, &error);
    }
    if (error || !table) return error;
    EncodingEnsureMappings();
    for (uint32_t i = 0; i < limit && s[i]; ++i) s[i] = char(table[uint8_t(s[i])].mac);
    return kTSNoError;
}

TSError IndirectNormalizeEncoding(Indirect h, const char* encoding) {
    if (!h) return kTSErrParam;
    TSError error = kTSNoError;
    const TextMapping* table = HasName(encoding)
                                   ? TableForName(encoding, &error)
                                   : TableForCode(IndirectGetEncoding(h, nullptr), &error);
    if (error || !table) return error;
    EncodingEnsureMappings();
    uint8_t* p = Bytes(h);
    const uint32_t size = IndirectGetSize(h);
    for (uint32_t i = 0; i < size; ++i) p[i] = table[p[i]].mac;
    return kTSNoError;
}
