// TCP on a network provider: listening with one connection held, handing it over or
// refusing it, connecting, byte-stream sends and receives, orderly release and abortive
// disconnects. Results are 0 or a byte count on success, -errno on failure (-EAGAIN when
// the call would block).
#pragma once
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct NetworkProvider;

// Urgent data stays in line with the rest of the stream (there is no expedited queue here).
int SysTcpPrepare(NetworkProvider* provider);
// Lets a listener bind a port whose old connections are still closing (before the bind).
int SysTcpReuseAddress(NetworkProvider* provider);
int SysTcpListen(NetworkProvider* provider, int backlog);

// Takes the next incoming connection off the listener's queue and holds it in the provider:
// 1 with its caller's address, 0 when none waits (or one is held already), -errno.
int SysTcpAcceptPending(NetworkProvider* listener, sockaddr_in* caller);
bool SysTcpHasPending(const NetworkProvider* listener);
// Refuses the held connection with a reset.
void SysTcpRefusePending(NetworkProvider* listener);
// Moves the held connection into acceptor as its descriptor (the old one is closed; the
// acceptor's watch is ended). -errno when it cannot, the connection staying held.
int SysTcpHandOver(NetworkProvider* listener, NetworkProvider* acceptor);

// Starts a connect: 0 done, -EINPROGRESS under way, -errno refused.
int SysTcpConnect(NetworkProvider* provider, const sockaddr_in* remote);
// How the connect ended: 0 connected, -EINPROGRESS still under way, -errno.
int SysTcpConnectResult(NetworkProvider* provider);
int SysTcpPeerAddress(NetworkProvider* provider, sockaddr_in* peer);

ssize_t SysTcpSend(NetworkProvider* provider, const void* data, size_t size);
// 0 when the peer released the connection (end of stream).
ssize_t SysTcpReceive(NetworkProvider* provider, void* data, size_t size);
// Reads and drops what has arrived, so that closing over it sends no reset.
void SysTcpDiscardInput(NetworkProvider* provider);
// Sends the orderly release (this side sends no more).
int SysTcpRelease(NetworkProvider* provider);
// Unacknowledged bytes still in the send queue.
size_t SysTcpUnsent(NetworkProvider* provider);

// Ends the connection and gives the provider a fresh unbound socket, its watch ended:
// abortive resets the connection, otherwise it closes plainly (queued data still goes,
// then the release). A held incoming connection is refused. -errno when no new socket can
// be made (the provider then has none).
int SysTcpRenew(NetworkProvider* provider, bool abortive);
