// The byte forms of the administration messages: a 4-byte head (the big-endian code and
// two zero bytes), a fixed part, and for some messages a tail of packed Addresses, a ban
// list or a wrapped datagram. Every multi-byte field is big-endian.
#pragma once
#include <cstdint>

namespace session {

enum AdminCode : uint16_t {
    kAdminHello = 0,
    kAdminHelloResp = 1,
    kAdminReady = 2,
    kAdminReadyResp = 3,
    kAdminLeave = 4,
    kAdminLeaveResp = 5,
    kAdminChange = 6,
    kAdminChangeResp = 7,
    kAdminPing = 8,
    kAdminPingResp = 9,
    kAdminPass = 10,
    kAdminPassResp = 11,
    kAdminBan = 12,
    kAdminBanResp = 13,
    kAdminLock = 14,
    kAdminLockResp = 15,
    kAdminHint = 16,  // 17 is not used
    kAdminRelay = 18,
    kAdminRelayResp = 19,
    kAdminAlias = 20,
    kAdminAliasResp = 21,
    kAdminCodeCount = 22
};

// What follows a message's fixed part.
enum class AdminTail : uint8_t { kNone, kAddresses, kBans, kDatagram };

constexpr uint32_t kAdminHeadSize = 4;
constexpr uint32_t kHelloRespSize = 88;         // every form but the banned one
constexpr uint32_t kHelloRespBannedSize = 264;
constexpr uint32_t kRelayHeadSize = 12;

// The fields of every message in host order; each message uses the ones named for it.
struct AdminMessage {
    uint16_t code = 0;
    int32_t result = 0;      // HelloResp, ReadyResp
    uint32_t stamp = 0;      // Hello, Change(Resp), Ping, Pass(Resp), Lock(Resp), Alias(Resp);
                             // HelloResp: the join stamp echoed; PingResp: the Ping's clock
    uint32_t clock = 0;      // HelloResp: the leader's clock; PingResp: the answerer's clock
    uint32_t passStamp = 0;  // HelloResp: the leader's password stamp
    uint32_t mask = 0;       // HelloResp: valid mask; Hint: gap mask; Relay(Resp): bitmap
    uint32_t base = 0;       // Hint: gap base
    uint16_t member = 0;     // Leave(Resp), Change(Resp); Relay: origin; HelloResp: answerer
    uint16_t joiner = 0;     // HelloResp: the index given to the joiner
    uint16_t slots = 0;      // HelloResp: member slots, the count of packed Addresses after
    uint16_t count = 0;      // HelloResp: member count
    uint16_t kind = 0;       // RelayResp: kind of the datagram that did not get through
    uint16_t id = 0;         // RelayResp: its this ID
    uint16_t lastRelayed = 0;  // RelayResp
    uint8_t flag = 0;        // Lock: locked; Hint: 1 requests, 0 responses; Alias: to alias
    uint32_t tolerance[10] = {};  // HelloResp
    uint8_t uniqueID[16] = {};    // HelloResp
    char text[256] = {};     // Hello: kind; Pass: password (31 characters); HelloResp: ban reason
    char password[32] = {};  // Hello: the password offered
    // Filled by AdminUnpack: where the tail begins and how long it is.
    uint32_t tailOffset = 0;
    uint32_t tailLength = 0;
};

// Writes the head and fixed part of the message, zero-filled, and returns their size: 0 for
// an unknown code or when room is too small. The caller appends the tail (a HelloResp with
// result 1 gets the count 1 written itself).
uint32_t AdminPack(const AdminMessage& message, uint8_t* buffer, uint32_t room);

// Reads a message and checks its length against its code's layout: fixed parts exactly,
// packed Addresses filling the rest of the message exactly, texts terminated within their
// fields. False for an unknown code or a length that breaks the layout.
bool AdminUnpack(const uint8_t* bytes, uint32_t length, AdminMessage* message);

// The tail kind of a code (kNone for unknown codes).
AdminTail AdminTailOf(uint16_t code);

}  // namespace session
