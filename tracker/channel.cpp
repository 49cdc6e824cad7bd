// Request channels of a tracker connection: ids and CXIDs, the pending request
// with its retries, CANCEL, closing, and the routing of answers.
#include <cstdio>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// Walks the links themselves rather than the channels, so removing the head needs no special case.
// A channel that is not in the list changes nothing.
void Unlink(MorlixChannel** list, MorlixChannel* channel) {
    for (MorlixChannel** p = list; *p; p = &(*p)->link)
        if (*p == channel) {
            *p = channel->link;
            return;
        }
}

// Compares addresses only and does not read the channel.
bool Linked(MorlixChannel* list, MorlixChannel* channel) {
    for (; list; list = list->link)
        if (list == channel) return true;
    return false;
}

// A sendTime of 0 keeps the tickle from sending. The sequence and cxid stay, so the next request
// continues the numbering.
void ClearRequest(MorlixChannel* channel) {
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
}

// The kind's own end. Kinds whose channels hold nothing of their own end at once.
TSError EndKind(MorlixConnection* c, MorlixChannel* channel, uint8_t graceful) {
    switch (channel->kind) {
    case kMorlixChannelInsert: return _MorlixInsertEnd(c, channel, graceful);
    case kMorlixChannelSearch: return _MorlixSearchEnd(c, channel, graceful);
    case kMorlixChannelMessage: _MorlixMessageEnd(channel); return kTSNoError;
    case kMorlixChannelProbe: _MorlixProbeEnd(channel); return kTSNoError;
    case kMorlixChannelVersion: _MorlixVersionEnd(channel); return kTSNoError;
    case kMorlixChannelMapping: return _MorlixPortmapEnd(c, channel, graceful);
    default: return kTSNoError;
    }
}

// The channel id an answer names: the number before "/" of its "CXID".
uint32_t ChannelIdOf(Hash* message) {
    const char* cxid = HashLookup(message, "CXID", nullptr);
    if (!cxid || !*cxid) return 0;
    uint32_t id = 0;
    for (const char* p = cxid; *p >= '0' && *p <= '9'; ++p) id = id * 10u + uint32_t(*p - '0');
    return id;
}

// The key at index 1 tells which request is being answered, so the order of keys in a message
// matters.
const char* SecondKey(Hash* message) {
    const char* key = nullptr;
    return HashIndex(message, 1, &key, nullptr) ? key : nullptr;
}

}  // namespace

// Looks at the open channels only; one on the closing list is not found.
MorlixChannel* _MorlixChannelFind(MorlixConnection* connection, uint32_t id) {
    for (MorlixChannel* ch = connection->channels; ch; ch = ch->link)
        if (ch->id == id) return ch;
    return nullptr;
}

// Skips ids in use. The id is not reserved by a channel, but as lastChannel has moved on, the next
// call gives a different one.
uint32_t _MorlixChannelNextId(MorlixConnection* connection) {
    ++connection->lastChannel;
    while (_MorlixChannelFind(connection, connection->lastChannel)) ++connection->lastChannel;
    return connection->lastChannel;
}

// The channel starts zeroed, so with no request to send. It goes to the head of the list, which
// means a tickle pass already under way does not reach it. The caller must supply an unused id;
// null means no memory and an unchanged list.
MorlixChannel* _MorlixChannelMake(MorlixConnection* connection, uint32_t kind, uint32_t id) {
    auto* channel = static_cast<MorlixChannel*>(MemoryAllocateClear(sizeof(MorlixChannel)));
    if (!channel) return nullptr;
    channel->kind = kind;
    channel->id = id;
    channel->link = connection->channels;
    connection->channels = channel;
    return channel;
}

// Channel 1001 gives 1001/1, then 1001/2; from then on an answer to the first no longer matches.
// With a null request only the channel's own number is renewed.
TSError _MorlixChannelNewCXID(MorlixChannel* channel, Hash* request) {
    ++channel->sequence;
    std::snprintf(channel->cxid, sizeof channel->cxid, "%lu/%lu", (unsigned long)channel->id,
                  (unsigned long)channel->sequence);
    return request ? HashInsert(request, "CXID", channel->cxid) : kTSNoError;
}

// Takes over the request: on failure it is disposed of here and the caller must not touch it
// again, on success it is handed back through out.
TSError _MorlixChannelSeal(MorlixConnection* c, MorlixChannel* channel, Hash* request, const char* verb,
                           const char* word, Hash** out) {
    TSError err = kTSNoError;
    // The keys go in back to front: a version query inserts HOSTID, CXID, VERSION and MORLIX, and
    // is sent as MORLIX VERSION CXID="1001/1" HOSTID=77 followed by the caller's fields. Over TCP
    // both HOSTID and MORLIX are left out.
    if (c->transport != kMorlixTCP && c->hostNumber) err = _MorlixHashInsertNumber(request, "HOSTID", c->hostNumber);
    if (!err) err = _MorlixChannelNewCXID(channel, request);
    if (!err) err = HashInsert(request, verb, word);
    if (!err && c->transport != kMorlixTCP) err = HashInsert(request, "MORLIX", nullptr);
    if (err) {
        HashDispose(request);
        return err;
    }
    *out = request;
    return kTSNoError;
}

