// Searches: how many records match a query, the records fetched page by page
// with LOOKUP, and the server's notifications that the results changed.
#include <cstdio>
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// Runs each search on a channel of the connection. MorlixSearchBegin stores the query and sends
// the request; _MorlixSearchAnswer takes the server's count, makes the slots and asks for records;
// _MorlixRecv_RESULT_LOOKUP fills the slots, and outside TCP _MorlixSearchTickle asks again for
// missing ones. Callers follow along through notifications or MorlixSearchStatus, and read records
// with MorlixSearchIndex. A notification may close the channel, so code that still needs it
// afterwards first finds it again by id.
const char* const kRecordWords[] = {"HOST", "SCORE", "DATA"};

const uint32_t kSlowInterval = 180;  // ticks between LOOKUPs while answers are slow
const uint32_t kFastInterval = 15;   // ... while at least three arrived since the last
const uint32_t kRunLength = 6;       // records per LOOKUP datagram

MorlixChannel* FindSearch(MorlixConnection* c, uint32_t id) {
    MorlixChannel* channel = c ? _MorlixChannelFind(c, id) : nullptr;
    return channel && channel->kind == kMorlixChannelSearch ? channel : nullptr;
}

bool SameCXID(MorlixChannel* channel, Hash* message) {
    const char* cxid = HashLookup(message, "CXID", nullptr);
    return cxid && std::strcmp(cxid, channel->cxid) == 0;
}

bool KindMatches(MorlixChannel* channel, Hash* message) {
    const char* kind = HashLookup(message, "$KIND", nullptr);
    return kind && std::strcmp(kind, channel->kindText) == 0;
}

// The number of records the query lets the server send: its "LIMIT", within the
// client's own bound.
uint32_t QueryLimit(Hash* request) {
    const uint32_t limit = _MorlixHashLookupNumber(request, "LIMIT");
    return limit && limit < kMorlixSearchLimit ? limit : kMorlixSearchLimit;
}

// Leaves changes alone, so a poller's counter does not jump back. The received count also stays,
// but MorlixSearchStatus reads it only while total is not zero.
void Drop(MorlixChannel* channel) {
    _MorlixLookupDispose(channel);
    HashDispose(channel->record);
    channel->record = nullptr;
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
    channel->notified = channel->countOnly = 0;
}

// The old slots must be gone before this call, since the pointer is overwritten. A count of 0
// allocates nothing.
TSError MakeSlots(MorlixChannel* channel, uint32_t count) {
    const uint64_t bytes = uint64_t(count) * sizeof(MorlixSearchSlot);
    if (count && !(channel->slots = static_cast<MorlixSearchSlot*>(MemoryAllocateClear(uint32_t(bytes)))))
        return kTSErrMemory;
    // Set before the loop, so that after a failure halfway _MorlixLookupDispose walks the whole
    // cleared array and frees the placeholders made so far.
    channel->count = channel->total = count;
    channel->received = channel->lookupTicks = channel->arrivals = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Hash* placeholder = HashCreate(HASH_EXTENDED);
        if (!placeholder || HashInsert(placeholder, "$KIND", channel->kindText) != kTSNoError) {
            HashDispose(placeholder);
            return kTSErrMemory;
        }
        // Stamp 1 marks a record still to be asked for; the placeholder's single entry, $KIND, is
        // what CountReceived recognizes it by.
        channel->slots[i] = {placeholder, 1};
    }
    return kTSNoError;
}

TSError SendLookup(MorlixConnection* c, MorlixChannel* channel, const char* list) {
    const bool run = std::strchr(list, '-') || std::strchr(list, ',');
    // Reset even if the send then fails, so arrivals counts only the answers since the latest
    // LOOKUP.
    channel->lookupTicks = TimerGetTicks();
    channel->arrivals = 0;
    c->lastSent = TimerGetElapsedSeconds();
    return _MorlixSendString(c, run ? "MORLIX LOOKUP CXID=%s HOSTID=%lu RECORDS='%s'" : "MORLIX LOOKUP CXID=%s HOSTID=%lu RECORD=%s",
                             channel->cxid, (unsigned long)c->hostNumber, list);
}

void CountReceived(MorlixChannel* channel) {
    uint32_t received = 0;
    for (uint32_t i = 0; i < channel->total; ++i) {
        Hash* r = channel->slots[i].record;
        // Exactly one entry means a placeholder; anything else counts as received. Counting afresh
        // keeps a duplicate answer from being counted twice.
        if (!r || !HashIndex(r, 0, nullptr, nullptr) || HashIndex(r, 1, nullptr, nullptr)) ++received;
    }
    channel->received = received;
}

