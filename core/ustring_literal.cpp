// Permanent UTF-16 copies of string literals, one cache for byte strings (Mac
// Roman) and one for 4-byte wide-character strings. Each cache is a Hash from
// the literal's bytes to its text; entries are never removed, so a returned
// pointer stays valid for the life of the process. When the Hash cannot be
// made or extended, the text goes to eight rotating buffers instead; making
// the Hash is tried again on the next miss, so that a passing shortage does not
// send every later literal there. Any thread may call: each cache has its own
// lock, which the Hash needs as well.
#include <cstring>
#include <cwchar>
#include <mutex>

#include "core/ustring_macroman.h"

namespace {

constexpr uint32_t kLiteralChars = 255;
constexpr uint32_t kLiteralUnits = kLiteralChars + 1;
constexpr uint32_t kRotatingCount = 8;

struct LiteralCache {
    std::mutex lock;
    Hash*& hash;
    UString* empty;
    UString (*buffers)[kLiteralUnits];
    uint32_t& index;
};

namespace bytes {
Hash* gImplicitHashRef = nullptr;
UString gImplicitEmpty[1] = {0};
UString gImplicitBuffer[kRotatingCount][kLiteralUnits];
uint32_t gImplicitIndex = 0;
}  // namespace bytes

namespace wide {
Hash* gImplicitHashRef = nullptr;
UString gImplicitEmpty[1] = {0};
UString gImplicitBuffer[kRotatingCount][kLiteralUnits];
uint32_t gImplicitIndex = 0;
}  // namespace wide

LiteralCache gByteLiterals{{}, bytes::gImplicitHashRef, bytes::gImplicitEmpty,
                           bytes::gImplicitBuffer, bytes::gImplicitIndex};
LiteralCache gWideLiterals{{}, wide::gImplicitHashRef, wide::gImplicitEmpty,
                           wide::gImplicitBuffer, wide::gImplicitIndex};

using ConvertProc = void (*)(UString* text, const void* literal);

void ConvertBytes(UString* text, const void* literal) {
    const size_t units =
        macroman::ToUnicode(text, kLiteralChars, static_cast<const char*>(literal), nullptr, kUnicodeNoLimit);
    text[units] = 0;
}

void ConvertWide(UString* text, const void* literal) {
    convert_UTF32_to_UTF16(text, literal, kLiteralUnits * sizeof(UString), kLiteralChars, 1);
}

// The cached text of a literal whose bytes, terminator included, are key.
const UString* Lookup(LiteralCache& cache, const void* key, uint32_t keyLength, ConvertProc convert) {
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.hash) {
        if (const void* hit = HashLookupBinary(cache.hash, key, keyLength, nullptr, nullptr))
            return static_cast<const UString*>(hit);
    } else {
        cache.hash = HashCreate(HASH_LARGE | HASH_UNIQUE | HASH_BINARY);
    }
    UString text[kLiteralUnits];
    convert(text, key);
    const uint32_t textBytes = unicode_bytecount(text) + 2u;
    if (cache.hash && HashInsertBinary(cache.hash, key, keyLength, text, textBytes) == kTSNoError) {
        if (const void* stored = HashLookupBinary(cache.hash, key, keyLength, nullptr, nullptr))
            return static_cast<const UString*>(stored);
    }
    UString* buffer = cache.buffers[cache.index];
    cache.index = (cache.index + 1u) % kRotatingCount;
    std::memcpy(buffer, text, textBytes);
    return buffer;
}

}  // namespace

const UString* C2UStringLiteral(const char* literal) {
    if (!literal || !*literal) return gByteLiterals.empty;
    const uint64_t keyLength = uint64_t(std::strlen(literal)) + 1u;
    if (keyLength > 0xFFFFFFFFu) return gByteLiterals.empty;
    return Lookup(gByteLiterals, literal, uint32_t(keyLength), ConvertBytes);
}

const UString* WCS2UStringLiteral(const wchar_t* literal) {
    if (!literal || !*literal) return gWideLiterals.empty;
    const uint64_t keyLength = (uint64_t(std::wcslen(literal)) + 1u) * sizeof(wchar_t);
    if (keyLength > 0xFFFFFFFFu) return gWideLiterals.empty;
    return Lookup(gWideLiterals, literal, uint32_t(keyLength), ConvertWide);
}
