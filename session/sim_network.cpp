// Simulation mode for tests: a manual clock that the core's clock readings and the callback
// thread's deadlines both follow, and a virtual datagram network between the sessions of
// this process with seeded loss, duplication, reordering, delay and NAT port changes. The
// network is pumped by SystemIdle: every call moves the clock 5 ms, lets the due timers run,
// completes the sends and delivers the datagrams that are due.
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "platform/sys_callback_thread.h"
#include "platform/sys_clock.h"
#include "tessera/internal/session.h"

// Carries datagrams between sessions through the shared gSim state, entered by way of this hook.
// Send copies the payload into flying and queues the element itself in completions. Pump later
// hands that element back through sentQueue, and moves due payloads into elements taken from the
// receiver's freeQueue. The critical section guards the lists but is released before a session is
// notified, because its notifier may send again. _NT_SimStart sets up the state and the hook, and
// _NT_SimForget must run before a session is freed.
TSError (*gNT_SimSend)(NT_Session*, NetworkQueueElement*) = nullptr;

namespace {

constexpr uint32_t kStepMilliseconds = 5;

struct Node {
    NT_Session* session;
    Address address;  // where its datagrams appear to come from, and where they reach it
    bool isolated;
};

// The bytes are a copy, so the sender's element can be reused while the datagram travels. Equal
// due times are settled by order, the launch sequence.
struct InFlight {
    uint64_t due;  // manual clock, microseconds
    uint64_t order;
    Address from, to;
    std::vector<uint8_t> bytes;
};

// Holds the element between Send and its return to one of the session's queues.
struct Completion {
    NT_Session* session;
    NetworkQueueElement* element;
};

struct Sim {
    bool active = false;
    std::mt19937 random;
    NT_SimFaults faults{};
    std::vector<Node> nodes;
    std::vector<InFlight> flying;
    std::deque<Completion> completions;
    uint64_t order = 0;
};

Sim gSim;

uint64_t ManualMicroseconds() { return SysClockMicroseconds(); }

// A rate of 0 draws no random number, so a disabled fault does not shift the seeded sequence; 1000
// is certain to hit.
bool Chance(uint32_t perMille) { return perMille && gSim.random() % 1000u < perMille; }

// Registers the session on first use and reads the endpoint address just that once, so a later
// rebind sticks. The pointer goes into a vector: another registration or an erase can invalidate
// it.
Node* NodeOf(NT_Session* session) {
    for (Node& n : gSim.nodes)
        if (n.session == session) return &n;
    Node node{session, {}, false};
    if (!session->endpoint || DatagramGetAddress(session->endpoint, &node.address) != kTSNoError) return nullptr;
    gSim.nodes.push_back(node);
    return &gSim.nodes.back();
}

Node* NodeAt(const Address* address) {
    for (Node& n : gSim.nodes)
        if (AddressCompare(&n.address, address)) return &n;
    return nullptr;
}

void Launch(const Address& from, const Address& to, const uint8_t* data, uint32_t length) {
    const NT_SimFaults& f = gSim.faults;
    uint32_t delay = f.delayMin;
    // Both ends are included: 10 to 30 ms gives 21 possible delays.
    if (f.delayMax > f.delayMin) delay += gSim.random() % (f.delayMax - f.delayMin + 1u);
    // An extra 1 to 50 ms lets datagrams launched later overtake this one.
    if (Chance(f.reorder)) delay += 1u + gSim.random() % 50u;
    // At least 1 ms puts the due time past the moment DeliverDue works with, so a reply sent from
    // a notifier waits for a later pump.
    if (delay == 0) delay = 1;
    InFlight d{SysClockMicroseconds() + uint64_t(delay) * 1000u, gSim.order++, from, to, {data, data + length}};
    gSim.flying.push_back(std::move(d));
}

// Lost and isolated datagrams still complete with kTSNoError, so the sender cannot tell them from
// delivered ones.
TSError Send(NT_Session* session, NetworkQueueElement* element) {
    AtomicEnterCritical();
    auto* d = reinterpret_cast<DatagramElement*>(element);
    Node* node = NodeOf(session);
    if (node && !node->isolated && !Chance(gSim.faults.drop)) {
        Launch(node->address, d->peer, d->data, d->length);
        // The copy draws its own delay and may arrive before the first.
        if (Chance(gSim.faults.duplicate)) Launch(node->address, d->peer, d->data, d->length);
    }
    gSim.completions.push_back({session, element});
    AtomicLeaveCritical();
    return kTSNoError;
}

// What the endpoint's notifier would do, in a callback context holding the global lock.
void Notify(NT_Session* session, uint16_t event) {
    SystemEnterCallback(1);
    _NT_NetworkCallback(session->endpoint, reinterpret_cast<uintptr_t>(session), event);
    SystemLeaveCallback(1);
}

void Complete() {
    // A notifier can send again and so append to the list being drained; the guard bounds the work
    // of one call.
    for (int guard = 0; guard < 100000; ++guard) {
        AtomicEnterCritical();
        if (gSim.completions.empty()) {
            AtomicLeaveCritical();
            return;
        }
        Completion c = gSim.completions.front();
        gSim.completions.pop_front();
        QueueInsert(&c.session->sentQueue, &c.element->header);
        AtomicLeaveCritical();
        Notify(c.session, kEndpointEventSent);
    }
}

void Deliver(const InFlight& d) {
    // The receiver is looked up on arrival, so a datagram sent to a port that has since been
    // rebound finds no node and vanishes.
    Node* node = NodeAt(&d.to);
    if (!node || node->isolated) return;
    NT_Session* s = node->session;
    auto* e = reinterpret_cast<DatagramElement*>(QueueRemove(&s->freeQueue));
    if (!e) {
        Notify(s, kEndpointEventFreeEmpty);
        return;
    }
    // A payload larger than the element's capacity is truncated.
    const uint32_t n = d.bytes.size() < e->capacity ? uint32_t(d.bytes.size()) : e->capacity;
    std::memcpy(e->data, d.bytes.data(), n);
    e->length = n;
    AddressDuplicate(&e->peer, &d.from);
    QueueInsert(&s->receivedQueue, &e->element.header);
    Notify(s, kEndpointEventReceived);
}

void DeliverDue() {
    const uint64_t now = SysClockMicroseconds();
    // Each round searches afresh, since delivering one datagram may launch others and reallocate
    // the vector.
    for (;;) {
        AtomicEnterCritical();
        size_t best = gSim.flying.size();
        for (size_t i = 0; i < gSim.flying.size(); ++i) {
            const InFlight& f = gSim.flying[i];
            if (f.due > now) continue;
            if (best == gSim.flying.size() || f.due < gSim.flying[best].due ||
                (f.due == gSim.flying[best].due && f.order < gSim.flying[best].order))
                best = i;
        }
        if (best == gSim.flying.size()) {
            AtomicLeaveCritical();
            return;
        }
        InFlight d = std::move(gSim.flying[best]);
        gSim.flying.erase(gSim.flying.begin() + long(best));
        AtomicLeaveCritical();
        Deliver(d);
    }
}

void Pump() {
    // _NT_SimStop leaves this idle procedure installed, so the flag has to turn it off.
    if (!gSim.active) return;
    // The clock takes nanoseconds: 5 ms is 5,000,000.
    SysClockAdvanceTest(uint64_t(kStepMilliseconds) * 1000000u);
    SysCallbackSettle();
    Complete();
    DeliverDue();
    // The second pass finishes sends that the receive notifiers made in this same step.
    Complete();
}

}  // namespace

