// The writers of the administration messages: each builds its message and hands it to the
// session send function that carries it.
#include <cstring>

#include "session/admin_message.h"
#include "tessera/internal/session.h"

using namespace session;

namespace {

// Builds each administration message on the stack and hands it to a session send function. A
// writer fills an AdminMessage, Built packs the head and fixed part, and messages with a tail get
// it appended at b.length before the send. A writer that takes an element passes it on to the
// send, or frees it when it returns early because the member is gone; the others pass nullptr.
// Messages that go to an address instead of a member index use _NT_SessionSendRaw.
constexpr uint8_t kAdmin = 0;

// A message's head and fixed part, with room behind for its tail.
struct Built {
    // Not initialised: only the first length bytes are meaningful, and an appended tail must raise
    // length or be added to it at the send.
    uint8_t bytes[kNTPayloadMax];
    uint32_t length = 0;
    explicit Built(const AdminMessage& m) { length = AdminPack(m, bytes, sizeof bytes); }
    uint16_t Length() const { return uint16_t(length); }
};

// Everything but the code keeps its zero default, so a field that a writer does not set goes out
// as zero.
AdminMessage Message(uint16_t code) {
    AdminMessage m;
    m.code = code;
    return m;
}

}  // namespace

extern "C" {

TS_API TSError _NT_AdminDoHello(NT_Session* session, NetworkQueueElement* element) {
    AdminMessage m = Message(kAdminHello);
    m.stamp = _NT_SessionTimerStamp(session);
    // Kept in the session because the HelloResp echoes this stamp. It is set before the host
    // lookup, so it changes even when no Hello is sent.
    session->joinStamp = m.stamp;
    std::memcpy(m.text, session->kind, sizeof session->kind);
    std::memcpy(m.password, session->password, sizeof session->password);
    Built b(m);
    const NT_Member* host = _NT_SessionMemberAt(session, 0);
    if (!host) {
        _NT_SessionFreeElement(session, element);
        return kNTErrNotMember;
    }
    Address to;
    AddressDuplicate(&to, &host->address);
    return _NT_SessionSendRaw(session, &to, element, b.bytes, b.Length(), kAdmin, 0);
}

TS_API TSError _NT_AdminDoHelloResp(NT_Session* session, NetworkQueueElement* element, const Address* to,
                                    int32_t result, uint16_t joiner, uint32_t joinStamp, const char* reason) {
    AdminMessage m = Message(kAdminHelloResp);
    m.result = result;
    // These members belong to the accepted form alone; for any other result AdminPack would not
    // write them.
    if (result == 0) {
        m.mask = session->validMask;
        m.slots = session->maxMembers;
        m.count = session->memberCount;
        m.member = session->self;
        m.joiner = joiner;
        std::memcpy(m.tolerance, session->tolerance.slots, sizeof m.tolerance);
        m.stamp = joinStamp;
        m.clock = _NT_SessionTimerStamp(session);
        m.passStamp = session->passChangeTime;
        std::memcpy(m.uniqueID, session->uniqueID, 16);
    } else if (result == kNTErrBanned && reason) {
        // The text starts zeroed and at most 255 characters are copied, so the last byte stays a
        // terminator.
        std::strncpy(m.text, reason, sizeof m.text - 1);
    }
    Built b(m);
    if (result == 0) {
        // Vacant slots are packed too, as null addresses, because the reader expects slots entries
        // and an entry's position is its member index. With maxMembers 4 and members 0 and 2
        // valid, the tail is address, null, address, null.
        for (uint16_t i = 0; i < session->maxMembers; ++i) {
            const bool valid = AtomicMaskTest(&session->validMask, i);
            b.length = _NT_AdminPackAddress(b.bytes, b.length, valid ? &session->members[i].address : nullptr);
        }
    } else if (result == 1) {
        const NT_Member* leader = _NT_SessionMemberAt(session, session->leader);
        // Exactly one entry, even when the leader is not found, to match the count of 1 that
        // AdminPack wrote at byte 12.
        b.length = _NT_AdminPackAddress(b.bytes, b.length, leader ? &leader->address : nullptr);
    }
    Address copy;
    AddressDuplicate(&copy, to);
    return _NT_SessionSendRaw(session, &copy, element, b.bytes, b.Length(), kAdmin, 0);
}

TS_API TSError _NT_AdminDoReady(NT_Session* session, NetworkQueueElement* element) {
    Built b(Message(kAdminReady));
    return _NT_SessionSendPacket(session, 1u << session->host, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoReadyResp(NT_Session* session, NetworkQueueElement* element, int32_t result, uint16_t member) {
    AdminMessage m = Message(kAdminReadyResp);
    m.result = result;
    Built b(m);
    // The mask keeps the shift below 32, the width of the bitmap; a shift of 32 or more is
    // undefined.
    return _NT_SessionSendPacket(session, 1u << (member & 31), element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoLeave(NT_Session* session, uint32_t bitmap, uint16_t member) {
    AdminMessage m = Message(kAdminLeave);
    m.member = member;
    Built b(m);
    return _NT_SessionSendPacket(session, bitmap, nullptr, b.bytes, b.Length(), kAdmin);
}

// Here to is the member who gets the answer, and member is the index the message speaks of.
TS_API TSError _NT_AdminDoLeaveResp(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member) {
    const NT_Member* m = _NT_SessionMemberAt(session, to);
    if (!m) {
        _NT_SessionFreeElement(session, element);
        return kNTErrNotMember;
    }
    AdminMessage message = Message(kAdminLeaveResp);
    message.member = member;
    Built b(message);
    Address address;
    AddressDuplicate(&address, &m->address);
    return _NT_SessionSendRaw(session, &address, element, b.bytes, b.Length(), kAdmin, 1);
}

TS_API TSError _NT_AdminDoChange(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member,
                                 uint32_t stamp, const Address* address) {
    AdminMessage m = Message(kAdminChange);
    m.stamp = stamp;
    m.member = member;
    Built b(m);
    // The Change layout asks for one packed Address, and AdminUnpack refuses the message if the
    // tail is not exactly that.
    b.length = _NT_AdminPackAddress(b.bytes, b.length, address);
    return _NT_SessionSendRequest(session, to, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoChangeResp(NT_Session* session, NetworkQueueElement* element, uint16_t to, uint16_t member,
                                     uint32_t stamp) {
    AdminMessage m = Message(kAdminChangeResp);
    m.stamp = stamp;
    m.member = member;
    Built b(m);
    return _NT_SessionSendResponse(session, to, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoPing(NT_Session* session, uint16_t member, uint8_t asRequest) {
    // Also keeps the shift at the end to an index that has a member, which is why it needs no
    // mask.
    if (!_NT_SessionMemberAt(session, member)) return kNTErrNotMember;
    _NT_SessionPingPreflight(session, member, asRequest);
    AdminMessage m = Message(kAdminPing);
    // Read after the preflight, so the time spent there is not counted in the stamp that the
    // PingResp echoes.
    m.stamp = _NT_SessionTimerStamp(session);
    Built b(m);
    return asRequest ? _NT_SessionSendRequest(session, member, nullptr, b.bytes, b.Length(), kAdmin)
                     : _NT_SessionSendPacket(session, 1u << member, nullptr, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoPingResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t echo,
                                   uint8_t asResponse) {
    AdminMessage m = Message(kAdminPingResp);
    // The stamp returns the pinger's own clock unchanged, while clock adds the answerer's, so the
    // pinger gets both readings in one message.
    m.stamp = echo;
    m.clock = _NT_SessionTimerStamp(session);
    Built b(m);
    return asResponse ? _NT_SessionSendResponse(session, member, element, b.bytes, b.Length(), kAdmin)
                      : _NT_SessionSendPacket(session, 1u << (member & 31), element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoPass(NT_Session* session, uint32_t bitmap, const char* password, uint32_t stamp) {
    AdminMessage m = Message(kAdminPass);
    m.stamp = stamp;
    // Copies at most 31 characters into zeroed text, so the 32-byte field stays terminated. A null
    // password is sent as an empty one.
    if (password) std::strncpy(m.text, password, 31);
    Built b(m);
    return _NT_SessionSendRequests(session, bitmap, nullptr, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoPassResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp) {
    AdminMessage m = Message(kAdminPassResp);
    m.stamp = stamp;
    Built b(m);
    return _NT_SessionSendResponse(session, member, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoBan(NT_Session* session, uint32_t bitmap, const NT_BanEntry* table, uint32_t count,
                              uint8_t toOneMember, uint8_t insert) {
    Built b(Message(kAdminBan));
    uint32_t index = 0;
    // Holds the length of the ban tail alone; b.length stays at the 4-byte head, and the two are
    // added at each send.
    uint32_t length = 0;
    if (!toOneMember) {
        // The form for several members goes out as a single message to the whole bitmap, with this
        // session's own index in place of an addressee's.
        _NT_AdminPackBans(b.bytes + b.length, &length, table, &index, count, insert, session->self);
        return _NT_SessionSendRequests(session, bitmap, nullptr, b.bytes, uint16_t(b.length + length), kAdmin);
    }
    uint16_t member = 0;
    if (!_NT_SessionGetFirstMember(bitmap, &member)) return kNTErrNotMember;
    // Sends the table to one member in as many requests as it takes. The index carries the
    // position from round to round, while each tail is written over the previous one behind the
    // same head.
    for (;;) {
        const uint8_t more = _NT_AdminPackBans(b.bytes + b.length, &length, table, &index, count, insert, member);
        const TSError error =
            _NT_SessionSendRequest(session, member, nullptr, b.bytes, uint16_t(b.length + length), kAdmin);
        // The first failed send ends the loop, so the entries after it are not sent.
        if (error || !more) return error;
    }
}

TS_API TSError _NT_AdminDoBanResp(NT_Session* session, NetworkQueueElement* element, uint16_t member) {
    Built b(Message(kAdminBanResp));
    return _NT_SessionSendResponse(session, member, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoLock(NT_Session* session, uint32_t bitmap, uint8_t lock, uint32_t stamp) {
    AdminMessage m = Message(kAdminLock);
    m.stamp = stamp;
    // Any nonzero lock goes out as 1, so the byte sent does not depend on which true value the
    // caller used.
    m.flag = lock ? 1 : 0;
    Built b(m);
    return _NT_SessionSendRequests(session, bitmap, nullptr, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoLockResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp) {
    AdminMessage m = Message(kAdminLockResp);
    m.stamp = stamp;
    Built b(m);
    return _NT_SessionSendResponse(session, member, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoHint(NT_Session* session, NetworkQueueElement* element, uint16_t member,
                               uint8_t requestStream, uint32_t gapBase, uint32_t gapMask) {
    AdminMessage m = Message(kAdminHint);
    m.base = gapBase;
    m.mask = gapMask;
    m.flag = requestStream ? 1 : 0;
    Built b(m);
    // A Hint travels as a plain packet in both directions; the flag byte tells whether the gap
    // concerns requests (1) or responses (0).
    return _NT_SessionSendPacket(session, 1u << (member & 31), element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoRelayResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t bitmap,
                                    uint16_t kind, uint16_t id, uint16_t lastRelayed) {
    AdminMessage m = Message(kAdminRelayResp);
    m.mask = bitmap;
    m.kind = kind;
    m.id = id;
    m.lastRelayed = lastRelayed;
    Built b(m);
    return _NT_SessionSendResponse(session, member, element, b.bytes, b.Length(), kAdmin);
}

TS_API TSError _NT_AdminDoAlias(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp,
                                uint8_t toAlias, const Address* address) {
    (void)member;
    AdminMessage m = Message(kAdminAlias);
    m.stamp = stamp;
    m.flag = toAlias ? 1 : 0;
    Built b(m);
    // The same address is both the tail and the destination: the message is sent straight to the
    // address it names, and member plays no part.
    b.length = _NT_AdminPackAddress(b.bytes, b.length, address);
    Address to;
    AddressDuplicate(&to, address);
    return _NT_SessionSendRaw(session, &to, element, b.bytes, b.Length(), kAdmin, 0);
}

TS_API TSError _NT_AdminDoAliasResp(NT_Session* session, NetworkQueueElement* element, uint16_t member, uint32_t stamp,
                                    const Address* address) {
    AdminMessage m = Message(kAdminAliasResp);
    m.stamp = stamp;
    Built b(m);
    // The stamp ends at byte 8 but the fixed part is 12 bytes long, so bytes 8 to 11 stay zero and
    // the address starts at 12.
    b.length = _NT_AdminPackAddress(b.bytes, b.length, address);
    return _NT_SessionSendPacket(session, 1u << (member & 31), element, b.bytes, b.Length(), kAdmin);
}

}  // extern "C"
