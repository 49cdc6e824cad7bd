// The text snapshot of a session's state: the session part, the statistics, tolerance and
// severity lines and the member parts.
#include <cstring>

#include "debug_line.h"
#include "tessera/internal/session.h"

using session::DebugBlank;
using session::DebugLine;

namespace {

// Appends text plus CR LF; like every writer here it returns 1 once fewer than 4 bytes are left,
// and callers pass that 1 straight up to stop the dump.
uint8_t Line(const char* text, char** cursor, uint32_t* room) { return _NT_SessionDebugText(text, cursor, room, 1); }

// The range test comes first because shifting a 32-bit value by 32 or more is undefined. Bit(0x5,
// 2) is true, Bit(0x5, 1) and Bit(0x5, 40) are false.
bool Bit(uint32_t mask, uint32_t index) { return index < 32 && (mask >> index & 1u) != 0; }

// A window without samples prints as four zeros, since the summary leaves the cleared fields as
// they are.
uint8_t Window(const char* label, const NT_LatencyWindowInfo& w, char** cursor, uint32_t* room) {
    DebugLine line;
    line.Text(label).Text(": min=").Number(w.minimum).Text(", avg=").Number(w.average);
    return line.Text(", p80=").Number(w.p80).Text(", max=").Number(w.maximum).Put(cursor, room);
}

uint8_t SessionHead(NT_Session* s, char** cursor, uint32_t* room) {
    if (Line("*** Start Session Log ***", cursor, room)) return 1;
    DebugLine kind;
    // The password shows as eight asterisks whatever its length, or as nothing when it is empty,
    // so the text tells only whether one is set.
    kind.Text("  Kind='").Text(s->kind).Text("'  Pass='").Text(s->password[0] ? "********" : "").Text("'");
    if (kind.Put(cursor, room)) return 1;
    DebugLine members;
    members.Text("  Members=").Number(s->memberCount).Text("/").Number(s->maxMembers);
    if (members.Text(", Self=").Number(s->self).Text(", Auth=").Number(s->leader).Put(cursor, room)) return 1;
    DebugLine masks;
    masks.Text("  Valid=").Hex(s->validMask).Text(", Active=").Hex(s->activeMask);
    if (masks.Text(", Recent=").Hex(s->recentMask).Put(cursor, room)) return 1;
    DebugLine state;
    // selfState is a pointer that may be null, in which case the session is shown as inactive.
    state.Text("  State=").Text(_NT_SessionStateName(s->selfState ? *s->selfState : kNTStateInactive));
    if (state.Text(", Flags=").Hex(s->flags).Text(", Time=").Hex(_NT_SessionTimerStamp(s)).Put(cursor, room)) return 1;
    // NT_FLAG_INEVENT is used as a bit index, not as a mask. The event fields are printed only
    // while that bit is set.
    if (Bit(s->flags, NT_FLAG_INEVENT)) {
        DebugLine event;
        event.Text("  Event=").Number(s->currentEvent).Text("  Member=").Number(s->currentMember);
        if (event.Text("  Joins=").Hex(s->joinsPending).Text("  Leaves=").Hex(s->leavesPending).Put(cursor, room))
            return 1;
    }
    DebugLine ids;
    ids.Text("  Last Sent Packet ID=").Number(s->lastPacketID).Text(", Current Request Member=").Number(s->requestMember);
    return ids.Put(cursor, room);
}

}  // namespace

// Summarizing polls every counter at the current time, which rolls their histories forward. A
// snapshot therefore changes the statistics, which is why stats is not const.
TS_API uint8_t _NT_LatencyDebugSnapshot(uint32_t base, NT_LatencyStats* stats, char** cursor, uint32_t* room) {
    NT_LatencyInfo info;
    std::memset(&info, 0, sizeof info);
    _NT_LatencyStatsSummarize(base, stats, &info);
    if (Window("  Link Layer  ", info.link, cursor, room)) return 1;
    if (Window("  Transaction ", info.transaction, cursor, room)) return 1;
    DebugLine line;
    // These sums cover finished seconds only; traffic of the second still running is not in them
    // yet.
    line.Text("  Bandwidth   : snd=").Number(info.packetsSent.last60).Text("/").Number(info.bytesSent.last60);
    line.Text(", rcv=").Number(info.packetsReceived.last60).Text("/").Number(info.bytesReceived.last60);
    line.Text(", try=").Number(info.retransmissions.last60);
    // Losses and errors are counted apart but share this one figure.
    return line.Text(", err=").Number(info.losses.last60 + info.errors.last60).Put(cursor, room);
}