extern "C" {

TS_API void _NT_SimStart(uint32_t seed) {
    SysClockSetTest(true);
    SysCallbackSetClock(ManualMicroseconds);
    AtomicEnterCritical();
    gSim.random.seed(seed);
    gSim.faults = NT_SimFaults{};
    gSim.nodes.clear();
    gSim.flying.clear();
    gSim.completions.clear();
    gSim.active = true;
    gNT_SimSend = Send;
    AtomicLeaveCritical();
    SystemSetIdleProc(Pump);
}

TS_API void _NT_SimSetFaults(const NT_SimFaults* faults) {
    AtomicEnterCritical();
    gSim.faults = faults ? *faults : NT_SimFaults{};
    AtomicLeaveCritical();
}

// Rounds up to whole steps: 12 ms makes three calls and moves the clock 15 ms.
TS_API void _NT_SimAdvance(uint32_t milliseconds) {
    for (uint32_t t = 0; t < milliseconds; t += kStepMilliseconds) SystemIdle();
}

// Keeps the host and changes the port alone, as a NAT would when it remaps a session.
TS_API void _NT_SimRebind(NT_Session* session, uint16_t port) {
    AtomicEnterCritical();
    if (Node* node = NodeOf(session)) {
        uint32_t host = 0;
        AddressDecomposeTCPIP(&node->address, nullptr, &host);
        AddressComposeTCPIP(&node->address, port, host);
    }
    AtomicLeaveCritical();
}

TS_API void _NT_SimIsolate(NT_Session* session, uint8_t isolated) {
    AtomicEnterCritical();
    if (Node* node = NodeOf(session)) node->isolated = isolated != 0;
    AtomicLeaveCritical();
}

TS_API void _NT_SimAddress(NT_Session* session, Address* address) {
    AtomicEnterCritical();
    Node* node = NodeOf(session);
    if (node) AddressDuplicate(address, &node->address);
    else AddressComposeEmpty(address);
    AtomicLeaveCritical();
}

// Bypasses the sender's node, isolation, drop and duplication, but delay and reordering still
// apply.
TS_API void _NT_SimInject(const Address* from, const Address* to, const void* bytes, uint32_t length) {
    AtomicEnterCritical();
    Launch(*from, *to, static_cast<const uint8_t*>(bytes), length);
    AtomicLeaveCritical();
}

// Queued completions point at the session, so they are removed and their elements returned to
// freeQueue without a notification. Datagrams still in flight hold addresses, not pointers, and
// may stay.
TS_API void _NT_SimForget(NT_Session* session) {
    AtomicEnterCritical();
    for (auto it = gSim.completions.begin(); it != gSim.completions.end();) {
        if (it->session == session) {
            QueueInsert(&session->freeQueue, &it->element->header);
            it = gSim.completions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = gSim.nodes.begin(); it != gSim.nodes.end();) {
        if (it->session == session) it = gSim.nodes.erase(it);
        else ++it;
    }
    AtomicLeaveCritical();
}

TS_API void _NT_SimStop(void) {
    AtomicEnterCritical();
    gSim.active = false;
    gNT_SimSend = nullptr;
    gSim.flying.clear();
    AtomicLeaveCritical();
    // Drains the completions left over, so that their elements get back to the sessions.
    Complete();
    SysCallbackSetClock(nullptr);
    SysClockSetTest(false);
}

}  // extern "C"
