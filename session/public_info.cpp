// The game's questions about the tool, a session and its members: what is open and
// available, the session's endpoint and lock record, the session and member records, the
// statistics and the recorded problem severities.
#include <cstring>

#include "tessera/internal/session.h"

namespace {

// Answers questions by copying session state into the caller's record inside the session bracket,
// so the notifier cannot change it halfway. A member counts as present if its slot is below
// maxMembers and 32 and its activeMask bit is set; the bound of 32 also keeps the shift defined.
// The member queries clear their output first and return whether the member was found. The indexed
// and self queries settle on a slot and pass it to the plain one.
bool Active(const NT_Session* s, uint32_t m) { return m < s->maxMembers && m < 32 && (s->activeMask >> m & 1u); }

}  // namespace

extern "C" {

TS_API uint8_t gNT_Opened = 0;

TS_API uint8_t NT_IsOpen(void) { return gNT_Opened; }

TS_API uint8_t NT_HasTCPIP(void) { return NetworkStackGetAvail(kNetworkStackTCPIP); }

TS_API uint8_t NT_HasATalk(void) { return NetworkStackGetAvail(kNetworkStackATalk); }

TS_API Endpoint* NT_GetSessionEndpoint(NT_Session* session) { return session ? session->endpoint : nullptr; }

TS_API Critical* NT_GetCritical(NT_Session* session) { return session ? session->critical : nullptr; }

TS_API void NT_GetSessionInfo(NT_Session* session, NT_SessionInfo* info) {
    std::memset(info, 0, sizeof *info);
    _NT_SessionEnterCallback(session);
    info->memberCount = session->memberCount;
    info->maxMembers = session->maxMembers;
    StringCopySafe(info->kind, session->kind, sizeof session->kind);
    StringCopySafe(info->password, session->password, sizeof session->password);
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        // The identifier is read high byte first whatever the machine's order: bytes 12 34 56 78
        // become 0x12345678.
        const uint8_t* b = session->uniqueID + 4 * i;
        words[i] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    info->locked = session->locked;
    _NT_SessionLeaveCallback(session);
    // Formatted after leaving, from the local words, which keeps the bracket short. The precision
    // pads with zeros, so 0x1F prints as 0000001F.
    StringFormatSafe(info->uniqueID, sizeof info->uniqueID, "%8.8lX:%8.8lX:%8.8lX:%8.8lX", (unsigned long)words[0],
                     (unsigned long)words[1], (unsigned long)words[2], (unsigned long)words[3]);
}

TS_API uint8_t NT_GetMemberInfo(NT_Session* session, uint16_t member, NT_MemberInfo* info) {
    std::memset(info, 0, sizeof *info);
    // Set before the check, so the record names the member asked for even if valid stays 0.
    info->member = member;
    _NT_SessionEnterCallback(session);
    NT_Member* m = Active(session, member) ? _NT_SessionMemberAt(session, member) : nullptr;
    if (m) {
        info->valid = 1;
        info->self = member == session->self;
        AddressDuplicate(&info->address, &m->address);
        AddressTranscribe(&m->address, info->addressText);
        // An empty first alias is taken to mean that there are none; the zeroed entries then stay.
        if (!AddressIsEmpty(&m->aliases[0]))
            for (int i = 0; i < kNTMemberAliases; ++i) AddressDuplicate(&info->aliases[i], &m->aliases[i]);
    }
    _NT_SessionLeaveCallback(session);
    return info->valid;
}

TS_API uint8_t NT_GetSelfMemberInfo(NT_Session* session, NT_MemberInfo* info) {
    return NT_GetMemberInfo(session, session->self, info);
}

TS_API uint8_t NT_GetIndMemberInfo(NT_Session* session, uint16_t n, NT_MemberInfo* info) {
    _NT_SessionEnterCallback(session);
    // Starts at maxMembers, which Active refuses, so an n past the last active member gives an
    // invalid record.
    uint16_t found = session->maxMembers;
    // Counts active slots from 0: with slots 0, 2 and 5 active, n = 1 finds slot 2.
    for (uint16_t m = 0, seen = 0; m < session->maxMembers && m < kNTMaxMembers; ++m)
        if (Active(session, m) && seen++ == n) {
            found = m;
            break;
        }
    // The bracket is recursive: the member is described in the same look at the session.
    const uint8_t valid = NT_GetMemberInfo(session, found, info);
    _NT_SessionLeaveCallback(session);
    return valid;
}

TS_API uint8_t NT_GetLatencyInfo(NT_Session* session, uint16_t member, NT_LatencyInfo* info) {
    // Asking for oneself yields the session's total figures; the total function does its own
    // clearing and bracketing.
    if (member == session->self) {
        NT_GetTotalLatencyInfo(session, info);
        info->member = member;
        return info->valid;
    }
    std::memset(info, 0, sizeof *info);
    info->member = member;
    _NT_SessionEnterCallback(session);
    NT_Member* m = Active(session, member) ? _NT_SessionMemberAt(session, member) : nullptr;
    if (m) {
        _NT_LatencyStatsSummarize(session->clockBase, &m->latency, info);
        // Written after the summary, which is handed the whole record and could overwrite these
        // fields.
        info->member = member;
        info->valid = 1;
        info->self = 0;
    }
    _NT_SessionLeaveCallback(session);
    return info->valid;
}

TS_API void NT_GetTotalLatencyInfo(NT_Session* session, NT_LatencyInfo* info) {
    std::memset(info, 0, sizeof *info);
    _NT_SessionEnterCallback(session);
    _NT_LatencyStatsSummarize(session->clockBase, &session->latency, info);
    info->member = session->self;
    info->valid = 1;
    info->self = 1;
    _NT_SessionLeaveCallback(session);
}

TS_API uint8_t NT_GetProblemInfo(NT_Session* session, uint16_t member, uint32_t out[6]) {
    for (int i = 0; i < 6; ++i) out[i] = 0;
    _NT_SessionEnterCallback(session);
    // Inside the event procedure a member that just left can still be read for its departure.
    const bool readable = Active(session, member) ||
                          (member < 32 && AtomicMaskTest(&session->flags, NT_FLAG_INEVENT) &&
                           (session->recentMask >> member & 1u));
    // For a member that has left, the same call outside the event procedure gives six zeros and
    // returns 0.
    NT_Member* m = readable ? _NT_SessionMemberAt(session, member) : nullptr;
    if (m)
        for (int i = 0; i < 6; ++i) out[i] = m->severity[i];
    _NT_SessionLeaveCallback(session);
    return m ? 1 : 0;
}

}  // extern "C"