TSError BuildRequest(MorlixConnection* c, MorlixChannel* channel, uint32_t flags, Hash** out) {
    Hash* request = HashClone(channel->record);
    if (!request) return kTSErrMemory;
    while (HashRemove(request, "$KIND")) {
    }
    TSError err = HashInsert(request, "$KIND", channel->kindText);
    if (!err && (flags & kMorlixSearchNotify) && !HashLookup(request, "NOTIFY", nullptr))
        err = HashAppend(request, "NOTIFY", nullptr);
    // A COUNT already in the query makes the search count-only even without the flag. Only a
    // search for records gets the default LIMIT of 100, which QueryLimit later reads back to bound
    // the slots.
    if (!err && HashLookup(request, "COUNT", nullptr)) {
        channel->countOnly = 1;
    } else if (!err && (flags & kMorlixSearchCount)) {
        err = HashAppend(request, "COUNT", nullptr);
        channel->countOnly = 1;
    } else if (!err && !HashLookup(request, "LIMIT", nullptr)) {
        err = HashAppend(request, "LIMIT", "100");
    }
    // From here the request is left to _MorlixChannelSeal; it is not disposed here even if sealing
    // fails.
    if (!err) return _MorlixChannelSeal(c, channel, request, "SEARCH", kRecordWords[channel->recordKind], out);
    HashDispose(request);
    return err;
}

}  // namespace

TSError MorlixSearchBegin(MorlixConnection* connection, uint32_t id, uint32_t recordKind, uint32_t flags,
                          Hash* query) {
    if (!connection || !query || recordKind > kMorlixRecordData) return kTSErrParam;
    MorlixConnection* c = connection;
    MorlixChannel* channel = _MorlixChannelFind(c, id);
    if (channel && channel->kind != kMorlixChannelSearch) {
        _MorlixChannelClose(c, channel, 0);
        return kTSErrState;
    }
    if (!channel && !(channel = _MorlixChannelMake(c, kMorlixChannelSearch, id))) return kTSErrMemory;
    Drop(channel);
    ++channel->changes;
    channel->changesSeen = 0;
    channel->recordKind = recordKind;
    channel->record = HashClone(query);
    TSError err = channel->record ? kTSNoError : kTSErrMemory;
    if (!err) {
        const char* kind = HashLookup(query, "$KIND", nullptr);
        // Upper case, because KindMatches compares case exactly. This must precede BuildRequest,
        // which puts kindText in the request. A missing or empty $KIND falls back to the
        // connection's kind.
        String2UpperCopySafe(channel->kindText, kind && *kind ? kind : c->kind, sizeof channel->kindText);
        err = BuildRequest(c, channel, flags, &channel->pending);
    }
    if (!err) err = _MorlixChannelPacket(c, channel);
    if (err) _MorlixChannelClose(c, channel, 0);
    return err;
}

uint32_t MorlixSearchStatus(MorlixConnection* connection, uint32_t id, int32_t* received, uint32_t* total,
                            uint8_t* notified) {
    SystemIdle();
    MorlixChannel* channel = FindSearch(connection, id);
    if (received) *received = 0;
    if (total) *total = 0;
    if (notified) *notified = 0;
    if (!channel) return 0;
    if (received) {
        // With 10 slots and 4 filled this gives 4. Before the answer it is -1; a count-only search
        // goes from -1 to 0 once answered, with its count in total.
        if (channel->total && !channel->countOnly) *received = int32_t(channel->received);
        else *received = channel->pending ? -1 : 0;
    }
    if (total) *total = channel->countOnly ? channel->count : channel->total;
    if (notified) *notified = channel->notified;
    channel->changesSeen = channel->changes;
    return channel->changes;
}

MorlixSearchRecord* MorlixSearchIndex(MorlixConnection* connection, uint32_t id, uint32_t index) {
    MorlixChannel* channel = FindSearch(connection, id);
    if (!channel) return nullptr;
    // Here index starts at 0, while RECORD in the messages starts at 1. A slot not yet filled
    // returns its placeholder. The record stays owned by the slot and is disposed when an answer
    // replaces it.
    if (channel->countOnly || index >= channel->total) return connection->emptyHash;
    return channel->slots[index].record;
}

TSError _MorlixSearchEnd(MorlixConnection* connection, MorlixChannel* channel, uint8_t graceful) {
    TSError err = kTSNoError;
    if (graceful) {
        err = _MorlixChannelCancel(connection, channel);
        _MorlixLookupDispose(channel);
        // With the cancel under way the record and pending request are kept and only the slots go.
        // If the cancel failed, everything is dropped and its error returned.
        if (err == kTSNoError) return kTSNoError;
    }
    Drop(channel);
    return err;
}

void _MorlixLookupDispose(MorlixChannel* channel) {
    if (channel->slots) {
        for (uint32_t i = 0; i < channel->total; ++i) HashDispose(channel->slots[i].record);
        MemoryDeallocate(channel->slots);
    }
    channel->slots = nullptr;
    channel->count = channel->total = channel->lookupTicks = channel->arrivals = 0;
}

