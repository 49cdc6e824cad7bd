// Cuts random bytes, split into random chunks, into records in every mode of a buffered
// stream, with the caller's free queue running dry and refilled at random. Whatever the
// bytes: the records joined are the input, each fits its element, and no element is lost.
// Input: a mode byte, a capacity byte, then steps: a control byte (the chunk's length in its
// low six bits; bit 6 keeps the records' elements back, starving the gathering; bit 7 gives
// every element back first), then that many data bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/buffered.h"

using namespace tessera::net;

namespace {

uint32_t ByteCounted(uint32_t, uintptr_t, StreamElement* element, uint8_t) {
    return element->length == 0 ? UINT32_MAX : uint32_t(element->data[0]) + 1;
}

const intptr_t kModes[] = {kBufferedModeLine,     kBufferedModeCRLF, kBufferedModeNul,
                               kBufferedModeElement,  kBufferedModePrefixed, kBufferedModeFull,
                               reinterpret_cast<intptr_t>(&ByteCounted)};
constexpr uint32_t kElements = 64;

struct Harness {
    BufferedStream b{};
    Queue free, out, outExpedited, held;
    std::string joined;
    uint32_t capacity = 0;

    explicit Harness(intptr_t mode, uint32_t cap) : capacity(cap) {
        for (Queue* q : {&free, &out, &outExpedited, &held, &b.raw[0], &b.raw[1]}) QueueCreate(q);
        NetworkQueueFill(&free, kEndpointStream, kElements, cap);
        b.mode = mode;
        b.free = &free;
        b.out[0] = &out;
        b.out[1] = &outExpedited;
    }
    ~Harness() {
        for (int kind = 0; kind < 2; ++kind)
            if (b.record[kind]) MemoryDeallocate(b.record[kind]);
        for (Queue* q : {&free, &out, &outExpedited, &held, &b.raw[0], &b.raw[1]}) NetworkQueueEmpty(q);
    }
    // Takes the delivered records; their elements come back at once or are kept back.
    void Take(bool keep) {
        while (auto* r = reinterpret_cast<StreamElement*>(QueueRemove(&out))) {
            if (r->length > capacity || r->capacity != capacity) abort();
            joined.append(reinterpret_cast<char*>(r->data), r->length);
            r->length = 0;
            QueueInsert(keep ? &held : &free, &r->element.header);
        }
    }
    uint32_t Count() {
        uint32_t n = QueueGetCount(&free) + QueueGetCount(&out) + QueueGetCount(&held) + QueueGetCount(&b.raw[0]);
        return n + (b.record[0] ? 1 : 0);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool open = PlatformOpen() == kTSNoError;
    if (!open || size < 2) return 0;
    Harness h(kModes[data[0] % (sizeof kModes / sizeof kModes[0])], 1 + data[1] % 64);
    std::string input;
    size_t at = 2;
    while (at < size) {
        const uint8_t control = data[at++];
        if (control & 0x80) QueueTransfer(&h.free, &h.held);
        // The stream receives into a free element, as many bytes as arrived and fit.
        auto* chunk = reinterpret_cast<StreamElement*>(QueueRemove(&h.free));
        if (!chunk) continue;
        size_t n = control & 0x3F;
        if (n > size - at) n = size - at;
        if (n > chunk->capacity) n = chunk->capacity;
        std::memcpy(chunk->data, data + at, n);
        chunk->length = uint32_t(n);
        input.append(reinterpret_cast<const char*>(data + at), n);
        at += n;
        QueueInsert(&h.b.raw[0], &chunk->element.header);
        BufferedGatherData(&h.b, 0, false);
        h.Take(control & 0x40);
        if (h.Count() != kElements) abort();
    }
    // Refilled, idle ticks at the peer's release deliver everything that is left.
    QueueTransfer(&h.free, &h.held);
    for (int tick = 0; h.b.record[0] || !QueueIsEmpty(&h.b.raw[0]); ++tick) {
        if (tick > 100000) abort();
        h.b.flags &= ~kBufferedStarved;
        BufferedGatherData(&h.b, 0, true);
        h.Take(false);
    }
    if (h.joined != input) abort();
    if (h.Count() != kElements || QueueGetCount(&h.free) != kElements) abort();
    return 0;
}
