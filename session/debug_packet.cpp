// Datagram and queue sections of debug snapshots. Every dump is made from a copy of the
// datagram with the passwords of Hello and Pass messages blanked, also inside Relays, so a
// snapshot never shows a password and never changes an element.
#include <cstring>

#include "debug_line.h"
#include "tessera/internal/session.h"

using session::DebugBlank;
using session::DebugLine;

namespace {

constexpr uint16_t kCodeHello = 0, kCodePass = 10, kCodeRelay = 18;
constexpr uint32_t kRelayDepth = 4;  // Relays inside Relays looked into

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void Blank(uint8_t* bytes, uint32_t length, uint32_t from, uint32_t to) {
    if (to > length) to = length;
    if (from < to) std::memset(bytes + from, 0, to - from);
}

// Blanks the password fields of the (unscrambled) datagram and of the datagrams it wraps.
void BlankPasswords(uint8_t* bytes, uint32_t length, uint32_t depth) {
    if (length < kNTHeaderSize + 2 || !(Get16(bytes + 8) & kNTKindAdmin)) return;
    const uint8_t* payload = bytes + kNTHeaderSize;
    switch (Get16(payload)) {
        case kCodeHello: Blank(bytes, length, kNTHeaderSize + 40, kNTHeaderSize + 72); break;
        case kCodePass: Blank(bytes, length, kNTHeaderSize + 8, kNTHeaderSize + 40); break;
        case kCodeRelay:
            if (depth < kRelayDepth && length > kNTHeaderSize + 12)
                BlankPasswords(bytes + kNTHeaderSize + 12, length - kNTHeaderSize - 12, depth + 1);
            break;
        default: break;
    }
}

// Whether the bytes read as a session datagram as they stand: the length its header names and
// a matching checksum (or none).
bool PlainDatagram(uint8_t* bytes, uint32_t length) {
    if (length < kNTHeaderSize || (Get16(bytes) & 0x07FF) != length) return false;
    const uint16_t sum = Get16(bytes + 2);
    if (sum == 0) return true;
    bytes[2] = bytes[3] = 0;
    const bool ok = _ChecksumData(bytes, uint16_t(length)) == sum;
    bytes[2] = uint8_t(sum >> 8);
    bytes[3] = uint8_t(sum);
    return ok;
}

// Prepares the copy to dump. Sent datagrams are stored scrambled and shown plain; received
// ones are shown as they are, and one still scrambled (not yet taken by the receive chain) is
// blanked in its plain form and scrambled again.
void PrepareCopy(uint8_t* bytes, uint32_t length, uint8_t sentForm) {
    if (sentForm) {
        _EncryptData(bytes, uint16_t(length), 0);
        BlankPasswords(bytes, length, 0);
        return;
    }
    if (PlainDatagram(bytes, length)) {
        BlankPasswords(bytes, length, 0);
        return;
    }
    _EncryptData(bytes, uint16_t(length), 0);
    if (PlainDatagram(bytes, length)) BlankPasswords(bytes, length, 0);
    _EncryptData(bytes, uint16_t(length), 1);
}

const char* KindLabel(uint16_t kind) {
    switch (kind & kNTKindMask) {
        case kNTKindRaw: return " - Raw ";
        case kNTKindPacket: return " - Pkt ";
        case kNTKindRequest: return " - Req ";
        default: return " - Resp ";
    }
}

uint8_t HeadLine(const DatagramElement* d, const NT_PacketInfo& info, uint32_t length, uint8_t sentForm,
                 uint8_t receivedForm, char** cursor, uint32_t* room) {
    DebugLine line;
    line.Text(sentForm ? "    Send " : receivedForm ? "    Recv " : "    Queue ").Number(length);
    line.Text(sentForm ? " bytes to" : receivedForm ? " bytes from" : " bytes for");
    const bool withMember = (info.infoFlags & (1u << kNTInfoMemberValid)) != 0;
    if (withMember) line.Text(" member ").Number(info.member);
    if (info.pending) line.Text(withMember ? "/" : " members").Hex(info.pending);
    if (!withMember && !info.pending) line.Text(" ").Addr(&d->peer);
    line.Text(KindLabel(info.kind)).Number(info.id);
    if (info.kind & kNTKindAdmin) line.Text(" (ADMIN)");
    line.Text(", Time=").Hex(info.stamp);
    if (info.sendTime && info.sendTime != info.stamp) {
        line.Text(", Retry=").Hex(info.sendTime);
        if (info.retries) line.Text(" (").Number(info.retries).Text(" times)");
    }
    return line.Put(cursor, room);
}

}  // namespace

TS_API uint8_t _NT_PacketDebugSnapshot(NetworkQueueElement* element, uint8_t sentForm, uint8_t receivedForm,
                                       char** cursor, uint32_t* room) {
    const DatagramElement* d = reinterpret_cast<const DatagramElement*>(element);
    const NT_PacketInfo* stored = _NT_ElementInfo(element);
    const NT_PacketInfo info = stored ? *stored : NT_PacketInfo{};
    uint32_t length = d->length;
    if (length > d->capacity) length = d->capacity;
    if (length > kNTDatagramMax) length = kNTDatagramMax;
    if (HeadLine(d, info, length, sentForm, receivedForm, cursor, room)) return 1;

    uint8_t copy[kNTDatagramMax];
    std::memcpy(copy, d->data, length);
    PrepareCopy(copy, length, sentForm);
    for (uint32_t offset = 0; offset < length;) {
        char hex[40], characters[20];
        offset = uint32_t(StringFromBytes(copy, length, offset, hex, characters));
        DebugLine line;
        if (line.Text("    | ").Text(hex).Text("| ").Text(characters).Put(cursor, room)) return 1;
    }
    return DebugBlank(cursor, room);
}

TS_API uint8_t _NT_QueueDebugSnapshot(NT_Session* session, Queue* queue, const char* name, uint8_t sentForm,
                                      uint8_t receivedForm, char** cursor, uint32_t* room) {
    const uint32_t count = QueueGetCount(queue);
    DebugLine head;
    if (head.Text("  --- Queue: ").Text(name).Text(", Count: ").Number(count).Put(cursor, room)) return 1;
    if (count == 0) return 0;
    if (DebugBlank(cursor, room)) return 1;
    // Every element goes through the scratch queue and back, in order, even once the text is full.
    Queue* scratch = &session->scratchQueue[kNTScratchQueues - 1];
    QueueTransfer(scratch, queue);
    uint8_t full = 0;
    while (QueueElement* e = QueueRemove(scratch)) {
        if (!full) full = _NT_PacketDebugSnapshot(reinterpret_cast<NetworkQueueElement*>(e), sentForm, receivedForm,
                                                  cursor, room);
        QueueInsert(queue, e);
    }
    if (full) return 1;
    return _NT_SessionDebugText("  ---  End Queue", cursor, room, 1) || DebugBlank(cursor, room);
}

TS_API uint8_t _NT_SessionPacketTrace(uint32_t, NetworkQueueElement* element, uint32_t, uint8_t sentForm) {
    char text[255];
    char* cursor = text;
    uint32_t room = sizeof text;
    text[0] = 0;
    return element ? _NT_PacketDebugSnapshot(element, sentForm, !sentForm, &cursor, &room) : 0;
}
