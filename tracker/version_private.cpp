// Version queries made without a connection: one plain datagram to the default
// server from a private endpoint, its answers kept in gVersionList, and the endpoint
// closed again 10 seconds after the last query.
#include <cstring>

#include "tessera/internal/tracker.h"

// Queries leave and replies come back through a small pool of buffers that cycles between the free
// queue and the receive queue. _MorlixPrivateQuery opens the endpoint on first use, fills a free
// buffer and sends it; _MorlixPrivateTickle turns received buffers into list entries, gives them
// back, and later closes the endpoint. A reply counts only if its product is already in the list,
// so a waiting entry has to be inserted before the query. The list owns its answers and outlives
// the endpoint: closing leaves the entries alone.
MorlixVersionEntry* gVersionList = nullptr;
Endpoint* gMorlixPrivateRef = nullptr;
Address gMorlixPrivateAddress;
Queue gMorlixPrivateFreeQ;
Queue gMorlixPrivateRecvQ;
uint32_t gMorlixPrivateStamp = 0;

namespace {

constexpr uint32_t kPrivateElements = 4;
constexpr uint32_t kPrivateElementSize = 2048;
constexpr uint32_t kPrivateSeconds = 10;
const char kAnswerStart[] = "MORLIX RESULT VERSION ";

// Leaves its partial work in place on failure; _MorlixPrivateQuery answers any error from here
// with _MorlixPrivateDispose.
TSError OpenPrivate() {
    TSError err = _MorlixOpen();
    if (err != kTSNoError) return err;
    QueueCreate(&gMorlixPrivateFreeQ);
    QueueCreate(&gMorlixPrivateRecvQ);
    if ((err = _MorlixDefaultServerAddress(&gMorlixPrivateAddress)) != kTSNoError) return err;
    err = NetworkQueueFill(&gMorlixPrivateFreeQ, kEndpointDatagram, kPrivateElements, kPrivateElementSize);
    if (err != kTSNoError) return err;
    gMorlixPrivateRef = DatagramCreate(kNetworkStackTCPIP, 0, nullptr, &gMorlixPrivateFreeQ, &gMorlixPrivateFreeQ,
                                       &gMorlixPrivateRecvQ, &gMorlixPrivateRecvQ);
    if (!gMorlixPrivateRef) return kTSErrMemory;
    return DatagramOpen(gMorlixPrivateRef, nullptr);
}

// The query's text: the product quoted, with "'" and "%" (and control bytes, which
// would end the line) written as %XX, the form the text reader turns back.
void QueryText(const char* product, char* text, uint32_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    StringCopySafe(text, "MORLIX VERSION $PRODUCT='", size);
    size_t n = std::strlen(text);
    // Room is held back for a three-byte escape, the closing quote and the terminator. With size
    // 2048 the last n to pass is 2043: an escape takes it to 2046, the quote goes there and the
    // zero at 2047. A longer product is cut but still quoted.
    for (const char* p = product; *p && n + 4 < size; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        // "A'B" becomes "A%27B". The unsigned byte keeps values from 0x80 up out of the control
        // range and the index into kHex within 0 to 15.
        if (ch == '\'' || ch == '%' || ch < 0x20) {
            text[n++] = '%';
            text[n++] = kHex[ch >> 4];
            text[n++] = kHex[ch & 15];
        } else {
            text[n++] = char(ch);
        }
    }
    if (n + 1 < size) text[n++] = '\'';
    text[n] = 0;
}

// Reads one received datagram; false when memory ran out.
bool TakeAnswer(DatagramElement* d) {
    if (d->capacity == 0) return true;
    // The text needs a terminator before it is read as a string. A datagram that fills the whole
    // buffer, 2048 of 2048, gives up its last byte for it.
    const uint32_t end = d->length < d->capacity ? d->length : d->capacity - 1;
    d->data[end] = 0;
    const char* text = reinterpret_cast<const char*>(d->data);
    if (!AddressCompare(&d->peer, &gMorlixPrivateAddress)) return true;  // only the server answers
    if (std::strncmp(text, kAnswerStart, sizeof kAnswerStart - 1) != 0) return true;
    Hash* answer = HashInitialize(HASH_EXTENDED, text);
    if (!answer) return false;
    _MorlixStripCommands(answer);
    const char* product = HashLookup(answer, "$PRODUCT", nullptr);
    const char* version = HashLookup(answer, "$VERSION", nullptr);
    char kept[256];
    // The same 256-byte copy that MorlixVersionBegin makes, because the list is searched by exact
    // name.
    StringCopySafe(kept, product ? product : "", sizeof kept);
    // Only a product somebody asked for is kept.
    if (!product || !*product || !version || !*version || !_MorlixVersionRemove(kept)) {
        // The removal is tested last, so a reply without a product or version leaves the entry in
        // the list as it was.
        HashDispose(answer);
        return true;
    }
    // A failed insert has already disposed of the answer.
    return _MorlixVersionInsert(kept, answer) != nullptr;
}

}  // namespace

