// Datagram endpoint benchmarks on the loopback, each against libuv's UDP handle and against
// a plain recvmmsg loop on a thread of its own, serving the same client:
//  - round trip: a 1492-byte datagram sent to an echo server and back; counters give the
//    median and 99th percentile in microseconds, "ratio" (of the medians) and ratio_p99
//    ours over the reference's (below 1 is sooner);
//  - packets per second: 1492-byte datagrams received, with at most 64 in flight; "ratio"
//    is ours' time over the reference's for the same count (below 1 is faster).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/net.h"

namespace {

// These sizes belong together: at most 64 datagrams of 1492 bytes, 95,488 bytes in all, are in
// flight, well under the 256 elements that OursServer keeps.
constexpr size_t kSize = 1492;
constexpr int kRoundTrips = 2000;
constexpr uint32_t kPackets = 20000;
constexpr uint32_t kWindow = 64;

// The port stays zero, so binding to this address lets the system pick a free one.
sockaddr_in Loopback() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Takes its samples by value because it sorts them, and needs at least one. The index is p times
// the size, cut to a whole number and capped at the last sample: of 2000 samples, 0.5 picks index
// 1000 and 0.99 picks index 1980.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// What every server does with a datagram: echo it, or count it.
struct Server {
    // The derived destructors stop their endpoint or thread first, so count and address still
    // exist while a last datagram is handled.
    virtual ~Server() = default;
    // Starts with port zero. Each constructor replaces it with the port really bound, which is
    // where the client sends.
    sockaddr_in address = Loopback();
    // A plain bool, so the constructors set it before receiving starts and it stays unchanged
    // afterwards.
    bool echo = true;
    // Raised with release order by the receiving side and read with acquire order by Flood, which
    // uses it to pace its sending.
    std::atomic<uint32_t> count{0};
};

// Ours: a datagram endpoint whose event procedure sends each received element back, or
// returns it to the free queue after counting it.
struct OursServer : Server {
    // Elements circulate: they start in free, arrive through received, and return to free either
    // directly or by way of sent after an echo.
    Queue sent, free, received, expedited;
    Endpoint* e = nullptr;
    explicit OursServer(bool echoing) {
        echo = echoing;
        for (Queue* q : {&sent, &free, &received, &expedited}) QueueCreate(q);
        NetworkQueueFill(&free, kEndpointDatagram, 256, kSize);
        // The object's address travels as the refcon, which is how the static Proc finds its
        // server. The queues must be ready by now, as the endpoint is given all four.
        e = DatagramCreate(kNetworkStackTCPIP, uintptr_t(this), Proc, &sent, &free, &received, &expedited);
        Address local;
        AddressComposeTCPIP(&local, 0, htonl(INADDR_LOOPBACK));
        DatagramOpen(e, &local);
        // Read back after the open, because the address was composed with port zero and the client
        // needs the real one.
        AddressDecompose_sockaddr_in(&local, &address);
    }
    ~OursServer() override {
        // The endpoint goes first, since its procedure uses the queues that are emptied next.
        DatagramDispose(e);
        for (Queue* q : {&sent, &free, &received, &expedited}) NetworkQueueEmpty(q);
    }
    static void Proc(Endpoint* e, uintptr_t refcon, uint16_t event) {
        auto* self = reinterpret_cast<OursServer*>(refcon);
        if (event == kEndpointEventSent) {
            // Returns echoed elements for reuse. Without this step the 256 elements would run out
            // long before 2000 round trips.
            QueueTransfer(&self->free, &self->sent);
        } else if (event == kEndpointEventReceived) {
            // Takes one element per event and accepts finding none.
            auto* element = reinterpret_cast<DatagramElement*>(NetworkQueuePoll(&self->received));
            if (!element) return;
            self->count.fetch_add(1, std::memory_order_release);
            if (self->echo)
                DatagramSend(e, element);
            else
                QueueInsert(&self->free, &element->element.header);
        }
    }
};

// libuv's UDP handle on a loop thread of its own.
struct UvServer : Server {
    uv_loop_t loop;
    uv_udp_t udp;
    uv_async_t stop;
    std::thread thread;
    char buffer[kSize];
    explicit UvServer(bool echoing) {
        echo = echoing;
        // The setup runs on the constructing thread while the loop is idle. Once the thread
        // starts, the loop belongs to it, and the destructor reaches it through uv_async_send, the
        // one libuv call meant for other threads.
        uv_loop_init(&loop);
        uv_udp_init(&loop, &udp);
        udp.data = this;
        uv_udp_bind(&udp, reinterpret_cast<const sockaddr*>(&address), 0);
        int size = sizeof address;
        uv_udp_getsockname(&udp, reinterpret_cast<sockaddr*>(&address), &size);
        uv_udp_recv_start(
            &udp,
            [](uv_handle_t* h, size_t, uv_buf_t* b) {
                // One buffer is enough: the receive callback is finished with the bytes before
                // libuv asks for space again.
                auto* self = static_cast<UvServer*>(h->data);
                *b = uv_buf_init(self->buffer, sizeof self->buffer);
            },
            [](uv_udp_t* h, ssize_t n, const uv_buf_t* b, const sockaddr* from, unsigned) {
                auto* self = static_cast<UvServer*>(h->data);
                // libuv reports an error as a negative length, and an empty socket as zero with no
                // sender. Neither is counted.
                if (n <= 0 || !from) return;
                self->count.fetch_add(1, std::memory_order_release);
                if (self->echo) {
                    uv_buf_t out = uv_buf_init(b->base, unsigned(n));
                    // Sends immediately or returns an error, and never queues, so the shared
                    // buffer is free again on return.
                    uv_udp_try_send(h, &out, 1, from);
                }
            });
        stop.data = this;
        // Runs on the loop thread, where handles have to be closed. With both closed nothing keeps
        // the loop alive, and uv_run returns.
        uv_async_init(&loop, &stop, [](uv_async_t* a) {
            auto* self = static_cast<UvServer*>(a->data);
            uv_udp_recv_stop(&self->udp);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->udp), nullptr);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->stop), nullptr);
        });
        thread = std::thread([this] { uv_run(&loop, UV_RUN_DEFAULT); });
    }
    ~UvServer() override {
        // Wake, join, then close: uv_loop_close refuses a loop that still has open handles, so the
        // thread must have finished first.
        uv_async_send(&stop);
        thread.join();
        uv_loop_close(&loop);
    }
};

