// What a member does on each administration message: joins, arrivals and departures, pings,
// password, lock and bans, gap repair, the relay and alias probes.
#include <cstring>

#include "session/admin_message.h"
#include "session/byte_order.h"
#include "tessera/internal/session.h"

using namespace session;

// Applies received administration messages to the session. A handler reads the message again,
// checks the sender and the session's state, changes members, bans, lock or password, and gives up
// the element by freeing it or reusing it for the answer. A join goes from Hello to its answer
// and, when others are present, on through Ready and its answer. Password and lock changes carry
// stamps so that the newest wins, and their answers clear bits in a mask of members still awaited.
// A refused join leaves its code in joinResult and, for a ban, the reason in this buffer.
char gNT_BanReason[256] = {};

namespace {

constexpr uint32_t kHellosPerSecond = 8;
constexpr int32_t kPingAnswerMost = 4999;

// The unpack result can be ignored because Dispatch has already unpacked the same bytes with the
// same length and dropped the message on failure.
AdminMessage Read(const void* message, uint32_t length) {
    AdminMessage m;
    AdminUnpack(static_cast<const uint8_t*>(message), length, &m);
    return m;
}

DatagramElement* Datagram(NetworkQueueElement* e) { return reinterpret_cast<DatagramElement*>(e); }

// A null selfState counts as inactive, so callers can compare states without a null test of their
// own.
uint16_t SelfState(NT_Session* s) { return s->selfState ? *s->selfState : uint16_t(kNTStateInactive); }

// Indexes may come straight from a message, so the range test has to precede the mask test.
bool Active(NT_Session* s, uint16_t member) { return member < s->maxMembers && AtomicMaskTest(&s->activeMask, member); }

bool FromLeader(NT_Session* s, const NT_Member* sender) { return sender && sender->index == s->leader; }

// Newer-stamp rule: s is newer than the current c when c is 0 or c - s is negative.
bool Newer(uint32_t s, uint32_t c) { return c == 0 || int32_t(c - s) < 0; }

// At most kHellosPerSecond Hellos a second from one address and port.
bool HelloAllowed(NT_Session* s, const Address* from) {
    const uint32_t second = TimerGetElapsedSeconds();
    NT_HelloSource* slot = nullptr;
    // One pass looks for the sender's own slot and for the slot with the lowest second. Starting
    // from entry 0 means there is one to take over when the sender is new; the address it held
    // loses its count.
    NT_HelloSource* oldest = &s->helloSources[0];
    for (NT_HelloSource& h : s->helloSources) {
        // The empty test keeps an empty peer address from matching a slot that is not in use.
        if (AddressCompare(&h.address, from) && !AddressIsEmpty(&h.address)) slot = &h;
        if (h.second < oldest->second) oldest = &h;
    }
    if (!slot) {
        slot = oldest;
        AddressDuplicate(&slot->address, from);
        slot->second = second;
        slot->count = 0;
    }
    if (slot->second != second) {
        slot->second = second;
        slot->count = 0;
    }
    // The count restarts whenever the clock second changes. Within one second the eighth Hello
    // passes and the ninth does not.
    return ++slot->count <= kHellosPerSecond;
}

void SendWholeBanTable(NT_Session* s, uint16_t member) { _NT_AdminDoBan(s, 1u << member, s->bans, kNTBanEntries, 1, 1); }

// The answer a Hello gets, or 0 to admit it; 1 redirects to the leader.
int32_t HelloAnswer(NT_Session* s, const AdminMessage& m, const Address* from, const char** reason) {
    // The first failing test decides the answer, so the order is part of the protocol. A wrong
    // kind is reported by whichever active member was asked, while lock, ban and password are
    // judged by the leader alone.
    if (SelfState(s) != kNTStateActive) return kNTErrNoAnswer;
    // A member left alone after its leader went holds no session to join.
    if (s->memberCount <= 1 && s->self != s->host) return kNTErrNoAnswer;
    if (std::strncmp(m.text, s->kind, kNTTextSize) != 0) return kNTErrWrongKind;
    if (s->self != s->leader) return 1;  // the leader checks the rest
    if (s->locked) return kNTErrLocked;
    // The reason is borrowed from the ban entry, not copied, so it has to be used before the entry
    // changes.
    if (const NT_BanEntry* ban = _NT_SessionBanLookup(s, from)) {
        *reason = ban->reason;
        return kNTErrBanned;
    }
    // With an empty session password this test is skipped, whatever the Hello carried.
    if (s->password[0] && std::strncmp(m.password, s->password, kNTTextSize) != 0) return kNTErrPassword;
    return 0;
}

// Checks a join answer before its numbers size loops and index arrays. With 4 slots, member and
// joiner must be two different numbers from 0 to 3, both present in the mask; the range tests come
// before the shifts that use them. The stamp must equal joinStamp, so an answer to an earlier
// attempt is refused.
bool JoinAnswerSound(NT_Session* s, const AdminMessage& m) {
    if (m.slots < 1 || m.slots > kNTMaxMembers || m.slots > s->allocatedMembers) return false;
    if (m.member >= m.slots || m.joiner >= m.slots || m.member == m.joiner) return false;
    if (!((m.mask >> m.member) & 1u) || !((m.mask >> m.joiner) & 1u)) return false;
    return m.stamp == s->joinStamp;
}

// Delivers an unwrapped datagram as if it had come straight from origin, by giving it origin's
// address as its peer before the receive chain sees it. The bytes are transformed in place and the
// element is given up, so a caller that still needs either must forward first or feed a copy.
void FeedRelayed(NT_Session* s, NetworkQueueElement* e, uint16_t origin, uint32_t received) {
    DatagramElement* d = Datagram(e);
    AddressDuplicate(&d->peer, &s->members[origin].address);
    _EncryptData(d->data, uint16_t(d->length), 1);
    _NT_SessionRecvChain(s, e, received, 1);
}

}  // namespace

