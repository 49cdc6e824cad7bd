/*
 * Sets socket options and moves datagrams on a provider's descriptor, mostly returning failures as
 * -errno. A send first takes the mutex of one process-wide fault state: with faults off it lets go
 * and writes straight to the socket, with faults on a seeded generator decides the datagram's
 * fate, and later sends of the same provider release what was held back. Reads never block and
 * start again after EINTR. Held datagrams keep the bare provider pointer, so SysUdpForget has to
 * run before that provider goes away.
 */
#include "platform/sys_udp.h"

#include <errno.h>
#include <linux/errqueue.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <mutex>
#include <vector>

#include "platform/sys_socket.h"

namespace {

// errno is read after the argument's system call has run, so wrap the call itself and let nothing
// come between them.
int Result(int r) { return r < 0 ? -errno : r; }

int SetInt(NetworkProvider* provider, int level, int option, int value) {
    return Result(setsockopt(SysSocketDescriptor(provider), level, option, &value, sizeof value));
}

ssize_t RawSend(NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to) {
    return SysSocketSendTo(provider, data, size, to);
}

// The fault hook's state: its settings, its generator and the datagrams it holds back.
struct Held {
    // Not owned: it matches later sends to this entry and is the socket the copy goes out on.
    NetworkProvider* provider;
    sockaddr_in to;
    // A copy, because the caller's buffer need not outlive its send.
    std::vector<uint8_t> data;
    // Starts at 1 or more and falls with each later send of the same provider; the datagram goes
    // out when it reaches 0.
    uint32_t sendsLeft;
};

struct FaultState {
    std::mutex mutex;
    bool on = false;
    SysUdpFaults faults;
    // Must not be 0: xorshift turns 0 into 0, so each draw would be 0 and each non-zero chance
    // would hit.
    uint64_t state = 1;
    std::vector<Held> held;

    // xorshift64*: a fixed sequence for a seed, the same on every machine.
    uint32_t Draw() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // The upper half of the product, reduced to 0..999999.
        return uint32_t((state * 0x2545F4914F6CDD1DULL) >> 32) % 1000000u;
    }
    // With 250000, draws 0 to 249999 hit; 1000000 hits on each draw. A chance of 0 takes no draw,
    // so switching one fault on or off shifts the sequence the others see.
    bool Chance(uint32_t perMillion) { return perMillion && Draw() < perMillion; }
};

FaultState& Faults() {
    // Never deleted, so sends made while static objects are being destroyed still find it.
    static FaultState* state = new FaultState;
    return *state;
}

// Sends through the hook: the datagram's own fate, then the held ones that are due.
ssize_t FaultySend(FaultState& f, NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to) {
    // Answered before any draw or countdown, so a full spell leaves the generator and the held
    // datagrams as they were.
    if (f.faults.full) return -EAGAIN;
    ssize_t result = ssize_t(size);
    size_t earlier = f.held.size();  // what was held before this send
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (f.Chance(f.faults.drop)) {
        // Lost on the way: the sender cannot tell.
    } else if (to && f.Chance(f.faults.delay)) {
        // A delaySends of 0 counts as 1: decrementing 0 would wrap to 0xFFFFFFFF and hold the
        // datagram almost for good.
        f.held.push_back(Held{provider, *to, {bytes, bytes + size}, f.faults.delaySends ? f.faults.delaySends : 1});
    } else if (to && f.Chance(f.faults.reorder)) {
        f.held.push_back(Held{provider, *to, {bytes, bytes + size}, 1});
    } else {
        result = RawSend(provider, data, size, to);
        // The caller gets the first copy's result; a failure of the second is ignored.
        if (result >= 0 && f.Chance(f.faults.duplicate)) RawSend(provider, data, size, to);
    }
    // Stops at what was held before, so a datagram does not count its own send. With delaySends 4,
    // one held at send 1 goes out right after send 5, even if that one is itself dropped or held.
    for (size_t i = 0; i < earlier;) {
        Held& h = f.held[i];
        if (h.provider == provider && --h.sendsLeft == 0) {
            RawSend(provider, h.data.data(), h.data.size(), &h.to);
            // The next entry moves into slot i, so i stays and the bound shrinks instead.
            f.held.erase(f.held.begin() + ptrdiff_t(i));
            --earlier;
        } else {
            ++i;
        }
    }
    // A dropped or held datagram still reports its full size, as a successful send would.
    return result;
}

}  // namespace

