// Internal layout of Hash tables, shared by the table code and the text form.
#pragma once
#include <array>
#include <cstddef>

#include "tessera/internal/core.h"

// One memory block per entry: this header, the value bytes right after the
// operator byte (terminated, padded to 4), then the key bytes (terminated).
struct HashEntry {
    HashEntry* bucketNext;
    HashEntry* orderPrevious;
    HashEntry* orderNext;
    uint8_t* key;
    uint32_t keyLength;    // bytes, terminator excluded
    uint32_t valueLength;  // bytes, terminator excluded
    uint8_t reserved[3];
    uint8_t op;
};

constexpr size_t kHashValueOffset = offsetof(HashEntry, op) + 1;

inline uint8_t* HashEntryValue(HashEntry* entry) {
    return reinterpret_cast<uint8_t*>(entry) + kHashValueOffset;
}

inline HashEntry* HashEntryOfValue(const void* value) {
    return reinterpret_cast<HashEntry*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(value)) -
                                        kHashValueOffset);
}

using HashProc = uint32_t (*)(const uint8_t* key, uint32_t length);
// Compares a search key (not yet upper-cased) with a stored entry's key.
using HashMatchProc = bool (*)(const uint8_t* key, uint32_t length, const HashEntry* entry);

struct Hash {
    uint32_t bucketCount;
    uint32_t flags;
    HashProc hashProc;
    HashMatchProc matchProc;
    uint32_t keyMask;
    uint32_t cacheIndex;
    HashEntry* cacheEntry;
    HashEntry* first;
    HashEntry* last;
    // bucketCount chain heads follow
};

inline HashEntry** HashBuckets(Hash* hash) { return reinterpret_cast<HashEntry**>(hash + 1); }

// Where an added entry goes: first in the order and its chain; last in both;
// or last in the order but first in its chain, which spares the walk to the
// chain's end. Code that fills a new table the third way calls
// HashOrderChains once at the end, which reverses every chain into the order
// that appending at the chains' ends would have given.
enum class HashLinkMode { kInsert, kAppend, kAppendUnordered };

// _HashInsertAppend with the link mode spelt out.
TSError HashAdd(Hash* hash, const void* key, uint32_t keyLength, const void* value,
                uint32_t valueLength, uint8_t op, HashLinkMode mode, uint32_t kind);
void HashOrderChains(Hash* hash);

// How to append every entry of a new table. With few buckets the chains grow
// long and walking to their ends costs more than one pass over all chains at
// the end; with many buckets the chains stay short and that pass (over every
// bucket) would cost more than the walks.
inline HashLinkMode HashFillMode(const Hash* hash) {
    constexpr uint32_t kFewBuckets = 100;
    return hash->bucketCount < kFewBuckets ? HashLinkMode::kAppendUnordered : HashLinkMode::kAppend;
}

// Ends a fill in the given mode.
inline void HashEndFill(Hash* hash, HashLinkMode mode) {
    if (mode == HashLinkMode::kAppendUnordered) HashOrderChains(hash);
}

// The key kind of a table: the top byte of its flags.
inline uint32_t HashKind(const Hash* hash) { return hash->flags & 0xFF000000u; }

inline size_t HashLength16(const uint16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

// Character classes of the text form, indexed by byte (by character below 128
// for UTF-16 text).
enum : uint8_t {
    kHashDollar = 0x01,
    kHashWord = 0x02,      // 0-9 A-Z a-z _
    kHashBlank = 0x04,     // TAB LF CR space
    kHashOperator = 0x08,  // ! : < = > ~
    kHashNonWord = 0x10,   // everything but word characters, TAB, LF and CR
    kHashEscape = 0x20,    // written as %XX
    kHashBracket = 0x40,   // [ \ ] ^ ` { | }
};

constexpr std::array<uint8_t, 256> MakeHashFlags() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '_';
        const bool blank = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        uint8_t bits = 0;
        if (c == '$') bits |= kHashDollar;
        if (word) bits |= kHashWord;
        if (blank) bits |= kHashBlank;
        if (c == '!' || c == ':' || c == '<' || c == '=' || c == '>' || c == '~') bits |= kHashOperator;
        if (!word && c != '\t' && c != '\n' && c != '\r') bits |= kHashNonWord;
        if (c < 0x20 || c == '"' || c == '%' || c == '&' || c == '\'' || c >= 0x7F) bits |= kHashEscape;
        if (c == '[' || c == '\\' || c == ']' || c == '^' || c == '`' || c == '{' || c == '|' ||
            c == '}')
            bits |= kHashBracket;
        t[size_t(c)] = bits;
    }
    return t;
}

inline constexpr std::array<uint8_t, 256> _HashFlags = MakeHashFlags();
