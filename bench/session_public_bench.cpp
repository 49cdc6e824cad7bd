// The public session calls against ENet and against plain UDP sockets, all on the loopback
// and side by side in one run: echoed packets per second and CPU per echo at 64, 512 and
// 1400 bytes; request round trips (p50, p99); reliable round trips under 1, 5 and 20 % loss;
// one packet from the leader to 31 members; the time a join takes.
//
// The game's side of every party runs on the benchmark thread and polls. A session's
// datagrams arrive on the library's callback thread; ENet and the sockets are served on
// this thread. CPU is the whole process's (the callback thread included), per echo.
// Loss is made on receipt, by one seeded sequence that both sides replay alike: the
// tracker's datagram slot eats a session's datagram, ENet's intercept callback eats ENet's.
// "ratio" is ours / the reference's time (below 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as it lies in memory
constexpr int kWindow = 16;                  // echoes in flight
constexpr double kStallSeconds = 0.02;       // an echo not back by then counts as lost
constexpr int kFanMembers = 31;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

// A loopback UDP socket on a port of the kernel's choosing; its port in host order.
int BoundSocket(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    *port = ntohs(a.sin_port);
    return fd;
}

// A port nobody holds right now (a session given port 0 would take the default port).
uint16_t FreePort() {
    uint16_t port = 0;
    close(BoundSocket(&port));
    return port;
}

Address Loopback(uint16_t port) {
    Address a;
    AddressComposeTCPIP(&a, htons(port), kLoopback);
    return a;
}

// Deterministic loss: the same seed gives both sides the same drops.
struct Loss {
    std::atomic<uint32_t> percent{0};
    uint64_t state = 0;
    void Start(uint32_t p) {
        state = 0x9E3779B97F4A7C15ull;
        percent = p;
    }
    bool Drop() {
        const uint32_t p = percent.load(std::memory_order_relaxed);
        if (p == 0) return false;
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % 100 < p;
    }
};
Loss gOursLoss, gEnetLoss;

uint8_t DropOurs(Endpoint*, const void*, uint32_t, const Address*) { return gOursLoss.Drop() ? 1 : 0; }
int ENET_CALLBACK DropEnet(ENetHost*, ENetEvent*) { return gEnetLoss.Drop() ? 1 : 0; }

void OpenLibrary() {
    static const bool opened = [] {
        PlatformOpen();
        NT_Open();  // loads the stack and makes NT_Idle an idle procedure, as a game does
        enet_initialize();
        gMorlixPacketProc = DropOurs;
        return true;
    }();
    (void)opened;
}

// ---- the sides ----

// Keeps every member whatever its health: loss must not end the sessions that measure it.
void KeepEveryone(NT_Session*, uintptr_t, uint16_t, uint16_t, uint16_t, uint8_t*, uint8_t*) {}

// A session's leader and one member, joined through the public calls.
struct Ours {
    NT_Session* host = nullptr;
    NT_Session* member = nullptr;
    uint8_t buffer[1500] = {};
    Ours() {
        OpenLibrary();
        Address local = Loopback(FreePort());
        NT_SessionStartParam(&host, nullptr, KeepEveryone, 0, &local, 2, "bench", nullptr);
        Address self = Loopback(FreePort());
        NT_SessionJoinParam(&member, nullptr, KeepEveryone, 0, &self, &local, "bench", nullptr);
    }
    void Idle() { SystemIdle(); }  // the game's idle call, which runs NT_Idle
    void Send(const void* data, uint16_t length) { NT_SendPacket(member, 1u << 0, data, length); }
    // The leader echoes what came; returns the echoes back at the member.
    int Pump() {
        uint16_t from = 0, length = 0;
        while (NT_RecvPacket(host, &from, buffer, sizeof buffer, &length)) NT_SendPacket(host, 1u << from, buffer, length);
        int back = 0;
        while (NT_RecvPacket(member, &from, buffer, sizeof buffer, &length)) ++back;
        return back;
    }
    void Ask() { NT_SendRequest(member, 0, "ping", 4); }
    int Answer() {
        uint16_t from = 0, length = 0;
        while (NT_RecvRequest(host, &from, buffer, sizeof buffer, &length)) NT_SendResponse(host, "pong", 4);
        int back = 0;
        while (NT_RecvResponse(member, &from, buffer, sizeof buffer, &length)) ++back;
        return back;
    }
};

