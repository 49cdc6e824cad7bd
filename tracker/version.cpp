// Version queries: the current version of a product asked of the server, through a
// connection's version channel or without one, and the blocking call that waits.
#include <cstring>

#include "platform/sys_clock.h"
#include "tessera/internal/tracker.h"

namespace {

// A new version channel for product: the name kept as given, the answer waiting.
MorlixChannel* MakeChannel(MorlixConnection* c, const char* product) {
    Hash* answer = HashCreate(HASH_EXTENDED);
    if (!answer) return nullptr;
    char kept[256];
    StringCopySafe(kept, product, sizeof kept);
    if (HashInsert(answer, "$PRODUCT", kept) != kTSNoError) {
        HashDispose(answer);
        return nullptr;
    }
    MorlixChannel* channel = _MorlixChannelMake(c, kMorlixChannelVersion, _MorlixChannelNextId(c));
    if (!channel) {
        HashDispose(answer);
        return nullptr;
    }
    std::memcpy(channel->product, kept, sizeof kept);
    channel->answer = answer;
    return channel;
}

TSError BeginOnConnection(MorlixConnection* c, const char* product) {
    MorlixChannel* channel = _MorlixVersionChannel(c, product);
    if (!channel && !(channel = MakeChannel(c, product))) return kTSErrMemory;
    Hash* request = HashCreate(HASH_EXTENDED);
    if (!request) return kTSErrMemory;
    TSError err = HashInsert(request, "$PRODUCT", channel->product);
    if (err) {
        HashDispose(request);
        return err;
    }
    Hash* sealed = nullptr;
    if ((err = _MorlixChannelSeal(c, channel, request, "VERSION", nullptr, &sealed)) != kTSNoError) return err;
    // The answer of an earlier query stays until the new one arrives.
    HashDispose(channel->pending);
    channel->pending = sealed;
    return _MorlixChannelPacket(c, channel);
}

// The answer of the private list's entry for product (exact name), or null.
Hash* PrivateAnswer(const char* product) {
    for (MorlixVersionEntry* e = gVersionList; e; e = e->link)
        if (std::strcmp(e->product, product) == 0) return e->answer;
    return nullptr;
}

}  // namespace

void _MorlixFixProductName(const char* product, char* folded) {
    size_t n = 0;
    for (; product[n] && n < 255; ++n) {
        const unsigned char ch = static_cast<unsigned char>(product[n]);
        if (ch >= 'a' && ch <= 'z') folded[n] = char(ch - 'a' + 'A');
        else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) folded[n] = char(ch);
        else folded[n] = '_';
    }
    folded[n] = 0;
}

MorlixChannel* _MorlixVersionChannel(MorlixConnection* connection, const char* product) {
    char wanted[256], own[256];
    _MorlixFixProductName(product, wanted);
    for (MorlixChannel* ch = connection->channels; ch; ch = ch->link) {
        if (ch->kind != kMorlixChannelVersion) continue;
        _MorlixFixProductName(ch->product, own);
        if (std::strcmp(own, wanted) == 0) return ch;
    }
    return nullptr;
}

void _MorlixVersionEnd(MorlixChannel* channel) {
    HashDispose(channel->answer);
    channel->answer = nullptr;
    channel->product[0] = 0;
}

void _MorlixVersionAnswer(MorlixConnection* connection, MorlixChannel* channel, Hash* message) {
    if (channel != _MorlixVersionChannel(connection, channel->product) || !_MorlixChannelCurrent(channel, message))
        return;
    const char* result = HashLookup(message, "RESULT", nullptr);
    const bool failed = result && *result;
    if (!failed) {
        const char* product = HashLookup(message, "$PRODUCT", nullptr);
        const char* version = HashLookup(message, "$VERSION", nullptr);
        if (!product || !*product || !version || !*version) return;
    }
    Hash* answer = failed ? HashCreate(HASH_EXTENDED) : HashClone(message);
    if (!answer) return;  // still outstanding: the server's resend is taken later
    HashDispose(channel->pending);
    channel->pending = nullptr;
    channel->sendTime = channel->cancelTime = channel->retries = 0;
    _MorlixStripCommands(answer);
    HashDispose(channel->answer);
    channel->answer = answer;
    _MorlixNotify(connection, 0, 8);
}

TSError MorlixVersionBegin(MorlixConnection* connection, const char* product) {
    if (!product) return kTSErrParam;
    if (connection) return BeginOnConnection(connection, product);
    char kept[256];
    StringCopySafe(kept, product, sizeof kept);
    _MorlixVersionRemove(kept);
    Hash* waiting = HashCreate(HASH_EXTENDED);
    if (!waiting || HashInsert(waiting, "$PRODUCT", kept) != kTSNoError) {
        HashDispose(waiting);
        return kTSErrMemory;
    }
    if (!_MorlixVersionInsert(kept, waiting)) return kTSErrMemory;
    return _MorlixPrivateQuery(kept);
}

Hash* MorlixVersionCheck(MorlixConnection* connection, const char* product) {
    if (!product) return nullptr;
    if (!connection) {
        _MorlixPrivateTickle();
        char kept[256];
        StringCopySafe(kept, product, sizeof kept);
        return PrivateAnswer(kept);
    }
    MorlixTickle(connection);
    MorlixChannel* channel = _MorlixVersionChannel(connection, product);
    return channel && channel->answer ? channel->answer : connection->emptyHash;
}

TSError SimpleVersionCheck(MorlixConnection* connection, const char* product, uint32_t limit, char* version) {
    if (!product || !version) return kTSErrParam;
    version[0] = 0;
    // Waiting with the global lock held would keep out the network that brings the answer.
    if (_AtomicCheckCritical()) return kTSErrState;
    TSError err = MorlixVersionBegin(connection, product);
    if (err != kTSNoError) return err;
    if (limit < 1 || limit > 6000) limit = 6000;
    const uint64_t start = TimerGetMilliseconds();
    Hash* answer = nullptr;
    for (;;) {
        // The answer comes in on the network thread: between looks the processor is given
        // away for a millisecond (a test clock moves only as idle procedures run).
        if (!SysClockIsTest()) SysSleepMicroseconds(1000);
        SystemIdle();
        answer = MorlixVersionCheck(connection, product);
        if (!answer) return kTSErrTimeout;
        if (HashLookup(answer, "$VERSION", nullptr) || HashIsEmpty(answer)) break;
        if (TimerGetMilliseconds() - start >= limit) break;
    }
    const char* text = HashLookup(answer, "$VERSION", nullptr);
    if (text) {
        StringCopySafe(version, text, 256);
        return kTSNoError;
    }
    return HashIsEmpty(answer) ? kTSErrNotFound : kTSErrTimeout;
}
