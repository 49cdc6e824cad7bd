// Introductions: asking the server to MATCH or INVITE another client, the
// server's own MATCH and INVITE requests, and taking what they brought.
#include <cstring>

#include "tessera/internal/session.h"
#include "tracker/nat.h"

using namespace tessera::nat;

namespace {

// Runs introductions in both directions over one kind of channel record. _MorlixMatchBegin makes
// an uncompleted channel, sends the sealed request, and _MorlixMatchAnswer closes the channel when
// the answer comes. For a request from the server, Introduced stores a completed channel with both
// addresses, answers, and notifies; _MorlixMatchCheck later hands the addresses out and closes it.
// The completed flag keeps the two apart: answers skip completed channels, and checks skip
// uncompleted ones.
bool IsIntroduction(const MorlixChannel* ch) {
    return ch->kind == kMorlixChannelMatch || ch->kind == kMorlixChannelInvite;
}

// "$SENDER" and "$TARGET" as numeric addresses, or the answer's failure text.
const char* ReadIntroduction(Hash* m, uint32_t kind, Address* sender, Address* target) {
    const bool match = kind == kMorlixChannelMatch;
    if (!_MorlixNumericAddress(HashLookup(m, "$SENDER", nullptr), sender))
        return match ? "Invalid $SENDER in MATCH packet" : "Invalid $SENDER in INVITE packet";
    if (!_MorlixNumericAddress(HashLookup(m, "$TARGET", nullptr), target))
        return match ? "Invalid $TARGET in MATCH packet" : "Invalid $TARGET in INVITE packet";
    return nullptr;
}

TSError Introduced(MorlixConnection* c, Hash* m, uint32_t kind) {
    Address sender, target;
    const char* failure = ReadIntroduction(m, kind, &sender, &target);
    if (!failure) {
        const char* method = HashLookup(m, "$METHOD", nullptr);
        // Set only for an INVITE whose "$METHOD" is exactly "TCP"; a missing or different method,
        // or a MATCH, gives 0.
        const uint8_t tcp = kind == kMorlixChannelInvite && method && std::strcmp(method, "TCP") == 0;
        // The roles turn round here: the request's target is our own address and its sender is the
        // peer. The channel is stored before the answer goes out, so when memory runs out the
        // server gets no answer.
        if (!_MorlixMatchChannel(c, kind, 1, tcp, &target, &sender)) return kTSErrMemory;
    }
    const TSError err = _MorlixAnswerRequest(c, m, failure);
    // With a bad address the failure text has been sent as the answer, and the result is that of
    // sending it. No channel is made and no notification follows.
    if (err != kTSNoError || failure) return err;
    _MorlixNotify(c, 0, kind == kMorlixChannelMatch ? 10 : 11);
    // Only a shared connection passes the peer on to the session's procedure, whose error then
    // becomes the result.
    if (c->transport != kMorlixShared) return kTSNoError;
    TSError (*proc)(Endpoint*, const Address*) = kind == kMorlixChannelMatch ? gNT_MatchedProc : gNT_InvitedProc;
    return proc ? proc(c->endpoint, &sender) : kTSNoError;
}

}  // namespace

// Both directions make their channel here under a fresh id. The addresses are duplicated into it,
// so callers may pass locals; neither pointer may be null.
MorlixChannel* _MorlixMatchChannel(MorlixConnection* connection, uint32_t kind, uint8_t completed, uint8_t tcp,
                                   const Address* own, const Address* peer) {
    MorlixChannel* ch = _MorlixChannelMake(connection, kind, _MorlixChannelNextId(connection));
    if (!ch) return nullptr;
    ch->completed = completed;
    ch->tcp = tcp;
    AddressDuplicate(&ch->own, own);
    AddressDuplicate(&ch->peer, peer);
    return ch;
}