extern "C" {

TS_API void _NT_AdminOnHello(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element) {
    (void)sender;
    const AdminMessage m = Read(message, length);
    Address from;
    // Copied out because the element is handed over for the answer while the address is still
    // needed.
    AddressDuplicate(&from, &Datagram(element)->peer);
    // Above the limit the Hello is dropped without an answer.
    if (!HelloAllowed(session, &from)) return _NT_SessionFreeElement(session, element);
    const char* reason = nullptr;
    int32_t result = HelloAnswer(session, m, &from, &reason);
    uint16_t joiner = 0;
    if (result == 0) {
        result = _NT_MemberStateJoin(session, &joiner, &from);
        // Only the leader gets here with result 0. Two members after the join means the leader was
        // alone, so nobody else has to learn of the joiner and it is brought in at once, without a
        // Ready round. The mask test leaves out a joiner whose slot is already active.
        if (result == 0 && session->memberCount == 2 && !AtomicMaskTest(&session->activeMask, joiner)) {
            _NT_SessionChangePreflight(session, nullptr, joiner, &from, 0);
            SendWholeBanTable(session, joiner);
        }
    }
    _NT_AdminDoHelloResp(session, element, &from, result, joiner, m.stamp, reason);
}

TS_API void _NT_AdminOnHelloResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                 NetworkQueueElement* element) {
    (void)sender;
    const AdminMessage m = Read(message, length);
    const NT_Member* host = _NT_SessionMemberAt(session, 0);
    // Slot 0 holds the address being asked to join. An answer from elsewhere, or one that arrives
    // after this member has stopped joining, is dropped.
    if (SelfState(session) != kNTStateJoining || !host || !AddressCompare(&Datagram(element)->peer, &host->address))
        return _NT_SessionFreeElement(session, element);
    const auto* bytes = static_cast<const uint8_t*>(message);
    // A redirect puts the leader's address in slot 0 and sends the Hello again in the same
    // element. The address check above then expects the next answer from the leader. The critical
    // section keeps the address from being seen half replaced by code that takes the same section.
    if (m.result == 1) {
        Address leader;
        _NT_AdminUnpackAddress(bytes, kHelloRespSize, &leader);
        AtomicEnterCritical();
        AddressDuplicate(&session->members[0].address, &leader);
        AtomicLeaveCritical();
        _NT_AdminDoHello(session, element);
        return;
    }
    if (m.result == 0) {
        if (!JoinAnswerSound(session, m)) return _NT_SessionFreeElement(session, element);
        Address list[kNTMaxMembers];
        uint32_t offset = kHelloRespSize;
        // Each call returns the offset of the next address, so the list has to be read in slot
        // order. An empty slot still takes up its 4 length bytes.
        for (uint16_t i = 0; i < m.slots; ++i) offset = _NT_AdminUnpackAddress(bytes, offset, &list[i]);
        // Mirrors the leader's side in _NT_AdminOnHello: with 2 members the joiner is active
        // immediately, with 3 or more it stays ready until the Ready answer arrives.
        const uint16_t state = m.count < 3 ? kNTStateActive : kNTStateReady;
        _NT_SessionStatePreflight(session, m.mask, 0, m.slots, m.joiner, m.member, state, list);
        NT_ToleranceInfo tolerance;
        std::memcpy(tolerance.slots, m.tolerance, sizeof tolerance.slots);
        NT_SetToleranceInfo(session, &tolerance);
        std::memcpy(session->uniqueID, m.uniqueID, 16);
        const uint32_t now = _NT_SessionTimerStamp(session);
        // m.stamp is this member's own Hello stamp, sent back by the other side, so now minus
        // m.stamp spans the round trip, and m.clock is the remote clock that goes with it.
        _NT_LatencyTimerSeed(&session->clockBase, &session->latency, 1, 1, m.stamp, now, m.clock);
        session->lastClock = 0;
        // Taking over the stamp makes _NT_AdminOnPass ignore a password change that is not newer
        // than the one already in force when this member joined.
        session->passChangeTime = m.passStamp;
        return _NT_SessionFreeElement(session, element);
    }
    // Any other result refuses the join, so the host's and this member's own entries are removed
    // again. The ban text is stored before joinResult is set.
    _NT_MemberStateRemove(session, session->host);
    _NT_MemberStateRemove(session, session->self);
    if (m.result == kNTErrBanned) {
        std::memset(gNT_BanReason, 0, sizeof gNT_BanReason);
        // At most 255 bytes go into the zeroed 256-byte buffer, so the text stays terminated.
        std::memcpy(gNT_BanReason, m.text, strnlen(m.text, 255));
    }
    session->joinResult = m.result;
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnReady(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element) {
    (void)message;
    (void)length;
    if (session->self != session->leader) return _NT_SessionFreeElement(session, element);
    if (sender->state == kNTStateJoining) {
        if (_NT_MemberStateReady(session, sender->index) == kTSNoError) {
            // The element goes along with the change instead of being answered here; only a failed
            // step to ready is answered at once.
            _NT_SessionChangePreflight(session, element, sender->index, &sender->address, 1);
            SendWholeBanTable(session, sender->index);
        } else {
            _NT_AdminDoReadyResp(session, element, kNTErrNotMember, sender->index);
        }
    } else if (sender->state == kNTStateActive) {
        // A member that is already active has repeated its Ready, so it gets success again and no
        // second change is started.
        _NT_AdminDoReadyResp(session, element, 0, sender->index);
    } else {
        _NT_SessionFreeElement(session, element);
    }
}

TS_API void _NT_AdminOnReadyResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                 NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    // Requiring the ready state makes a repeated answer harmless once this member is active.
    if (sender->index == session->host && SelfState(session) == kNTStateReady) {
        if (m.result == 0) {
            _NT_SessionStateActive(session);
        } else {
            // A refusal at this stage clears every valid slot, because the whole member list was
            // already taken over with the join answer.
            for (uint16_t i = 0; i < session->maxMembers; ++i)
                if (AtomicMaskTest(&session->validMask, i)) _NT_MemberStateRemove(session, i);
            session->joinResult = m.result;
        }
    }
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnLeave(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element) {
    const uint16_t m = Read(message, length).member;
    if (m >= session->maxMembers) return _NT_SessionFreeElement(session, element);
    const bool fromLeader = FromLeader(session, sender);
    if (m == session->self || m == session->leader) {
        // Only the leader ends the session, or drops this member.
        if (!fromLeader) return _NT_SessionFreeElement(session, element);
        _NT_SessionDisconnectMember(session, session->self);
    } else {
        const NT_ChangeRecord& c = session->changes[m];
        // A change record with a start but no address is a departure already under way, so a
        // repeated Leave does not start another.
        if ((c.start && AddressIsEmpty(&c.address)) || !Active(session, m))
            return _NT_SessionFreeElement(session, element);
        // The leader turns the departure into a change, with a null address because nobody takes
        // the slot. Other members act only on word from the leader or from the departing member
        // itself.
        if (session->self == session->leader) {
            _NT_SessionChangePreflight(session, nullptr, m, nullptr, 0);
        } else if (fromLeader || sender->index == m) {
            _NT_MemberStateLeave(session, m);
        } else {
            return _NT_SessionFreeElement(session, element);
        }
    }
    _NT_AdminDoLeaveResp(session, element, sender->index, m);
}

TS_API void _NT_AdminOnLeaveResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                 NetworkQueueElement* element) {
    const uint16_t m = Read(message, length).member;
    // Two cases are told apart by the member named. The leader's answer about another member
    // removes that member here too; an answer about this member completes its own departure, but
    // only if it is leaving.
    if (m != session->self && Active(session, m) && FromLeader(session, sender))
        _NT_MemberStateLeave(session, m);
    else if (m == session->self && SelfState(session) == kNTStateLeaving)
        _NT_MemberStateRemove(session, session->self);
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnChange(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                              NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    if (!FromLeader(session, sender) || m.member >= session->maxMembers)
        return _NT_SessionFreeElement(session, element);
    Address address;
    _NT_AdminUnpackAddress(message, kAdminHeadSize + 8, &address);
    // The old occupant leaves before the new address goes in, so a change with an empty address is
    // a plain departure. A change that names this member's own slot alters nothing but is still
    // answered, with the stamp that identifies the change.
    if (m.member != session->self) {
        _NT_MemberStateLeave(session, m.member);
        if (!AddressIsEmpty(&address)) _NT_MemberStateInsert(session, m.member, &address);
    }
    _NT_AdminDoChangeResp(session, element, sender->index, m.member, m.stamp);
}

TS_API void _NT_AdminOnChangeResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                  NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    // A member still joining answers too: joiners that arrive together are told of each
    // other, and each change waits for the other's answer.
    if (SelfState(session) != kNTStateActive || !AtomicMaskTest(&session->validMask, sender->index))
        return _NT_SessionFreeElement(session, element);
    _NT_SessionChangeResponse(session, element, m.member, m.stamp, sender->index);
}

