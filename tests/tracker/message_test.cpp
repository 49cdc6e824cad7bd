/*
 * Checks the steps between received bytes and parsed messages, and the helpers that work on
 * message fields. Decoding turns a datagram or a stream piece into plain text, inflating it where
 * needed. Extraction then takes one line at a time from that text until it yields no message. The
 * remaining tests cover time shifting, number fields, the queue of hashes and formatted text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <zlib.h>

#include "support/core_fixtures.h"
#include "tessera/internal/tracker.h"

namespace {

// The size comes from the handle, so zero bytes inside the text are kept.
std::string Str(Indirect h) { return std::string(*h, IndirectGetSize(h)); }

// Each call removes what it parsed from the handle. A null message with no error marks the end,
// and by then the handle must be empty.
std::vector<std::string> Messages(const std::string& text) {
    Indirect h = IndirectInitialize(text.data(), uint32_t(text.size()));
    std::vector<std::string> out;
    for (;;) {
        Hash* m = nullptr;
        EXPECT_EQ(_MorlixPacketExtract(h, &m), kTSNoError);
        if (!m) break;
        out.push_back(tstest::HashDump(m));
        HashDispose(m);
    }
    EXPECT_EQ(IndirectGetSize(h), 0u);
    IndirectDeallocate(h);
    return out;
}

// Any mix of CR and LF ends a message, and empty or blank lines yield none. In the dumps a word
// without a value is followed by 0, so PING appears as PING0.
TEST(MorlixExtract, LinesAndTheirEnds) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Messages("A=1\r\n\r\nB=2"), (V{"A=1", "B=2"}));
    EXPECT_EQ(Messages("\n\nMORLIX PING"), (V{"MORLIX0 PING0"}));
    EXPECT_EQ(Messages("RESULT PING\r"), (V{"RESULT0 PING0"}));
    EXPECT_EQ(Messages("  \n\n"), V{});
    EXPECT_EQ(Messages(""), V{});
    EXPECT_EQ(Messages("$TIME>100 X='a b'\nY"), (V{"$TIME>100 X=a b", "Y0"}));
}

std::string Decode(const std::string& bytes, uint8_t compressed, TSError expect = kTSNoError) {
    Indirect text = nullptr;
    EXPECT_EQ(_MorlixPacketDecode(bytes.data(), uint32_t(bytes.size()), nullptr, compressed, &text),
              expect);
    // The marker keeps a missing text apart from an empty one.
    if (!text) return "<none>";
    std::string out = Str(text);
    IndirectDeallocate(text);
    return out;
}

std::string Deflated(const std::string& text) {
    // compress needs room for the worst case and then sets size to the real length, to which the
    // string is cut.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             text.size());
    out.resize(size);
    return out;
}

TEST(MorlixDecode, Datagrams) {
    EXPECT_EQ(Decode("MORLIX", 1), "MORLIX");
    // The length is given because the text holds a zero byte: 13 + 1 + 5 = 19. Decoding turns that
    // zero into a space.
    EXPECT_EQ(Decode(std::string("MORLIX RESULT\0PROBE", 19), 1), "MORLIX RESULT PROBE");
    EXPECT_EQ(Decode("MORLI", 1, kTSErrState), "<none>");  // short of the prefix: inflated, and fails
    EXPECT_EQ(Decode(Deflated("HELLO X=1"), 1), "HELLO X=1");
    EXPECT_EQ(Decode(std::string("a\0b", 3), 0), "a b");
    // A bomb: a small datagram that would expand beyond one message's limit.
    EXPECT_EQ(Decode(Deflated(std::string(kMorlixMessageLimit + 1, ' ')), 1, kTSErrState), "<none>");
    // Exactly the limit is still accepted, while one byte more was refused above.
    EXPECT_EQ(Decode(Deflated(std::string(kMorlixMessageLimit, ' ')), 1).size(), kMorlixMessageLimit);
}

// A stream piece is a two-byte length followed by compressed data. The receive state carries over
// from piece to piece, so one state must serve all pieces of a stream in order.
TEST(MorlixDecode, StreamPieces) {
    ProgressiveState send{}, receive{};
    Indirect h = IndirectInitialize("A=1\r\nB=2", 8);
    ASSERT_EQ(ProgressiveCompress(h, &send), kTSNoError);
    // The compressor has replaced the text in the handle, so this is the compressed size.
    const uint32_t n = IndirectGetSize(h);
    std::string piece = {char(n >> 8), char(n)};
    piece.append(*h, n);
    Indirect text = nullptr;
    ASSERT_EQ(_MorlixPacketDecode(piece.data(), uint32_t(piece.size()), &receive, 1, &text), kTSNoError);
    EXPECT_EQ(Str(text), "A=1\r\nB=2");
    IndirectDeallocate(text);
    // A zero length is an empty piece: no text, no message.
    ASSERT_EQ(_MorlixPacketDecode("\0\0", 2, &receive, 1, &text), kTSNoError);
    EXPECT_EQ(IndirectGetSize(text), 0u);
    Hash* m = nullptr;
    EXPECT_EQ(_MorlixPacketExtract(text, &m), kTSNoError);
    EXPECT_EQ(m, nullptr);
    IndirectDeallocate(text);
    // One byte is too short for the length field. The error also sets text to null, so the handle
    // freed just before is not left in it.
    EXPECT_EQ(_MorlixPacketDecode("\0", 1, &receive, 1, &text), kTSErrState);
    EXPECT_EQ(text, nullptr);
    ProgressiveDispose(&send);
    ProgressiveDispose(&receive);
    IndirectDeallocate(h);
}

struct TimeCase {
    const char* in;
    uint8_t incoming;
    uint32_t offset;
    const char* out;
};

// Outgoing times lose the offset and incoming ones gain it, then a value with = is rounded to the
// nearest minute. 1000000049 is 29 seconds past and goes down, 1000000051 is 31 past and goes up.
// With an offset of 100, 1000000020 becomes 1000000120 and rounds to 1000000140. Zero, words and
// $TIMER stay as they are. In the last row 60 - 120 wraps to 4294967236, which rounds down to
// 4294967220.
TEST(MorlixTime, ShiftAndRounding) {
    // 1,000,000,020 is a whole minute.
    const TimeCase cases[] = {
        {"$TIME=1000000049", 0, 0, "$TIME=1000000020"},
        {"$TIME=1000000051", 0, 0, "$TIME=1000000080"},
        {"$TIME>1000000051", 0, 0, "$TIME>1000000051"},
        {"$TIME=1000000020", 0, 100, "$TIME=999999900"},
        {"$TIME=1000000020", 1, 100, "$TIME=1000000140"},
        {"$TIME$END=1000000020 $TIMER=5 X=1", 1, 60, "$TIME$END=1000000080 $TIMER=5 X=1"},
        {"$TIME=0 $TIME$A=soon", 1, 100, "$TIME=0 $TIME$A=soon"},
        {"A=1 $TIME=60 B=2", 0, 120, "A=1 $TIME=4294967220 B=2"},  // wraps in 32 bits
    };
    for (const TimeCase& c : cases) {
        Hash* m = HashInitialize(HASH_EXTENDED, c.in);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(_MorlixHashTimestamp(m, c.incoming, c.offset), kTSNoError) << c.in;
        EXPECT_EQ(tstest::HashDump(m), c.out) << c.in;
        HashDispose(m);
    }
}

TEST(MorlixFields, NumbersCommandsAndQueues) {
    Hash* m = HashInitialize(HASH_EXTENDED, "MORLIX RESULT=x $A=1 CXID=2/3 $B='' HOSTID");
    // HOSTID is present without a value, so the insert below has to replace it. 4000000000 is too
    // large for a signed 32-bit number and must come back unchanged.
    ASSERT_EQ(_MorlixHashInsertNumber(m, "HOSTID", 4000000000u), kTSNoError);
    EXPECT_EQ(_MorlixHashLookupNumber(m, "HOSTID"), 4000000000u);
    // An empty value and a missing key both read as 0.
    EXPECT_EQ(_MorlixHashLookupNumber(m, "$B"), 0u);
    EXPECT_EQ(_MorlixHashLookupNumber(m, "NONE"), 0u);
    _MorlixStripCommands(m);
    // MORLIX, RESULT, CXID and HOSTID are gone, and $B stays although it is empty.
    EXPECT_EQ(tstest::HashDump(m), "$A=1 $B=");

    // The second entry is no real hash. Popping only moves pointers and never looks behind them,
    // so it can stand in the queue.
    Hash* queued[2] = {m, reinterpret_cast<Hash*>(uintptr_t(0x1234))};
    Indirect array = IndirectInitialize(queued, sizeof queued);
    EXPECT_EQ(_MorlixHashArrayPop(array), m);
    EXPECT_EQ(IndirectGetSize(array), sizeof(Hash*));
    EXPECT_EQ(_MorlixHashArrayPop(array), queued[1]);
    EXPECT_EQ(_MorlixHashArrayPop(array), nullptr);
    // Three bytes are less than one pointer, so there is no whole entry to pop.
    IndirectSetSize(array, 3);
    EXPECT_EQ(_MorlixHashArrayPop(array), nullptr);
    IndirectDeallocate(array);
    // Popping handed m back without freeing it, so it is disposed here.
    HashDispose(m);
}

TEST(MorlixFormat, GrowsUntilTheTextFits) {
    Indirect h = _MorlixFormatIndirect("GET %s HTTP/1.1", "/x");
    EXPECT_EQ(Str(h), "GET /x HTTP/1.1");
    IndirectDeallocate(h);
    // With its brackets this text is 5002 bytes and must come back whole.
    std::string big(5000, 'b');
    h = _MorlixFormatIndirect("<%s>", big.c_str());
    EXPECT_EQ(Str(h), "<" + big + ">");
    IndirectDeallocate(h);
}

}  // namespace
