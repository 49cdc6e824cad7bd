// The receive chain: every datagram that reaches a session is checked, its sender found, its
// identifier held against the sender's receive window, the acknowledgements it carries taken,
// gaps noted, and the datagram delivered in order, held, or dropped.
#include <cstring>

#include "platform/sys_random.h"
#include "tessera/internal/session.h"

namespace {

// Widest step ahead of the last identifier taken: a step of 1 is delivered, 2 to 31 are held, more
// is an error.
constexpr int32_t kWindow = 31;
constexpr uint32_t kDuplicateSpan = 1024;  // further behind is not a copy but a wrapped stream
constexpr uint32_t kRawKept = 5;

DatagramElement* Datagram(NetworkQueueElement* e) { return reinterpret_cast<DatagramElement*>(e); }
// Queues link elements through their header, and this cast turns a link back into its element, so
// header must stay at the start of the element.
NetworkQueueElement* Element(QueueElement* q) { return reinterpret_cast<NetworkQueueElement*>(q); }

// Takes over e and frees it at the end, so callers must not touch it afterwards. Either call of
// HandleLost can run the game's problem callback before that.
void Error(NT_Session* s, NT_Member* m, NetworkQueueElement* e, uint32_t now) {
    _NT_LatencyCountData(&s->latency.errors, 1, now);
    _NT_SessionHandleLost(s, nullptr, now);
    if (m) {
        _NT_LatencyCountData(&m->latency.errors, 1, now);
        _NT_SessionHandleLost(s, m, now);
    }
    _NT_SessionFreeElement(s, e);
}

void Duplicate(NT_Session* s, NT_Member* m, NetworkQueueElement* e, uint32_t now) {
    _NT_LatencyCountData(&s->latency.duplicates, 1, now);
    if (m) _NT_LatencyCountData(&m->latency.duplicates, 1, now);
    _NT_SessionFreeElement(s, e);
}

void Accepted(NT_Session* s, NT_Member* m, uint32_t now) {
    s->lastRecvTime = now;
    if (m) {
        m->failures = 0;
        m->lastRecvTime = now;
    }
}

void QueueRaw(NT_Session* s, NetworkQueueElement* e, uint16_t member) {
    // At five queued datagrams one is freed to make room, so a game that does not read them cannot
    // tie up the session's elements.
    if (QueueGetCount(&s->rawQueue) >= kRawKept) _NT_SessionFreeElement(s, Element(QueueRemove(&s->rawQueue)));
    s->rawIdleCount = 0;
    QueueInsert(&s->rawQueue, &e->header);
    _NT_SessionEventCallback(s, member, kNTEventRaw);
}

// A datagram that is no session datagram: raw bytes from nobody, handed on as they arrived.
void Unknown(NT_Session* s, NetworkQueueElement* e) {
    DatagramElement* d = Datagram(e);
    *_NT_ElementInfo(e) = NT_PacketInfo{};
    _NT_ElementInfo(e)->kind = kNTKindUser | kNTKindRaw;
    // RecvChain ran the data through direction 0 to test it; direction 1 brings back the bytes
    // that arrived.
    _EncryptData(d->data, uint16_t(d->length), 1);
    // The first stray datagram from the rejoin subnet only supplies its sender's address and is
    // then freed. Once rejoinAddress is set, later ones go to the raw queue.
    if (!AtomicMaskTest(&s->flags, NT_FLAG_REJOIN) && !AddressIsEmpty(&s->rejoinSubnet) &&
        AddressIsEmpty(&s->rejoinAddress) && AddressInSubnet(&s->rejoinSubnet, &d->peer)) {
        AddressDuplicate(&s->rejoinAddress, &d->peer);
        _NT_SessionFreeElement(s, e);
        return;
    }
    QueueRaw(s, e, 0);
}

// A peer writes the last request and the last response it took into its requests and responses:
// the first acknowledges this side's requests, the second its responses. The values acknowledged
// so far serve as reference for reading them.
void TakeAcknowledgements(NT_Session* s, NT_Member* m, NetworkQueueElement* e) {
    _NT_SessionDoneRequest(s, _NT_PacketGetRecvID(e, m->ackedRequestID), m);
    _NT_SessionDoneResponse(s, _NT_PacketGetDoneID(e, m->ackedResponseID), m);
}

// Administration requests and responses from an alias that no probe has confirmed are left
// for their resend: taken now they would be used up unanswered.
bool Unconfirmed(const NT_PacketInfo* info) {
    return (info->kind & kNTKindAdmin) && (info->infoFlags & (1u << kNTInfoViaAlias));
}

void Request(NT_Session* s, NT_Member* m, NetworkQueueElement* e, NT_PacketInfo* info, uint32_t now) {
    if (!m || m->index == s->self) return Error(s, m, e, now);
    if (Unconfirmed(info)) return _NT_SessionFreeElement(s, e);
    info->id = _NT_PacketGetThisID(e, m->lastRecvRequestID);
    // The signed difference survives a wrap of the counter: last 0xFFFFFFFF and id 1 give 2.
    const int32_t d = int32_t(info->id - m->lastRecvRequestID);
    if (d > kWindow) return Error(s, m, e, now);
    if (d <= 0) {
        // A resend may carry newer acknowledgements than the first copy, so they are taken
        // although the request itself is dropped. From 32 back they are ignored.
        if (d > -32) TakeAcknowledgements(s, m, e);
        return Duplicate(s, m, e, now);
    }
    Accepted(s, m, now);
    TakeAcknowledgements(s, m, e);
    if (_NT_SessionShouldWeHint(s, m, now, info->id, &m->requestGapBase, &m->requestGapMask))
        _NT_AdminDoHint(s, nullptr, m->index, 1, m->requestGapBase, m->requestGapMask);
    if (d == 1) {
        _NT_SessionRecvRequest(s, e, m, now);
    } else {
        // Out of order, it waits without moving lastRecvRequestID. A second copy gets the same
        // difference and lands here too; NextHeld sorts it out later.
        QueueInsert(&m->heldRequests, &e->header);
        _NT_SessionBacklogQueue(s, m, &m->heldRequests);
    }
}

void Response(NT_Session* s, NT_Member* m, NetworkQueueElement* e, NT_PacketInfo* info, uint32_t now) {
    if (!m || m->index == s->self) return Error(s, m, e, now);
    if (Unconfirmed(info)) return _NT_SessionFreeElement(s, e);
    // A response carries the identifier of the request it answers, which is why it can be held
    // against lastSentRequestID below.
    info->id = _NT_PacketGetThisID(e, m->lastRecvResponseID);
    const int32_t d = int32_t(info->id - m->lastRecvResponseID);
    // No such request was sent, or it lies past the window of the responses taken.
    if (int32_t(info->id - m->lastSentRequestID) > 0 || d > kWindow) return Error(s, m, e, now);
    if (d <= 0) {
        if (d > -32) TakeAcknowledgements(s, m, e);
        return Duplicate(s, m, e, now);
    }
    Accepted(s, m, now);
    TakeAcknowledgements(s, m, e);
    if (_NT_SessionShouldWeHint(s, m, now, info->id, &m->responseGapBase, &m->responseGapMask))
        _NT_AdminDoHint(s, nullptr, m->index, 0, m->responseGapBase, m->responseGapMask);
    if (d == 1) {
        _NT_SessionRecvResponse(s, e, m, now);
    } else {
        QueueInsert(&m->heldResponses, &e->header);
        _NT_SessionBacklogQueue(s, m, &m->heldResponses);
    }
}

void Packet(NT_Session* s, NT_Member* m, NetworkQueueElement* e, NT_PacketInfo* info, uint32_t now) {
    const uint16_t kind = info->kind;
    const bool user = kind & kNTKindUser;
    const bool admin = kind & kNTKindAdmin;
    const bool raw = (kind & kNTKindMask) == kNTKindRaw;
    if (raw && user && !admin) {
        // Raw datagrams carry no identifier: they never move the packet stream.
        Accepted(s, m, now);
        return QueueRaw(s, e, m ? m->index : 0);
    }
    if (!user && !admin) return Error(s, m, e, now);
    if (m) {
        if (user && m->index == s->self) return Error(s, m, e, now);
        if (!raw) {
            info->id = _NT_PacketGetThisID(e, m->lastRecvPacketID);
            // Tells how far id trails the last packet. With last 2000, id 1990 trails by 10 and is
            // dropped, a late original as much as a copy; id 900 trails by 1100 and restarts the
            // stream there. Identifier 0 is not treated as a copy.
            const uint32_t behind = m->lastRecvPacketID - info->id;
            if (info->id != 0 && int32_t(behind) >= 0 && behind <= kDuplicateSpan &&
                !_NT_SessionWasRelayedLocal(m, info))
                return Duplicate(s, m, e, now);
            m->lastRecvPacketID = info->id;
        }
    } else if (user) {
        // User packets need a known sender; an administration packet from a stranger still reaches
        // its handler.
        return Error(s, nullptr, e, now);
    }
    Accepted(s, m, now);
    if (admin) return _NT_AdminHandlePacket(s, e);
    if (!AtomicMaskTest(&s->flags, NT_FLAG_UP)) return _NT_SessionFreeElement(s, e);
    QueueInsert(&s->packetQueue, &e->header);
    _NT_SessionEventCallback(s, info->member, kNTEventPacket);
}

// The next held element after a delivery: one exactly one above last; lower ones are copies.
NetworkQueueElement* NextHeld(NT_Session* s, NT_Member* m, Queue* held, uint32_t last, uint32_t now) {
    NetworkQueueElement* next = nullptr;
    Queue* scratch = &s->scratchQueue[3];
    AtomicEnterCritical();
    // The held elements move to the scratch queue first, so that putting some back cannot make the
    // loop meet them twice. With last 7 and 10, 8, 8, 9 held, the first 8 is returned, the second
    // is freed as a copy, and 10 and 9 go back.
    QueueTransfer(scratch, held);
    AtomicLeaveCritical();
    while (NetworkQueueElement* e = Element(QueueRemove(scratch))) {
        const int32_t d = int32_t(_NT_ElementInfo(e)->id - last);
        if (d >= 2) QueueInsert(held, &e->header);
        else if (d == 1 && !next) next = e;
        else Duplicate(s, m, e, now);
    }
    return next;
}

}  // namespace