int SysUdpAllowBroadcast(NetworkProvider* provider) { return SetInt(provider, SOL_SOCKET, SO_BROADCAST, 1); }

int SysUdpReportRefused(NetworkProvider* provider, bool on) {
    return SetInt(provider, IPPROTO_IP, IP_RECVERR, on ? 1 : 0);
}

int SysUdpGetTimeToLive(NetworkProvider* provider, uint32_t* ttl) {
    int value = 0;
    socklen_t size = sizeof value;
    const int r = Result(getsockopt(SysSocketDescriptor(provider), IPPROTO_IP, IP_TTL, &value, &size));
    // Left untouched on failure.
    if (r == 0) *ttl = uint32_t(value);
    return r;
}

int SysUdpSetTimeToLive(NetworkProvider* provider, uint32_t ttl) {
    return SetInt(provider, IPPROTO_IP, IP_TTL, int(ttl));
}

int SysUdpGetMulticastTimeToLive(NetworkProvider* provider, uint32_t* ttl) {
    unsigned char value = 0;
    socklen_t size = sizeof value;
    const int r = Result(getsockopt(SysSocketDescriptor(provider), IPPROTO_IP, IP_MULTICAST_TTL, &value, &size));
    if (r == 0) *ttl = value;
    return r;
}

int SysUdpSetMulticastTimeToLive(NetworkProvider* provider, uint32_t ttl) {
    // The option is passed as one byte, so larger values are clamped first: 300 becomes 255, where
    // a plain cast would give 44.
    const unsigned char value = static_cast<unsigned char>(ttl > 255 ? 255 : ttl);
    return Result(setsockopt(SysSocketDescriptor(provider), IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value));
}

int SysUdpReadRefused(NetworkProvider* provider, sockaddr_in* destination) {
    // The report's name is the destination of the refused datagram; the datagram's own
    // bytes and the control data are not needed.
    uint8_t data[64];
    alignas(cmsghdr) uint8_t control[256];
    iovec io{data, sizeof data};
    msghdr message{};
    *destination = sockaddr_in{};
    message.msg_name = destination;
    message.msg_namelen = sizeof *destination;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = recvmsg(SysSocketDescriptor(provider), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    // An empty error queue shows up as EAGAIN, which is the normal end for a caller draining it,
    // so it becomes 0.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    if (message.msg_namelen < sizeof(sockaddr_in) || destination->sin_family != AF_INET) *destination = sockaddr_in{};
    return 1;
}

ssize_t SysUdpSend(NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to) {
    FaultState& f = Faults();
    std::unique_lock<std::mutex> lock(f.mutex);
    if (!f.on) {
        // Ordinary sends do not hold the mutex during the system call, so threads do not wait for
        // each other here.
        lock.unlock();
        return RawSend(provider, data, size, to);
    }
    // The lock stays held throughout, so draws, countdowns and the sends they cause happen in one
    // order.
    return FaultySend(f, provider, data, size, to);
}

ssize_t SysUdpReceive(NetworkProvider* provider, void* data, size_t capacity, sockaddr_in* from) {
    iovec io{data, capacity};
    msghdr message{};
    message.msg_name = from;
    message.msg_namelen = from ? sizeof *from : 0;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    ssize_t n;
    do {
        // MSG_TRUNC: the datagram's whole length, so that one cut short can be told apart.
        n = recvmsg(SysSocketDescriptor(provider), &message, MSG_TRUNC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -errno;
    // A sender address that is not a complete IPv4 one is zeroed, so the caller sees family 0 and
    // not a partial address.
    if (from && (message.msg_namelen < sizeof(sockaddr_in) || from->sin_family != AF_INET)) *from = sockaddr_in{};
    return n;
}

void SysUdpForget(NetworkProvider* provider) {
    FaultState& f = Faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    for (size_t i = 0; i < f.held.size();) {
        // Entries are discarded unsent; the other providers' entries keep their order.
        if (f.held[i].provider == provider)
            f.held.erase(f.held.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

void SysUdpSetFaults(const SysUdpFaults* faults) {
    FaultState& f = Faults();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.on = faults != nullptr;
    if (faults) {
        f.faults = *faults;
        // Each call with settings restarts the sequence, so the same seed and sends meet the same
        // faults. Datagrams already held stay held; only clearing the hook discards them.
        f.state = faults->seed ? faults->seed : 1;
    } else {
        f.held.clear();
    }
}