// True only for an answer to the latest request while that request is still pending; after a
// cancel or a repeat, late answers fail the comparison.
uint8_t _MorlixChannelCurrent(MorlixChannel* channel, Hash* message) {
    const char* cxid = HashLookup(message, "CXID", nullptr);
    return channel->pending && cxid && std::strcmp(cxid, channel->cxid) == 0;
}

// Success does not always mean the channel is gone: a mapping may live on in the closing list
// until it is finished and closed again with graceful 0.
TSError _MorlixChannelClose(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful) {
    const TSError err = EndKind(connection, channel, graceful);
    // Nothing has been unlinked or freed here yet, so after an error the channel is still in its
    // list.
    if (err != kTSNoError) return err;
    // A router still deleting the mapping keeps the channel on the closing list.
    if (graceful && Linked(connection->closing, channel)) return kTSNoError;
    ClearRequest(channel);
    if (Linked(connection->channels, channel)) {
        Unlink(&connection->channels, channel);
    } else if (!graceful && Linked(connection->closing, channel)) {
        Unlink(&connection->closing, channel);
    }
    HashDispose(channel->record);
    _MorlixLookupDispose(channel);
    MemoryDeallocate(channel);
    return kTSNoError;
}

// Sends the pending request, which the caller must have set, and starts its retry count afresh.
// Without a connection it only marks the request for the tickle to send later, and still returns
// no error.
TSError _MorlixChannelPacket(MorlixConnection* connection, MorlixChannel* channel) {
    channel->cancelTime = channel->retries = 0;
    if (connection->state != kMorlixConnected) {
        channel->sendTime = kMorlixSendOnceConnected;
        return kTSNoError;
    }
    const uint32_t now = TimerGetElapsedSeconds();
    channel->sendTime = connection->lastSent = now;
    return _MorlixSendHash(connection, channel->pending);
}

TSError _MorlixChannelCancel(MorlixConnection* connection, MorlixChannel* channel) {
    // Renewed first, so that answers to the request being cancelled no longer count as current.
    _MorlixChannelNewCXID(channel, nullptr);
    const TSError err = _MorlixSendString(connection, "MORLIX CANCEL CXID=%s HOSTID=%lu", channel->cxid,
                                          (unsigned long)connection->hostNumber);
    if (err != kTSNoError) return err;
    channel->cancelTime = connection->lastSent = TimerGetElapsedSeconds();
    // Stops the retries; the pending hash itself is kept.
    channel->sendTime = channel->retries = 0;
    return kTSNoError;
}

TSError _MorlixChannelTickle(MorlixConnection* connection, MorlixChannel* channel) {
    if (channel->kind == kMorlixChannelSearch) {
        const TSError err = _MorlixSearchTickle(connection, channel);
        if (err != kTSNoError) return err;
    }
    if (channel->kind == kMorlixChannelProbe) {
        // The probe's tickle may close and free the channel, so it is looked up again by the saved
        // id before anything in it is read.
        const uint32_t id = channel->id;
        const TSError err = _MorlixProbeTickle(connection, channel);
        if (err != kTSNoError || _MorlixChannelFind(connection, id) != channel) return err;
    }
    if (!channel->sendTime || !channel->pending) return kTSNoError;
    const uint32_t now = TimerGetElapsedSeconds();
    // In whole seconds, and each wait is one longer than the last. Over UDP the request is
    // repeated after 4, 5, 6, 7 and 8 seconds; 9 seconds after the fifth repeat the server counts
    // as offline, about 39 seconds after the first sending. Over TCP nothing is repeated, so
    // retries stays 0 and this limit is not reached.
    const uint32_t waited = now - channel->sendTime;
    if (channel->sendTime != kMorlixSendOnceConnected) {
        if (channel->retries >= 5 && waited > channel->retries + 3) {
            _MorlixServerOffline(connection);  // the server does not answer
            return kTSNoError;
        }
        if (waited <= channel->retries + 3 || connection->transport == kMorlixTCP) return kTSNoError;
        ++channel->retries;
    } else {
        // The request was waiting for a connection: it goes out at once, as a first sending.
        channel->retries = 0;
    }
    channel->sendTime = connection->lastSent = now;
    channel->cancelTime = 0;
    return _MorlixSendHash(connection, channel->pending);
}

