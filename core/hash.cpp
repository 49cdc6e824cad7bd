// Ordered hash tables with 8-bit, UTF-16 and byte-string keys.
#include "core/hash.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/sys_utf16.h"

namespace {

// Stores each key and value in one allocated entry that sits on two lists: a bucket chain for
// lookup by key and a doubly linked order list for access by index. The table's flags select a
// hash and match pair for 8-bit, UTF-16 or binary keys, and caseless tables fold keys as they are
// stored. Additions pass through HashAdd, which measures, checks, builds and links the entry.
// Values handed out point into the entries, so they last only until the entry is removed or
// replaced, or the table is emptied or disposed of. The global lock covers the list of live
// tables, not a table's contents.
constexpr uint32_t kSmallBuckets = 23;
constexpr uint32_t kLargeBuckets = 997;
constexpr uint32_t kWholeString = 0xFFFFFFFFu;

// Every live table, so that a stale or foreign pointer is recognised in constant time
// (a document tree holds one table per element). Tables are made and disposed on any thread.
std::mutex gHashListLock;
// Created by the first HashCreate under the lock and kept when the last table goes; null before
// that.
std::unordered_set<const Hash*>* gHashList = nullptr;

// Shifts the hash left by two and feeds its top three bits back in at the bottom, so early
// characters of a long key still count. For "ab" the hash goes from 0x61 to 0x184 ^ 0x62 = 0x1E6.
uint32_t Mix(uint32_t h, uint32_t c) { return (h >> 29) ^ (h << 2) ^ c; }

// Folds ASCII letters only; bytes of 0x80 and above keep their value, whatever encoding they
// belong to.
uint8_t Upper8(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// The Unicode upper case of a UTF-16 key character. Stored keys are folded in
// place and hashed again, so a mapping is taken only when it keeps the
// character's unit count and folds to itself; other characters stay as they are.
uint32_t Upper16(uint32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    const uint32_t u = unicode_toupper(c);
    if (u == c || (u > 0xFFFF) != (c > 0xFFFF) || unicode_toupper(u) != u) return c;
    return u;
}

// Reads one code point of a UTF-16 key, combining surrogate pairs; 0 at the end.
uint32_t NextCodePoint(const uint16_t* s, size_t units, size_t& i) {
    if (i >= units) return 0;
    uint32_t c = s[i++];
    // A surrogate without its partner is returned as a character of its own, so malformed text
    // still hashes and matches consistently.
    if (SysIsHighSurrogate(c) && i < units && SysIsLowSurrogate(s[i]))
        c = SysCombineSurrogates(c, s[i++]);
    return c;
}

// Upper-cases a UTF-16 key in place, character by character (Upper16 keeps
// every character's unit count).
void FoldKey16(uint16_t* key, size_t units) {
    for (size_t i = 0; i < units;) {
        // NextCodePoint moves i past the character, so its start is kept for writing back.
        // U+10428, stored as D801 DC28, folds to U+10400 and is written as D801 DC00.
        const size_t at = i;
        const uint32_t c = NextCodePoint(key, units, i);
        if (c == 0) break;
        const uint32_t u = Upper16(c);
        if (u > 0xFFFF) {
            key[at] = uint16_t(0xD800 + ((u - 0x10000) >> 10));
            key[at + 1] = uint16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            key[at] = uint16_t(u);
        }
    }
}

uint32_t Hash8(const uint8_t* key, uint32_t length) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < length && key[i]; ++i) h = Mix(h, key[i]);
    return h;
}

// Folds while hashing, so a caller's key in any case reaches the bucket of the stored, already
// folded key.
uint32_t Hash8Caseless(const uint8_t* key, uint32_t length) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < length && key[i]; ++i) h = Mix(h, Upper8(key[i]));
    return h;
}

// The length is in bytes, hence the halving; an odd last byte is ignored. Hashing stops at a zero
// unit, just where Match16 stops comparing.
template <bool kCaseless>
uint32_t Hash16(const uint8_t* key, uint32_t length) {
    const auto* s = reinterpret_cast<const uint16_t*>(key);
    uint32_t h = 0;
    size_t i = 0;
    while (uint32_t c = NextCodePoint(s, length / 2, i)) h = Mix(h, kCaseless ? Upper16(c) : c);
    return h;
}