// Takes over the answer in either outcome: the entry owns it, or it is disposed of when no entry
// can be allocated. Duplicates are not looked for, so callers remove the old entry first.
MorlixVersionEntry* _MorlixVersionInsert(const char* product, Hash* answer) {
    auto* entry = static_cast<MorlixVersionEntry*>(MemoryAllocateClear(sizeof(MorlixVersionEntry)));
    if (!entry) {
        HashDispose(answer);
        return nullptr;
    }
    StringCopySafe(entry->product, product, sizeof entry->product);
    entry->answer = answer;
    entry->link = gVersionList;
    gVersionList = entry;
    return entry;
}

// p points at the link that leads to the current entry, so the head is unlinked like any other.
// The walk goes on after a match and drops every entry of that name.
uint8_t _MorlixVersionRemove(const char* product) {
    uint8_t found = 0;
    for (MorlixVersionEntry** p = &gVersionList; *p;) {
        MorlixVersionEntry* e = *p;
        if (std::strcmp(e->product, product) != 0) {
            p = &e->link;
            continue;
        }
        *p = e->link;
        HashDispose(e->answer);
        MemoryDeallocate(e);
        found = 1;
    }
    return found;
}

TSError _MorlixPrivateQuery(const char* product) {
    TSError err = kTSNoError;
    if (!gMorlixPrivateRef && (err = OpenPrivate()) != kTSNoError) {
        _MorlixPrivateDispose();
        return err;
    }
    QueueElement* e = QueueRemove(&gMorlixPrivateFreeQ);
    if (!e) {
        // All buffers are out, either being sent or waiting to be read, so the pool grows by
        // another four.
        err = NetworkQueueFill(&gMorlixPrivateFreeQ, kEndpointDatagram, kPrivateElements, kPrivateElementSize);
        if (err != kTSNoError) return err;
        if (!(e = QueueRemove(&gMorlixPrivateFreeQ))) return kTSErrMemory;
    }
    auto* d = reinterpret_cast<DatagramElement*>(e);
    AddressDuplicate(&d->peer, &gMorlixPrivateAddress);
    QueryText(product, reinterpret_cast<char*>(d->data), d->capacity);
    d->length = uint32_t(std::strlen(reinterpret_cast<char*>(d->data)));
    if ((err = DatagramSend(gMorlixPrivateRef, d)) != kTSNoError) {
        // The buffer goes back to the pool, or each failed send would shrink it by one.
        QueueInsert(&gMorlixPrivateFreeQ, e);
        return err;
    }
    // Only a successful send restarts the closing time.
    gMorlixPrivateStamp = TimerGetElapsedSeconds();
    return kTSNoError;
}

void _MorlixPrivateTickle(void) {
    if (!gMorlixPrivateRef) return;
    while (QueueElement* e = QueueRemove(&gMorlixPrivateRecvQ)) {
        const bool taken = TakeAnswer(reinterpret_cast<DatagramElement*>(e));
        QueueInsert(&gMorlixPrivateFreeQ, e);
        // Out of memory: replies still queued wait for the next tickle, and the endpoint stays
        // open to keep them.
        if (!taken) return;
    }
    // Checked after the queue is drained, so replies that have already arrived are read before
    // closing. A query stamped at 100 lets the endpoint go from 110 on.
    if (TimerGetElapsedSeconds() - gMorlixPrivateStamp >= kPrivateSeconds) _MorlixPrivateDispose();
}

// The endpoint goes before the queues it was created with. Clearing the reference makes the next
// query open everything anew.
void _MorlixPrivateDispose(void) {
    if (gMorlixPrivateRef) DatagramDispose(gMorlixPrivateRef);
    gMorlixPrivateRef = nullptr;
    NetworkQueueEmpty(&gMorlixPrivateRecvQ);
    NetworkQueueEmpty(&gMorlixPrivateFreeQ);
    QueueDispose(&gMorlixPrivateRecvQ);
    QueueDispose(&gMorlixPrivateFreeQ);
    gMorlixPrivateStamp = 0;
}
