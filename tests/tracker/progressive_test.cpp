/*
 * Checks that text compressed piece by piece on one ProgressiveState expands correctly on another.
 * Both calls rewrite an Indirect in place, and each state keeps its stream between calls, so
 * pieces have to be expanded in the order they were compressed. A stream that fails stays failed
 * until ProgressiveDispose, and the tests cover wrong direction, foreign pieces, the size limit
 * and running out of memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/tracker.h"

namespace {

Indirect Text(const std::string& s) { return IndirectInitialize(s.data(), uint32_t(s.size())); }

// The length comes from the handle, not from a terminator, so the noisy piece below compares
// correctly even with zero bytes inside.
std::string Str(Indirect h) { return std::string(*h, IndirectGetSize(h)); }

// Owns both ends of one direction. The destructor releases the streams even when an ASSERT leaves
// a test early, and it may meet a state that a test has already disposed.
struct States {
    ProgressiveState send{};
    ProgressiveState receive{};
    ~States() {
        ProgressiveDispose(&send);
        ProgressiveDispose(&receive);
    }
};

// Compresses on one state, expands on another: what a TCP connection's two ends do.
std::string RoundTrip(States& s, const std::string& text) {
    // The same handle is compressed and then expanded in place. Repeated calls with one States
    // continue the same two streams, so a later call also shows that the earlier ones left them in
    // step.
    Indirect h = Text(text);
    EXPECT_EQ(ProgressiveCompress(h, &s.send), kTSNoError);
    EXPECT_EQ(ProgressiveDecompress(h, &s.receive), kTSNoError);
    std::string out = Str(h);
    IndirectDeallocate(h);
    return out;
}

TEST(Progressive, PiecesShareOneStreamInOrder) {
    States s;
    const std::string first = "MORLIX HELLO $KIND=GAME ";
    const std::string second = "MORLIX PING HOSTID=7 ";
    Indirect a = Text(first);
    Indirect b = Text(second);
    ASSERT_EQ(ProgressiveCompress(a, &s.send), kTSNoError);
    // Both pieces are compressed before either is expanded, so the second is built on the first
    // one's history and a must be expanded before b.
    ASSERT_EQ(ProgressiveCompress(b, &s.send), kTSNoError);
    EXPECT_EQ(s.send.magic, kProgressiveCompressing);
    EXPECT_EQ(uint8_t((*a)[0]), 0x78);  // the zlib header starts the stream's first piece only
    ASSERT_EQ(ProgressiveDecompress(a, &s.receive), kTSNoError);
    ASSERT_EQ(ProgressiveDecompress(b, &s.receive), kTSNoError);
    EXPECT_EQ(Str(a), first);
    EXPECT_EQ(Str(b), second);

    // A piece of a new sending stream does not continue the old receiving one.
    ProgressiveState fresh{};
    Indirect c = Text("MORLIX GOODBYE HOSTID=7 ");
    // The first piece of fresh carries its own zlib header, while s.receive is past its header and
    // expects the continuation of the old stream.
    ASSERT_EQ(ProgressiveCompress(c, &fresh), kTSNoError);
    EXPECT_EQ(ProgressiveDecompress(c, &s.receive), kTSErrState);
    EXPECT_EQ(s.receive.magic, kProgressiveFailed);
    Indirect d = Text("x");
    EXPECT_EQ(ProgressiveDecompress(d, &s.receive), kTSErrParam);  // failed until disposed
    EXPECT_EQ(Str(d), "x");
    ProgressiveDispose(&s.receive);
    // Disposing returns the state to idle with no stream, so the destructor's second dispose of
    // s.receive finds nothing left to release.
    EXPECT_EQ(s.receive.magic, kProgressiveIdle);
    EXPECT_EQ(s.receive.stream, nullptr);
    ProgressiveDispose(&fresh);
    for (Indirect h : {a, b, c, d}) IndirectDeallocate(h);
}

// The round trip makes send a compressing state and receive an expanding one. Using either the
// other way, or passing a null handle or state, is a parameter error that leaves the text as it
// was.
TEST(Progressive, DirectionIsFixedByFirstUse) {
    States s;
    EXPECT_EQ(RoundTrip(s, "abc"), "abc");
    Indirect h = Text("plain");
    EXPECT_EQ(ProgressiveCompress(h, &s.receive), kTSErrParam);
    EXPECT_EQ(ProgressiveDecompress(h, &s.send), kTSErrParam);
    EXPECT_EQ(Str(h), "plain");
    EXPECT_EQ(ProgressiveCompress(nullptr, &s.send), kTSErrParam);
    EXPECT_EQ(ProgressiveCompress(h, nullptr), kTSErrParam);
    IndirectDeallocate(h);
}

TEST(Progressive, EmptyAndExactRoomPieces) {
    States s;
    EXPECT_EQ(RoundTrip(s, ""), "");
    // 4096 bytes fill the receiver's first room exactly.
    std::string exact(4096, 'q');
    EXPECT_EQ(RoundTrip(s, exact), exact);
    // Pieces larger than the steps the output grows by, and incompressible ones.
    std::string noisy;
    uint32_t x = 12345;
    // A generator with a fixed seed gives the same bytes on every run. The top 8 bits are taken
    // because the low bits of such a generator repeat after short periods.
    for (int i = 0; i < 20000; ++i) noisy += char((x = x * 1103515245u + 12345u) >> 24);
    EXPECT_EQ(RoundTrip(s, noisy), noisy);
    // A short piece after the large ones shows that growing the output did not disturb either
    // stream.
    EXPECT_EQ(RoundTrip(s, "after"), "after");

    // An empty received piece on a fresh stream expands to nothing.
    ProgressiveState receive{};
    Indirect empty = IndirectAllocate(0);
    // Unlike the round trip of an empty text, no bytes arrive here at all, not even a zlib header.
    EXPECT_EQ(ProgressiveDecompress(empty, &receive), kTSNoError);
    EXPECT_EQ(IndirectGetSize(empty), 0u);
    ProgressiveDispose(&receive);
    IndirectDeallocate(empty);
}

// The limit applies to the expanded size: exactly kProgressivePieceLimit bytes pass, and one more
// is refused by the receiver. The sender accepts both.
TEST(Progressive, PieceBeyondTheLimitIsRefused) {
    States s;
    std::string exact(kProgressivePieceLimit, 'z');
    EXPECT_EQ(RoundTrip(s, exact), exact);
    Indirect h = Text(std::string(kProgressivePieceLimit + 1, 'z'));
    ASSERT_EQ(ProgressiveCompress(h, &s.send), kTSNoError);
    // The refused piece is tiny when compressed, so its size on the wire cannot be what gets it
    // refused.
    EXPECT_LT(IndirectGetSize(h), 2000u);
    EXPECT_EQ(ProgressiveDecompress(h, &s.receive), kTSErrState);
    EXPECT_EQ(s.receive.magic, kProgressiveFailed);
    IndirectDeallocate(h);
}

// Raising n moves the failure to a later allocation. Whichever one fails, the text must survive
// and the stream must be gone; once n is beyond what the call allocates, it simply succeeds.
TEST(Progressive, OutOfMemoryFailsTheStreamAndKeepsTheText) {
    for (uint32_t n = 1; n <= 6; ++n) {
        ProgressiveState send{};
        Indirect h = Text("MORLIX HELLO ");
        // Armed only after the handle exists and disarmed before the checks, so that the failure
        // can hit nothing but ProgressiveCompress.
        SysMemoryFailAfter(n);
        TSError err = ProgressiveCompress(h, &send);
        SysMemoryFailAfter(0);
        if (err == kTSNoError) {
            EXPECT_EQ(send.magic, kProgressiveCompressing);
        } else {
            EXPECT_EQ(err, kTSErrMemory);
            EXPECT_EQ(Str(h), "MORLIX HELLO ");
            EXPECT_EQ(send.magic, kProgressiveFailed);
            EXPECT_EQ(send.stream, nullptr);
        }
        ProgressiveDispose(&send);
        IndirectDeallocate(h);
    }
}

}  // namespace
