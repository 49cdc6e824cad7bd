// The tracker's way into sessions: the three slots it calls at idle time, and the two
// slots of its own that the session code calls.
#include <cstring>

#include "tessera/internal/session.h"

namespace {

// The tracker knows endpoints, so each slot first finds the session on that endpoint and reports
// success without sending or copying if there is none. Two slots send pings to a peer, the third
// hands out this member's aliases. The gMorlix pointers go the other way: leaving calls one before
// the endpoint is given up, rejoining calls the other before it turns to the peer.
constexpr uint32_t kTimeToLive = 0x16000;
const char kPing[] = "MORLIX RESULT PING";

NT_Session* Find(Endpoint* endpoint) {
    for (NT_Session* s = gNT_SessionList; s; s = s->next)
        if (s->endpoint == endpoint) return s;
    return nullptr;
}

TSError SendPing(NT_Session* s, const Address* peer) {
    _NT_SessionEnterCallback(s);
    // The ending zero is left out of the length, so 18 bytes of text are sent.
    const TSError error = _NT_SessionSendRaw(s, peer, nullptr, kPing, uint16_t(sizeof kPing - 1), 1, 0);
    _NT_SessionLeaveCallback(s);
    return error;
}

}  // namespace

extern "C" {

TS_API TSError (*gNT_MatchedProc)(Endpoint* endpoint, const Address* peer) = nullptr;
TS_API TSError (*gNT_InvitedProc)(Endpoint* endpoint, const Address* peer) = nullptr;
TS_API TSError (*gNT_AliasesProc)(Endpoint* endpoint, Address* out, uint32_t count) = nullptr;
TS_API uint8_t (*gMorlixPrejoinProc)(Endpoint* endpoint, const Address* self, const Address* peer) = nullptr;
TS_API TSError (*gMorlixSharedProc)(Endpoint* endpoint) = nullptr;

TS_API TSError _NT_SessionMatched(Endpoint* endpoint, const Address* peer) {
    NT_Session* s = Find(endpoint);
    if (!s || !peer) return kTSNoError;
    // A short hop limit opens the path through this side's NAT without reaching the peer's.
    uint32_t previous = 60;
    // An unreadable or zero limit is replaced by 60, so that the restoring call below has a usable
    // value.
    if (DatagramControl(endpoint, &previous, kTimeToLive, 2) != kTSNoError || previous == 0) previous = 60;
    const TSError error = SendPing(s, peer);
    DatagramControl(endpoint, nullptr, kTimeToLive, previous);
    return error;
}

TS_API TSError _NT_SessionInvited(Endpoint* endpoint, const Address* peer) {
    NT_Session* s = Find(endpoint);
    if (!s || !peer) return kTSNoError;
    if (AtomicMaskApply(&s->flags, NT_FLAG_REJOIN)) return kTSNoError;  // already answering
    // The second ping goes out even if the first failed; the first error is the one returned.
    TSError error = SendPing(s, peer);
    const TSError second = SendPing(s, peer);
    if (!error) error = second;
    AtomicMaskClear(&s->flags, NT_FLAG_REJOIN);
    return error;
}

TS_API TSError _NT_SessionAliases(Endpoint* endpoint, Address* out, uint32_t count) {
    // The whole array is emptied first, so entries past kNTMemberAliases, or all of them if no
    // session or alias is found, are still proper empty addresses.
    for (uint32_t i = 0; out && i < count; ++i) AddressComposeEmpty(&out[i]);
    NT_Session* s = Find(endpoint);
    const uint32_t n = count < kNTMemberAliases ? count : kNTMemberAliases;
    if (!s || !out || n == 0) return kTSNoError;
    AtomicEnterCritical();
    NT_Member* self = _NT_SessionMemberAt(s, s->self);
    if (self && !AddressIsEmpty(&self->aliases[0]))
        for (uint32_t i = 0; i < n; ++i) AddressDuplicate(&out[i], &self->aliases[i]);
    AtomicLeaveCritical();
    return kTSNoError;
}

}  // extern "C"
