// One table of field layouts per message form, read and written by one pair of functions.
#include "session/admin_message.h"

#include <cstddef>
#include <cstring>

#include "session/byte_order.h"
#include "tessera/internal/session.h"

namespace session {
namespace {

// Converts administration messages between AdminMessage and big-endian bytes, driven by constant
// tables. Each Field ties a byte offset and an encoding to one AdminMessage member, and a Layout
// joins a message's fields with its fixed size and tail kind. AdminPack and AdminUnpack both
// choose the layout through LayoutOf and walk the same field list, so editing a table changes
// writing and reading together. Tails are only measured and located here; writing and interpreting
// them is left to the callers.
enum class FieldType : uint8_t { kU8, kU16, kU32, kI32, kText32, kText256, kId16, kTolerance };

// The message offset has one byte, so a field must start at 255 or lower. The member offset needs
// two, because password lies behind the 256-byte text in AdminMessage.
struct Field {
    uint8_t offset;  // in the message
    FieldType type;
    uint16_t member;  // offsetof the AdminMessage field
};

// The encoding named here must match the member's C++ type, because ReadField and WriteField cast
// the member's address by the encoding alone.
#define FIELD(offset, type, name) {offset, FieldType::type, uint16_t(offsetof(AdminMessage, name))}

struct Layout {
    uint32_t size;  // head and fixed part
    AdminTail tail;
    const Field* fields;
    uint8_t fieldCount;
};

constexpr Field kHello[] = {FIELD(4, kU32, stamp), FIELD(8, kText32, text),
                            FIELD(40, kText32, password)};
// The tolerance takes ten 32-bit words, bytes 20 to 59, so stamp starts at 60. The unique ID fills
// bytes 72 to 87, which ends the form exactly at kHelloRespSize, 88.
constexpr Field kHelloAccepted[] = {
    FIELD(4, kI32, result),     FIELD(8, kU32, mask),      FIELD(12, kU16, slots),
    FIELD(14, kU16, count),     FIELD(16, kU16, member),   FIELD(18, kU16, joiner),
    FIELD(20, kTolerance, tolerance), FIELD(60, kU32, stamp), FIELD(64, kU32, clock),
    FIELD(68, kU32, passStamp), FIELD(72, kId16, uniqueID)};
constexpr Field kHelloBanned[] = {FIELD(4, kI32, result), FIELD(8, kText256, text)};
constexpr Field kResult[] = {FIELD(4, kI32, result)};
constexpr Field kMember[] = {FIELD(4, kU16, member)};
constexpr Field kStampMember[] = {FIELD(4, kU32, stamp), FIELD(8, kU16, member)};
constexpr Field kStamp[] = {FIELD(4, kU32, stamp)};
constexpr Field kPingResp[] = {FIELD(4, kU32, stamp), FIELD(8, kU32, clock)};
constexpr Field kPass[] = {FIELD(4, kU32, stamp), FIELD(8, kText32, text)};
constexpr Field kStampFlag[] = {FIELD(4, kU32, stamp), FIELD(8, kU8, flag)};
constexpr Field kHint[] = {FIELD(4, kU32, base), FIELD(8, kU32, mask), FIELD(12, kU8, flag)};
constexpr Field kRelay[] = {FIELD(4, kU16, member), FIELD(8, kU32, mask)};
constexpr Field kRelayResp[] = {FIELD(4, kU32, mask), FIELD(8, kU16, kind), FIELD(10, kU16, id),
                                FIELD(12, kU16, lastRelayed)};

#undef FIELD

template <size_t N>
constexpr Layout Fixed(uint32_t size, const Field (&fields)[N], AdminTail tail = AdminTail::kNone) {
    // N is deduced from the array, so the field count follows when a table gains or loses an
    // entry; the size is still given by hand.
    return {size, tail, fields, uint8_t(N)};
}
constexpr Layout Bare(uint32_t size, AdminTail tail = AdminTail::kNone) {
    return {size, tail, nullptr, 0};
}

// Indexed by code; HelloResp has forms of its own (below). Size 0: no such message.
constexpr Layout kLayouts[kAdminCodeCount] = {
    Fixed(72, kHello),                                 // Hello
    Bare(kHelloRespSize),                              // HelloResp (see HelloRespLayout)
    Bare(8),                                           // Ready
    Fixed(8, kResult),                                 // ReadyResp
    Fixed(8, kMember),                                 // Leave
    Fixed(8, kMember),                                 // LeaveResp
    Fixed(12, kStampMember, AdminTail::kAddresses),    // Change
    Fixed(12, kStampMember),                           // ChangeResp
    Fixed(12, kStamp),                                 // Ping
    Fixed(12, kPingResp),                              // PingResp
    Fixed(40, kPass),                                  // Pass
    Fixed(8, kStamp),                                  // PassResp
    Bare(kAdminHeadSize, AdminTail::kBans),            // Ban
    Bare(8),                                           // BanResp
    Fixed(12, kStampFlag),                             // Lock
    Fixed(8, kStamp),                                  // LockResp
    Fixed(16, kHint),                                  // Hint
    Bare(0),                                           // not used
    Fixed(kRelayHeadSize, kRelay, AdminTail::kDatagram),  // Relay
    Fixed(16, kRelayResp),                             // RelayResp
    Fixed(12, kStampFlag, AdminTail::kAddresses),      // Alias
    Fixed(12, kStamp, AdminTail::kAddresses),          // AliasResp
};

constexpr Layout kHelloRespAccepted = Fixed(kHelloRespSize, kHelloAccepted, AdminTail::kAddresses);
// The field list covers only the result. The address count at byte 12 is handled apart, by
// AdminPack and AdminUnpack, which recognise this layout by its address.
constexpr Layout kHelloRespRedirected = Fixed(kHelloRespSize, kResult, AdminTail::kAddresses);
constexpr Layout kHelloRespBanned = Fixed(kHelloRespBannedSize, kHelloBanned);
constexpr Layout kHelloRespRefused = Fixed(kHelloRespSize, kResult);

const Layout& HelloRespLayout(int32_t result) {
    switch (result) {
        case 0: return kHelloRespAccepted;
        case 1: return kHelloRespRedirected;
        case kNTErrBanned: return kHelloRespBanned;
        default: return kHelloRespRefused;
    }
}

const Layout* LayoutOf(uint16_t code, int32_t result) {
    // The range test comes first because code indexes the table. Code 17 is within range but has
    // size 0, so it is refused like an unknown code.
    if (code >= kAdminCodeCount || kLayouts[code].size == 0) return nullptr;
    return code == kAdminHelloResp ? &HelloRespLayout(result) : &kLayouts[code];
}

// Results a HelloResp may carry; any other is not accepted.
bool KnownHelloResult(int32_t result) {
    switch (result) {
        case 0: case 1: case kNTErrWrongKind: case kNTErrPassword: case kNTErrFull:
        case kNTErrBanned: case kNTErrLocked:
            return true;
        default:
            return false;
    }
}

// Copies at most size - 1 characters and zeroes the rest, so the result is terminated even when
// the source is not, and no old bytes remain behind the text. With size 32, "abc" gives 3
// characters and 29 zeros.
void CopyText(char* to, const char* from, size_t size) {
    const size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, size - length);
}

void WriteField(const Field& f, const AdminMessage& m, uint8_t* out) {
    const auto* in = reinterpret_cast<const uint8_t*>(&m) + f.member;
    uint8_t* at = out + f.offset;
    switch (f.type) {
        case FieldType::kU8: *at = *in; break;
        case FieldType::kU16: Put16(at, *reinterpret_cast<const uint16_t*>(in)); break;
        case FieldType::kU32: Put32(at, *reinterpret_cast<const uint32_t*>(in)); break;
        // A negative result travels as its two's complement bits: -1 becomes FF FF FF FF, and
        // ReadField casts it back.
        case FieldType::kI32: Put32(at, uint32_t(*reinterpret_cast<const int32_t*>(in))); break;
        case FieldType::kText32: CopyText(reinterpret_cast<char*>(at), reinterpret_cast<const char*>(in), 32); break;
        case FieldType::kText256: CopyText(reinterpret_cast<char*>(at), reinterpret_cast<const char*>(in), 256); break;
        case FieldType::kId16: std::memcpy(at, in, 16); break;
        case FieldType::kTolerance:
            for (int i = 0; i < 10; ++i) Put32(at + 4 * i, reinterpret_cast<const uint32_t*>(in)[i]);
            break;
    }
}

void ReadField(const Field& f, const uint8_t* bytes, AdminMessage* m) {
    auto* out = reinterpret_cast<uint8_t*>(m) + f.member;
    const uint8_t* at = bytes + f.offset;
    switch (f.type) {
        case FieldType::kU8: *out = *at; break;
        case FieldType::kU16: *reinterpret_cast<uint16_t*>(out) = Get16(at); break;
        case FieldType::kU32: *reinterpret_cast<uint32_t*>(out) = Get32(at); break;
        case FieldType::kI32: *reinterpret_cast<int32_t*>(out) = int32_t(Get32(at)); break;
        // This also serves text, which is 256 bytes long: only its first 32 are written, and the
        // others are still zero from the reset in AdminUnpack.
        case FieldType::kText32: CopyText(reinterpret_cast<char*>(out), reinterpret_cast<const char*>(at), 32); break;
        case FieldType::kText256: CopyText(reinterpret_cast<char*>(out), reinterpret_cast<const char*>(at), 256); break;
        case FieldType::kId16: std::memcpy(out, at, 16); break;
        case FieldType::kTolerance:
            for (int i = 0; i < 10; ++i) reinterpret_cast<uint32_t*>(out)[i] = Get32(at + 4 * i);
            break;
    }
}

// Whether the tail of a message of this layout has the length its rule asks for.
bool TailFits(const Layout& layout, const AdminMessage& m, const uint8_t* bytes, uint32_t length) {
    // AdminUnpack has already refused a length below layout.size; without that check this unsigned
    // subtraction would wrap to a huge value.
    const uint32_t rest = length - layout.size;
    switch (layout.tail) {
        case AdminTail::kNone:
            return rest == 0;
        case AdminTail::kAddresses: {
            // An accepted HelloResp carries one packed Address per member slot, occupied or not;
            // the other messages with an address tail carry exactly one.
            const uint32_t count = m.code == kAdminHelloResp && m.result == 0 ? m.slots : 1;
            const uint32_t used = _NT_AdminExamineAddress(bytes + layout.size, count, rest + 4);
            return used == rest;
        }
        // Any length passes, even an empty tail, so whoever reads the ban list or the wrapped
        // datagram has to check its contents.
        case AdminTail::kBans:
        case AdminTail::kDatagram:
            return true;
    }
    return false;
}

}  // namespace