extern "C" {

TS_API void _NT_SessionRecvChain(NT_Session* session, NetworkQueueElement* element, uint32_t now, uint8_t viaRelay) {
    DatagramElement* d = Datagram(element);
    NT_Member* m = _NT_SessionIdentifyDirect(session, &d->peer, 1);
    bool viaAlias = false;
    // Whether the direct search or only this wider one finds the member decides viaAlias, and with
    // it whether administration requests and responses are taken at all.
    if (!m && (m = _NT_SessionIdentifyMember(session, &d->peer, 1)) != nullptr) viaAlias = true;
    if (!viaRelay) {
        _NT_LatencyStatsData(&session->latency, element, 0, now);
        if (m) _NT_LatencyStatsData(&m->latency, element, 0, now);
    }
    // Validation and the getters after it read the data, so direction 0 has to come first.
    _EncryptData(d->data, uint16_t(d->length), 0);
    if (!_NT_PacketValidate(element)) return Unknown(session, element);
    NT_PacketInfo* info = _NT_ElementInfo(element);
    *info = NT_PacketInfo{};
    info->stamp = _NT_PacketGetStamp(element);
    info->sendTime = now;
    info->kind = _NT_PacketGetKind(element);
    if (!m && (m = _NT_SessionIdentifySender(session, &d->peer, info->kind)) != nullptr) {
        viaAlias = true;
        if (!viaRelay) _NT_LatencyStatsData(&m->latency, element, 0, now);
    }
    // SendPacket puts its mask of receivers into the stamp, so for packets pending becomes that
    // mask; requests and responses carry a time there.
    info->pending = info->stamp;
    // Index 0 can also be a real member: only kNTInfoMemberValid tells it from an unknown sender.
    info->member = m ? m->index : 0;
    info->infoFlags = (m ? 1u << kNTInfoMemberValid : 0u) | (viaRelay ? 1u << kNTInfoFromRelay : 0u) |
                      (viaAlias ? 1u << kNTInfoViaAlias : 0u);
    switch (info->kind & kNTKindMask) {
    case kNTKindRequest: return Request(session, m, element, info, now);
    case kNTKindResponse: return Response(session, m, element, info, now);
    case kNTKindPacket:
    case kNTKindRaw: return Packet(session, m, element, info, now);
    default:
        _NT_LatencyCountData(&session->latency.errors, 1, now);
        if (m) _NT_LatencyCountData(&m->latency.errors, 1, now);
        _NT_SessionFreeElement(session, element);
    }
}

// True only for a relayed packet exactly one behind the last. It also raises info->id: with last
// 10, an id of 9 becomes 10, and the assignment in Packet leaves lastRecvPacketID where it was
// instead of moving it back.
TS_API uint8_t _NT_SessionWasRelayedLocal(NT_Member* member, NT_PacketInfo* info) {
    if (!(info->infoFlags & (1u << kNTInfoFromRelay)) || info->id != member->lastRecvPacketID - 1u) return 0;
    ++info->id;
    return 1;
}

TS_API void _NT_SessionRecvRequest(NT_Session* session, NetworkQueueElement* element, NT_Member* member, uint32_t now) {
    while (element) {
        NT_PacketInfo* info = _NT_ElementInfo(element);
        // Moved before the request is handed on, so that an answer sent from its handler already
        // acknowledges it. After the handover the element may be gone, so the loop goes on from
        // the member's field, not from info.
        member->lastRecvRequestID = info->id;
        if (info->kind & kNTKindUser) {
            QueueInsert(&session->requestQueue, &element->header);
            _NT_SessionEventCallback(session, member->index, kNTEventRequest);
            _NT_SessionBacklogQueue(session, nullptr, &session->requestQueue);
        } else if (info->kind & kNTKindAdmin) {
            _NT_AdminHandleRequest(session, element);
        } else {
            Error(session, member, element, now);
        }
        element = NextHeld(session, member, &member->heldRequests, member->lastRecvRequestID, now);
    }
}

TS_API void _NT_SessionRecvResponse(NT_Session* session, NetworkQueueElement* element, NT_Member* member, uint32_t now) {
    while (element) {
        NT_PacketInfo* info = _NT_ElementInfo(element);
        member->lastRecvResponseID = info->id;
        const bool user = info->kind & kNTKindUser;
        // The stamp is this side's own send time, carried back by the peer, so stamp and now give
        // the round trip. Administration responses count only while transaction[0] is still 0.
        if (user || member->latency.transaction[0] == 0) {
            _NT_LatencyStatsTime(&member->latency, 1, info->stamp, now);
            _NT_LatencyStatsTime(&session->latency, 1, info->stamp, now);
        }
        if (user) {
            QueueInsert(&session->responseQueue, &element->header);
            _NT_SessionEventCallback(session, member->index, kNTEventResponse);
            _NT_SessionBacklogQueue(session, nullptr, &session->responseQueue);
        } else if (info->kind & kNTKindAdmin) {
            _NT_AdminHandleResponse(session, element);
        } else {
            Error(session, member, element, now);
        }
        element = NextHeld(session, member, &member->heldResponses, member->lastRecvResponseID, now);
    }
    // The requests answered so far are done with.
    Queue* scratch = &session->scratchQueue[3];
    AtomicEnterCritical();
    QueueTransfer(scratch, &member->outgoingRequests);
    AtomicLeaveCritical();
    while (NetworkQueueElement* e = Element(QueueRemove(scratch))) {
        // Responses are taken in order, so one identifier covers the earlier requests too: with 12
        // taken, 11 and 12 are freed and 13 goes back.
        if (int32_t(_NT_ElementInfo(e)->id - member->lastRecvResponseID) <= 0) _NT_SessionFreeElement(session, e);
        else QueueInsert(&member->outgoingRequests, &e->header);
    }
}

TS_API void _NT_SessionDoneRequest(NT_Session* session, uint32_t recv, NT_Member* member) {
    (void)session;
    // Only the mark moves; the requests themselves stay queued until RecvResponse frees them. With
    // 10 acknowledged and 15 sent, 13 is accepted, while 10 and 16 change nothing.
    if (int32_t(recv - member->lastSentRequestID) <= 0 && int32_t(recv - member->ackedRequestID) > 0 &&
        int32_t(recv - member->ackedRequestID) <= 32)
        member->ackedRequestID = recv;
}

TS_API void _NT_SessionDoneResponse(NT_Session* session, uint32_t done, NT_Member* member) {
    // A peer cannot hold a response to a request not yet taken here, nor jump more than 32 past
    // the last acknowledgement; such values are ignored.
    if (int32_t(done - member->lastRecvRequestID) > 0 || int32_t(done - member->ackedResponseID) > 32) return;
    const uint32_t now = _NT_SessionTimerStamp(session);
    if (int32_t(done - member->ackedResponseID) > 0) {
        member->ackedResponseID = done;
        member->responseAckTime = now;
        Queue* scratch = &session->scratchQueue[3];
        AtomicEnterCritical();
        QueueTransfer(scratch, &member->outgoingResponses);
        AtomicLeaveCritical();
        while (NetworkQueueElement* e = Element(QueueRemove(scratch))) {
            if (int32_t(_NT_ElementInfo(e)->id - done) <= 0) _NT_SessionFreeElement(session, e);
            else QueueInsert(&member->outgoingResponses, &e->header);
        }
    } else if (done == member->ackedResponseID && int32_t(member->lastRecvRequestID - done) > 0) {
        // The peer still waits for responses (even before its first one): keep resending.
        member->responseAckTime = now;
    }
}

// The highest identifier seen is kept in base, and bit n of mask marks base - 1 - n as missing.
// From base 10 with an empty mask, id 13 gives k = 3 and low = 3, the bits for 12 and 11; if 11
// then arrives, k = -2 clears bit 1.
TS_API uint8_t _NT_SessionShouldWeHint(NT_Session* session, NT_Member* member, uint32_t now, uint32_t id,
                                       uint32_t* base, uint32_t* mask) {
    const int32_t k = int32_t(id - *base);
    if (k < 0) {
        if (-k - 1 < 32) *mask &= ~(1u << (-k - 1));
        return 0;
    }
    if (k == 0) return 0;
    // Shifting a 32-bit value by 32 or more is undefined, hence the tests on k here and in the
    // next line. Gaps too old for 32 bits fall off the mask.
    const uint32_t low = k - 1 >= 32 ? 0xFFFFFFFFu : (1u << (k - 1)) - 1u;
    *mask = (k >= 32 ? 0u : *mask << k) | low;
    *base = id;
    if (k == 1) return 0;
    // Skipped identifiers count as lost at once, even if they are merely late. Since base has
    // moved past them, they are not counted again.
    const uint32_t lost = uint32_t(k - 1);
    _NT_LatencyCountData(&session->latency.losses, lost, now);
    _NT_LatencyCountData(&member->latency.losses, lost, now);
    _NT_SessionHandleLost(session, member, now);
    _NT_SessionHandleLost(session, nullptr, now);
    // The gap stays noted in base and mask whatever is returned, so a later hint still covers it.
    return _NT_LatencyExcessLink(&member->latency) == 0 || _NT_LatencyExcessLoss(&member->latency, now) == 2 ||
           _NT_LatencyExcessTrans(&member->latency) == 2;
}

// Recognizes a member whose port has changed: kind names its index, and host and network stack
// must match the recorded address while the port is left out. On success the new address enters
// the alias table and the member's own list.
TS_API NT_Member* _NT_SessionIdentifySender(NT_Session* session, const Address* from, uint16_t kind) {
    if (!(kind & kNTKindSender)) return nullptr;
    const uint16_t index = kind >> kNTKindSenderShift;
    NT_Member* m = _NT_SessionMemberAt(session, index);
    if (!m || index == session->self || !AtomicMaskTest(&session->validMask, index)) return nullptr;
    uint32_t host = 0, recorded = 0;
    AddressDecomposeTCPIP(from, nullptr, &host);
    AddressDecomposeTCPIP(&m->address, nullptr, &recorded);
    if (host != recorded || AddressToNetworkStack(from) != AddressToNetworkStack(&m->address)) return nullptr;
    const uint32_t seconds = TimerGetElapsedSeconds();
    AtomicEnterCritical();
    uint32_t slot = 0;
    // Takes the first free entry, or else the one with the smallest time. Time 0 means free, which
    // is why a clock reading of 0 is stored as 1.
    for (uint32_t i = 0; i < kNTAliasEntries; ++i) {
        if (session->aliasTable[i].time == 0) {
            slot = i;
            break;
        }
        if (session->aliasTable[i].time < session->aliasTable[slot].time) slot = i;
    }
    NT_AliasEntry& entry = session->aliasTable[slot];
    entry.member = index;
    entry.time = seconds ? seconds : 1;
    // The token an answer to a probe of this entry must carry; no sender can guess it.
    entry.token = SysRandom32();
    AddressDuplicate(&entry.address, from);
    bool known = false;
    for (const Address& a : m->aliases) known = known || AddressCompare(&a, from);
    if (!known) {
        // The newest alias stands first: the list shifts by one and the last falls off.
        std::memmove(&m->aliases[1], &m->aliases[0], sizeof(Address) * (kNTMemberAliases - 1));
        AddressDuplicate(&m->aliases[0], from);
    }
    m->aliasSlot = slot;
    m->aliasProbe = NT_GetSessionClock(session);
    m->aliasRounds = 0;
    AtomicLeaveCritical();
    _NT_SessionAliasIdle(session, index, _NT_SessionTimerStamp(session));
    return m;
}

}  // extern "C"
