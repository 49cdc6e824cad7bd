// The buffered stream's record and its gathering of raw chunks into records.
#pragma once

#include "tessera/internal/net.h"

namespace tessera::net {

// Bits of the record's flag word.
enum : uint32_t {
    kBufferedStarved = 1u << 0,       // gathering stopped: the caller's free queue is empty
    kBufferedReleaseWaits = 1u << 1,  // event 17 is held back until the data is out
    kBufferedDisconnectWaits = 1u << 2,  // event 18 likewise
};

struct BufferedStream {
    uint32_t zero;                   // always 0: the first argument of a gather procedure
    uintptr_t refcon;                // the caller's
    intptr_t mode;                   // kBufferedMode... or a BufferedGatherProc
    EndpointCallback proc;           // the caller's
    uint32_t flags;
    StreamElement* record[2];        // the records being gathered: normal, expedited
    uint32_t carry[2];               // mode -5: bytes of a cut record still to come
    Queue raw[2];                    // the stream's received queues: raw chunks
    Queue* free;                     // the caller's free queue (the stream's too)
    Queue* out[2];                   // the caller's record queues
    Endpoint* stream;
    uint32_t closes;                 // counts closes: a gathering that sees it move stops
    uint32_t busy;                   // callbacks of it in progress
    bool disposed;                   // freed when the last callback in progress ends
};

// Gathers one kind (0 normal, 1 expedited) under the global lock: delivers every complete
// record to the caller's queue with event 12 or 13; with finish, also a partial record at the
// end (unless gathering is starved).
void BufferedGatherData(BufferedStream* b, int kind, bool finish);

}  // namespace tessera::net
