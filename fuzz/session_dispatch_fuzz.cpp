// Administration messages and whole datagrams from the network, handled inside a session of
// three members (this one the leader) on the simulation's virtual network. Input: one control
// byte, then the bytes. Control bits 0-1: 0 a packet, 1 a request, 2 a response, 3 a whole
// datagram for the receive chain; bits 2-3: the sender (member 1, member 2, a stranger, or
// member 1 at an unconfirmed alias); bit 4: this member is not the leader. Every other byte
// is the administration message (or the datagram).
#include <cstdlib>
#include <cstring>

#include "tessera/internal/session.h"

namespace {

constexpr int kMembers = 3;
NT_Session* gSessions[kMembers];
Address gAddresses[32];  // one per slot, the slots past the members empty

void Reset() {
    for (int i = 0; i < kMembers; ++i) {
        NT_Session* s = gSessions[i];
        _NT_SessionEnterCallback(s);
        for (uint16_t j = 0; j < 32; ++j) _NT_SessionFreeQueue(s, &s->members[j].outgoingRequests);
        _NT_SessionStatePreflight(s, 7, 0, 32, uint16_t(i), 0, kNTStateActive, gAddresses);
        for (int j = 0; j < kMembers; ++j) {
            AddressDuplicate(&s->members[j].address, &gAddresses[j]);
            s->members[j].state = kNTStateActive;
        }
        s->memberCount = kMembers;
        s->locked = 0;
        s->password[0] = 0;
        AtomicMaskApply(&s->flags, NT_FLAG_UP);
        for (NT_ChangeRecord& c : s->changes) c.start = 0;
        _NT_SessionLeaveCallback(s);
    }
}

bool Setup() {
    if (PlatformOpen() || NetworkStackLoad(kNetworkStackMaskTCPIP)) abort();
    _NT_SimStart(1);
    for (int i = 0; i < kMembers; ++i) {
        if (_NT_SessionCreate(&gSessions[i], 0, nullptr, nullptr) || _NT_SessionCreateMembers(gSessions[i], 32)) abort();
        Address local;
        AddressComposeTCPIP(&local, 0, 0x0100007F);
        if (_NT_SessionCreateNetwork(gSessions[i], "fuzz", &local)) abort();
        _NT_SimAddress(gSessions[i], &gAddresses[i]);
        std::strcpy(gSessions[i]->kind, "fuzz");
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    if (size < 1 || size > kNTPayloadMax + 1) return 0;
    Reset();
    const uint8_t control = data[0];
    NT_Session* s = gSessions[0];
    if (control & 0x10) s->leader = 1;  // as if member 1 led
    auto* d = reinterpret_cast<DatagramElement*>(QueueRemove(&s->freeQueue));
    if (!d) return 0;
    const int who = (control >> 2) & 3;
    Address from = gAddresses[who == 1 ? 2 : 1];
    if (who == 2) AddressComposeTCPIP(&from, 0x4242, 0x0700000A);
    AddressDuplicate(&d->peer, &from);
    _NT_SessionEnterCallback(s);
    const uint32_t now = _NT_SessionTimerStamp(s);
    if ((control & 3) == 3) {
        std::memcpy(d->data, data + 1, size - 1);
        d->length = uint32_t(size - 1);
        _NT_SessionRecvChain(s, &d->element, now, 0);
    } else {
        static const uint16_t kinds[] = {kNTKindPacket, kNTKindRequest, kNTKindResponse};
        const uint16_t kind = _NT_PacketKind(kinds[control & 3], kNTKindAdmin, uint16_t(who == 1 ? 2 : 1), 1);
        _NT_PacketConstruct(&d->element, 0, kind, 1, 0, 0, data + 1, uint16_t(size - 1));
        _EncryptData(d->data, uint16_t(d->length), 0);
        NT_PacketInfo* info = _NT_ElementInfo(&d->element);
        *info = NT_PacketInfo{};
        info->kind = kind;
        info->id = 1;
        info->sendTime = now;
        if (who != 2) {
            info->member = uint16_t(who == 1 ? 2 : 1);
            info->infoFlags = 1u << kNTInfoMemberValid | (who == 3 ? 1u << kNTInfoViaAlias : 0u);
        }
        switch (control & 3) {
        case 0: _NT_AdminHandlePacket(s, &d->element); break;
        case 1: _NT_AdminHandleRequest(s, &d->element); break;
        default: _NT_AdminHandleResponse(s, &d->element); break;
        }
    }
    _NT_SessionLeaveCallback(s);
    _NT_SimAdvance(10);
    for (NT_Session* each : gSessions) _NT_SessionIdle(each);
    if (s->memberCount > 32 || s->maxMembers > 32) abort();
    return 0;
}
