// The 16-byte session header: building, checking and editing datagrams, identifiers and
// the leader tag.
#include <algorithm>
#include <cstring>

#include "session/byte_order.h"
#include "session/datagram.h"
#include "tessera/internal/session.h"

// Datagrams are assembled as header fields plus payload, sealed with a checksum and then
// scrambled, in that order. The first word shares its 16 bits between a 5-bit tag on top and an
// 11-bit length below; LeaderTagStep publishes the tag here and DatagramBuild picks it up. The
// editing functions undo the scrambling if asked, change one field, reseal and scramble again,
// while the validity and payload readers need plain bytes. Identifiers travel as 16 bits and are
// widened again against a nearby 32-bit reference.
uint16_t gNT_LeaderMask = 0;

namespace session {
namespace {

// The values the leader tag steps through; any 5-bit values serve.
constexpr uint16_t _masks[32] = {0x13, 0x05, 0x1E, 0x0A, 0x17, 0x02, 0x1B, 0x0C,
                                 0x11, 0x08, 0x1D, 0x03, 0x16, 0x0F, 0x19, 0x06,
                                 0x12, 0x01, 0x1C, 0x0B, 0x14, 0x07, 0x1A, 0x0D,
                                 0x10, 0x09, 0x1F, 0x04, 0x15, 0x0E, 0x18, 0x00};
uint32_t _maskIndex = 0;

constexpr uint16_t kLengthBits = 0x07FF;

// Needs unscrambled bytes. The old checksum is still in place here while DatagramBuild zeroes it
// first, so both agree only if DatagramChecksum leaves that field out.
void Reseal(uint8_t* data, uint32_t length) {
    if (Get16(data + 2) == 0) return;  // a datagram without checksum stays without one
    Put16(data + 2, DatagramChecksum(data, length));
}

}  // namespace

uint16_t LeaderTagStep() {
    const uint32_t index = __atomic_fetch_add(&_maskIndex, 1u, __ATOMIC_RELAXED);
    const uint16_t tag = _masks[index % 32] & 0x1F;
    __atomic_store_n(&gNT_LeaderMask, tag, __ATOMIC_RELAXED);
    return tag;
}

// Returns 0 if the header does not fit; a payload too long for the buffer is cut, which the caller
// sees from the returned length. With tag 0x13 and 100 payload bytes, length is 116 and the first
// word is 0x9800 | 0x0074 = 0x9874.
uint32_t DatagramBuild(uint8_t* data, uint32_t capacity, uint32_t stamp, uint16_t kind,
                       uint32_t thisID, uint32_t recvID, uint32_t doneID, const void* payload,
                       uint32_t payloadLength) {
    if (capacity < kNTHeaderSize) return 0;
    const uint32_t limit = std::min<uint32_t>(capacity, kNTDatagramMax);
    const uint32_t count = std::min<uint32_t>(payloadLength, limit - kNTHeaderSize);
    const uint32_t length = count + kNTHeaderSize;
    const uint16_t tag = __atomic_load_n(&gNT_LeaderMask, __ATOMIC_RELAXED) & 0x1F;

    // The payload moves before the header is written, since it may overlap the header's place in
    // the same buffer.
    if (count && payload != data + kNTHeaderSize) std::memmove(data + kNTHeaderSize, payload, count);
    Put16(data, uint16_t(tag << 11 | length));
    Put16(data + 2, 0);
    Put32(data + 4, stamp);
    Put16(data + 8, kind);
    Put16(data + 10, uint16_t(thisID));
    Put16(data + 12, uint16_t(recvID));
    Put16(data + 14, uint16_t(doneID));
    Put16(data + 2, DatagramChecksum(data, length));
    Scramble(data, length, true);
    return length;
}

bool DatagramValid(const uint8_t* data, uint32_t length) {
    if (length < kNTHeaderSize || (Get16(data) & kLengthBits) != length) return false;
    const uint16_t stored = Get16(data + 2);
    return stored == 0 || stored == DatagramChecksum(data, length);
}

void DatagramSetDone(uint8_t* data, uint32_t length, uint32_t doneID, bool scrambled) {
    if (length < kNTHeaderSize) return;
    if (scrambled) Scramble(data, length, false);
    if (Get16(data + 14) != uint16_t(doneID)) {
        Put16(data + 14, uint16_t(doneID));
        Reseal(data, length);
    }
    if (scrambled) Scramble(data, length, true);
}

void DatagramSetTag(uint8_t* data, uint32_t length, uint16_t tag, bool scrambled) {
    if (length < kNTHeaderSize) return;
    if (scrambled) Scramble(data, length, false);
    Put16(data, uint16_t((tag & 0x1F) << 11 | (Get16(data) & kLengthBits)));
    Reseal(data, length);
    if (scrambled) Scramble(data, length, true);
}

uint32_t DatagramPayload(const uint8_t* data, uint32_t length, void* destination,
                         uint32_t capacity) {
    if (length < kNTHeaderSize) return 0;
    const uint32_t count = std::min(capacity, length - kNTHeaderSize);
    if (count) std::memcpy(destination, data + kNTHeaderSize, count);
    return count;
}

}  // namespace session

using namespace session;

extern "C" {

TS_API uint16_t _NT_PacketKind(uint16_t kind, uint16_t traffic, uint16_t sender,
                               uint8_t senderPresent) {
    uint16_t word = kind | traffic;
    if (senderPresent) word |= uint16_t(kNTKindSender | (sender & 0x1F) << kNTKindSenderShift);
    return word;
}

// Picks the value with these low 16 bits that lies from 16384 below the reference to 49152 above
// it. For id 0x0005 and reference 0x1FFF0 the first guess 0x10005 is 65515 behind, so 65536 is
// added and 0x20005 results.
TS_API uint32_t _NT_SessionPacketExtrapolate(uint16_t id, uint32_t reference) {
    uint32_t value = (reference & 0xFFFF0000u) | id;
    const int32_t d = int32_t(reference - value);
    if (d > 16384) value += 65536;
    else if (d < -49152) value -= 65536;
    return value;
}

// The signed difference keeps the order across the wrap: 2 against 0xFFFFFFFF gives 3.
TS_API int32_t _NT_SessionPacketCompare(uint32_t a, uint32_t b) { return int32_t(a - b); }

TS_API uint16_t _NT_PacketGetKindFromBuffer(const void* datagram) {
    return Get16(static_cast<const uint8_t*>(datagram) + 8);
}

TS_API uint16_t _NT_PacketGetThisFromBuffer(const void* datagram) {
    return Get16(static_cast<const uint8_t*>(datagram) + 10);
}

}  // extern "C"
