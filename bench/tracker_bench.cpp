// Tracker stream compression: a recorded sequence of tracker messages sent as
// pieces of one sync-flushed stream (ProgressiveCompress, then
// ProgressiveDecompress on a receiving stream) against zlib's own deflate and
// inflate with Z_SYNC_FLUSH on one stream each way. The counter "ratio" is our
// time over zlib's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/tracker.h"

namespace {

// What a client and a server say over a session of searches and inserts.
std::vector<std::string> Recorded() {
    // Returns 822 messages: the 2 greetings, 4 for each of the 200 rounds and a ping in 20 of
    // them.
    std::vector<std::string> out;
    out.push_back("MORLIX HELLO $KIND=SPACEGAME $USER=pilot42 ");
    out.push_back("RESULT HELLO $HOSTID=1077 $ADDRESS=203.0.113.7:51234 $PROBE=198.51.100.2:42024 "
                  "$INSTANCE=3f2a $MOTD=\"Welcome back\" $TIME=1766900000 ");
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        // Successive rounds differ in little more than a few numbers, so a stream that keeps its
        // history can encode most of a message as references to earlier ones.
        out.push_back("INSERT=HOST CXID=1000/" + n + " $ALIASES=\"10.0.0." + n +
                      ":5000\" $NETWORK=Consistent $ADDRESS=203.0.113.7:51234 $KIND=SPACEGAME $NAME=\"Room " + n +
                      "\" $PLAYERS=" + std::to_string(i % 8) + " $MAP=nebula ");
        out.push_back("RESULT INSERT CXID=1000/" + n + " ");
        out.push_back("SEARCH=HOST CXID=1001/" + n + " $KIND=SPACEGAME $PLAYERS<8 LIMIT=100 ");
        out.push_back("RESULT LOOKUP CXID=1001/" + n + " RECORD=" + std::to_string(i % 14 + 1) +
                      " $KIND=SPACEGAME $UNIQUEID=" + std::to_string(90000 + i) + " $ADDRESS=192.0.2." +
                      std::to_string(i % 250) + ":4000 $NAME=\"Room " + std::to_string(i * 3) + "\" $TIME=1766900040 ");
        if (i % 10 == 0) out.push_back("MORLIX PING HOSTID=1077");
    }
    return out;
}

// Both streams are set up and disposed of within the call, as in Zlib below, so each side's time
// includes that work.
void Ours(const std::vector<std::string>& messages) {
    ProgressiveState send{}, receive{};
    size_t bytes = 0;
    for (const std::string& m : messages) {
        Indirect h = IndirectInitialize(m.data(), uint32_t(m.size()));
        // The same handle passes through both calls: decompression reads the piece that
        // compression left in it, and is skipped if compression failed. Messages must stay in
        // order, because a piece may refer back to text of earlier ones.
        if (ProgressiveCompress(h, &send) != 0 || ProgressiveDecompress(h, &receive) != 0) std::abort();
        // Taken after decompression, so this adds up restored text, as the sum in Zlib does.
        bytes += IndirectGetSize(h);
        IndirectDeallocate(h);
    }
    ProgressiveDispose(&send);
    ProgressiveDispose(&receive);
    benchmark::DoNotOptimize(bytes);
}

void Zlib(const std::vector<std::string>& messages) {
    // Zeroed structures leave the allocator fields null, which makes zlib use its default
    // allocator.
    z_stream out{}, in{};
    deflateInit(&out, Z_DEFAULT_COMPRESSION);
    inflateInit(&in);
    // Both buffers are reused from the start for each message; inflate keeps its own window, so
    // overwriting text loses no history.
    std::vector<unsigned char> piece(8192), text(8192);
    size_t bytes = 0;
    for (const std::string& m : messages) {
        out.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data()));
        out.avail_in = uInt(m.size());
        out.next_out = piece.data();
        out.avail_out = uInt(piece.size());
        // The flush pushes out all pending output up to a byte boundary, so inflate can restore
        // this message at once, while the history stays for the next.
        deflate(&out, Z_SYNC_FLUSH);
        in.next_in = piece.data();
        // avail_out is the room left over: if 8100 of the 8192 bytes remain, the piece is 92 bytes
        // long.
        in.avail_in = uInt(piece.size() - out.avail_out);
        in.next_out = text.data();
        in.avail_out = uInt(text.size());
        inflate(&in, Z_SYNC_FLUSH);
        bytes += text.size() - in.avail_out;
    }
    deflateEnd(&out);
    inflateEnd(&in);
    benchmark::DoNotOptimize(bytes);
}

void BM_ProgressiveStream(benchmark::State& state) {
    // Built before the paired runs, so that composing the text is in neither callable.
    const std::vector<std::string> messages = Recorded();
    tsbench::Paired(
        state, [&] { Ours(messages); }, [&] { Zlib(messages); });
    std::printf("ProgressiveCompress/Decompress over zlib Z_SYNC_FLUSH: ratio %.2f\n", state.counters["ratio"].value);
}
BENCHMARK(BM_ProgressiveStream)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
