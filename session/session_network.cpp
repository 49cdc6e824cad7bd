// The network part of a session: timer, clock, queues, elements and the datagram endpoint,
// their teardown, and the addresses of this machine.
#include <cstring>

#include <atomic>

#include "tessera/internal/session.h"

namespace {

// Sets up and tears down the timer, queues and endpoint of a session, and fills in its addresses.
// Disposing with keepEndpoint leaves the endpoint and its three queues alive and sets
// NT_FLAG_STOPPED; the next _NT_SessionCreateNetwork sees the flag and reuses them, while the
// timer, clock, game queues and scratch queues are made anew either way. The list of own hosts is
// read at most once in 11 seconds unless selfHostsTime is zeroed.
constexpr uint16_t kDefaultPort = 33333;
std::atomic<uint16_t> gDefaultPort{kDefaultPort};
constexpr uint32_t kControlReportRefused = 0x6000;
constexpr int kOpenRetries = 5;
constexpr uint32_t kHostListSeconds = 11;

// Takes 0 to 3. The loops in create and dispose count to 4, so they must change along with this
// list.
Queue* GameQueues(NT_Session* s, int i) {
    Queue* queues[] = {&s->packetQueue, &s->requestQueue, &s->responseQueue, &s->rawQueue};
    return queues[i];
}

TSError OpenEndpoint(NT_Session* session, Address* opened) {
    TSError error = DatagramOpen(session->endpoint, opened);
    // Up to six attempts in all, each retry at the next address; other errors end the loop at
    // once. The address that worked is left in opened.
    for (int retry = 0; error == kNetErrAddressInUse && retry < kOpenRetries; ++retry) {
        AddressIncrement(opened);
        error = DatagramOpen(session->endpoint, opened);
    }
    return error;
}

TSError CreateEndpoint(NT_Session* session, const Address* local, Address* opened) {
    const uint32_t* slots = session->tolerance.slots;
    // Reserves of 10 and 20 ask for 90 elements. The slots are read here, so NT_SetToleranceInfo
    // has to run first.
    _NT_SessionRefillNetwork(session, (slots[kNTTolPacketReserve] + slots[kNTTolRequestReserve]) * 3u);
    if (AddressToNetworkStack(local) != kNetworkStackTCPIP) return kNetErrUnavailable;
    // The endpoint keeps using these session queues, so they must exist before it is created and
    // outlive it.
    session->endpoint = DatagramCreate(kNetworkStackTCPIP, reinterpret_cast<uintptr_t>(session),
                                       _NT_NetworkCallback, &session->sentQueue, &session->freeQueue,
                                       &session->receivedQueue, &session->receivedQueue);
    if (!session->endpoint) return kTSErrMemory;
    DatagramControl(session->endpoint, nullptr, kControlReportRefused, 1);
    AddressDuplicate(opened, local);
    const TSError error = OpenEndpoint(session, opened);
    if (error) return error;
    session->critical = EndpointGetCritical(session->endpoint);
    return session->critical ? TSError(kTSNoError) : TSError(kNTErrNoLock);
}

}  // namespace