struct Enet {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;
    Enet() {
        OpenLibrary();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        server = enet_host_create(&address, 2, 1, 0, 0);
        enet_socket_get_address(server->socket, &address);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        // Whole 1400-byte payloads in one datagram, as a session sends them.
        server->mtu = client->mtu = 1500;
        server->intercept = client->intercept = DropEnet;
        toServer = enet_host_connect(client, &address, 1, 0);
        ENetEvent event;
        while (!toClient || toServer->state != ENET_PEER_STATE_CONNECTED) {
            if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) toClient = event.peer;
            enet_host_service(client, &event, 1);
        }
    }
    void Idle() {}
    void Send(const void* data, uint16_t length) {
        enet_peer_send(toServer, 0, enet_packet_create(data, length, 0));
        enet_host_flush(client);
    }
    template <class Reply> int Serve(uint32_t flags, Reply reply) {
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            reply(event.packet);
            enet_packet_destroy(event.packet);
        }
        enet_host_flush(server);
        (void)flags;
        int back = 0;
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            enet_packet_destroy(event.packet);
            ++back;
        }
        return back;
    }
    int Pump() {
        return Serve(0, [&](ENetPacket* p) { enet_peer_send(toClient, 0, enet_packet_create(p->data, p->dataLength, 0)); });
    }
    void Ask() {
        enet_peer_send(toServer, 0, enet_packet_create("ping", 4, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
    }
    int Answer() {
        return Serve(ENET_PACKET_FLAG_RELIABLE, [&](ENetPacket*) {
            enet_peer_send(toClient, 0, enet_packet_create("pong", 4, ENET_PACKET_FLAG_RELIABLE));
        });
    }
};

// Two sockets, one echoing what the other sends: the floor of any protocol over UDP.
struct Udp {
    int a = -1, b = -1;
    sockaddr_in toA{}, toB{};
    uint8_t buffer[1500] = {};
    Udp() {
        uint16_t pa = 0, pb = 0;
        a = BoundSocket(&pa);
        b = BoundSocket(&pb);
        toA.sin_family = toB.sin_family = AF_INET;
        toA.sin_addr.s_addr = toB.sin_addr.s_addr = kLoopback;
        toA.sin_port = htons(pa);
        toB.sin_port = htons(pb);
    }
    void Idle() {}
    void Send(const void* data, uint16_t length) {
        sendto(a, data, length, 0, reinterpret_cast<sockaddr*>(&toB), sizeof toB);
    }
    int Pump() {
        ssize_t n;
        while ((n = recv(b, buffer, sizeof buffer, 0)) >= 0)
            sendto(b, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&toA), sizeof toA);
        int back = 0;
        while (recv(a, buffer, sizeof buffer, 0) >= 0) ++back;
        return back;
    }
    void Ask() { Send("ping", 4); }
    int Answer() { return Pump(); }
};

template <class Side> Side& Shared() {
    static Side side;
    return side;
}

// ---- the work ----

// Seconds and CPU seconds of a side's timed runs.
struct Spent {
    double wall = 0, cpu = 0;
};

template <class Work> double Timed(Spent* spent, Work work) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    work();
    const double wall = Seconds(start);
    spent->wall += wall;
    spent->cpu += CpuSeconds() - cpu;
    return wall;
}

// count echoes of size bytes with kWindow in flight; a window that stalls is given back.
template <class Side> void Echoes(Side& side, int count, uint16_t size) {
    uint8_t payload[1500];
    std::memset(payload, 0x5A, sizeof payload);
    int asked = 0, answered = 0;
    auto progress = Clock::now();
    for (uint32_t round = 1; answered < count; ++round) {
        for (; asked - answered < kWindow && asked < count; ++asked) side.Send(payload, size);
        const int back = side.Pump();
        answered += back;
        if ((round & 255) == 0) side.Idle();  // what a game's loop does now and then
        if (back) {
            progress = Clock::now();
        } else if (Seconds(progress) > kStallSeconds) {
            side.Idle();
            asked = answered;
            progress = Clock::now();
        }
    }
}

