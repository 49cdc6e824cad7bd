// The three dispatchers of administration messages: which codes each datagram kind may
// carry, their lengths, and the sender that each handler may trust.
#include <algorithm>
#include <cstring>

#include "session/admin_message.h"
#include "tessera/internal/session.h"

using namespace session;

namespace {

// Routes each administration message to its handler. The three entry points differ only in the
// carrier they name; Dispatch copies the body out, checks its code against that carrier, settles
// which member sent it and makes one handler call. Ownership of the element goes along: Dispatch
// either frees it or passes it to the handler, which has to free it or reuse it for an answer.
constexpr uint32_t kCopyMost = 1480;

enum class Carrier { kPacket, kRequest, kResponse };

bool Accepts(Carrier carrier, uint16_t code) {
    switch (carrier) {
    case Carrier::kPacket:
        // Packets are admitted by exclusion, the other two carriers by inclusion. A new code at or
        // below kAdminAliasResp is therefore accepted here until it is listed, but refused as a
        // request or response until it is added there.
        return code <= kAdminAliasResp && code != kAdminChange && code != kAdminChangeResp && code != kAdminPass &&
               code != kAdminPassResp && code != kAdminBan && code != kAdminBanResp && code != kAdminLock &&
               code != kAdminLockResp && code != 17;
    case Carrier::kRequest:
        return code == kAdminLeave || code == kAdminChange || code == kAdminPing || code == kAdminPass ||
               code == kAdminBan || code == kAdminLock || code == kAdminRelay;
    case Carrier::kResponse:
        return code == kAdminLeaveResp || code == kAdminChangeResp || code == kAdminPingResp ||
               code == kAdminPassResp || code == kAdminBanResp || code == kAdminLockResp || code == kAdminRelayResp;
    }
    return false;
}

void Dispatch(NT_Session* s, NetworkQueueElement* e, Carrier carrier) {
    const auto* d = reinterpret_cast<DatagramElement*>(e);
    const NT_PacketInfo* info = _NT_ElementInfo(e);
    // Handlers read this copy and not the datagram, so they can build an answer in the element, or
    // unwrap a relayed datagram into it, while the message stays intact.
    uint8_t message[kCopyMost];
    // Comparing before subtracting keeps the unsigned difference from wrapping on a datagram
    // shorter than its header. Longer bodies are cut to the size of the copy.
    const uint32_t length = d->length > kNTHeaderSize ? std::min<uint32_t>(d->length - kNTHeaderSize, kCopyMost) : 0;
    std::memcpy(message, d->data + kNTHeaderSize, length);
    AdminMessage m;
    // The order counts: m.code can be tested only after the unpacking has succeeded.
    if (length < kAdminHeadSize || !AdminUnpack(message, length, &m) || !Accepts(carrier, m.code))
        return _NT_SessionFreeElement(s, e);
    NT_Member* sender = (info->infoFlags & (1u << kNTInfoMemberValid)) ? _NT_SessionMemberAt(s, info->member) : nullptr;
    // Seen only at an address no probe has confirmed, the sender may be anyone on its host; the
    // probe's answer itself carries the proof (the token).
    if ((info->infoFlags & (1u << kNTInfoViaAlias)) && m.code != kAdminAliasResp) sender = nullptr;
    // Hello and its answer are the only codes that pass without a known sender. The other handlers
    // rely on this and use sender without a null test.
    if (!sender && m.code != kAdminHello && m.code != kAdminHelloResp) return _NT_SessionFreeElement(s, e);
    const bool request = carrier == Carrier::kRequest;
    const bool response = carrier == Carrier::kResponse;
    switch (m.code) {
    case kAdminHello: return _NT_AdminOnHello(s, sender, message, length, e);
    case kAdminHelloResp: return _NT_AdminOnHelloResp(s, sender, message, length, e);
    case kAdminReady: return _NT_AdminOnReady(s, sender, message, length, e);
    case kAdminReadyResp: return _NT_AdminOnReadyResp(s, sender, message, length, e);
    case kAdminLeave: return _NT_AdminOnLeave(s, sender, message, length, e);
    case kAdminLeaveResp: return _NT_AdminOnLeaveResp(s, sender, message, length, e);
    case kAdminChange: return _NT_AdminOnChange(s, sender, message, length, e);
    case kAdminChangeResp: return _NT_AdminOnChangeResp(s, sender, message, length, e);
    // Ping and relay handlers are also told which carrier brought the message, because they answer
    // a request differently from a plain packet.
    case kAdminPing: return _NT_AdminOnPing(s, sender, message, length, e, request);
    case kAdminPingResp: return _NT_AdminOnPingResp(s, sender, message, length, e, response);
    case kAdminPass: return _NT_AdminOnPass(s, sender, message, length, e);
    case kAdminPassResp: return _NT_AdminOnPassResp(s, sender, message, length, e);
    case kAdminBan: return _NT_AdminOnBan(s, sender, message, length, e);
    case kAdminBanResp: return _NT_AdminOnBanResp(s, sender, message, length, e);
    case kAdminLock: return _NT_AdminOnLock(s, sender, message, length, e);
    case kAdminLockResp: return _NT_AdminOnLockResp(s, sender, message, length, e);
    case kAdminHint: return _NT_AdminOnHint(s, sender, message, length, e);
    case kAdminRelay: return _NT_AdminOnRelay(s, sender, message, length, e, request);
    case kAdminRelayResp: return _NT_AdminOnRelayResp(s, sender, message, length, e, response);
    case kAdminAlias: return _NT_AdminOnAlias(s, sender, message, length, e);
    case kAdminAliasResp: return _NT_AdminOnAliasResp(s, sender, message, length, e);
    default: return _NT_SessionFreeElement(s, e);
    }
}

}  // namespace

extern "C" {

TS_API void _NT_AdminHandlePacket(NT_Session* session, NetworkQueueElement* element) {
    Dispatch(session, element, Carrier::kPacket);
}

TS_API void _NT_AdminHandleRequest(NT_Session* session, NetworkQueueElement* element) {
    Dispatch(session, element, Carrier::kRequest);
}

TS_API void _NT_AdminHandleResponse(NT_Session* session, NetworkQueueElement* element) {
    Dispatch(session, element, Carrier::kResponse);
}

}  // extern "C"
