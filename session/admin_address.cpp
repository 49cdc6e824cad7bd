// Packed Addresses inside administration messages: a big-endian u32 length, then that many
// bytes of the Address body with the family type in little-endian order.
#include <cstring>
#include <utility>

#include "session/byte_order.h"
#include "tessera/internal/session.h"

namespace {

constexpr uint32_t kExamineFailed = 0xFFFFFFFFu;

// The body length of a packed family type (read little-endian), 0 for an unknown family.
uint32_t FamilyLength(uint16_t type) {
    switch (type & 0x0FFF) {
        case 0x0002: return 16;  // TCP/IP
        case 0x0100: return 8;   // AppleTalk
        default: return 0;
    }
}

// Whether a packed Address of this length, whose bytes start at `at`, is well formed: empty,
// or as long as its family's body. The family bytes are read only for a length that can hold
// them.
bool WellFormed(const uint8_t* at, uint32_t length) {
    if (length == 0) return true;
    if (length != 8 && length != 16) return false;
    return length == FamilyLength(uint16_t(at[4] | at[5] << 8));
}

}  // namespace

extern "C" {

TS_API uint32_t _NT_AdminExamineAddress(const void* buffer, uint32_t count, uint32_t room) {
    // room counts 4 bytes beyond the data: a walk that ends exactly at the end of the data
    // passes "offset + 4 <= room". No byte at or past room - 4 is read.
    if (room < 4) return kExamineFailed;
    const uint64_t data = room - 4;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (offset + 4 > data) return kExamineFailed;
        const uint32_t length = session::Get32(bytes + offset);
        if (length > 256 || offset + 4 + length > data || !WellFormed(bytes + offset, length))
            return kExamineFailed;
        offset += 4 + length;
    }
    return uint32_t(offset);
}

}  // extern "C"

namespace {

// The body length a packable Address has: its family's, 0 when it packs as empty.
uint32_t PackedBodyLength(const Address* address) {
    if (!address || AddressIsEmpty(address)) return 0;
    const uint32_t length = FamilyLength(session::Get16(address->body));
    return address->length == length ? length : 0;
}

}  // namespace

extern "C" {

TS_API uint32_t _NT_AdminPackAddress(void* buffer, uint32_t offset, const Address* address) {
    uint8_t* at = static_cast<uint8_t*>(buffer) + offset;
    const uint32_t length = PackedBodyLength(address);
    session::Put32(at, length);
    if (length) {
        std::memcpy(at + 4, address->body, length);
        std::swap(at[4], at[5]);  // the family type travels little-endian
    }
    return offset + 4 + length;
}

TS_API uint32_t _NT_AdminUnpackAddress(const void* buffer, uint32_t offset, Address* address) {
    const uint8_t* at = static_cast<const uint8_t*>(buffer) + offset;
    const uint32_t length = session::Get32(at);
    if (address) AddressComposeEmpty(address);
    if (!WellFormed(at, length) || offset > 0xFFFFFFFFu - 4 - length) return kExamineFailed;
    if (address && length) {
        address->length = length;
        std::memcpy(address->body, at + 4, length);
        std::swap(address->body[0], address->body[1]);
    }
    return offset + 4 + length;
}

}  // extern "C"
