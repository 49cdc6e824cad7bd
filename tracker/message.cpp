// Messages between players relayed by the server: one message channel per
// connection sends its requests one at a time, keeps what arrives until the
// game takes it, and holds the block list handed to the server.
#include <cstring>

#include "tessera/internal/tracker.h"

namespace {

// Runs the message channel of a connection. Outgoing requests pass through SendOrQueue, which
// keeps one in pending and the others in outgoing; _MorlixRecv_RESULT_BLOCK frees the answered one
// and sends the next. Arriving messages are stored by _MorlixRecv_MESSAGE and taken singly by
// MorlixMessageCheck. The block list keeps the latest setting for each sender, so that
// _MorlixBlockListResend can repeat it. The arrays hold Hash pointers, which must be popped and
// disposed of before the array itself is freed.
void DisposeArray(Indirect array) {
    while (Hash* h = _MorlixHashArrayPop(array)) HashDispose(h);
    IndirectDeallocate(array);
}

// Appends the pointer, not the contents. On success the array owns the hash; on failure the caller
// still does.
TSError PushHash(Indirect array, Hash* h) { return IndirectAppendData(array, &h, sizeof h); }

uint32_t HashCount(Indirect array) { return array ? IndirectGetSize(array) / uint32_t(sizeof(Hash*)) : 0; }

// Sends the request, or queues it behind the one outstanding. Takes the request.
TSError SendOrQueue(MorlixConnection* c, MorlixChannel* channel, Hash* request) {
    // A queued request has no CXID yet. It gets one when it is popped and sent, so channel->cxid
    // belongs to the pending request.
    if (channel->pending) {
        const TSError err = PushHash(channel->outgoing, request);
        if (err != kTSNoError) HashDispose(request);
        return err;
    }
    _MorlixChannelNewCXID(channel, nullptr);
    const TSError err = HashAppend(request, "CXID", channel->cxid);
    if (err != kTSNoError) {
        HashDispose(request);
        return err;
    }
    // From here the channel owns the request, even if sending the packet fails.
    channel->pending = request;
    return _MorlixChannelPacket(c, channel);
}

// A BLOCK or ALLOW request for key ("*" for every sender).
TSError QueueBlock(MorlixConnection* c, MorlixChannel* channel, const char* key, bool block) {
    // Fields are inserted at the front, so the order is reversed. On UDP with host number 7,
    // blocking one address gives MORLIX, BLOCK, HOSTID 7, "$TARGET". TCP leaves out MORLIX and
    // HOSTID, a host number of 0 leaves out HOSTID, and "*" leaves out "$TARGET".
    Hash* request = HashCreate(HASH_EXTENDED);
    if (!request) return kTSErrMemory;
    TSError err = std::strcmp(key, "*") ? HashInsert(request, "$TARGET", key) : kTSNoError;
    if (!err && c->transport != kMorlixTCP && c->hostNumber) err = _MorlixHashInsertNumber(request, "HOSTID", c->hostNumber);
    if (!err) err = HashInsert(request, block ? "BLOCK" : "ALLOW", nullptr);
    if (!err && c->transport != kMorlixTCP) err = HashInsert(request, "MORLIX", nullptr);
    if (err) {
        HashDispose(request);
        return err;
    }
    return SendOrQueue(c, channel, request);
}

}  // namespace

MorlixChannel* _MorlixMessageChannel(MorlixConnection* connection) {
    for (MorlixChannel* ch = connection->channels; ch; ch = ch->link)
        if (ch->kind == kMorlixChannelMessage) return ch;
    // The arrays and the list are allocated before the channel, so a message channel is not
    // created without them. If one allocation fails, the others are freed below.
    Indirect outgoing = IndirectAllocate(0), incoming = IndirectAllocate(0);
    Hash* blocks = HashCreate(HASH_BINARY);
    MorlixChannel* channel = nullptr;
    if (outgoing && incoming && blocks)
        channel = _MorlixChannelMake(connection, kMorlixChannelMessage, _MorlixChannelNextId(connection));
    if (!channel) {
        IndirectDeallocate(outgoing);
        IndirectDeallocate(incoming);
        HashDispose(blocks);
        return nullptr;
    }
    channel->outgoing = outgoing;
    channel->incoming = incoming;
    channel->blockList = blocks;
    return channel;
}

// Also frees the message last returned by MorlixMessageCheck, so that pointer must not be used
// afterwards.
void _MorlixMessageEnd(MorlixChannel* channel) {
    DisposeArray(channel->outgoing);
    DisposeArray(channel->incoming);
    channel->outgoing = channel->incoming = nullptr;
    HashDispose(channel->handedOut);
    HashDispose(channel->blockList);
    channel->handedOut = channel->blockList = nullptr;
}

TSError MorlixMessageSend(MorlixConnection* connection, const Address* target, Hash* message) {
    if (!connection || !message) return kTSErrParam;
    MorlixConnection* c = connection;
    MorlixChannel* channel = _MorlixMessageChannel(c);
    if (!channel) return kTSErrMemory;
    // The fields are added to a clone; the caller keeps its message unchanged.
    Hash* request = HashClone(message);
    if (!request) return kTSErrMemory;
    TSError err = kTSNoError;
    if (target) {
        char text[kAddressTextSize];
        AddressTranscribe(target, text);
        err = HashInsert(request, "$TARGET", text);
    }
    if (!err && c->transport != kMorlixTCP && c->hostNumber) err = _MorlixHashInsertNumber(request, "HOSTID", c->hostNumber);
    if (!err) err = HashInsert(request, "MESSAGE", nullptr);
    if (!err && c->transport != kMorlixTCP) err = HashInsert(request, "MORLIX", nullptr);
    if (err) {
        HashDispose(request);
        return err;
    }
    return SendOrQueue(c, channel, request);
}