// An error does not stop the pass: the other channels still get their turn, and the last error is
// returned. The state is tested before each open channel because a tickle can take the server
// offline midway.
TSError _MorlixChannelsTickle(MorlixConnection* connection) {
    TSError kept = kTSNoError;
    for (MorlixChannel* ch = connection->channels; ch && connection->state == kMorlixConnected;) {
        if (ch->finished) {
            _MorlixChannelClose(connection, ch, 0);
            // Closing may change the list, so the walk starts again from its head instead of
            // trusting a saved link.
            ch = connection->channels;
            continue;
        }
        // Read before the tickle, which may free this channel.
        MorlixChannel* next = ch->link;
        const TSError err = _MorlixChannelTickle(connection, ch);
        if (err != kTSNoError) kept = err;
        ch = next;
    }
    // The closing list is served in any connection state.
    for (MorlixChannel* ch = connection->closing; ch;) {
        MorlixChannel* next = ch->link;
        if (ch->finished) {
            _MorlixChannelClose(connection, ch, 0);
            ch = connection->closing;
            continue;
        }
        const TSError err = _MorlixChannelTickle(connection, ch);
        if (err != kTSNoError) kept = err;
        ch = next;
    }
    return kept;
}

// Marks requests to be sent again after reconnecting. The test is on pending, not sendTime, so a
// request that was no longer being repeated is included. Mappings are left alone.
void _MorlixChannelsOffline(MorlixConnection* connection) {
    for (MorlixChannel* ch = connection->channels; ch; ch = ch->link)
        if (ch->kind != kMorlixChannelMapping && ch->pending) ch->sendTime = kMorlixSendOnceConnected;
}

// With mappings 0, mapping channels and the closing list survive. Channels are closed without
// grace, so none is moved to the closing list by a graceful end.
void _MorlixChannelsCloseAll(MorlixConnection* connection, uint8_t mappings) {
    for (MorlixChannel* ch = connection->channels; ch;) {
        MorlixChannel* next = ch->link;
        if (mappings || ch->kind != kMorlixChannelMapping) _MorlixChannelClose(connection, ch, 0);
        ch = next;
    }
    // Every pass must take the head off the list or the loop would not end; where the close fails,
    // the channel is unlinked and freed by hand.
    if (mappings)
        while (connection->closing) {
            MorlixChannel* ch = connection->closing;
            if (_MorlixChannelClose(connection, ch, 0) != kTSNoError) {  // freed regardless at the end
                Unlink(&connection->closing, ch);
                ClearRequest(ch);
                HashDispose(ch->record);
                MemoryDeallocate(ch);
            }
        }
}

// Both the second key and the channel's kind must fit, so an answer whose CXID names a channel of
// another kind is dropped. Only the id is matched here, not the sequence: 1001/1 still reaches
// channel 1001 when 1001/2 is current.
void _MorlixChannelAnswer(MorlixConnection* connection, Hash* message) {
    const char* second = SecondKey(message);
    if (!second) return;
    MorlixChannel* channel = _MorlixChannelOf(connection, message);
    if (!channel) return;  // a CANCEL's answer, or a channel closed meanwhile
    if (std::strcmp(second, "INSERT") == 0 && channel->kind == kMorlixChannelInsert)
        _MorlixInsertAnswer(connection, channel, message);
    else if (std::strcmp(second, "SEARCH") == 0 && channel->kind == kMorlixChannelSearch)
        _MorlixSearchAnswer(connection, channel, message);
    else if (std::strcmp(second, "LOOKUP") == 0 && channel->kind == kMorlixChannelSearch)
        _MorlixRecv_RESULT_LOOKUP(connection, channel, message);
    else if ((!std::strcmp(second, "MESSAGE") || !std::strcmp(second, "BLOCK") || !std::strcmp(second, "ALLOW")) &&
             channel->kind == kMorlixChannelMessage)
        _MorlixRecv_RESULT_BLOCK(connection, channel, message);
    else if ((!std::strcmp(second, "MATCH") && channel->kind == kMorlixChannelMatch) ||
             (!std::strcmp(second, "INVITE") && channel->kind == kMorlixChannelInvite))
        _MorlixMatchAnswer(connection, channel, message);
    else if (std::strcmp(second, "VERSION") == 0 && channel->kind == kMorlixChannelVersion)
        _MorlixVersionAnswer(connection, channel, message);
}

MorlixChannel* _MorlixChannelOf(MorlixConnection* connection, Hash* message) {
    return _MorlixChannelFind(connection, ChannelIdOf(message));
}

// Hands out an id without making a channel, so closing that id before a request has made one gives
// kTSErrNotFound.
TSError MorlixChannelOpen(MorlixConnection* connection, uint32_t* id) {
    if (!connection || !id) return kTSErrParam;
    *id = _MorlixChannelNextId(connection);
    return kTSNoError;
}

TSError MorlixChannelClose(MorlixConnection* connection, uint32_t id) {
    if (!connection) return kTSErrParam;
    MorlixChannel* channel = _MorlixChannelFind(connection, id);
    if (!channel) return kTSErrNotFound;
    // Other kinds are ended gracefully only while connected, but a mapping always is, because its
    // end is a matter for the router and not the tracker.
    const uint8_t graceful = channel->kind == kMorlixChannelMapping || connection->state == kMorlixConnected;
    return _MorlixChannelClose(connection, channel, graceful);
}