TSError _MorlixMatchBegin(MorlixConnection* connection, uint32_t kind, uint8_t tcp, const Address* own,
                          const Address* peer) {
    if (!connection || !peer || (kind != kMorlixChannelMatch && kind != kMorlixChannelInvite)) return kTSErrParam;
    MorlixConnection* c = connection;
    Address self;
    // A null or empty own address falls back to the public address, but only on a shared
    // connection; other transports must name one.
    if (own && !AddressIsEmpty(own)) AddressDuplicate(&self, own);
    else if (c->transport == kMorlixShared) AddressDuplicate(&self, &c->publicAddress);
    else return kTSErrParam;
    MorlixChannel* ch = _MorlixMatchChannel(c, kind, 0, tcp, &self, peer);
    if (!ch) return kTSErrMemory;
    char senderText[kAddressTextSize], targetText[kAddressTextSize];
    AddressTranscribe(&self, senderText);
    AddressTranscribe(peer, targetText);
    Hash* request = HashCreate(HASH_EXTENDED);
    TSError err = request ? kTSNoError : kTSErrMemory;
    // Each insert goes to the front, so the finished order is the reverse: "$SENDER", "$TARGET",
    // then "$METHOD" for a MATCH.
    if (!err && kind == kMorlixChannelMatch) err = HashInsert(request, "$METHOD", "UDP");
    if (!err) err = HashInsert(request, "$TARGET", targetText);
    if (!err) err = HashInsert(request, "$SENDER", senderText);
    if (err) {
        HashDispose(request);
    } else {
        err = _MorlixChannelSeal(c, ch, request, kind == kMorlixChannelMatch ? "MATCH" : "INVITE", "REQUEST",
                                 &ch->pending);
    }
    if (!err) err = _MorlixChannelPacket(c, ch);
    // Whether building, sealing or sending failed, the channel is closed, so no half-started
    // introduction remains.
    if (err) _MorlixChannelClose(c, ch, 0);
    return err;
}

void _MorlixMatchAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (!IsIntroduction(channel) || channel->completed || !_MorlixChannelCurrent(channel, message)) return;
    _MorlixChannelClose(connection, channel, 0);  // done, whatever the server said
}

uint8_t _MorlixMatchCheck(MorlixConnection* connection, uint32_t kind, uint8_t* tcp, Address* own, Address* peer) {
    // The outputs are cleared before any early return, so a caller that gets 0 reads empty
    // addresses. Each output pointer may be null.
    if (own) AddressComposeEmpty(own);
    if (peer) AddressComposeEmpty(peer);
    if (tcp) *tcp = 0;
    if (!connection) return 0;
    MorlixChannel* newest = nullptr;
    // The first match is taken as the newest, which depends on the list being linked newest first.
    for (MorlixChannel* ch = connection->channels; ch && !newest; ch = ch->link)
        if (ch->kind == kind && ch->completed) newest = ch;
    if (!newest) return 0;
    // Copied out before the loop below, which closes this channel as well.
    if (own) AddressDuplicate(own, &newest->own);
    if (peer) AddressDuplicate(peer, &newest->peer);
    if (tcp) *tcp = newest->tcp;
    // Only the newest introduction is followed; older ones are stale.
    for (MorlixChannel* ch = connection->channels; ch;) {
        MorlixChannel* next = ch->link;
        // Completed channels of both kinds go, not just the kind asked for: a MATCH check also
        // discards an INVITE that is waiting.
        if (IsIntroduction(ch) && ch->completed) _MorlixChannelClose(connection, ch, 0);
        ch = next;
    }
    return 1;
}

TSError _MorlixRecv_MATCH(MorlixConnection* connection, Hash* message) {
    return Introduced(connection, message, kMorlixChannelMatch);
}

TSError _MorlixRecv_INVITE(MorlixConnection* connection, Hash* message) {
    return Introduced(connection, message, kMorlixChannelInvite);
}

TSError MorlixMatchBegin(MorlixConnection* connection, const Address* own, const Address* peer) {
    return _MorlixMatchBegin(connection, kMorlixChannelMatch, 0, own, peer);
}

TSError MorlixInviteBegin(MorlixConnection* connection, uint8_t tcp, const Address* own, const Address* peer) {
    return _MorlixMatchBegin(connection, kMorlixChannelInvite, tcp, own, peer);
}

uint8_t MorlixMatchCheck(MorlixConnection* connection, Address* own, Address* peer) {
    return _MorlixMatchCheck(connection, kMorlixChannelMatch, nullptr, own, peer);
}

uint8_t MorlixInviteCheck(MorlixConnection* connection, uint8_t* tcp, Address* own, Address* peer) {
    return _MorlixMatchCheck(connection, kMorlixChannelInvite, tcp, own, peer);
}
