// Ban lists from Ban messages applied to a session's table. Input: one byte (the receiver's
// own index), then the list. Whatever is applied, the table must keep its used entries first,
// hold only host parts with terminated reasons, and pack again without complaint.
#include <cstdlib>
#include <cstring>

#include "tessera/internal/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static NT_Session session;
    std::memset(&session, 0, sizeof session);
    session.self = data[0] & 31;
    _NT_AdminUnpackBans(&session, data + 1, uint32_t(size - 1));
    bool ended = false;
    for (const NT_BanEntry& ban : session.bans) {
        const bool used = !AddressIsEmpty(&ban.address);
        if (used && ended) abort();
        ended = ended || !used;
        if (used && !memchr(ban.reason, 0, sizeof ban.reason)) abort();
        if (used) {
            uint16_t port = 1;
            AddressDecomposeTCPIP(&ban.address, &port, nullptr);
            if (AddressToNetworkStack(&ban.address) == kNetworkStackTCPIP && port != 0) abort();
        }
    }
    uint8_t chunk[kNTBanChunk + 1];
    uint32_t length = 0, index = 0;
    while (_NT_AdminPackBans(chunk, &length, session.bans, &index, kNTBanEntries, 1, 0)) {
        if (length > kNTBanChunk) abort();
    }
    return 0;
}