// Request round trips one after the other; false when one takes longer than 10 s.
template <class Side> bool RoundTrips(Side& side, int count, std::vector<double>* samples) {
    for (int i = 0; i < count; ++i) {
        const auto asked = Clock::now();
        side.Ask();
        int spins = 0;
        while (side.Answer() == 0) {
            if ((++spins & 1023) == 0) side.Idle();
            if (Seconds(asked) > 10) return false;
        }
        samples->push_back(std::chrono::duration<double, std::micro>(Clock::now() - asked).count());
    }
    return true;
}

template <class Reference> void BM_Echo(benchmark::State& state) {
    constexpr int kEchoes = 4000;
    const auto size = uint16_t(state.range(0));
    Ours& ours = Shared<Ours>();
    Reference& reference = Shared<Reference>();
    Spent o, r;
    tsbench::Paired(
        state, [&] { return Timed(&o, [&] { Echoes(ours, kEchoes, size); }); },
        [&] { return Timed(&r, [&] { Echoes(reference, kEchoes, size); }); });
    const double echoes = double(kEchoes) * double(state.iterations() + 1);  // with the untimed run
    state.counters["per_s"] = o.wall > 0 ? echoes / o.wall : 0;
    state.counters["ref_per_s"] = r.wall > 0 ? echoes / r.wall : 0;
    state.counters["cpu_us"] = o.cpu * 1e6 / echoes;
    state.counters["ref_cpu_us"] = r.cpu * 1e6 / echoes;
    state.counters["cpu_ratio"] = r.cpu > 0 ? o.cpu / r.cpu : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kEchoes * 2 * size);
}
BENCHMARK(BM_Echo<Enet>)->Name("Echo/vs_enet")->Arg(64)->Arg(512)->Arg(1400)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Echo<Udp>)->Name("Echo/vs_udp")->Arg(64)->Arg(512)->Arg(1400)->UseManualTime()->Iterations(5);