TS_API uint8_t _NT_ToleranceDebugSnapshot(const NT_ToleranceInfo* tolerance, char** cursor, uint32_t* room) {
    const uint32_t* t = tolerance->slots;
    DebugLine first;
    first.Text("  Tolerance   : pkt=").Number(t[kNTTolPacketReserve]).Text("+").Number(t[kNTTolRequestReserve]);
    // Every value comes from the slots except stl, which is the fixed 1000.
    first.Text(", blg=").Number(t[kNTTolBacklog]).Text(", stl=").Number(1000).Text(", tmt=").Number(t[kNTTolTimeout]);
    if (first.Put(cursor, room)) return 1;
    DebugLine second;
    second.Text("                lcy=").Number(t[kNTTolLatencyLow]).Text("-").Number(t[kNTTolLatencyHigh]);
    return second.Text(", flr=").Number(t[kNTTolFailures]).Text(", err=").Number(t[kNTTolErrors]).Put(cursor, room);
}

// Takes two severity rows because the stall figure is read from the local member's row, while the
// other five come from the row of the member being shown.
TS_API uint8_t _NT_SeverityDebugSnapshot(const uint16_t* member, const uint16_t* self, char** cursor,
                                         uint32_t* room) {
    DebugLine line;
    line.Text("  Tolerance: blg=").Number(member[kNTProblemBacklog]).Text("%, tmt=").Number(member[kNTProblemTimeout]);
    line.Text("%, stl=").Number(self[kNTProblemStall]).Text("%, lcy=").Number(member[kNTProblemLatency]);
    line.Text("%, flr=").Number(member[kNTProblemFailures]).Text("%, err=").Number(member[kNTProblemErrors]);
    return line.Text("%").Put(cursor, room);
}

// Writes the session part from top to bottom and returns 1 at the first piece that no longer fits,
// so the text ends there and the caller skips the members.
TS_API uint8_t _NT_SessionDebugSnapshot(NT_Session* session, char** cursor, uint32_t* room) {
    if (SessionHead(session, cursor, room)) return 1;
    if (_NT_LatencyDebugSnapshot(session->clockBase, &session->latency, cursor, room)) return 1;
    if (_NT_ToleranceDebugSnapshot(&session->tolerance, cursor, room) || DebugBlank(cursor, room)) return 1;
    // With both form flags 0 the request is headed "Queue ... for". It is also handled like a
    // received datagram: first tried as it stands, and unscrambled only to blank passwords.
    if (session->currentRequest &&
        (_NT_PacketDebugSnapshot(session->currentRequest, 0, 0, cursor, room) || DebugBlank(cursor, room)))
        return 1;
    // sent marks the queue whose datagrams are stored scrambled and have to be unscrambled in the
    // copy. A wrong flag would dump unreadable bytes and miss the passwords.
    struct {
        const char* name;
        Queue* queue;
        uint8_t sent;
    } const queues[] = {
        {"Incoming Packets", &session->packetQueue, 0},   {"Incoming Requests", &session->requestQueue, 0},
        {"Incoming Responses", &session->responseQueue, 0}, {"Incoming Raw Packets", &session->rawQueue, 0},
        {"Pending Sends", &session->sentQueue, 1},        {"Pending Recvs", &session->receivedQueue, 0},
    };
    // The received form is the opposite of sent, so these entries are headed "Send" or "Recv",
    // never "Queue". A queue whose dump fills the text still gets its elements back before the
    // loop ends, and later queues are not touched.
    for (const auto& q : queues)
        if (_NT_QueueDebugSnapshot(session, q.queue, q.name, q.sent, !q.sent, cursor, room)) return 1;
    return Line("***  End Session Log  ***", cursor, room) || DebugBlank(cursor, room);
}

