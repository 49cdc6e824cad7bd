// Two sessions on the loopback against two ENet hosts on the loopback: reliable request and
// response round trips (p50 and p99 in microseconds), and answered reliable messages with
// 16 in flight. The game's side runs on the benchmark thread and polls; the session's
// notifier and timer run on the library's callback thread, ENet's service on this thread.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Puts a session pair and an ENet pair behind the same two calls, so that one set of templates can
// time both. Ask puts one message in flight, and Pump moves traffic at both ends and returns how
// many answers came back. Each pair is built once, on first use, and shared by the two benchmarks.
// RoundTrips and Windowed therefore return only when every message they asked has been answered,
// or the next run would count old answers.
struct Sessions {
    NT_Session* s[2] = {};
    Sessions() {
        PlatformOpen();
        NetworkStackLoad(kNetworkStackMaskTCPIP);
        Address address[2];
        for (int i = 0; i < 2; ++i) {
            _NT_SessionCreate(&s[i], 0, nullptr, nullptr);
            _NT_SessionCreateMembers(s[i], 2);
            AddressComposeTCPIP(&address[i], 0, 0x0100007F);
            _NT_SessionCreateNetwork(s[i], "bench", &address[i]);
            uint16_t port = 0;
            AddressDecomposeTCPIP(&address[i], &port, nullptr);
            AddressComposeTCPIP(&address[i], port, 0x0100007F);
            NT_ToleranceInfo t{};
            t.slots[0] = t.slots[1] = 64;
            NT_SetToleranceInfo(s[i], &t);
            _NT_SessionIdle(s[i]);
        }
        // A second loop, because each session is told both addresses and the second is known only
        // once both networks exist.
        for (int i = 0; i < 2; ++i) {
            _NT_SessionEnterCallback(s[i]);
            _NT_SessionStatePreflight(s[i], 3, 0, 2, uint16_t(i), 0, kNTStateActive, address);
            for (int j = 0; j < 2; ++j) _NT_SessionPreflightMember(s[i], uint16_t(j), &address[j], 0);
            // No join is run: the member table, the count and the up flag are set by hand, and the
            // timer is primed only after them.
            s[i]->memberCount = 2;
            AtomicMaskApply(&s[i]->flags, NT_FLAG_UP);
            _NT_SessionLeaveCallback(s[i]);
            TimerPrime(&s[i]->timer, 50);
        }
    }
    // The leader answers what waits; returns the answers that reached member 1.
    int Pump() {
        // A result of 0 is normal: a response sent in this call may reach member 1 only in time
        // for a later one.
        int answered = 0;
        _NT_SessionEnterCallback(s[0]);
        while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s[0]->requestQueue)))
            _NT_SessionSendResponse(s[0], 1, e, "pong", 4, 1);
        _NT_SessionLeaveCallback(s[0]);
        _NT_SessionEnterCallback(s[1]);
        while (auto* e = reinterpret_cast<NetworkQueueElement*>(QueueRemove(&s[1]->responseQueue))) {
            _NT_SessionFreeElement(s[1], e);
            ++answered;
        }
        _NT_SessionLeaveCallback(s[1]);
        return answered;
    }
    void Ask() {
        _NT_SessionEnterCallback(s[1]);
        _NT_SessionSendRequest(s[1], 0, nullptr, "ping", 4, 1);
        _NT_SessionLeaveCallback(s[1]);
    }
};

struct Enet {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    Enet() {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 0;
        server = enet_host_create(&address, 2, 1, 0, 0);
        // Replaces port 0 with the port the system chose, which the client needs to connect.
        enet_socket_get_address(server->socket, &address);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        toServer = enet_host_connect(client, &address, 1, 0);
        ENetEvent event;
        // Both hosts are served in turn because the handshake needs replies from each, and either
        // end may be ready first.
        while (!toClient || toServer->state != ENET_PEER_STATE_CONNECTED) {
            if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) toClient = event.peer;
            enet_host_service(client, &event, 1);
        }
    }
    int Pump() {
        int answered = 0;
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) {
            // Connect and disconnect events carry no packet, so they are neither answered nor
            // counted.
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            enet_packet_destroy(event.packet);
            enet_peer_send(toClient, 0, enet_packet_create("pong", 4, ENET_PACKET_FLAG_RELIABLE));
        }
        // enet_peer_send only queues, so the answers are pushed out before the client is served
        // below.
        enet_host_flush(server);
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            enet_packet_destroy(event.packet);
            ++answered;
        }
        return answered;
    }
    void Ask() {
        enet_peer_send(toServer, 0, enet_packet_create("ping", 4, ENET_PACKET_FLAG_RELIABLE));
        // Without the flush the ping would wait until Pump serves the client, which comes after
        // the server's turn.
        enet_host_flush(client);
    }
};

Sessions& Ours() {
    // Built inside the lambda given to Paired, but before RoundTrips or Windowed reads its start
    // time, so set-up is not in the seconds they return.
    static Sessions sessions;
    return sessions;
}

Enet& Theirs() {
    static Enet enet;
    return enet;
}

// Round trips one after the other; the latencies of each go into samples.
template <class Side>
double RoundTrips(Side& side, int count, std::vector<double>* samples) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto asked = Clock::now();
        side.Ask();
        while (side.Pump() == 0) {
        }
        samples->push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// count answered messages with window in flight.
template <class Side>
double Windowed(Side& side, int count, int window) {
    const auto start = Clock::now();
    int asked = 0, answered = 0;
    while (answered < count) {
        // With a window of 16, the first pass sends 16. If Pump then returns 3, 13 are in flight
        // and 3 more go out. Near the end asked stops at count and the window drains.
        while (asked - answered < window && asked < count) {
            side.Ask();
            ++asked;
        }
        answered += side.Pump();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy because it sorts. p runs from 0 to 1 and the index is rounded down: for 200 values,
// 0.5 gives index 99 and 0.99 gives 197.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

void BM_SessionRequestRoundTrip(benchmark::State& state) {
    constexpr int kTrips = 200;
    std::vector<double> ours, theirs;
    tsbench::Paired(
        state, [&] { return RoundTrips(Ours(), kTrips, &ours); }, [&] { return RoundTrips(Theirs(), kTrips, &theirs); });
    state.counters["p50_us"] = Percentile(ours, 0.5);
    state.counters["p99_us"] = Percentile(ours, 0.99);
    state.counters["enet_p50_us"] = Percentile(theirs, 0.5);
    state.counters["enet_p99_us"] = Percentile(theirs, 0.99);
}
BENCHMARK(BM_SessionRequestRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SessionWindowedMessages(benchmark::State& state) {
    constexpr int kMessages = 2000, kWindow = 16;
    const auto totals = tsbench::Paired(
        state, [&] { return Windowed(Ours(), kMessages, kWindow); }, [&] { return Windowed(Theirs(), kMessages, kWindow); });
    const double iterations = double(state.iterations());
    // For 5 iterations, 2000 * 5 = 10000 messages in 0.5 s would give 20000 per second. A zero
    // total yields 0 instead of a division by zero.
    state.counters["per_s"] = totals.ours > 0 ? kMessages * iterations / totals.ours : 0;
    state.counters["enet_per_s"] = totals.reference > 0 ? kMessages * iterations / totals.reference : 0;
}
BENCHMARK(BM_SessionWindowedMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