TSError MorlixMessageBlock(MorlixConnection* connection, const Address* sender, uint8_t block) {
    if (!connection) return kTSErrParam;
    MorlixChannel* channel = _MorlixMessageChannel(connection);
    if (!channel) return kTSErrMemory;
    char key[kAddressTextSize] = "*";
    if (sender) AddressTranscribe(sender, key);
    // Old entries for this key are removed first, leaving one entry that holds the latest setting.
    while (HashRemoveBinary(channel->blockList, key, uint32_t(std::strlen(key)))) {
    }
    const char* value = block ? "BLOCK" : "";
    // The list is updated before the request is queued, so the setting is kept for
    // _MorlixBlockListResend even if queueing or sending fails.
    TSError err = HashAppendBinary(channel->blockList, key, uint32_t(std::strlen(key)), value, uint32_t(std::strlen(value)));
    if (err != kTSNoError) return err;
    return QueueBlock(connection, channel, key, block);
}

Hash* MorlixMessageCheck(MorlixConnection* connection) {
    if (!connection) return nullptr;
    MorlixChannel* channel = _MorlixMessageChannel(connection);
    if (!channel) return connection->emptyHash;
    // The channel keeps ownership of what it hands out, and each call frees the previous message.
    // Callers must neither dispose of the result nor use it after the next call. With nothing
    // waiting they get the shared emptyHash; null comes back only for a null connection.
    HashDispose(channel->handedOut);
    channel->handedOut = _MorlixHashArrayPop(channel->incoming);
    return channel->handedOut ? channel->handedOut : connection->emptyHash;
}

TSError _MorlixBlockListResend(MorlixConnection* connection) {
    MorlixChannel* channel = _MorlixMessageChannel(connection);
    if (!channel) return kTSErrMemory;
    const void* key = nullptr;
    const void* value = nullptr;
    uint32_t keyLength = 0, valueLength = 0;
    for (uint32_t i = 0; HashIndexBinary(channel->blockList, i, &key, &keyLength, &value, &valueLength); ++i) {
        char text[kAddressTextSize];
        // Binary keys come with a length, so the key is copied and terminated, and cut if it would
        // overrun text.
        const uint32_t n = keyLength < sizeof text - 1 ? keyLength : uint32_t(sizeof text - 1);
        std::memcpy(text, key, n);
        text[n] = 0;
        // A stored value with any length is sent as BLOCK, one of zero length as ALLOW.
        const TSError err = QueueBlock(connection, channel, text, valueLength != 0);
        if (err != kTSNoError) return err;
    }
    return kTSNoError;
}

TSError _MorlixRecv_MESSAGE(MorlixConnection* connection, Hash* message) {
    MorlixConnection* c = connection;
    MorlixChannel* channel = _MorlixMessageChannel(c);
    if (!channel) return kTSErrMemory;
    const char* cxid = HashLookup(message, "CXID", nullptr);
    // A message with the same CXID as the last one is a repeat: it is not stored again but is
    // still answered below. One without a CXID counts as new.
    if (!cxid || std::strcmp(cxid, channel->lastCXID) != 0) {
        StringCopySafe(channel->lastCXID, cxid ? cxid : "", sizeof channel->lastCXID);
        // Beyond the cap a new message is answered, so the server stops resending, and dropped.
        if (HashCount(channel->incoming) < kMorlixMessageCap) {
            Hash* stored = HashClone(message);
            if (!stored) return kTSErrMemory;
            while (HashRemove(stored, "MESSAGE")) {
            }
            while (HashRemove(stored, "CXID")) {
            }
            // Shifts the "$TIME" fields by the clock offset, the reverse of what _MorlixSendHash
            // does to outgoing ones.
            TSError err = _MorlixHashTimestamp(stored, 1, uint32_t(c->clockOffset));
            if (!err) err = PushHash(channel->incoming, stored);
            if (err) {
                HashDispose(stored);
                return err;
            }
            _MorlixNotify(c, 0, 7);
        }
    }
    Hash* answer = HashClone(message);
    if (!answer) return kTSErrMemory;
    const char* key = nullptr;
    // The answer repeats the message without its "$" fields. The index stays put after a removal
    // because the next entry moves into the gap: with "$A" and "$B" at 1 and 2, removing "$A"
    // brings "$B" to 1.
    for (uint32_t i = 0; HashIndex(answer, i, &key, nullptr);) {
        if (key[0] == '$') HashRemove(answer, key);
        else ++i;
    }
    const TSError err = _MorlixAnswerRequest(c, answer, nullptr);
    HashDispose(answer);
    return err;
}

void _MorlixRecv_RESULT_BLOCK(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (!_MorlixChannelCurrent(channel, message)) return;
    // pending must be null before the next request is passed to SendOrQueue, which would otherwise
    // put it at the back of the queue it was just taken from.
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
    Hash* next = _MorlixHashArrayPop(channel->outgoing);
    if (next) SendOrQueue(connection, channel, next);
}
