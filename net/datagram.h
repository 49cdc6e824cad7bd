// The datagram endpoint's record and the parts of it that its files share.
#pragma once

#include "tessera/internal/net.h"

struct sockaddr_in;

namespace tessera::net {

// Bits of the endpoint's flag word.
enum : uint32_t {
    kDatagramBound = 0,
    kDatagramNameRegistered = 1,
    kDatagramDataWaiting = 2,
    kDatagramFreeEmpty = 4,
    kDatagramSending = 7,
    kDatagramHeldNoMemory = 8,
    kDatagramHeldFlow = 9,
    kDatagramReportRefused = 16,
    kDatagramFailedWaiting = 17,
    kDatagramFailedBusy = 18,
    kDatagramNameFromHost = 19,
};

struct Datagram {
    Endpoint header;
    Address local;                // bound address, network order
    Queue pending;                // handed to DatagramSend, not yet sent
    DatagramElement* held;        // refused for the moment; sent first when sending resumes
    uint32_t pendingBytes;        // lengths of the pending and held elements
    Address failedPeer;           // destination of the last refused datagram
    uint32_t broadcastHost;       // the interface's broadcast host, network order; 0 unknown
    uint32_t watched;             // directions the provider's watch asks for
    uint32_t busy;                // calls of it in progress (DatagramUse)
    bool disposed;                // freed when the last call in progress ends
    char name[256];               // AppleTalk entity name to register at open
};

inline Datagram* AsDatagram(Endpoint* endpoint) { return reinterpret_cast<Datagram*>(endpoint); }

// Holds the endpoint's Critical for one of its calls. An endpoint disposed meanwhile (by one
// of its own event procedures) is freed when the outermost call ends, so that the chains that
// raised the event never run on freed memory.
class DatagramUse {
public:
    explicit DatagramUse(Datagram* d) : d_(d) {
        CriticalEnter(&d->header.critical);
        ++d->busy;
    }
    ~DatagramUse() {
        const bool release = --d_->busy == 0 && d_->disposed;
        CriticalLeave(&d_->header.critical);
        if (release) MemoryDeallocate(d_);
    }
    DatagramUse(const DatagramUse&) = delete;
    DatagramUse& operator=(const DatagramUse&) = delete;

private:
    Datagram* d_;
};

inline bool IsSet(Datagram* d, uint32_t bit) { return AtomicMaskTest(&d->header.flags, bit); }
inline bool Set(Datagram* d, uint32_t bit) { return AtomicMaskApply(&d->header.flags, bit); }
inline bool Clear(Datagram* d, uint32_t bit) { return AtomicMaskClear(&d->header.flags, bit); }

// Caller holds the endpoint's Critical. Each stops when the endpoint loses its provider.
void DatagramChainSend(Datagram* d);
void DatagramChainRecv(Datagram* d);
// Reads every refusal report the provider has queued (event 11 for the first one waiting).
void DatagramReadRefused(Datagram* d);
// Changes the directions the provider's watch asks for; false when it cannot.
bool DatagramWatch(Datagram* d, uint32_t events);
// The provider is gone: the endpoint closes itself with event 19.
void DatagramProviderLost(Datagram* d);

}  // namespace tessera::net
