// Ban lists in Ban messages, and the tolerance block of a join answer.
#include <cstring>

#include "tessera/internal/session.h"

extern "C" {

// Packs ban entries into message chunks and converts a tolerance block by swapping the bytes of
// its ten words. *index is both the first entry to pack and the place to resume: a result of 1
// asks for another call with the same index, while 0 means that the list ended and kNTBanEnd was
// written.
TS_API uint8_t _NT_AdminPackBans(void* buffer, uint32_t* length, const NT_BanEntry* table,
                                 uint32_t* index, uint32_t end, uint8_t insert,
                                 uint16_t defaultMember) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t written = 0;
    for (; *index < end && !AddressIsEmpty(&table[*index].address); ++*index) {
        const NT_BanEntry& ban = table[*index];
        const size_t reason = strnlen(ban.reason, 255);
        uint8_t packed[4 + 256];
        const uint32_t address = _NT_AdminPackAddress(packed, 0, &ban.address);
        // The two extra bytes are the flag byte and the NUL after the reason. Stopping before
        // *index advances makes this entry the first of the next chunk.
        if (written + 1 + address + reason + 1 > kNTBanChunk) break;
        const uint16_t member = ban.member == kNTBanNobody ? defaultMember : ban.member;
        out[written++] = uint8_t((member & kNTBanFlagMember) | (ban.subnet ? kNTBanFlagSubnet : 0) |
                                 (insert ? kNTBanFlagInsert : 0));
        std::memcpy(out + written, packed, address);
        written += address;
        std::memcpy(out + written, ban.reason, reason);
        written += uint32_t(reason);
        out[written++] = 0;
    }
    const bool more = *index < end && !AddressIsEmpty(&table[*index].address);
    if (!more) out[written++] = kNTBanEnd;
    *length = written;
    return more ? 1 : 0;
}

TS_API void _NT_AdminGetTolerance(uint32_t out[10], const uint32_t in[10]) {
    for (int i = 0; i < 10; ++i) out[i] = __builtin_bswap32(in[i]);
}

}  // extern "C"