// A blocking recvmmsg loop: batches of up to 32, echoed with sendmmsg.
struct MmsgServer : Server {
    int fd;
    std::atomic<bool> stopping{false};
    std::thread thread;
    explicit MmsgServer(bool echoing) {
        echo = echoing;
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        // 20,000 microseconds is 20 ms. The timeout wakes an idle receive so that the loop can
        // look at stopping; without it the join in the destructor could wait forever.
        timeval tick{0, 20000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        thread = std::thread([this] { Loop(); });
    }
    void Loop() {
        constexpr int kBatch = 32;
        // The batch takes 47,744 bytes, kept in thread storage instead of on the stack.
        static thread_local char buffers[kBatch][kSize];
        mmsghdr messages[kBatch];
        iovec io[kBatch];
        sockaddr_in from[kBatch];
        while (!stopping.load()) {
            // The headers are rebuilt each round because receiving overwrites the name lengths and
            // echoing shortens the buffers.
            for (int i = 0; i < kBatch; ++i) {
                io[i] = {buffers[i], kSize};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &io[i];
                messages[i].msg_hdr.msg_iovlen = 1;
                messages[i].msg_hdr.msg_name = &from[i];
                messages[i].msg_hdr.msg_namelen = sizeof from[i];
            }
            // Blocks for the first datagram, then takes what is already waiting, up to 32. A
            // timeout returns a negative value and leads back to the stopping test.
            const int n = recvmmsg(fd, messages, kBatch, MSG_WAITFORONE, nullptr);
            if (n <= 0) continue;
            count.fetch_add(uint32_t(n), std::memory_order_release);
            if (!echo) continue;
            // Trims each buffer to the length received. The headers still hold the senders'
            // addresses, so the same array serves for the replies.
            for (int i = 0; i < n; ++i) io[i].iov_len = messages[i].msg_len;
            sendmmsg(fd, messages, unsigned(n), 0);
        }
    }
    ~MmsgServer() override {
        stopping = true;
        // The thread must end before the descriptor it reads from is closed.
        thread.join();
        close(fd);
    }
};

int Client() {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in self = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self);
    // A lost echo makes recv give up after one second instead of hanging the benchmark.
    timeval limit{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    return fd;
}

// Times one datagram from just before the send until the blocking receive returns, so there is a
// single datagram under way at a time.
double RoundTrip(int client, const Server& server) {
    static char out[kSize], in[kSize];
    const auto start = std::chrono::steady_clock::now();
    sendto(client, out, kSize, 0, reinterpret_cast<const sockaddr*>(&server.address), sizeof server.address);
    recv(client, in, sizeof in, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Reference must be a Server that can be built from a bool. Both servers live side by side on
// ports of their own and share one client socket, which works because each round trip waits for
// its echo before the next begins.
template <class Reference>
void RoundTripAgainst(benchmark::State& state, const char* name) {
    if (NetworkStackLoad(kNetworkStackMaskTCPIP) != kTSNoError) {
        state.SkipWithError("TCP/IP did not load");
        return;
    }
    OursServer ours(true);
    Reference reference(true);
    const int client = Client();
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        // Interleaved, so that both see the same load on the machine.
        mine.push_back(RoundTrip(client, ours));
        theirs.push_back(RoundTrip(client, reference));
    }
    close(client);
    const double m50 = Percentile(mine, 0.5), m99 = Percentile(mine, 0.99);
    const double t50 = Percentile(theirs, 0.5), t99 = Percentile(theirs, 0.99);
    state.counters["ours_median_us"] = m50;
    state.counters["ours_p99_us"] = m99;
    state.counters[std::string(name) + "_median_us"] = t50;
    state.counters[std::string(name) + "_p99_us"] = t99;
    // Medians of 12 and 16 microseconds give 0.75. A zero reference median reports 0 instead of
    // dividing by zero.
    state.counters["ratio"] = t50 > 0 ? m50 / t50 : 0;
    state.counters["ratio_p99"] = t99 > 0 ? m99 / t99 : 0;
}

void BM_RoundTripVsLibuv(benchmark::State& state) { RoundTripAgainst<UvServer>(state, "libuv"); }
void BM_RoundTripVsRecvmmsg(benchmark::State& state) { RoundTripAgainst<MmsgServer>(state, "recvmmsg"); }
// The fixed count gives the 99th percentile a known footing: of 2000 samples, 20 lie at or beyond
// it.
BENCHMARK(BM_RoundTripVsLibuv)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripVsRecvmmsg)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond);

