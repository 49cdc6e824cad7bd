// Reads untrusted Hash text (tracker messages, markup word lists) and checks
// that the written form is a fixed point: for t = HashLoad(x), saving t,
// loading that and saving again gives the same bytes. A plain round trip does
// not hold (an empty value with operator 0 or '=' saves as a bare key, %00
// reads back as a space), but one pass of load and save settles every table.
// Input: one byte of flags, then the text (UTF-16 units with HASH_UNICODE).
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/core.h"

namespace {

uint32_t FlagsOf(uint8_t b) {
    uint32_t flags = b & (HASH_CASELESS | HASH_LARGE | HASH_UNIQUE | HASH_EXTENDED);
    if (b & 0x10) flags |= HASH_UNICODE;
    if (b & 0x20) flags |= HASH_BINARY;
    return flags;
}

bool SameBytes(Indirect a, Indirect b) {
    const uint32_t size = IndirectGetSize(a);
    return size == IndirectGetSize(b) && (size == 0 || std::memcmp(*a, *b, size) == 0);
}

// Every entry the reader added has a key; every value is terminated.
void CheckEntries(Hash* h) {
    const bool wide = (HashGetFlags(h) & 0xFF000000u) == HASH_UNICODE;
    const void* key;
    const void* value;
    uint32_t keyLength, valueLength;
    for (uint32_t i = 0; HashIndexBinary(h, i, &key, &keyLength, &value, &valueLength); ++i) {
        if (keyLength == 0) abort();
        const auto* v = static_cast<const uint8_t*>(value);
        if (v[valueLength] != 0 || (wide && v[valueLength + 1] != 0)) abort();
        const uint8_t op = v[-1];
        if (valueLength && op == 0) abort();
    }
}

Indirect SaveOrDie(Hash* h) {
    Indirect text = HashSave(h);
    if (!text) abort();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t flags = FlagsOf(data[0]);
    Indirect x = IndirectInitialize(data + 1, uint32_t(size - 1));
    if (!x) return 0;
    Hash* t = HashLoad(flags, x);
    IndirectDeallocate(x);
    if (!t) abort();  // only running out of memory may fail
    CheckEntries(t);

    Indirect once = SaveOrDie(t);
    Hash* reloaded = HashLoad(flags, once);
    if (!reloaded) abort();
    Indirect twice = SaveOrDie(reloaded);
    if (!SameBytes(once, twice)) abort();

    Hash* clone = HashClone(t);
    if (!clone) abort();
    Indirect cloned = SaveOrDie(clone);
    if (!SameBytes(once, cloned)) abort();

    if (!(flags & HASH_UNICODE)) {
        // HashInitialize reads a string: the same table up to the first 0 byte.
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        Hash* fromString = HashInitialize(flags, text.c_str());
        if (!fromString) abort();
        Indirect saved = SaveOrDie(fromString);
        if (!SameBytes(once, saved)) abort();
        IndirectDeallocate(saved);
        HashDispose(fromString);
    }

    IndirectDeallocate(cloned);
    IndirectDeallocate(twice);
    IndirectDeallocate(once);
    HashDispose(clone);
    HashDispose(reloaded);
    HashDispose(t);
    return 0;
}