// An index out of range or an absent member returns 0, not 1, so the caller's loop goes on to the
// next member; 1 is kept for a full text.
TS_API uint8_t _NT_MemberDebugSnapshot(NT_Session* session, uint16_t index, char** cursor, uint32_t* room) {
    NT_Member* m = index < session->maxMembers ? _NT_SessionMemberAt(session, index) : nullptr;
    if (!m) return 0;
    const bool self = index == session->self;
    // INACTIVE below follows this mask and not m->state, so the label and the state line can
    // differ.
    const bool valid = Bit(session->validMask, index);
    DebugLine head;
    head.Text("*** Start Member #").Number(index);
    if (self) head.Text(" (SELF)");
    if (!valid) head.Text(" (INACTIVE)");
    const NT_ChangeRecord& change = session->changes[index];
    // A nonzero start marks a change under way. An empty address in the record labels it a
    // removal, any other address an insertion.
    if (!self && change.start) head.Text(AddressIsEmpty(&change.address) ? " (CHANGE:REMOVE)" : " (CHANGE:INSERT)");
    if (head.Text(" ***").Put(cursor, room)) return 1;
    // The address is printed only for a member in the valid mask. The temporary line lives until
    // the end of the full expression, so Put still sees its text.
    if (valid && DebugLine().Text("  Addr=").Addr(&m->address).Put(cursor, room)) return 1;
    DebugLine state;
    state.Text("  State=").Text(_NT_SessionStateName(m->state));
    if (!self) state.Text(",  Heartbeat=").Hex(m->heartbeatTime).Text(",  Changes=").Hex(change.pending);
    if (state.Put(cursor, room)) return 1;
    // The packet IDs, latency and severity describe traffic with another member, so they are left
    // out for the local one.
    if (!self) {
        if (DebugLine().Text("  Last Recv Packet ID=").Number(m->lastRecvPacketID).Put(cursor, room)) return 1;
        DebugLine sent;
        sent.Text("  Last Sent Request ID=").Number(m->lastSentRequestID);
        if (sent.Text(",  Last Recv Response ID=").Number(m->lastRecvResponseID).Put(cursor, room)) return 1;
        DebugLine recv;
        recv.Text("  Last Recv Request ID=").Number(m->lastRecvRequestID);
        if (recv.Text(",  Last Acked Response ID=").Number(m->ackedResponseID).Put(cursor, room)) return 1;
        if (_NT_LatencyDebugSnapshot(session->clockBase, &m->latency, cursor, room)) return 1;
        // The local member's row supplies the stall figure. If there is no such member, a row of
        // zeros stands in, so the line is still written.
        NT_Member* own = _NT_SessionMemberAt(session, session->self);
        static const uint16_t kNone[6] = {};
        if (_NT_SeverityDebugSnapshot(m->severity, own ? own->severity : kNone, cursor, room)) return 1;
    }
    if (DebugBlank(cursor, room)) return 1;
    // Held queues contain received datagrams, hence the flags 0, 1; the outgoing queues below use
    // 1, 0 to have their copies unscrambled.
    if (!self && (_NT_QueueDebugSnapshot(session, &m->heldRequests, "Incoming Requests", 0, 1, cursor, room) ||
                  _NT_QueueDebugSnapshot(session, &m->heldResponses, "Incoming Responses", 0, 1, cursor, room)))
        return 1;
    // Outgoing requests are the one queue also shown for the local member.
    if (_NT_QueueDebugSnapshot(session, &m->outgoingRequests, "Outgoing Requests", 1, 0, cursor, room)) return 1;
    if (!self && _NT_QueueDebugSnapshot(session, &m->outgoingResponses, "Outgoing Response", 1, 0, cursor, room))
        return 1;
    DebugLine end;
    return end.Text("***  End Member #").Number(index).Text("  ***").Put(cursor, room) || DebugBlank(cursor, room);
}

// Without a buffer nothing happens, and a null session leaves an empty string. The parts share
// cursor and room, so each continues where the last one ended and the text stays terminated. A
// capacity of 1 to 3 also gives an empty string.
TS_API void NT_DebugSnapshot(NT_Session* session, uint32_t memberMask, char* text, uint32_t capacity) {
    if (!text || capacity == 0) return;
    text[0] = 0;
    if (!session) return;
    char* cursor = text;
    uint32_t room = capacity;
    // The enter and leave calls bracket the whole walk, during which queues are emptied into a
    // scratch queue and refilled. Keep returns out of this stretch, or the leave call would be
    // missed.
    _NT_SessionEnterCallback(session);
    // Members follow only if the session part fitted, and the first full text ends the loop. A
    // mask of 0x5 adds members 0 and 2; a mask of 0 gives the session part alone.
    if (!_NT_SessionDebugSnapshot(session, &cursor, &room))
        for (uint16_t m = 0; m < session->maxMembers && m < kNTMaxMembers; ++m)
            if (Bit(memberMask, m) && _NT_MemberDebugSnapshot(session, m, &cursor, &room)) break;
    _NT_SessionLeaveCallback(session);
}