extern "C" {

TS_API TSError _NT_SessionCreateNetwork(NT_Session* session, const char* kind, Address* local) {
    (void)kind;  // names the session on AppleTalk only
    const bool recycled = AtomicMaskTest(&session->flags, NT_FLAG_STOPPED);
    TSError error = TimerCreate(&session->timer, reinterpret_cast<uintptr_t>(session), _NT_TimerCallback);
    if (error) return error;
    _NT_LatencyTimerStart(&session->clockBase);
    _NT_LatencyStatsReset(&session->latency);
    // On reuse the live endpoint still works with these three queues; creating them again would
    // lose their elements.
    if (!recycled) {
        QueueCreate(&session->freeQueue);
        QueueCreate(&session->sentQueue);
        QueueCreate(&session->receivedQueue);
    }
    for (int i = 0; i < 4; ++i) QueueCreate(GameQueues(session, i));
    for (Queue& q : session->scratchQueue) QueueCreate(&q);
    NT_SetToleranceInfo(session, nullptr);
    Address opened;
    AddressComposeEmpty(&opened);
    if (!recycled) {
        error = CreateEndpoint(session, local, &opened);
        if (error) return error;
    }
    session->selfHostsTime = 0;
    _NT_SessionAddressList(session);
    // A reused endpoint keeps its address, so the caller's local is left unchanged.
    if (recycled) {
        AtomicMaskClear(&session->flags, NT_FLAG_STOPPED);
        return kTSNoError;
    }
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(&opened, &port, &host);
    // Host 0 means the endpoint is open on all interfaces, which tells a peer nothing. The
    // machine's own host is put in, with the port actually opened; if the lookup fails, 0 stays.
    if (host == 0) {
        Address own;
        if (NetworkStackGetSelfAddress(kNetworkStackTCPIP, &own) == kTSNoError) {
            AddressDecomposeTCPIP(&own, nullptr, &host);
            AddressComposeTCPIP(&opened, port, host);
        }
    }
    AddressDuplicate(local, &opened);
    AtomicMaskClear(&session->flags, NT_FLAG_STOPPED);
    return kTSNoError;
}

TS_API TSError _NT_SessionDisposeNetwork(NT_Session* session, uint8_t keepEndpoint) {
    if (keepEndpoint) AtomicMaskApply(&session->flags, NT_FLAG_STOPPED);
    if (gNT_SimSend) _NT_SimForget(session);
    // The timer callback is given the session, so the timer goes before the queues do.
    TimerDispose(&session->timer);
    if (!keepEndpoint && session->endpoint) {
        DatagramClose(session->endpoint, 0);
        DatagramDispose(session->endpoint);
        session->endpoint = nullptr;
        session->critical = nullptr;
    }
    for (int i = 0; i < 4; ++i) _NT_SessionFreeQueue(session, GameQueues(session, i));
    _NT_SessionFreeQueue(session, &session->receivedQueue);
    _NT_SessionFreeQueue(session, &session->sentQueue);
    if (!keepEndpoint) {
        // Runs after the other queues are emptied, so elements returned to freeQueue by then are
        // released too.
        while (QueueElement* e = QueueRemove(&session->freeQueue)) {
            MemoryDeallocate(e);
            if (session->elementCount) --session->elementCount;
        }
        QueueDispose(&session->sentQueue);
        QueueDispose(&session->receivedQueue);
        QueueDispose(&session->freeQueue);
    }
    for (int i = 0; i < 4; ++i) QueueDispose(GameQueues(session, i));
    for (Queue& q : session->scratchQueue) QueueDispose(&q);
    return kTSNoError;
}

TS_API TSError _NT_SessionAddressList(NT_Session* session) {
    if (!session->endpoint || EndpointGetStack(session->endpoint) != kNetworkStackTCPIP) return kTSNoError;
    const uint32_t now = TimerGetElapsedSeconds();
    AtomicEnterCritical();
    const uint32_t last = session->selfHostsTime;
    AtomicLeaveCritical();
    // A selfHostsTime of 0 forces a fresh read. The unsigned difference stays right when the
    // seconds counter wraps.
    if (last != 0 && now - last < kHostListSeconds) return kTSNoError;
    Address list[kNTSelfHosts];
    const uint32_t found = NetworkStackGetAddressList(kNetworkStackTCPIP, list, kNTSelfHosts);
    // Starts zeroed and is copied whole, so unused entries become 0 and addresses that are gone
    // drop out.
    uint32_t hosts[kNTSelfHosts] = {};
    for (uint32_t i = 0; i < found && i < kNTSelfHosts; ++i) AddressDecomposeTCPIP(&list[i], nullptr, &hosts[i]);
    // The receive chain reads the list at callback time.
    AtomicEnterCritical();
    std::memcpy(session->selfHosts, hosts, sizeof hosts);
    session->selfHostsTime = now ? now : 1;
    AtomicLeaveCritical();
    return kTSNoError;
}

// Port 0 restores the built-in 33333.
TS_API void _NT_SessionSetDefaultPort(uint16_t port) { gDefaultPort.store(port ? port : kDefaultPort); }

TS_API TSError _NT_SessionAddressPreflight(Address* address, uint8_t local) {
    if (AddressToNetworkStack(address) != kNetworkStackTCPIP || !NetworkStackGetAvail(kNetworkStackTCPIP))
        return kNetErrUnavailable;
    uint16_t port = 0;
    uint32_t host = 0;
    AddressDecomposeTCPIP(address, &port, &host);
    // A local address may keep host 0 and so open on all interfaces; a destination needs a real
    // host and gets this machine's.
    if (!local && host == 0) {
        Address own;
        if (NetworkStackGetSelfAddress(kNetworkStackTCPIP, &own) == kTSNoError)
            AddressDecomposeTCPIP(&own, nullptr, &host);
    }
    // The default is kept as a plain number while addresses hold the port byte-swapped: 33333 is
    // 0x8235 and goes in as 0x3582.
    if (port == 0) port = __builtin_bswap16(gDefaultPort.load());
    AddressComposeTCPIP(address, port, host);
    return kTSNoError;
}

}  // extern "C"
