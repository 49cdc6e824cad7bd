// UDP on a network provider: the options a datagram endpoint sets, sends and receives that
// say what became of the datagram, the kernel's reports of refused datagrams, and a seeded
// fault hook for transport tests on real sockets. Results are 0 or a byte count on success,
// -errno on failure (-EAGAIN when the call would block).
#pragma once
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct NetworkProvider;

// Allows sending to broadcast addresses (without it such sends fail with EACCES).
int SysUdpAllowBroadcast(NetworkProvider* provider);
// Asks the kernel to queue a report for every datagram the network refuses (ICMP errors),
// or to stop.
int SysUdpReportRefused(NetworkProvider* provider, bool on);
// The time-to-live of outgoing datagrams.
int SysUdpGetTimeToLive(NetworkProvider* provider, uint32_t* ttl);
int SysUdpSetTimeToLive(NetworkProvider* provider, uint32_t ttl);
// The time-to-live of outgoing multicast datagrams.
int SysUdpGetMulticastTimeToLive(NetworkProvider* provider, uint32_t* ttl);
int SysUdpSetMulticastTimeToLive(NetworkProvider* provider, uint32_t ttl);

// Takes one report off the socket's error queue: 1 with *destination, the address of the
// refused datagram (family 0 when the report names none); 0 when the queue is empty.
int SysUdpReadRefused(NetworkProvider* provider, sockaddr_in* destination);

// Sends one datagram (through the fault hook when one is set).
ssize_t SysUdpSend(NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to);
// Receives one datagram of at most capacity bytes: its full length, which is larger than
// capacity when the datagram did not fit (the rest of it is discarded by the kernel).
ssize_t SysUdpReceive(NetworkProvider* provider, void* data, size_t capacity, sockaddr_in* from);
// Forgets what the fault hook holds back for the provider (call before closing it).
void SysUdpForget(NetworkProvider* provider);

// Faults applied to sends, each a chance per million, drawn from a generator seeded with
// seed: a datagram is dropped, sent twice, held back for delaySends later sends, or held
// back for one later send (so that it arrives after the next one); or, with full set, every
// send is answered -EAGAIN as from a full socket and sends nothing. Test hook: set it before
// the sends it is for, and clear it (null) before the providers it saw are closed.
struct SysUdpFaults {
    uint64_t seed = 1;
    uint32_t drop = 0;
    uint32_t duplicate = 0;
    uint32_t delay = 0;
    uint32_t reorder = 0;
    uint32_t delaySends = 4;
    bool full = false;
};
void SysUdpSetFaults(const SysUdpFaults* faults);