// Zero bytes are hashed like any others, so binary keys may contain them.
uint32_t HashBytes(const uint8_t* key, uint32_t length) {
    uint32_t h = 0;
    for (uint32_t i = 0; i < length; ++i) h = Mix(h, key[i]);
    return h;
}

// 8-bit keys hold no zero byte, so equal strings have equal lengths.
bool Match8(const uint8_t* key, uint32_t length, const HashEntry* entry) {
    return length == entry->keyLength && std::memcmp(key, entry->key, length) == 0;
}

// Only the caller's key is folded here, because NewEntry has already folded the stored one.
bool Match8Caseless(const uint8_t* key, uint32_t length, const HashEntry* entry) {
    if (length != entry->keyLength) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (Upper8(key[i]) != entry->key[i]) return false;
    return true;
}

// Compares by code point and succeeds only when both keys end together. With "ab" against "abc"
// the third step compares 0 with 'c' and fails.
template <bool kCaseless>
bool Match16(const uint8_t* key, uint32_t length, const HashEntry* entry) {
    const auto* a = reinterpret_cast<const uint16_t*>(key);
    const auto* b = reinterpret_cast<const uint16_t*>(entry->key);
    size_t i = 0, j = 0;
    for (;;) {
        uint32_t ca = NextCodePoint(a, length / 2, i);
        const uint32_t cb = NextCodePoint(b, entry->keyLength / 2, j);
        if (kCaseless) ca = Upper16(ca);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

bool MatchBytes(const uint8_t* key, uint32_t length, const HashEntry* entry) {
    // The test for zero length keeps memcmp from being given a null key.
    return length == entry->keyLength && (length == 0 || std::memcmp(key, entry->key, length) == 0);
}

// Flags as stored: EXTENDED implies CASELESS, and the top byte names one key kind.
uint32_t StoredFlags(uint32_t flags) {
    // The order of these steps settles conflicts: caseless wins over binary, and binary over
    // UTF-16. HASH_EXTENDED | HASH_BINARY therefore ends as a caseless table without binary keys.
    if (flags & HASH_EXTENDED) flags |= HASH_CASELESS;
    if (flags & HASH_CASELESS) flags &= ~HASH_BINARY;
    if (flags & HASH_BINARY) flags &= ~HASH_UNICODE;
    return flags;
}

// The two procedures must be chosen as a pair: keys that match must also hash alike, or a lookup
// would search the wrong bucket. The flags must already have been through StoredFlags.
void ChooseProcs(Hash* hash) {
    const bool caseless = hash->flags & HASH_CASELESS;
    switch (HashKind(hash)) {
    case HASH_BINARY:
        hash->hashProc = HashBytes;
        hash->matchProc = MatchBytes;
        break;
    case HASH_UNICODE:
        hash->hashProc = caseless ? Hash16<true> : Hash16<false>;
        hash->matchProc = caseless ? Match16<true> : Match16<false>;
        break;
    default:
        hash->hashProc = caseless ? Hash8Caseless : Hash8;
        hash->matchProc = caseless ? Match8Caseless : Match8;
        break;
    }
}

// The caller must hold gHashListLock.
bool IsListed(const Hash* hash) { return gHashList && gHashList->count(hash) != 0; }

// Walks the order list, which reaches every entry once, and leaves an empty table that can be
// filled again. Bucket heads and the cached position are cleared because they would point to freed
// entries.
void FreeEntries(Hash* hash) {
    for (HashEntry* e = hash->first; e;) {
        HashEntry* next = e->orderNext;
        MemoryDeallocate(e);
        e = next;
    }
    std::memset(HashBuckets(hash), 0, hash->bucketCount * sizeof(HashEntry*));
    hash->first = hash->last = nullptr;
    hash->cacheEntry = nullptr;
    hash->cacheIndex = 0;
}

// Returns the chain head by reference, so that callers can relink the first entry as well as read
// it.
HashEntry*& Bucket(Hash* hash, const uint8_t* key, uint32_t length) {
    return HashBuckets(hash)[hash->hashProc(key, length) % hash->bucketCount];
}

// Links an entry first (insert) or last (append) in the order, and in its
// chain first, or last unless the caller puts the chains in order afterwards.
void Link(Hash* hash, HashEntry* entry, HashLinkMode mode) {
    HashEntry*& head = Bucket(hash, entry->key, entry->keyLength);
    // An entry must arrive with its links null. Appending walks to the end of the chain so that
    // duplicates are found oldest first. The remaining mode skips that walk by adding at the
    // chain's head while still going last in the order, which leaves the chains newest first until
    // HashOrderChains turns them round.
    if (mode != HashLinkMode::kAppend) {
        entry->bucketNext = head;
        head = entry;
    } else {
        HashEntry** tail = &head;
        while (*tail) tail = &(*tail)->bucketNext;
        *tail = entry;
    }
    if (mode == HashLinkMode::kInsert) {
        entry->orderNext = hash->first;
        if (hash->first) hash->first->orderPrevious = entry;
        hash->first = entry;
        if (!hash->last) hash->last = entry;
    } else {
        entry->orderPrevious = hash->last;
        if (hash->last) hash->last->orderNext = entry;
        hash->last = entry;
        if (!hash->first) hash->first = entry;
    }
}

// Lengths are in bytes for every kind of key, so UTF-16 units are doubled. Only the value
// kWholeString asks for measuring, and then the text must be terminated and not null.
uint32_t MeasuredLength(const void* text, uint32_t length, uint32_t kind) {
    if (length != kWholeString) return length;
    if (kind == HASH_UNICODE) return uint32_t(HashLength16(static_cast<const uint16_t*>(text)) * 2);
    return uint32_t(std::strlen(static_cast<const char*>(text)));
}

// Refuses zero bytes as well as characters outside the table's mask; Match8 relies on that. An
// empty key passes.
bool KeyCharactersValid(const Hash* hash, const uint8_t* key, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (!key[i] || !(_HashFlags[key[i]] & hash->keyMask)) return false;
    return true;
}

// Lays out one block as header, value, terminator with padding, key, terminator. The key is copied
// and, in a caseless table, folded, so the caller's buffers are not kept. Returns null when the
// size exceeds 32 bits or memory runs out.
HashEntry* NewEntry(const Hash* hash, const uint8_t* key, uint32_t keyLength, const void* value,
                    uint32_t valueLength, uint8_t op) {
    const uint32_t terminator = HashKind(hash) == HASH_UNICODE ? 2 : 1;
    // Room for the value and its terminator is rounded up to a multiple of four. A 5-byte value in
    // an 8-bit table takes (5 + 1 + 3) & ~3 = 8 bytes, and the key follows them. The sum is done
    // in 64 bits so that huge lengths cannot wrap round.
    const uint64_t valueRoom = (uint64_t(valueLength) + terminator + 3) & ~uint64_t(3);
    const uint64_t size = kHashValueOffset + valueRoom + keyLength + terminator;
    if (size > 0xFFFFFFFFu) return nullptr;
    auto* entry = static_cast<HashEntry*>(MemoryAllocate(uint32_t(size)));
    if (!entry) return nullptr;
    std::memset(entry, 0, kHashValueOffset);
    entry->op = op;
    entry->keyLength = keyLength;
    entry->valueLength = valueLength;
    uint8_t* v = HashEntryValue(entry);
    if (valueLength) std::memcpy(v, value, valueLength);
    std::memset(v + valueLength, 0, size_t(valueRoom - valueLength));
    entry->key = v + valueRoom;
    if (keyLength) std::memcpy(entry->key, key, keyLength);
    std::memset(entry->key + keyLength, 0, terminator);
    // Folding the stored copy lets the matching procedures fold only the other side.
    if (hash->flags & HASH_CASELESS) {
        if (HashKind(hash) == HASH_UNICODE) {
            FoldKey16(reinterpret_cast<uint16_t*>(entry->key), keyLength / 2);
        } else {
            for (uint32_t i = 0; i < keyLength; ++i) entry->key[i] = Upper8(entry->key[i]);
        }
    }
    return entry;
}

// With previous given, the search resumes behind that value's entry in its chain, which is how
// duplicates of a key are visited in turn. previous must be a value of this table, found under the
// same key and not removed since.
HashEntry* Find(Hash* hash, const void* key, uint32_t length, const void* previous) {
    const auto* k = static_cast<const uint8_t*>(key);
    HashEntry* e = previous ? HashEntryOfValue(previous)->bucketNext : Bucket(hash, k, length);
    for (; e; e = e->bucketNext)
        if (hash->matchProc(k, length, e)) return e;
    return nullptr;
}

// Removes the first matching entry of the chain and returns 1, or 0 when there is none; further
// duplicates stay.
uint8_t Remove(Hash* hash, const void* key, uint32_t length) {
    if (!hash || (!key && length)) return 0;
    // Removal shifts the indexes of later entries and may free the cached one, so the cached
    // position is dropped.
    hash->cacheEntry = nullptr;
    hash->cacheIndex = 0;
    const auto* k = static_cast<const uint8_t*>(key);
    // link points to whichever pointer leads to the current entry, the bucket head or a
    // bucketNext, so the first entry needs no case of its own.
    for (HashEntry** link = &Bucket(hash, k, length); *link; link = &(*link)->bucketNext) {
        HashEntry* e = *link;
        if (!hash->matchProc(k, length, e)) continue;
        *link = e->bucketNext;
        (e->orderPrevious ? e->orderPrevious->orderNext : hash->first) = e->orderNext;
        (e->orderNext ? e->orderNext->orderPrevious : hash->last) = e->orderPrevious;
        MemoryDeallocate(e);
        return 1;
    }
    return 0;
}

// The entry at an index of the order, walking on from the cached one when it lies before.
HashEntry* At(Hash* hash, uint32_t index) {
    HashEntry* e = hash->first;
    uint32_t i = 0;
    // The list is walked forwards only, so the cache helps when the index is not below it: after
    // index 4, index 5 takes one step, while index 3 starts again from the first entry.
    if (hash->cacheEntry && index >= hash->cacheIndex) {
        e = hash->cacheEntry;
        i = hash->cacheIndex;
    }
    for (; e && i < index; ++i) e = e->orderNext;
    // Even reading by index writes the cache, so it needs exclusive use of the table. An index
    // past the end clears it.
    hash->cacheEntry = e;
    hash->cacheIndex = e ? index : 0;
    return e;
}

// Value length and operator of the string-valued add functions.
TSError AddString(Hash* hash, const void* key, const void* value, uint32_t length, bool insert,
                  uint32_t kind) {
    // A null value is stored as an empty one, and any empty value gets operator 0 instead of '='.
    // The key goes on with kWholeString, so a null key is rejected by HashAdd.
    length = value ? MeasuredLength(value, length, kind) : 0;
    return _HashInsertAppend(hash, key, kWholeString, value, length, length ? '=' : 0, insert, kind);
}

}  // namespace

Hash* HashCreate(uint32_t flags) {
    flags = StoredFlags(flags);
    const uint32_t buckets = (flags & HASH_LARGE) ? kLargeBuckets : kSmallBuckets;
    // The bucket array lies in the same block, behind the Hash; cleared memory makes every chain
    // and the order list start empty.
    auto* hash = static_cast<Hash*>(MemoryAllocateClear(uint32_t(sizeof(Hash) + buckets * sizeof(HashEntry*))));
    if (!hash) return nullptr;
    hash->bucketCount = buckets;
    hash->flags = flags;
    hash->keyMask = (flags & HASH_EXTENDED) ? (kHashWord | kHashDollar) : kHashWord;
    ChooseProcs(hash);
    std::lock_guard<std::mutex> guard(gHashListLock);
    try {
        if (!gHashList) gHashList = new std::unordered_set<const Hash*>;
        gHashList->insert(hash);
    } catch (const std::bad_alloc&) {
        MemoryDeallocate(hash);
        return nullptr;
    }
    return hash;
}

void HashDispose(Hash* hash) {
    if (!hash) return;
    {
        std::lock_guard<std::mutex> guard(gHashListLock);
        // Looking the pointer up does not dereference it, so disposing of a table twice in a row
        // does nothing the second time. Erasing under the lock lets just one of two competing
        // calls go on to free it.
        if (!gHashList || !gHashList->erase(hash)) return;  // not a live table
    }
    FreeEntries(hash);
    MemoryDeallocate(hash);
}

// The table itself stays listed, with its flags and bucket count.
void HashEmpty(Hash* hash) {
    if (hash) FreeEntries(hash);
}

uint8_t HashIsEmpty(Hash* hash) { return !hash || !hash->first; }

uint32_t HashGetFlags(Hash* hash) { return hash ? hash->flags : 0; }

uint8_t HashIsValidRef(Hash* hash) {
    if (!hash) return 0;
    std::lock_guard<std::mutex> guard(gHashListLock);
    return IsListed(hash);
}

// Copies entries whole, in order, without checking or folding keys again, since the source table
// has already done both. Operators and duplicates are carried over. If memory runs out, the
// partial copy is disposed of and null returned.
Hash* HashClone(Hash* hash) {
    if (!hash) return nullptr;
    Hash* copy = HashCreate(hash->flags);
    if (!copy) return nullptr;
    const HashLinkMode mode = HashFillMode(copy);
    for (HashEntry* e = hash->first; e; e = e->orderNext) {
        const uint32_t size = MemoryGetSize(e);
        auto* entry = static_cast<HashEntry*>(MemoryAllocate(size));
        if (!entry) {
            HashDispose(copy);
            return nullptr;
        }
        std::memcpy(entry, e, size);
        // The copied key pointer still refers to the old block, so it is moved to the same offset
        // in the new one.
        entry->key = reinterpret_cast<uint8_t*>(entry) + (e->key - reinterpret_cast<uint8_t*>(e));
        // The links came over with the bytes and lead into the source table; Link needs them null.
        entry->bucketNext = entry->orderNext = entry->orderPrevious = nullptr;
        Link(copy, entry, mode);
    }
    HashEndFill(copy, mode);
    return copy;
}

TSError _HashInsertAppend(Hash* hash, const void* key, uint32_t keyLength, const void* value,
                          uint32_t valueLength, uint8_t op, uint8_t insert, uint32_t kind) {
    return HashAdd(hash, key, keyLength, value, valueLength, op,
                   insert ? HashLinkMode::kInsert : HashLinkMode::kAppend, kind);
}

// A null key or value is accepted only with length 0. kind tells how to measure text given as
// kWholeString, while the table's own flags decide how keys are checked, hashed and matched.
TSError HashAdd(Hash* hash, const void* key, uint32_t keyLength, const void* value,
                uint32_t valueLength, uint8_t op, HashLinkMode mode, uint32_t kind) {
    if (!hash || (!key && keyLength) || (!value && valueLength)) return kTSErrParam;
    if (!key) keyLength = 0;
    keyLength = MeasuredLength(key, keyLength, kind);
    if (value) valueLength = MeasuredLength(value, valueLength, kind);
    // A new first entry moves every index up by one, so the cached position no longer holds.
    // Appending leaves existing indexes alone and keeps it.
    if (mode == HashLinkMode::kInsert) {
        hash->cacheEntry = nullptr;
        hash->cacheIndex = 0;
    }
    const auto* k = static_cast<const uint8_t*>(key);
    if (HashKind(hash) == 0 && !KeyCharactersValid(hash, k, keyLength)) return kTSErrState;
    HashEntry* entry = NewEntry(hash, k, keyLength, value, valueLength, op);
    if (!entry) return kTSErrMemory;
    // The entry is built before the search so that its folded key can be used: in a caseless
    // unique table "Width" is refused as a duplicate of "WIDTH". The entry already there stays
    // unchanged.
    if (hash->flags & HASH_UNIQUE) {
        for (HashEntry* e = Bucket(hash, entry->key, keyLength); e; e = e->bucketNext) {
            if (hash->matchProc(entry->key, keyLength, e)) {
                MemoryDeallocate(entry);
                return kTSErrDuplicate;
            }
        }
    }
    Link(hash, entry, mode);
    return kTSNoError;
}

// Puts a new entry in the old one's place in both lists, keeping key, operator and index. The old
// value pointer becomes invalid; *replaced receives the new one, or null on failure, when the old
// entry stays. length is a plain byte count and is not measured.
TSError _HashReplaceValue(Hash* hash, const void* value, const void* newValue, uint32_t length,
                          const void** replaced) {
    if (replaced) *replaced = nullptr;
    if (!hash || !value || (!newValue && length)) return kTSErrParam;
    // The entry's key is read before its membership is checked, so value must point to a live
    // entry's value.
    HashEntry* old = HashEntryOfValue(value);
    // The entry must be one of this table's: find the link of its chain that leads to it.
    HashEntry** link = &Bucket(hash, old->key, old->keyLength);
    while (*link && *link != old) link = &(*link)->bucketNext;
    if (!*link) return kTSErrParam;
    HashEntry* entry = NewEntry(hash, old->key, old->keyLength, newValue, length, old->op);
    if (!entry) return kTSErrMemory;
    entry->bucketNext = old->bucketNext;
    *link = entry;
    entry->orderPrevious = old->orderPrevious;
    entry->orderNext = old->orderNext;
    (old->orderPrevious ? old->orderPrevious->orderNext : hash->first) = entry;
    (old->orderNext ? old->orderNext->orderPrevious : hash->last) = entry;
    // The position is unchanged, so the cached index remains right and only the pointer needs
    // updating.
    if (hash->cacheEntry == old) hash->cacheEntry = entry;
    // Freed last, because the key, and possibly newValue, was copied out of this block.
    MemoryDeallocate(old);
    if (replaced) *replaced = HashEntryValue(entry);
    return kTSNoError;
}

// Reverses each chain, turning 3, 2, 1 into 1, 2, 3, so that duplicates are found oldest first. It
// must run once after a fill that added at the chain heads; a second run would undo it.
void HashOrderChains(Hash* hash) {
    HashEntry** buckets = HashBuckets(hash);
    for (uint32_t b = 0; b < hash->bucketCount; ++b) {
        HashEntry* reversed = nullptr;
        for (HashEntry* e = buckets[b]; e;) {
            HashEntry* next = e->bucketNext;
            e->bucketNext = reversed;
            reversed = e;
            e = next;
        }
        buckets[b] = reversed;
    }
}

// Inserting puts the entry at index 0 and ahead of older duplicates in a lookup; HashAppend puts
// it behind them.
TSError HashInsert(Hash* hash, const char* key, const char* value) {
    return AddString(hash, key, value, kWholeString, true, 0);
}
TSError HashAppend(Hash* hash, const char* key, const char* value) {
    return AddString(hash, key, value, kWholeString, false, 0);
}
TSError HashInsertData(Hash* hash, const char* key, const void* value, uint32_t length) {
    return AddString(hash, key, value, length, true, 0);
}
TSError HashAppendData(Hash* hash, const char* key, const void* value, uint32_t length) {
    return AddString(hash, key, value, length, false, 0);
}
TSError HashInsertUnicode(Hash* hash, const uint16_t* key, const uint16_t* value) {
    return AddString(hash, key, value, kWholeString, true, HASH_UNICODE);
}
TSError HashAppendUnicode(Hash* hash, const uint16_t* key, const uint16_t* value) {
    return AddString(hash, key, value, kWholeString, false, HASH_UNICODE);
}
// length counts bytes, not UTF-16 units, unless it is kWholeString, when the value is measured as
// UTF-16 text.
TSError HashInsertUnicodeData(Hash* hash, const uint16_t* key, const void* value, uint32_t length) {
    return AddString(hash, key, value, length, true, HASH_UNICODE);
}
TSError HashAppendUnicodeData(Hash* hash, const uint16_t* key, const void* value, uint32_t length) {
    return AddString(hash, key, value, length, false, HASH_UNICODE);
}

TSError HashInsertBinary(Hash* hash, const void* key, uint32_t keyLength, const void* value,
                         uint32_t length) {
    // A null value becomes an empty one whatever length was passed, where HashAdd would refuse it.
    if (!value) length = 0;
    return _HashInsertAppend(hash, key, keyLength, value, length, length ? '=' : 0, true,
                             HASH_BINARY);
}
TSError HashAppendBinary(Hash* hash, const void* key, uint32_t keyLength, const void* value,
                         uint32_t length) {
    if (!value) length = 0;
    return _HashInsertAppend(hash, key, keyLength, value, length, length ? '=' : 0, false,
                             HASH_BINARY);
}

uint8_t HashRemove(Hash* hash, const char* key) {
    return key ? Remove(hash, key, MeasuredLength(key, kWholeString, 0)) : 0;
}
uint8_t HashRemoveUnicode(Hash* hash, const uint16_t* key) {
    return key ? Remove(hash, key, MeasuredLength(key, kWholeString, HASH_UNICODE)) : 0;
}
// A null key with length 0 removes an entry whose key is empty.
uint8_t HashRemoveBinary(Hash* hash, const void* key, uint32_t keyLength) {
    return Remove(hash, key, key ? MeasuredLength(key, keyLength, HASH_BINARY) : keyLength);
}

// Pass null as previous for the first match, then each result in turn to reach the next duplicate,
// until null comes back.
const char* HashLookup(Hash* hash, const char* key, const char* previous) {
    if (!hash || !key) return nullptr;
    HashEntry* e = Find(hash, key, MeasuredLength(key, kWholeString, 0), previous);
    return e ? reinterpret_cast<const char*>(HashEntryValue(e)) : nullptr;
}

const uint16_t* HashLookupUnicode(Hash* hash, const uint16_t* key, const uint16_t* previous) {
    if (!hash || !key) return nullptr;
    HashEntry* e = Find(hash, key, MeasuredLength(key, kWholeString, HASH_UNICODE), previous);
    return e ? reinterpret_cast<const uint16_t*>(HashEntryValue(e)) : nullptr;
}

const void* HashLookupBinary(Hash* hash, const void* key, uint32_t keyLength,
                             uint32_t* valueLength, const void* previous) {
    HashEntry* e = nullptr;
    if (hash && (key || !keyLength))
        e = Find(hash, key, key ? MeasuredLength(key, keyLength, HASH_BINARY) : 0, previous);
    // The length is set even when nothing is found. An empty value gives length 0 with a non-null
    // result, a missing key length 0 with null.
    if (valueLength) *valueLength = e ? e->valueLength : 0;
    return e ? HashEntryValue(e) : nullptr;
}

// Each output is optional, and all are cleared when the index is past the end or the table is
// null. Counting up from 0 until null visits the entries in order, one step each thanks to the
// cache.
const void* HashIndexBinary(Hash* hash, uint32_t index, const void** key, uint32_t* keyLength,
                            const void** value, uint32_t* valueLength) {
    HashEntry* e = hash ? At(hash, index) : nullptr;
    if (key) *key = e ? e->key : nullptr;
    if (keyLength) *keyLength = e ? e->keyLength : 0;
    if (value) *value = e ? HashEntryValue(e) : nullptr;
    if (valueLength) *valueLength = e ? e->valueLength : 0;
    return e ? HashEntryValue(e) : nullptr;
}

const char* HashIndex(Hash* hash, uint32_t index, const char** key, const char** value) {
    HashEntry* e = hash ? At(hash, index) : nullptr;
    const auto* v = e ? reinterpret_cast<const char*>(HashEntryValue(e)) : nullptr;
    if (key) *key = e ? reinterpret_cast<const char*>(e->key) : nullptr;
    if (value) *value = v;
    return v;
}

const uint16_t* HashIndexUnicode(Hash* hash, uint32_t index, const uint16_t** key,
                                 const uint16_t** value) {
    HashEntry* e = hash ? At(hash, index) : nullptr;
    const auto* v = e ? reinterpret_cast<const uint16_t*>(HashEntryValue(e)) : nullptr;
    if (key) *key = e ? reinterpret_cast<const uint16_t*>(e->key) : nullptr;
    if (value) *value = v;
    return v;
}
