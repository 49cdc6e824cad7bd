// The game's reading of bans: the session's ban table, the reason of the last refused join,
// and the packet history, which this system does not keep.
#include <cstring>

#include "tessera/internal/session.h"

extern "C" {

TS_API int32_t NT_GetSessionBanInfo(NT_Session* session, NT_BanInfo out[32]) {
    NT_BanEntry table[kNTBanEntries];
    uint32_t active;
    _NT_SessionEnterCallback(session);
    std::memcpy(table, session->bans, sizeof table);
    active = session->activeMask;
    const uint16_t slots = session->maxMembers;
    _NT_SessionLeaveCallback(session);
    int32_t count = 0;
    for (int i = 0; i < kNTBanEntries; ++i) {
        std::memset(&out[i], 0, sizeof out[i]);
        out[i].member = 0xFFFF;
    }
    for (const NT_BanEntry& entry : table) {
        if (AddressIsEmpty(&entry.address)) continue;
        NT_BanInfo& info = out[count++];
        if (entry.member < 32 && entry.member < slots && (active >> entry.member & 1u)) info.member = entry.member;
        info.subnet = entry.subnet ? 1 : 0;
        AddressDuplicate(&info.address, &entry.address);
        StringCopySafe(info.reason, entry.reason, sizeof info.reason);
    }
    return count;
}

TS_API TSError NT_GetBanMessage(char text[256]) {
    // The reason may be written by the callback thread meanwhile: copy until two copies agree.
    char check[256];
    do {
        std::memcpy(text, gNT_BanReason, 256);
        std::memcpy(check, gNT_BanReason, 256);
    } while (std::memcmp(text, check, 256) != 0);
    text[255] = 0;
    return kTSNoError;
}

TS_API char* NT_PacketHistory(NT_Session*, char* text) {
    if (text) text[0] = 0;
    return text;
}

}  // extern "C"