TS_API void _NT_AdminOnPing(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                            NetworkQueueElement* element, uint8_t asRequest) {
    const AdminMessage m = Read(message, length);
    // A ping of our own goes back with the answer, so this side gets a measurement too. Bit 0 of
    // pingFlags, when set, holds it back.
    if (!AtomicMaskTest(&sender->pingFlags, 0) && Active(session, sender->index))
        _NT_AdminDoPing(session, sender->index, 1);
    _NT_AdminDoPingResp(session, element, sender->index, m.stamp, asRequest);
}

TS_API void _NT_AdminOnPingResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                NetworkQueueElement* element, uint8_t asResponse) {
    const AdminMessage m = Read(message, length);
    const uint32_t now = _NT_SessionTimerStamp(session);
    // The stamp is this member's own, returned by the sender. The signed difference survives a
    // wrap of the timer: now 100 and stamp 0xFFFFFFF6 give 110. Negative ages and those above 4999
    // are ignored.
    const int32_t age = int32_t(now - m.stamp);
    if (age >= 0 && age <= kPingAnswerMost) {
        _NT_SessionPingPostflight(session, sender->index, asResponse, m.stamp, m.clock, now);
        if (!asResponse) {
            // Moving the send stamp back by one turns a zero round trip into 1: sent and received
            // at 700 is recorded as 699 to 700.
            const uint32_t sent = now == m.stamp ? m.stamp - 1 : m.stamp;
            _NT_LatencyStatsTime(&session->latency, 0, sent, now);
            _NT_LatencyStatsTime(&sender->latency, 0, sent, now);
        }
    }
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnPass(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                            NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    // The signed comparison holds across a wrap: stamp 5 against a current 0xFFFFFFF0 gives -21
    // and counts as newer. An equal nonzero stamp does not, so a repeat changes nothing and raises
    // no second event.
    if (Newer(m.stamp, session->passChangeTime)) {
        // Clearing the whole field first leaves no tail of a longer old password behind the new
        // one.
        std::memset(session->password, 0, sizeof session->password);
        std::memcpy(session->password, m.text, strnlen(m.text, kNTTextSize - 1));
        session->passChangeTime = m.stamp;
        session->passChangeMember = sender->index;
        // A newer change replaces one this member may have sent itself, so it stops waiting for
        // answers to its own.
        session->passChangeMask = 0;
        _NT_SessionEventCallback(session, sender->index, kNTEventPassword);
    }
    // Outdated changes are answered as well, with their own stamp, so that the sender need not
    // keep waiting.
    _NT_AdminDoPassResp(session, element, sender->index, m.stamp);
}

TS_API void _NT_AdminOnPassResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    // Only answers to the current change count; the stamp sorts out late ones to an earlier
    // change.
    if (session->passChangeMask && m.stamp == session->passChangeTime) {
        AtomicMaskClear(&session->passChangeMask, sender->index);
        // Members that have gone will not answer, so they are dropped from the wait. With mask
        // 1110, an answer from member 1 and valid mask 0111, only 0100 remains.
        session->passChangeMask &= session->validMask;
    }
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnLock(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                            NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    // Follows the same stamp rule as the password: the newest change wins, and an older one is
    // answered without being applied.
    if (Newer(m.stamp, session->lockChangeTime)) {
        session->locked = m.flag;
        session->lockChangeTime = m.stamp;
        session->lockChangeMember = sender->index;
        session->lockChangeMask = 0;
        _NT_SessionEventCallback(session, sender->index, kNTEventLock);
    }
    _NT_AdminDoLockResp(session, element, sender->index, m.stamp);
}

TS_API void _NT_AdminOnLockResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    if (session->lockChangeMask && m.stamp == session->lockChangeTime) {
        AtomicMaskClear(&session->lockChangeMask, sender->index);
        // As with the password, departed members are no longer waited for.
        session->lockChangeMask &= session->validMask;
    }
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnBan(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                           NetworkQueueElement* element) {
    // Dispatch has dropped messages shorter than kAdminHeadSize, so the subtraction cannot wrap.
    _NT_AdminUnpackBans(session, static_cast<const uint8_t*>(message) + kAdminHeadSize, length - kAdminHeadSize);
    _NT_SessionEventCallback(session, sender->index, kNTEventBans);
    _NT_AdminDoBanResp(session, element, sender->index);
}

TS_API void _NT_AdminOnBanResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                               NetworkQueueElement* element) {
    (void)sender;
    (void)message;
    (void)length;
    // No mask of outstanding answers is kept for bans in this handler, so the answer only has to
    // be freed.
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnHint(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                            NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    _NT_SessionHandleHint(session, sender->index, m.flag, m.base, m.mask);
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnRelay(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element, uint8_t asRequest) {
    const AdminMessage m = Read(message, length);
    const uint16_t origin = m.member;
    uint32_t bitmap = m.mask;
    const bool leader = session->self == session->leader;
    const uint32_t wrapped = length - kRelayHeadSize;
    // Only the leader passes traffic on and only it is believed about where traffic came from.
    const bool trusted = leader ? sender->index == origin : FromLeader(session, sender);
    if (!trusted || wrapped < kNTHeaderSize || origin >= session->maxMembers || origin == session->self ||
        !AtomicMaskTest(&session->validMask, origin))
        return _NT_SessionFreeElement(session, element);
    // Clearing the bit also reports whether it was set. From here on bitmap holds only the other
    // targets.
    const bool forMe = AtomicMaskClear(&bitmap, session->self);
    const auto* inner = static_cast<const uint8_t*>(message) + kRelayHeadSize;
    const uint16_t kind = _NT_PacketGetKindFromBuffer(inner) & kNTKindMask;
    const uint16_t id = _NT_PacketGetThisFromBuffer(inner);
    DatagramElement* d = Datagram(element);
    const uint32_t received = _NT_ElementInfo(element)->sendTime;
    if (!asRequest) {
        if (kind != kNTKindPacket) return _NT_SessionFreeElement(session, element);
        std::memmove(d->data, inner, wrapped);
        d->length = wrapped;
        // Only the leader forwards, and only to active members; elsewhere onward is 0.
        const uint32_t onward = leader ? bitmap & session->activeMask : 0;
        // Forwarding has to come before FeedRelayed, which transforms the bytes and gives up the
        // element.
        if (onward) _NT_AdminDoRelay(session, element, origin, onward);
        if (forMe) return FeedRelayed(session, element, origin, received);
        return _NT_SessionFreeElement(session, element);
    }
    if (kind != kNTKindRequest && kind != kNTKindResponse) {
        _NT_SessionSendResponse(session, sender->index, element, nullptr, 0, 0);
        return;
    }
    std::memmove(d->data, inner, wrapped);
    d->length = wrapped;
    if (forMe) {
        // The element itself is needed for the relay answer, so a copy is delivered. Without a
        // free element of sufficient capacity, the answer names kind and id, which makes the other
        // side send the datagram again; zeros there mean it was taken.
        auto* copy = reinterpret_cast<DatagramElement*>(QueueRemove(&session->freeQueue));
        if (copy && copy->capacity >= wrapped) {
            std::memcpy(copy->data, d->data, wrapped);
            copy->length = wrapped;
            FeedRelayed(session, &copy->element, origin, received);
            _NT_AdminDoRelayResp(session, element, sender->index, bitmap, 0, 0, 0);
        } else {
            if (copy) _NT_SessionFreeElement(session, &copy->element);
            _NT_AdminDoRelayResp(session, element, sender->index, bitmap, kind, id, 0);
        }
        return;
    }
    uint16_t target = 0;
    // A request or response goes to exactly one target. Removing the lowest set bit must leave
    // nothing: 0100 & 0011 is 0 and passes, while 0110 & 0101 leaves 0100 and does not.
    if (leader && _NT_SessionGetFirstMember(bitmap, &target) && (bitmap & (bitmap - 1)) == 0) {
        NT_Member* t = &session->members[target];
        const bool passed = Active(session, target) && _NT_AdminDoRelay(session, element, origin, 1u << target) == 0;
        if (passed) {
            // The target's entry remembers the last response passed on for this sender. It is
            // returned with the answer even when forwarding fails, so the sender still learns how
            // far its responses got.
            if (kind == kNTKindResponse) t->relayIDs[sender->index & 31] = id;
            _NT_AdminDoRelayResp(session, element, sender->index, bitmap, 0, 0, t->relayIDs[sender->index & 31]);
        } else {
            _NT_AdminDoRelayResp(session, element, sender->index, bitmap, kind, id, t->relayIDs[sender->index & 31]);
        }
        return;
    }
    // Reached when this member is not the leader or the targets are not exactly one; the datagram
    // is reported back as not passed on.
    _NT_AdminDoRelayResp(session, element, sender->index, bitmap, kind, id, 0);
}

TS_API void _NT_AdminOnRelayResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                 NetworkQueueElement* element, uint8_t asResponse) {
    const AdminMessage m = Read(message, length);
    const uint32_t active = m.mask & session->activeMask;
    uint16_t t = 0;
    if (asResponse && FromLeader(session, sender) && _NT_SessionGetFirstMember(active, &t) && t < session->maxMembers) {
        NT_Member* member = &session->members[t];
        // The id on the wire is the short form, so it is extended with the member's last
        // acknowledged response as reference before that response is marked done.
        if (m.lastRelayed)
            _NT_SessionDoneResponse(session, _NT_SessionPacketExtrapolate(m.lastRelayed, member->ackedResponseID), member);
        // Kind and id are both 0 when the relay succeeded, so nothing is sent again in that case.
        if ((m.kind == kNTKindRequest || m.kind == kNTKindResponse) && m.id != 0) {
            const bool request = m.kind == kNTKindRequest;
            // Requests and responses are numbered separately, so the reference counter and the
            // queue searched must both follow the kind.
            const uint32_t id =
                _NT_SessionPacketExtrapolate(m.id, request ? member->ackedRequestID : member->ackedResponseID);
            _NT_SessionRelayAgain(session, t, request ? &member->outgoingRequests : &member->outgoingResponses, id);
        }
    }
    _NT_SessionFreeElement(session, element);
}

TS_API void _NT_AdminOnAlias(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                             NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    Address address;
    _NT_AdminUnpackAddress(message, kAdminHeadSize + 8, &address);
    _NT_SessionAliasSelf(session, sender->index, m.flag ? 1 : 0, uint8_t(m.stamp), &address);
    // The full stamp and the address go back as received, although only the stamp's low byte is
    // passed on above; the prober needs both to match the answer to its probe.
    _NT_AdminDoAliasResp(session, element, sender->index, m.stamp, &address);
}

TS_API void _NT_AdminOnAliasResp(NT_Session* session, NT_Member* sender, const void* message, uint32_t length,
                                 NetworkQueueElement* element) {
    const AdminMessage m = Read(message, length);
    Address address;
    _NT_AdminUnpackAddress(message, kAdminHeadSize + 8, &address);
    // This answer may arrive through an address not yet confirmed. Dispatch keeps the sender for
    // this code alone in that case, so the stamp has to be passed on for checking.
    _NT_SessionAliasPostflight(session, sender->index, m.stamp, &address);
    _NT_SessionFreeElement(session, element);
}

}  // extern "C"
