// The stream endpoint's record and the parts of it that its files share.
#pragma once

#include "net/endpoint_use.h"

namespace tessera::net {

// Bits of the endpoint's flag word.
enum : uint32_t {
    kStreamBound = 0,
    kStreamDataWaiting = 2,
    kStreamFreeEmpty = 4,
    kStreamSending = 7,
    kStreamHeldNoMemory = 8,
    kStreamHeldFlow = 9,
    kStreamSettingUp = 16,  // listening, or an accepted connection still being set up
    kStreamDisposing = 17,
    kStreamEndOfInput = 20, // the peer's release was read; nothing more will arrive
};

// Connection states (the status word).
enum : uint16_t {
    kStreamIdle = 0,
    kStreamListening = 1,
    kStreamIncoming = 2,
    kStreamConnecting = 3,
    kStreamConnected = 4,
    kStreamFlushing = 5,
    kStreamPeerReleased = 6,
    kStreamClosing = 7,
    kStreamDisconnected = 8,
};

struct Stream {
    Endpoint header;
    Address local;              // bound address, network order
    Address remote;             // the peer; empty while none
    uint32_t sequence;          // number of the incoming connection that waits
    Queue pending;              // handed to StreamSend, not yet given to the socket
    StreamElement* held;        // sent in part or refused for the moment; goes first
    uint32_t pendingBytes;      // bytes of the pending and held chunks still to send
    uint32_t watched;           // directions the provider's watch asks for
    bool watching;              // whether the provider has a watch at all
    int connectError;           // why the last connect failed (-errno), 0 none
    uint32_t busy;              // calls of it in progress (StreamUse)
    bool disposed;              // freed when the last call in progress ends
};

inline Stream* AsStream(Endpoint* endpoint) { return reinterpret_cast<Stream*>(endpoint); }

using StreamUse = EndpointUse<Stream>;

// Seconds that a flush or a graceful close waits for the data to leave.
constexpr uint32_t kStreamDrainSeconds = 10;

// Caller holds the endpoint's Critical. Each stops when the endpoint loses its provider.
void StreamChainSend(Stream* s);
void StreamChainRecv(Stream* s);
// Sets the provider's watch to what the state needs: the listener's calls, the connect's
// outcome, data and room to send; none while idle, closing or disconnected.
void StreamRewatch(Stream* s);
// Closes the provider for good, reporting nothing.
void StreamDropProvider(Stream* s);
// The socket is gone: the endpoint closes itself with event 19.
void StreamProviderLost(Stream* s);
// The peer reset the connection, or the connect failed (error: -errno).
void StreamDisconnected(Stream* s, int error);
// Chunks held and pending go back to the caller's free queue.
void StreamReturnChunks(Stream* s);
// Resets the connection and gives the provider a fresh socket; false when none can be had
// (the provider is then closed).
bool StreamAbort(Stream* s);

}  // namespace tessera::net
