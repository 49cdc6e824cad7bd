// Inserts: records the client publishes on the server under a channel id, kept
// for publishing again when the client's addresses change.
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// Publishes a record on an insert channel and keeps a copy of it as given, so that it can be
// published again. MorlixInsertBegin finds or makes the channel, clones the record, builds a
// sealed request in pending and sends it. _MorlixInsertAnswer frees pending once the server
// accepts, and MorlixInsertCheck tests that pointer; a refusal drops the record too.
// _MorlixReinsert sends the kept host records down the same path. The table is indexed by record
// kind, so its order must follow the kind values.
const char* const kRecordWords[] = {"HOST", "SCORE", "DATA"};

// Frees the kept record and the request, leaving the channel empty.
void Forget(MorlixChannel* channel) {
    HashDispose(channel->record);
    channel->record = nullptr;
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
}

// "$KIND" of the record, else the connection's kind, upper-cased.
void KindText(MorlixConnection* c, Hash* record, char* text) {
    const char* kind = HashLookup(record, "$KIND", nullptr);
    String2UpperCopySafe(text, kind && *kind ? kind : c->kind, 256);
}

// Works on a clone, so channel->record stays as the caller gave it and each rebuild computes the
// address fields afresh. Once the request goes to the seal call, this function no longer disposes
// of it.
TSError BuildRequest(MorlixConnection* c, MorlixChannel* channel, Hash** out) {
    Hash* request = HashClone(channel->record);
    if (!request) return kTSErrMemory;
    while (HashRemove(request, "$KIND")) {
    }
    TSError err = HashInsert(request, "$KIND", channel->kindText);
    if (!err) err = _MorlixInsertAddresses(c, channel, request);
    if (!err) return _MorlixChannelSeal(c, channel, request, "INSERT", kRecordWords[channel->recordKind], out);
    HashDispose(request);
    return err;
}

}  // namespace

TSError MorlixInsertBegin(MorlixConnection* connection, uint32_t id, uint32_t recordKind, Hash* record) {
    // The upper bound also keeps recordKind a valid index into kRecordWords.
    if (!connection || !record || recordKind > kMorlixRecordData) return kTSErrParam;
    MorlixConnection* c = connection;
    MorlixChannel* channel = _MorlixChannelFind(c, id);
    if (channel && channel->kind != kMorlixChannelInsert) {
        _MorlixChannelClose(c, channel, 0);
        return kTSErrState;
    }
    if (!channel && !(channel = _MorlixChannelMake(c, kMorlixChannelInsert, id))) return kTSErrMemory;
    // A second insert under the same id replaces the first. The old record is freed before the
    // argument is cloned, so record must not be channel->record itself.
    Forget(channel);
    channel->recordKind = recordKind;
    channel->record = HashClone(record);
    TSError err = channel->record ? kTSNoError : kTSErrMemory;
    if (!err) {
        KindText(c, record, channel->kindText);
        err = BuildRequest(c, channel, &channel->pending);
    }
    if (!err) err = _MorlixChannelPacket(c, channel);
    if (err) _MorlixChannelClose(c, channel, 0);
    return err;
}

uint8_t MorlixInsertCheck(MorlixConnection* connection, uint32_t id) {
    if (!connection) return 0;
    MorlixChannel* channel = _MorlixChannelFind(connection, id);
    return channel && channel->kind == kMorlixChannelInsert && !channel->pending;
}

TSError _MorlixInsertEnd(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful) {
    if (graceful) {
        // A cancel that starts well leaves the record and request in place; only a failed one
        // forgets them here.
        const TSError err = _MorlixChannelCancel(connection, channel);
        if (err == kTSNoError) return kTSNoError;
        Forget(channel);
        return err;
    }
    Forget(channel);
    return kTSNoError;
}

void _MorlixInsertAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (!_MorlixChannelCurrent(channel, message)) return;
    const char* result = HashLookup(message, "RESULT", nullptr);
    if (result && *result) {  // refused: the record is dropped, the channel stays
        Forget(channel);
        return;
    }
    _MorlixNotify(connection, channel->id, 2);
    // The procedure may have closed or restarted the channel.
    if (_MorlixChannelFind(connection, channel->id) != channel || !_MorlixChannelCurrent(channel, message)) return;
    // Only the request goes; the record stays for _MorlixReinsert.
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = 0;
}

TSError _MorlixReinsert(MorlixConnection* connection) {
    for (MorlixChannel* ch = connection->channels; ch;) {
        MorlixChannel* next = ch->link;
        if (ch->kind == kMorlixChannelInsert && ch->recordKind == kMorlixRecordHost && ch->record) {
            // MorlixInsertBegin frees the channel's record before it clones its argument, so it
            // must be given a separate copy.
            Hash* record = HashClone(ch->record);
            if (!record) return kTSErrMemory;
            const TSError err = MorlixInsertBegin(connection, ch->id, ch->recordKind, record);
            HashDispose(record);
            if (err != kTSNoError) return err;
        }
        ch = next;
    }
    return kTSNoError;
}
