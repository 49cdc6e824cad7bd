// The bans of a session: hosts or whole subnets kept out of it, used entries first.
#include <algorithm>
#include <cstring>

#include "tessera/internal/session.h"

namespace {

// The host part of an address: the host without its port, or the subnet of that host.
void HostPart(Address* out, const Address* address, bool subnet) {
    // Emptied first so that an address without a usable host yields an empty result. For the same
    // reason out must not be the same object as address.
    AddressComposeEmpty(out);
    if (AddressToNetworkStack(address) == kNetworkStackATalk) {
        uint16_t network = 0;
        uint8_t node = 0;
        AddressDecomposeATalk(address, &network, &node, nullptr, nullptr);
        AddressComposeATalk(out, network, node, 0, 0);
    } else if (!AddressIsEmpty(address)) {
        uint32_t host = 0;
        AddressDecomposeTCPIP(address, nullptr, &host);
        // Port 0 makes every port of a host compare equal: a ban made from port 5000 also matches
        // that host on port 6000.
        AddressComposeTCPIP(out, 0, host);
    }
    if (subnet) AddressToSubnet(out, out);
}

// Gives the index of the first entry that covers the address, or -1. A subnet entry covers every
// host in it, a host entry only its own host.
int Find(NT_Session* session, const Address* address) {
    Address host;
    HostPart(&host, address, false);
    const NetworkStack stack = AddressToNetworkStack(&host);
    // The first empty entry ends the search, so used entries must stay packed at the front; a gap
    // would hide the bans behind it.
    for (int i = 0; i < kNTBanEntries && !AddressIsEmpty(&session->bans[i].address); ++i) {
        const NT_BanEntry& ban = session->bans[i];
        if (AddressToNetworkStack(&ban.address) != stack) continue;
        if (ban.subnet ? AddressInSubnet(&ban.address, &host) : AddressCompare(&ban.address, &host)) return i;
    }
    return -1;
}

}  // namespace

extern "C" {

// The pointer leads into the session's table, where _NT_SessionBanRemove shifts entries, so it
// should not be kept across a removal.
TS_API NT_BanEntry* _NT_SessionBanLookup(NT_Session* session, const Address* address) {
    const int i = Find(session, address);
    return i < 0 ? nullptr : &session->bans[i];
}

TS_API TSError _NT_SessionBanInsert(NT_Session* session, const Address* address, uint8_t subnet,
                                    const char* reason, uint16_t member) {
    if (AddressIsEmpty(address)) return kTSErrParam;
    NT_BanEntry* ban = _NT_SessionBanLookup(session, address);
    // A subnet ban for a host that has only a host entry goes on and widens that entry in place,
    // replacing its member and reason.
    if (ban && (ban->subnet || !subnet)) return kTSNoError;  // already covered
    if (!ban) {
        for (NT_BanEntry& entry : session->bans) {
            if (AddressIsEmpty(&entry.address)) {
                ban = &entry;
                break;
            }
        }
        if (!ban) return kTSErrMemory;
    }
    ban->member = member;
    ban->subnet = subnet ? 1 : 0;
    HostPart(&ban->address, address, subnet != 0);
    std::memset(ban->reason, 0, sizeof ban->reason);
    // The field was zeroed and one byte is held back, so a longer reason is cut but still
    // terminated.
    if (reason) std::strncpy(ban->reason, reason, sizeof ban->reason - 1);
    return kTSNoError;
}

// Removes the entry that covers the address. If that is a subnet entry, the ban on the whole
// subnet goes.
TS_API TSError _NT_SessionBanRemove(NT_Session* session, const Address* address) {
    const int i = Find(session, address);
    if (i < 0) return kTSErrNotFound;
    // Closes the gap to keep used entries first. For the last entry the size is 0 and nothing
    // moves.
    std::memmove(&session->bans[i], &session->bans[i + 1], sizeof(NT_BanEntry) * size_t(kNTBanEntries - 1 - i));
    NT_BanEntry& last = session->bans[kNTBanEntries - 1];
    std::memset(&last, 0, sizeof last);
    AddressComposeEmpty(&last.address);
    last.member = kNTBanNobody;
    return kTSNoError;
}

// Applies a packed list in order: a flag byte, a 4-byte address length, the address, then a
// zero-terminated reason. A malformed entry ends the work, but the entries before it stay applied.
TS_API uint8_t _NT_AdminUnpackBans(NT_Session* session, const void* bytes, uint32_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t at = 0;
    while (at < length) {
        const uint8_t flags = p[at];
        if (flags & kNTBanEnd) break;
        const uint32_t left = length - at - 1;
        if (left < 4) break;
        const uint32_t n = uint32_t(p[at + 1]) << 24 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 8 | p[at + 4];
        // At least 4 bytes are left here, so the subtraction cannot wrap, and the bound keeps
        // reasonAt within length.
        if (n > kAddressBodySize || n > left - 4) break;
        // With at 0 and n 6, the reason starts at 11, after the flag byte, four length bytes and
        // six address bytes.
        const uint32_t reasonAt = at + 5 + n;
        const void* nul = std::memchr(p + reasonAt, 0, length - reasonAt);
        if (!nul) break;
        const uint32_t reasonEnd = uint32_t(static_cast<const uint8_t*>(nul) - p);
        if (reasonEnd + 1 >= length) break;  // something must follow: the next entry or the end byte
        Address address;
        // The extent of the entry is already known, so an unusable address skips this entry alone.
        if (_NT_AdminUnpackAddress(p, at + 1, &address) == 0xFFFFFFFFu || AddressIsEmpty(&address)) {
            at = reasonEnd + 1;
            continue;
        }
        char reason[256] = {};
        // At most 255 bytes go into the zeroed 256, which leaves the terminator in place.
        std::memcpy(reason, p + reasonAt, std::min<uint32_t>(reasonEnd - reasonAt, 255));
        if (flags & kNTBanFlagInsert) {
            uint16_t member = flags & kNTBanFlagMember;
            if (member == session->self) member = kNTBanNobody;
            _NT_SessionBanInsert(session, &address, (flags & kNTBanFlagSubnet) ? 1 : 0, reason, member);
        } else {
            _NT_SessionBanRemove(session, &address);
        }
        at = reasonEnd + 1;
    }
    return 0;
}

}  // extern "C"
