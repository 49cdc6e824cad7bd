// Packed Addresses inside administration messages: a big-endian u32 length, then that many
// bytes of the Address body with the family type in little-endian order.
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
        if (length != 0) {
            if (length > 256 || offset + 4 + length > data) return kExamineFailed;
            const uint16_t type = uint16_t(bytes[offset + 4] | bytes[offset + 5] << 8);
            if (length != FamilyLength(type)) return kExamineFailed;
        }
        offset += 4 + length;
    }
    return uint32_t(offset);
}

}  // extern "C"