// Sends kPackets with at most kWindow unreceived; the server's count paces the client.
void Flood(int client, Server& server) {
    static char out[kSize];
    // The count carries over from earlier passes, so progress is measured from here.
    const uint32_t base = server.count.load();
    // The difference is what has been sent but not yet counted. With 10 counted, number 73 leaves
    // 63 outstanding and goes out, while 74 leaves 64 and waits. The closing loop waits for the
    // full count, so the window must stay small enough for no datagram to be dropped.
    for (uint32_t sent = 0; sent < kPackets; ++sent) {
        while (sent - (server.count.load(std::memory_order_acquire) - base) >= kWindow) std::this_thread::yield();
        sendto(client, out, kSize, 0, reinterpret_cast<const sockaddr*>(&server.address), sizeof server.address);
    }
    while (server.count.load(std::memory_order_acquire) - base < kPackets) std::this_thread::yield();
}

template <class Reference>
void PacketsAgainst(benchmark::State& state) {
    if (NetworkStackLoad(kNetworkStackMaskTCPIP) != kTSNoError) {
        state.SkipWithError("TCP/IP did not load");
        return;
    }
    // Without echoes the client has no replies to drain, and the receiving side alone is measured.
    OursServer ours(false);
    Reference reference(false);
    const int client = Client();
    const tsbench::PairedTimes t =
        tsbench::Paired(state, [&] { Flood(client, ours); }, [&] { Flood(client, reference); });
    close(client);
    // The time is taken as the total over the iterations: 5 passes are 100,000 packets, so half a
    // second would report 200,000 per second.
    state.counters["ours_packets_per_s"] = t.ours > 0 ? double(kPackets) * double(state.iterations()) / t.ours : 0;
    state.counters["reference_packets_per_s"] =
        t.reference > 0 ? double(kPackets) * double(state.iterations()) / t.reference : 0;
}

void BM_PacketsPerSecondVsLibuv(benchmark::State& state) { PacketsAgainst<UvServer>(state); }
void BM_PacketsPerSecondVsRecvmmsg(benchmark::State& state) { PacketsAgainst<MmsgServer>(state); }
BENCHMARK(BM_PacketsPerSecondVsLibuv)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketsPerSecondVsRecvmmsg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