void _MorlixLookupRequest(MorlixConnection* connection, MorlixChannel* channel, char* list) {
    list[0] = 0;
    if (channel->countOnly || !channel->slots || channel->received >= channel->total) return;
    if (connection->transport == kMorlixTCP) {
        if (channel->total == 1) std::snprintf(list, 256, "1");
        else std::snprintf(list, 256, "1-%lu", (unsigned long)channel->total);
        // TCP delivers reliably, so all records are asked for in one go and _MorlixSearchTickle
        // does not repeat it.
        for (uint32_t i = 0; i < channel->total; ++i) channel->slots[i].stamp = 0;
        return;
    }
    uint32_t first = 0;
    while (first < channel->total && channel->slots[first].stamp != 1) ++first;
    if (first == channel->total) return;
    // Up to six records from the first gap, including any already received among them. Of 20
    // records with the first 4 in, first is 4 and last 9, giving 5-10; with only the final two
    // missing, last stops at 19 and the list is 19-20.
    const uint32_t last = first + kRunLength - 1 < channel->total ? first + kRunLength - 1 : channel->total - 1;
    if (first == last) std::snprintf(list, 256, "%lu", (unsigned long)(first + 1));
    else std::snprintf(list, 256, "%lu-%lu", (unsigned long)(first + 1), (unsigned long)(last + 1));
}

void _MorlixSearchAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    MorlixConnection* c = connection;
    if (!_MorlixChannelCurrent(channel, message)) return;
    const char* result = HashLookup(message, "RESULT", nullptr);
    if (result && *result) {
        Drop(channel);
        return;
    }
    if (!KindMatches(channel, message) || !HashLookup(message, "COUNT", nullptr)) return;
    const uint32_t count = _MorlixHashLookupNumber(message, "COUNT");
    const uint32_t limit = QueryLimit(channel->pending);
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
    char list[256] = "";
    if (channel->countOnly) {
        channel->count = count;
    } else {
        _MorlixLookupDispose(channel);
        // The server's count sizes the slots: never more than the query lets it send.
        if (MakeSlots(channel, count < limit ? count : limit) != kTSNoError) {
            _MorlixLookupDispose(channel);
            return;
        }
        _MorlixLookupRequest(c, channel, list);
    }
    // Kept aside because the procedure may free the channel; after each call the pointer is only
    // compared until FindSearch confirms it.
    const uint32_t id = channel->id;
    _MorlixNotify(c, id, 3);
    if (FindSearch(c, id) != channel) return;  // closed by the procedure
    if (channel->countOnly || channel->received == channel->total) _MorlixNotify(c, id, 5);
    if (FindSearch(c, id) != channel) return;
    // The procedure may have begun another search on this same channel; the CXID check keeps the
    // old list from going out for it.
    if (list[0] && SameCXID(channel, message) && SendLookup(c, channel, list) != kTSNoError)
        _MorlixLookupDispose(channel);
    ++channel->changes;
}

void _MorlixRecv_RESULT_LOOKUP(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (!channel->slots || !SameCXID(channel, message)) return;
    const char* result = HashLookup(message, "RESULT", nullptr);
    if (result && *result) {
        Drop(channel);
        return;
    }
    if (!KindMatches(channel, message) || !HashLookup(message, "$UNIQUEID", nullptr)) return;
    const uint32_t index = _MorlixHashLookupNumber(message, "RECORD") - 1u;  // 0 wraps out of range
    if (index >= channel->total) return;
    // Until the slot is replaced, every failure leaves it as it was, so outside TCP a record still
    // stamped 1 is asked for again.
    Hash* record = HashClone(message);
    if (!record) return;
    _MorlixStripCommands(record);
    if (_MorlixHashTimestamp(record, 1, uint32_t(connection->clockOffset)) != kTSNoError) {
        HashDispose(record);
        return;
    }
    HashDispose(channel->slots[index].record);
    channel->slots[index] = {record, 0};
    ++channel->arrivals;
    ++channel->changes;
    CountReceived(channel);
    const uint32_t id = channel->id;
    _MorlixNotify(connection, id, 4);
    // An answer repeated after the set is full replaces its record and sends both 4 and 5 again.
    if (FindSearch(connection, id) == channel && channel->received == channel->total) _MorlixNotify(connection, id, 5);
}

TSError _MorlixRecv_NOTIFY(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (!channel || channel->kind != kMorlixChannelSearch) return kTSNoError;
    if (SameCXID(channel, message)) {
        channel->notified = 1;
        ++channel->changes;
        _MorlixNotify(connection, channel->id, 6);
    }
    // A NOTIFY with another CXID changes nothing but is still answered. The channel is not used
    // here, as the procedure may have closed it.
    return _MorlixAnswerRequest(connection, message, nullptr);
}

TSError _MorlixSearchTickle(MorlixConnection* connection, MorlixChannel* channel) {
    if (connection->transport == kMorlixTCP || !channel->slots || channel->received >= channel->total) return kTSNoError;
    // After a LOOKUP at tick 1000, three arrivals allow the next at 1016, fewer only at 1181.
    const uint32_t interval = channel->arrivals < 3 ? kSlowInterval : kFastInterval;
    if (TimerGetTicks() - channel->lookupTicks <= interval) return kTSNoError;
    char list[256];
    _MorlixLookupRequest(connection, channel, list);
    return list[0] ? SendLookup(connection, channel, list) : kTSNoError;
}
