// Stream endpoint throughput on the loopback against libuv's TCP echo: a client sends 32 MiB
// in 64 KiB writes (on a thread of its own) and reads them back from an echo server. Ours
// echoes each received chunk in place through the stream endpoint; libuv's reads into its
// buffers and writes them back. "ratio" is ours' time over libuv's (below 1 is faster).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uv.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/paired.h"
#include "tessera/internal/net.h"

namespace {

constexpr size_t kTotal = 32u << 20;
constexpr size_t kWrite = 64u << 10;
constexpr uint32_t kChunk = 64u << 10;
constexpr uint32_t kChunks = 64;

sockaddr_in Loopback() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Ours: a listener that takes its caller onto a second stream, whose event procedure sends
// every received chunk back and refills the free queue with what was sent.
struct OursEcho {
    Queue sent, free, received, expedited, listenFree;
    Endpoint* listener = nullptr;
    Endpoint* echo = nullptr;
    sockaddr_in address = Loopback();

    OursEcho() {
        for (Queue* q : {&sent, &free, &received, &expedited, &listenFree}) QueueCreate(q);
        NetworkQueueFill(&free, kEndpointStream, kChunks, kChunk);
        listener = StreamCreate(kNetworkStackTCPIP, uintptr_t(this), Listen, &sent, &listenFree, &received, &expedited);
        echo = StreamCreate(kNetworkStackTCPIP, uintptr_t(this), Echo, &sent, &free, &received, &expedited);
        Address local;
        AddressComposeTCPIP(&local, 0, htonl(INADDR_LOOPBACK));
        StreamOpenServer(listener, &local);
        AddressDecompose_sockaddr_in(&local, &address);
    }
    ~OursEcho() {
        StreamDispose(echo);
        StreamDispose(listener);
        for (Queue* q : {&sent, &free, &received, &expedited, &listenFree}) NetworkQueueEmpty(q);
    }
    static void Listen(Endpoint* e, uintptr_t refcon, uint16_t event) {
        if (event == kEndpointEventIncoming) StreamAcceptServer(e, reinterpret_cast<OursEcho*>(refcon)->echo);
    }
    static void Echo(Endpoint* e, uintptr_t refcon, uint16_t event) {
        auto* self = reinterpret_cast<OursEcho*>(refcon);
        if (event == kEndpointEventReceived) {
            while (auto* chunk = reinterpret_cast<StreamElement*>(NetworkQueuePoll(&self->received)))
                StreamSend(e, chunk);
        } else if (event == kEndpointEventSent) {
            QueueTransfer(&self->free, &self->sent);
            // A receive stopped for want of elements resumes at the tickle.
            StreamTickle(e);
        }
    }
};

// libuv: the usual echo, each read written back from a buffer of its own.
struct UvEcho {
    uv_loop_t loop;
    uv_tcp_t server, peer;
    uv_async_t stop;
    std::thread thread;
    sockaddr_in address = Loopback();

    struct Write {
        uv_write_t request;
        char* data;
    };

    UvEcho() {
        uv_loop_init(&loop);
        uv_tcp_init(&loop, &server);
        uv_tcp_init(&loop, &peer);
        server.data = this;
        uv_tcp_bind(&server, reinterpret_cast<const sockaddr*>(&address), 0);
        int size = sizeof address;
        uv_tcp_getsockname(&server, reinterpret_cast<sockaddr*>(&address), &size);
        uv_listen(reinterpret_cast<uv_stream_t*>(&server), 1, [](uv_stream_t* s, int) {
            auto* self = static_cast<UvEcho*>(s->data);
            uv_accept(s, reinterpret_cast<uv_stream_t*>(&self->peer));
            uv_read_start(
                reinterpret_cast<uv_stream_t*>(&self->peer),
                [](uv_handle_t*, size_t, uv_buf_t* b) { *b = uv_buf_init(new char[kChunk], kChunk); },
                [](uv_stream_t* stream, ssize_t n, const uv_buf_t* b) {
                    if (n <= 0) {
                        delete[] b->base;
                        return;
                    }
                    auto* w = new Write{{}, b->base};
                    uv_buf_t out = uv_buf_init(b->base, unsigned(n));
                    uv_write(&w->request, stream, &out, 1, [](uv_write_t* r, int) {
                        auto* done = reinterpret_cast<Write*>(r);
                        delete[] done->data;
                        delete done;
                    });
                });
        });
        stop.data = this;
        uv_async_init(&loop, &stop, [](uv_async_t* a) {
            auto* self = static_cast<UvEcho*>(a->data);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->peer), nullptr);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->server), nullptr);
            uv_close(reinterpret_cast<uv_handle_t*>(&self->stop), nullptr);
        });
        thread = std::thread([this] { uv_run(&loop, UV_RUN_DEFAULT); });
    }
    ~UvEcho() {
        uv_async_send(&stop);
        thread.join();
        uv_loop_close(&loop);
    }
};

int Connect(const sockaddr_in& to) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return fd;
}

// Sends kTotal bytes and reads them all back.
void Exchange(int fd) {
    static std::vector<char> out(kWrite, 'x');
    std::thread writer([fd] {
        for (size_t sent = 0; sent < kTotal;) {
            const ssize_t n = send(fd, out.data(), std::min(kWrite, kTotal - sent), MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += size_t(n);
        }
    });
    static std::vector<char> in(kWrite);
    for (size_t got = 0; got < kTotal;) {
        const ssize_t n = recv(fd, in.data(), in.size(), 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    writer.join();
}

void BM_EchoThroughputVsLibuv(benchmark::State& state) {
    if (NetworkStackLoad(kNetworkStackMaskTCPIP) != kTSNoError) {
        state.SkipWithError("TCP/IP did not load");
        return;
    }
    OursEcho ours;
    UvEcho reference;
    const int toOurs = Connect(ours.address);
    const int toReference = Connect(reference.address);
    const tsbench::PairedTimes t = tsbench::Paired(state, [&] { Exchange(toOurs); }, [&] { Exchange(toReference); });
    close(toOurs);
    close(toReference);
    const double bytes = double(kTotal) * double(state.iterations());
    state.counters["ours_MiB_per_s"] = t.ours > 0 ? bytes / t.ours / double(1u << 20) : 0;
    state.counters["libuv_MiB_per_s"] = t.reference > 0 ? bytes / t.reference / double(1u << 20) : 0;
}
BENCHMARK(BM_EchoThroughputVsLibuv)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