AdminTail AdminTailOf(uint16_t code) {
    // Result 0 selects the accepted form, so HelloResp reports kAddresses here although its banned
    // and refused forms have no tail.
    const Layout* layout = LayoutOf(code, 0);
    return layout ? layout->tail : AdminTail::kNone;
}

uint32_t AdminPack(const AdminMessage& message, uint8_t* buffer, uint32_t room) {
    const Layout* layout = LayoutOf(message.code, message.result);
    if (!layout || room < layout->size) return 0;
    // Clearing the fixed part first gives zeros to the bytes no field covers, such as bytes 2 and
    // 3 of the head.
    std::memset(buffer, 0, layout->size);
    Put16(buffer, message.code);
    for (uint8_t i = 0; i < layout->fieldCount; ++i) WriteField(layout->fields[i], message, buffer);
    // Comparing addresses works because LayoutOf returns a pointer to the one static layout
    // object. Byte 12 is where the accepted form keeps slots.
    if (layout == &kHelloRespRedirected) Put16(buffer + 12, 1);  // one packed Address follows
    return layout->size;
}

bool AdminUnpack(const uint8_t* bytes, uint32_t length, AdminMessage* message) {
    *message = AdminMessage{};
    if (length < kAdminHeadSize) return false;
    message->code = Get16(bytes);
    int32_t result = 0;
    if (message->code == kAdminHelloResp) {
        if (length < 8) return false;
        result = int32_t(Get32(bytes + 4));
        // Without this test an unlisted result would fall to the default case of HelloRespLayout
        // and be read as an ordinary refusal.
        if (!KnownHelloResult(result)) return false;
    }
    const Layout* layout = LayoutOf(message->code, result);
    if (!layout || length < layout->size) return false;
    for (uint8_t i = 0; i < layout->fieldCount; ++i) ReadField(layout->fields[i], bytes, message);
    if (layout == &kHelloRespRedirected) message->slots = 1;
    // This has to follow the field loop, since TailFits takes the address count from the slots and
    // result just read. On failure the message may already be partly filled, but its tail offset
    // and length are still 0.
    if (!TailFits(*layout, *message, bytes, length)) return false;
    message->tailOffset = layout->size;
    message->tailLength = length - layout->size;
    return true;
}

}  // namespace session
