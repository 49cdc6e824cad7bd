// Untrusted bytes held in an Indirect of exactly their size, read as UTF-16
// text (odd sizes, lone and trailing surrogates, zero units) and as Mac Roman
// bytes: the conversions and system-string bridges must stay within the
// buffer and agree with each other.
#include <cstdlib>
#include <cstring>

#include "platform/sys_string.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

bool TablesBuilt() { return _EncodingPreflightMappings(nullptr) == kTSNoError; }

void Check(bool condition) {
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool built = TablesBuilt();
    Check(built);
    if (size > 4096) return 0;
    Indirect h = IndirectInitialize(data, uint32_t(size));
    if (!h) return 0;

    // UTF-16 to Mac Roman: one byte per character, none past a zero unit.
    const uint32_t characters =
        unicode_charcount_limit(reinterpret_cast<const UString*>(*h), uint32_t(size) & ~1u);
    Indirect bytes = IndirectAllocateU2C(h);
    Check(bytes && IndirectGetSize(bytes) == characters);
    Check(!IndirectGetSize(bytes) || !std::memchr(*bytes, 0, IndirectGetSize(bytes)));
    Indirect copy = IndirectDuplicate(h);
    Check(copy && IndirectConvertU2C(copy, copy) == kTSNoError);
    Check(IndirectGetSize(copy) == characters && !std::memcmp(*copy, *bytes, characters));
    IndirectDeallocate(copy);

    // Mac Roman to UTF-16 and back gives the bytes up to the first 0 byte.
    Indirect units = IndirectAllocateC2U(h, 1);
    Check(units && IndirectGetSize(units) == 2u * size + 2u);
    Indirect back = IndirectAllocateU2C(units);
    const void* zero = std::memchr(data, 0, size);
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    Check(back && IndirectGetSize(back) == length + 1u);
    Check(!length || !std::memcmp(*back + 1, data, length));

    // System strings from the buffer, and from its Mac Roman and tagged UTF-16 forms.
    CFStringRef string = CFStringCreateFromIndirect(h);
    Check(string != nullptr);
    Indirect external = IndirectInitializeFromCFString(string);
    Check(external && IndirectGetSize(external) == 2u * SysStringGetLength(string) + 2u);
    CFStringRef again = CFStringCreateFromIndirect(external);
    Check(again && SysStringGetLength(again) == SysStringGetLength(string));
    Check(!std::memcmp(SysStringGetCharactersPtr(again), SysStringGetCharactersPtr(string),
                       2u * SysStringGetLength(string)));
    char* text = StringDuplicateFromCFString(string);
    Check(text && std::strlen(text) <= CF2CStringByteCount(string));
    MemoryDeallocate(text);
    SysStringRelease(again);
    SysStringRelease(string);

    CFStringRef fromBytes = CFStringCreateFromIndirect(back);
    Check(fromBytes != nullptr);
    SysStringRelease(fromBytes);

    IndirectDeallocate(external);
    IndirectDeallocate(back);
    IndirectDeallocate(units);
    IndirectDeallocate(bytes);
    IndirectDeallocate(h);
    return 0;
}
