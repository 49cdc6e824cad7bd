// The datagram endpoint's record and the parts of it that its files share.
#pragma once

#include "net/endpoint_use.h"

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

using DatagramUse = EndpointUse<Datagram>;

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
