// Cutting a buffered stream's raw chunks into records: by line ends, NULs, whole elements,
// length prefixes or the caller's procedure. The bytes move inside the elements the stream
// received into; only a record that shares its element with the next one is copied out.
#include <cstring>

#include "net/buffered.h"

namespace tessera::net {

namespace {

constexpr uint64_t kIncomplete = UINT64_MAX;

uint64_t LineEnd(const StreamElement* e, bool crAlone) {
    for (uint32_t i = 0; i < e->length; ++i) {
        const uint8_t c = e->data[i];
        if (c == '\n' && crAlone) return i + 1;
        if (c != '\r') continue;
        if (i + 1 == e->length) return i + 1;  // a CR that ends the data so far
        if (e->data[i + 1] == '\n') return i + 2;
        if (crAlone) return i + 1;
    }
    return kIncomplete;
}

uint64_t NulEnd(const StreamElement* e) {
    const void* nul = std::memchr(e->data, 0, e->length);
    return nul ? uint64_t(static_cast<const uint8_t*>(nul) - e->data) + 1 : kIncomplete;
}

// Mode -5: the record's first four bytes count it, themselves included. A record longer than
// the element is cut into pieces of its capacity; the rest of its count carries over, so that
// the next piece is not read as a length.
uint64_t PrefixEnd(BufferedStream* b, int kind, const StreamElement* e, uint32_t* after) {
    if (b->carry[kind] != 0) {
        const uint32_t piece = b->carry[kind] < e->capacity ? b->carry[kind] : e->capacity;
        *after = b->carry[kind] - piece;
        return piece;
    }
    if (e->length < 4) return kIncomplete;
    uint32_t count;
    std::memcpy(&count, e->data, 4);
    if (count < 4) count = 4;
    *after = count > e->capacity ? count - e->capacity : 0;
    return count;
}

// The length of the record at the start of the element (capped at its capacity), and in
// *after the carry once it is delivered.
uint64_t RecordLength(BufferedStream* b, int kind, StreamElement* e, uint32_t* after) {
    *after = 0;
    uint64_t r;
    switch (b->mode) {
    case kBufferedModeLine: r = LineEnd(e, true); break;
    case kBufferedModeCRLF: r = LineEnd(e, false); break;
    case kBufferedModeNul: r = NulEnd(e); break;
    case kBufferedModeElement:
    case kBufferedModeFull: r = e->capacity; break;
    case kBufferedModePrefixed: r = PrefixEnd(b, kind, e, after); break;
    default: {
        auto gather = reinterpret_cast<BufferedGatherProc>(b->mode);
        const uint32_t n = gather(b->zero, b->refcon, e, uint8_t(kind));
        // A record of no bytes would never end the loop: read it as incomplete.
        r = n == 0 ? kIncomplete : n;
        break;
    }
    }
    return r < e->capacity ? r : e->capacity;
}

// Hands a record to the caller; false when the stream closed meanwhile (the slot and the
// spare were given back by the close).
bool Deliver(BufferedStream* b, int kind, StreamElement* e) {
    const uint32_t closes = b->closes;
    QueueInsert(b->out[kind], &e->element.header);
    NetworkMakeCallback(b->proc, b->refcon, b->stream, kind ? kEndpointEventExpedited : kEndpointEventReceived);
    return b->closes == closes;
}

StreamElement* TakeRaw(BufferedStream* b, int kind) {
    return reinterpret_cast<StreamElement*>(QueueRemove(&b->raw[kind]));
}

// A free element for a record that shares its element; event 14 once when there is none.
StreamElement* TakeFree(BufferedStream* b) {
    auto* f = reinterpret_cast<StreamElement*>(QueueRemove(b->free));
    if (!f) {
        const bool was = b->flags & kBufferedStarved;
        b->flags |= kBufferedStarved;
        if (!was) {
            NetworkMakeCallback(b->proc, b->refcon, b->stream, kEndpointEventFreeEmpty);
            f = reinterpret_cast<StreamElement*>(QueueRemove(b->free));
        }
    }
    if (f) b->flags &= ~kBufferedStarved;
    return f;
}

// Puts a chunk back at the head of the raw queue, before those still there.
void ReturnRaw(BufferedStream* b, int kind, StreamElement* e) {
    Queue front;
    QueueCreate(&front);
    QueueInsert(&front, &e->element.header);
    QueueTransfer(&front, &b->raw[kind]);
    QueueTransfer(&b->raw[kind], &front);
}

void ToFree(BufferedStream* b, StreamElement* e) {
    e->length = 0;
    QueueInsert(b->free, &e->element.header);
}

// One step with the slot's element; false when gathering must stop here.
bool Step(BufferedStream* b, int kind, StreamElement*& spare, uint32_t& after, uint64_t r) {
    StreamElement*& slot = b->record[kind];
    StreamElement* e = slot;
    if (r == e->length) {
        slot = spare ? spare : TakeRaw(b, kind);
        spare = nullptr;
        b->carry[kind] = after;
        return Deliver(b, kind, e);
    }
    if (r < e->length) {
        StreamElement* f = TakeFree(b);
        if (b->record[kind] != e) return false;  // closed by the caller's event 14
        if (f && f->capacity >= r) {
            std::memcpy(f->data, e->data, size_t(r));
            f->length = uint32_t(r);
            std::memmove(e->data, e->data + r, size_t(e->length - r));
            e->length -= uint32_t(r);
            b->carry[kind] = after;
            return Deliver(b, kind, f);
        }
        if (f) QueueInsert(b->free, &f->element.header);  // too small to hold the record
        const uint32_t rest = e->length - uint32_t(r);
        if (!spare || spare->capacity - spare->length < rest) return false;
        std::memmove(spare->data + rest, spare->data, spare->length);
        std::memcpy(spare->data, e->data + r, rest);
        spare->length += rest;
        e->length = uint32_t(r);
        slot = spare;
        spare = nullptr;
        b->carry[kind] = after;
        return Deliver(b, kind, e);
    }
    // Incomplete: move bytes over from the next raw chunk.
    if (!spare) spare = TakeRaw(b, kind);
    if (!spare) return false;
    const uint32_t room = e->capacity - e->length;
    const uint32_t n = spare->length < room ? spare->length : room;
    std::memcpy(e->data + e->length, spare->data, n);
    e->length += n;
    std::memmove(spare->data, spare->data + n, spare->length - n);
    spare->length -= n;
    if (spare->length == 0) {
        ToFree(b, spare);
        spare = nullptr;
    }
    return true;
}

}  // namespace

void BufferedGatherData(BufferedStream* b, int kind, bool finish) {
    const uint32_t closes = b->closes;
    if (!b->record[kind]) b->record[kind] = TakeRaw(b, kind);
    StreamElement* spare = nullptr;
    bool going = true;
    while (going && b->record[kind]) {
        uint32_t after = 0;
        const uint64_t r = RecordLength(b, kind, b->record[kind], &after);
        going = Step(b, kind, spare, after, r);
        if (b->closes != closes) {
            if (spare) ToFree(b, spare);
            return;
        }
    }
    if (spare) ReturnRaw(b, kind, spare);
    if (finish && !(b->flags & kBufferedStarved) && b->record[kind]) {
        StreamElement* e = b->record[kind];
        b->record[kind] = nullptr;
        Deliver(b, kind, e);
    }
}

}  // namespace tessera::net