template <class Reference> void BM_Request(benchmark::State& state) {
    constexpr int kTrips = 500;
    std::vector<double> ours, theirs;
    bool fine = true;
    Spent o, r;
    tsbench::Paired(
        state, [&] { return Timed(&o, [&] { fine &= RoundTrips(Shared<Ours>(), kTrips, &ours); }); },
        [&] { return Timed(&r, [&] { fine &= RoundTrips(Shared<Reference>(), kTrips, &theirs); }); });
    if (!fine) state.SkipWithError("a round trip was never answered");
    state.counters["p50_us"] = Percentile(ours, 0.5);
    state.counters["p99_us"] = Percentile(ours, 0.99);
    state.counters["ref_p50_us"] = Percentile(theirs, 0.5);
    state.counters["ref_p99_us"] = Percentile(theirs, 0.99);
    state.counters["p99_ratio"] = Percentile(theirs, 0.99) > 0 ? Percentile(ours, 0.99) / Percentile(theirs, 0.99) : 0;
}
BENCHMARK(BM_Request<Enet>)->Name("Request/vs_enet")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Request<Udp>)->Name("Request/vs_udp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reliable round trips while range(0) % of the datagrams arriving at either end are lost.
// A side whose link gives up (a trip unanswered for 10 s) is counted in *_gave_up.
void BM_RequestUnderLoss(benchmark::State& state) {
    constexpr int kTrips = 100;
    const auto percent = uint32_t(state.range(0));
    std::vector<double> ours, theirs;
    bool oursFine = true, theirsFine = true;
    Shared<Ours>();
    Shared<Enet>();
    gOursLoss.Start(percent);
    gEnetLoss.Start(percent);
    Spent o, r;
    tsbench::Paired(
        state, [&] { return Timed(&o, [&] { oursFine = oursFine && RoundTrips(Shared<Ours>(), kTrips, &ours); }); },
        [&] { return Timed(&r, [&] { theirsFine = theirsFine && RoundTrips(Shared<Enet>(), kTrips, &theirs); }); });
    gOursLoss.Start(0);
    gEnetLoss.Start(0);
    state.counters["gave_up"] = oursFine ? 0 : 1;
    state.counters["enet_gave_up"] = theirsFine ? 0 : 1;
    state.counters["p50_us"] = Percentile(ours, 0.5);
    state.counters["p99_us"] = Percentile(ours, 0.99);
    state.counters["enet_p50_us"] = Percentile(theirs, 0.5);
    state.counters["enet_p99_us"] = Percentile(theirs, 0.99);
    state.counters["p99_ratio"] = Percentile(theirs, 0.99) > 0 ? Percentile(ours, 0.99) / Percentile(theirs, 0.99) : 0;
}
BENCHMARK(BM_RequestUnderLoss)->Arg(1)->Arg(5)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- one packet to 31 members ----

struct OursFan {
    NT_Session* host = nullptr;
    std::vector<NT_Session*> members;
    TSError failure = kTSNoError;  // the first join's that failed
    uint8_t buffer[1500] = {};
    OursFan() {
        OpenLibrary();
        Address local = Loopback(FreePort());
        NT_SessionStartParam(&host, nullptr, KeepEveryone, 0, &local, kFanMembers + 1, "fan", nullptr);
        for (int i = 0; i < kFanMembers; ++i) {
            NT_Session* m = nullptr;
            Address self = Loopback(FreePort()), to = local;
            const TSError error = NT_SessionJoinParam(&m, nullptr, KeepEveryone, 0, &self, &to, "fan", nullptr);
            if (error == kTSNoError) members.push_back(m);
            else if (!failure) failure = error;
        }
        // Every member has heard of every other before the count starts.
        const auto start = Clock::now();
        while (Seconds(start) < 1) SystemIdle();
    }
    void Idle() { SystemIdle(); }  // the game's idle call, which runs NT_Idle
    void Send(const void* data, uint16_t length) { NT_SendPacket(host, ~1u, data, length); }
    int Pump() {
        int got = 0;
        uint16_t from = 0, length = 0;
        for (NT_Session* m : members)
            while (NT_RecvPacket(m, &from, buffer, sizeof buffer, &length)) ++got;
        return got;
    }
};

struct EnetFan {
    ENetHost* server = nullptr;
    std::vector<ENetHost*> clients;
    EnetFan() {
        OpenLibrary();
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        server = enet_host_create(&address, kFanMembers, 1, 0, 0);
        enet_socket_get_address(server->socket, &address);
        int connected = 0;
        for (int i = 0; i < kFanMembers; ++i) {
            ENetHost* c = enet_host_create(nullptr, 1, 1, 0, 0);
            enet_host_connect(c, &address, 1, 0);
            clients.push_back(c);
        }
        ENetEvent event;
        while (connected < kFanMembers) {
            while (enet_host_service(server, &event, 1) > 0)
                if (event.type == ENET_EVENT_TYPE_CONNECT) ++connected;
            for (ENetHost* c : clients) enet_host_service(c, &event, 0);
        }
        for (ENetHost* c : clients) enet_host_service(c, &event, 1);
    }
    void Idle() {}
    void Send(const void* data, uint16_t length) {
        enet_host_broadcast(server, 0, enet_packet_create(data, length, 0));
        enet_host_flush(server);
    }
    int Pump() {
        int got = 0;
        ENetEvent event;
        enet_host_service(server, &event, 0);
        for (ENetHost* c : clients) {
            while (enet_host_service(c, &event, 0) > 0) {
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                enet_packet_destroy(event.packet);
                ++got;
            }
        }
        return got;
    }
};

struct UdpFan {
    int from = -1;
    std::vector<int> to;
    std::vector<sockaddr_in> addresses;
    uint8_t buffer[1500] = {};
    UdpFan() {
        uint16_t port = 0;
        from = BoundSocket(&port);
        for (int i = 0; i < kFanMembers; ++i) {
            to.push_back(BoundSocket(&port));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = kLoopback;
            a.sin_port = htons(port);
            addresses.push_back(a);
        }
    }
    void Idle() {}
    void Send(const void* data, uint16_t length) {
        for (const sockaddr_in& a : addresses)
            sendto(from, data, length, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    }
    int Pump() {
        int got = 0;
        for (int fd : to)
            while (recv(fd, buffer, sizeof buffer, 0) >= 0) ++got;
        return got;
    }
};

// count packets of 64 bytes from the leader to every member, each one awaited by all.
template <class Side> void FanOut(Side& side, int count) {
    const uint8_t payload[64] = {};
    for (int i = 0; i < count; ++i) {
        side.Send(payload, sizeof payload);
        int got = 0;
        auto progress = Clock::now();
        for (uint32_t round = 1; got < kFanMembers; ++round) {
            if ((round & 255) == 0) side.Idle();
            const int n = side.Pump();
            got += n;
            if (n) progress = Clock::now();
            else if (Seconds(progress) > kStallSeconds) break;
        }
        if (got < kFanMembers) side.Idle();
    }
}

template <class Ref> void BM_FanOut(benchmark::State& state) {
    constexpr int kPackets = 500;
    auto& ours = Shared<OursFan>();
    auto& reference = Shared<Ref>();
    if (ours.members.size() != size_t(kFanMembers)) {
        const std::string why = "a join failed with " + std::to_string(ours.failure);
        state.SkipWithError(why.c_str());
        return;
    }
    Spent o, r;
    tsbench::Paired(
        state, [&] { return Timed(&o, [&] { FanOut(ours, kPackets); }); },
        [&] { return Timed(&r, [&] { FanOut(reference, kPackets); }); });
    const double deliveries = double(kPackets) * kFanMembers * double(state.iterations() + 1);
    state.counters["deliveries_per_s"] = o.wall > 0 ? deliveries / o.wall : 0;
    state.counters["members_left"] = double(ours.host->memberCount) - 1;  // still in at the end
    state.counters["ref_deliveries_per_s"] = r.wall > 0 ? deliveries / r.wall : 0;
    state.counters["cpu_ratio"] = r.cpu > 0 ? o.cpu / r.cpu : 0;
}
BENCHMARK(BM_FanOut<EnetFan>)->Name("FanOut31/vs_enet")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FanOut<UdpFan>)->Name("FanOut31/vs_udp")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- joining ----

// A join to a waiting leader and the leave after it (untimed), count times.
double OursJoins(int count, std::vector<double>* samples) {
    static NT_Session* host = nullptr;
    static Address hostAddress;
    if (!host) {
        OpenLibrary();
        hostAddress = Loopback(FreePort());
        NT_SessionStartParam(&host, nullptr, nullptr, 0, &hostAddress, 2, "join", nullptr);
    }
    double total = 0;
    for (int i = 0; i < count; ++i) {
        NT_Session* m = nullptr;
        Address self = Loopback(FreePort()), to = hostAddress;
        const auto start = Clock::now();
        if (NT_SessionJoinParam(&m, nullptr, nullptr, 0, &self, &to, "join", nullptr) != kTSNoError) return -1;
        const double took = Seconds(start);
        total += took;
        samples->push_back(took * 1e3);
        NT_SessionLeave(m);
        const auto left = Clock::now();
        while (host->memberCount > 1 && Seconds(left) < 10) SystemIdle();
    }
    return total;
}

double EnetJoins(int count, std::vector<double>* samples) {
    static ENetHost* server = nullptr;
    static ENetHost* client = nullptr;
    static ENetAddress address{};
    if (!server) {
        OpenLibrary();
        enet_address_set_host(&address, "127.0.0.1");
        server = enet_host_create(&address, 2, 1, 0, 0);
        enet_socket_get_address(server->socket, &address);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
    }
    double total = 0;
    ENetEvent event;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        ENetPeer* peer = enet_host_connect(client, &address, 1, 0);
        bool connected = false;
        while (!connected) {
            enet_host_service(server, &event, 0);
            while (enet_host_service(client, &event, 0) > 0) connected |= event.type == ENET_EVENT_TYPE_CONNECT;
        }
        const double took = Seconds(start);
        total += took;
        samples->push_back(took * 1e3);
        enet_peer_disconnect_now(peer, 0);
        while (enet_host_service(server, &event, 1) > 0) {
        }
    }
    return total;
}

void BM_Join(benchmark::State& state) {
    constexpr int kJoins = 20;
    std::vector<double> ours, theirs;
    bool fine = true;
    tsbench::Paired(
        state,
        [&] {
            const double t = OursJoins(kJoins, &ours);
            fine &= t >= 0;
            return t < 0 ? 0 : t;
        },
        [&] { return EnetJoins(kJoins, &theirs); });
    if (!fine) state.SkipWithError("a join failed");
    state.counters["p50_ms"] = Percentile(ours, 0.5);
    state.counters["enet_p50_ms"] = Percentile(theirs, 0.5);
    state.counters["p99_ms"] = Percentile(ours, 0.99);
    state.counters["enet_p99_ms"] = Percentile(theirs, 0.99);
}
BENCHMARK(BM_Join)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
