/*
 * Tests compression of memory blocks in place, with zlib and with run-length packing of bytes or
 * two-byte words. A test puts bytes into a Buffer, compresses or expands its handle, and compares
 * Contents with the bytes expected. A call that fails must leave the block as it was, so the error
 * tests compare contents as well as codes. The expansion limit and the allocation countdown are
 * global, and the Compression fixture puts both back after each test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/core.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a copy, so the bytes stay available for comparison after the block has been changed in
// place.
Bytes Contents(Indirect h) { return Bytes(*h, *h + IndirectGetSize(h)); }

// Owns one block for a scope. The calls under test change the block behind the same handle, so h
// stays valid whether they succeed or fail.
struct Buffer {
    explicit Buffer(const Bytes& b) : h(IndirectInitialize(b.data(), uint32_t(b.size()))) {}
    ~Buffer() { IndirectDeallocate(h); }
    Indirect h;
};

Bytes Repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Takes the first part by value and extends that copy, so calls can be nested without changing
// their inputs.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Values wrap at 256. The second argument continues a sequence: Counting(73, 127) runs from 127 to
// 199.
Bytes Counting(size_t n, uint8_t from = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(from + i);
    return out;
}

// Keeps the expansion limit of the test and restores the default after it.
class Compression : public ::testing::Test {
protected:
    void TearDown() override {
        // Back to 256 MiB. Doing it here also covers tests that a failed ASSERT ended halfway.
        gIndirectExpandLimit = uint64_t(256) << 20;
        SysMemoryFailAfter(0);
    }
};

struct PackVector {
    const char* name;
    // Decides the size of a unit: one byte for kCompressPack, two for kCompressPackWords.
    uint32_t method;
    Bytes plain;
    Bytes packed;
};

// A packet starts with a count byte. From 0 to 127 it means count + 1 literal units; from 0x81 up,
// the next unit is repeated 257 - count times, so FD 41 is four times 41. Words count units, not
// bytes: FC 01 02 is five words. A long run is cut at 126 and the rest may be halved: 253 gives
// 126, 64 and 63. In the second row the literal takes in three of the five equal bytes, and the
// two left over are too few for a run.
std::vector<PackVector> PackVectors() {
    return {
        {"run then literal", kCompressPack, {0x41, 0x41, 0x41, 0x41, 0x42}, {0xFD, 0x41, 0x00, 0x42}},
        {"literal keeps three equal", kCompressPack, {0x41, 0x42, 0x43, 0x43, 0x43, 0x43, 0x43},
         {0x04, 0x41, 0x42, 0x43, 0x43, 0x43, 0x01, 0x43, 0x43}},
        {"word run", kCompressPackWords, Repeat({0x01, 0x02}, 5), {0xFC, 0x01, 0x02}},
        {"word literal", kCompressPackWords, {0x01, 0x02, 0x01, 0x02, 0x03, 0x04},
         {0x02, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04}},
        {"300 equal: 126, 87, 87", kCompressPack, Bytes(300, 0x55), {0x83, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
        {"252 equal: 126, 126", kCompressPack, Bytes(252, 7), {0x83, 7, 0x83, 7}},
        {"253 equal: 126, 64, 63", kCompressPack, Bytes(253, 7), {0x83, 7, 0xC1, 7, 0xC2, 7}},
        {"200 distinct: 127 + 73", kCompressPack, Counting(200),
         Cat(Cat({0x7E}, Counting(127)), Cat({0x48}, Counting(73, 127)))},
        {"single byte", kCompressPack, {9}, {0x00, 9}},
        {"two equal stay literal", kCompressPack, {9, 9}, {0x01, 9, 9}},
    };
}

TEST_F(Compression, PackWritesTheExactPackets) {
    for (const auto& v : PackVectors()) {
        Buffer b(v.plain);
        ASSERT_EQ(IndirectCompress(b.h, v.method, nullptr), 0) << v.name;
        EXPECT_EQ(Contents(b.h), v.packed) << v.name;
        // The exact packets must also expand again with the same method, which checks both
        // directions on one vector.
        ASSERT_EQ(IndirectDecompress(b.h, v.method, nullptr), 0) << v.name;
        EXPECT_EQ(Contents(b.h), v.plain) << v.name;
    }
}

TEST_F(Compression, UnpackTakesStandardPackBits) {
    // FF 61 is two bytes of 61, 80 is skipped, 81 62 is 128 bytes of 62, and 7F starts a literal
    // of 128. In the vectors above the packer stops at runs of 126 and literals of 127, so the
    // reader has to accept more than those show.
    Bytes packed = {0xFF, 0x61, 0x80, 0x81, 0x62, 0x7F};
    Bytes literal = Counting(128, 1);
    packed.insert(packed.end(), literal.begin(), literal.end());
    Bytes expected = Cat(Cat(Bytes(2, 0x61), Bytes(128, 0x62)), literal);
    Buffer b(packed);
    ASSERT_EQ(IndirectDecompress(b.h, kCompressPack, nullptr), 0);
    EXPECT_EQ(Contents(b.h), expected);
}

TEST_F(Compression, BadPackInputFailsAndStaysUnchanged) {
    struct Case {
        const char* name;
        uint32_t method;
        bool compress;
        // The inputs end inside a packet or do not divide into words. In the third one a complete
        // literal comes before the broken run, so output has already been made when the error is
        // found, and the block must still keep its input.
        Bytes input;
    } cases[] = {
        {"PACK of an odd size", kCompressPackWords, true, {1, 2, 3}},
        {"literal one byte short", kCompressPack, false, {0x02, 0x41, 0x42}},
        {"run without its unit", kCompressPack, false, {0x00, 0x41, 0xFE}},
        {"word run with half a unit", kCompressPackWords, false, {0xFE, 0x41}},
        {"word literal one byte short", kCompressPackWords, false, {0x01, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Buffer b(c.input);
        TSError err = c.compress ? IndirectCompress(b.h, c.method, nullptr) : IndirectDecompress(b.h, c.method, nullptr);
        EXPECT_EQ(err, kTSErrState) << c.name;
        EXPECT_EQ(Contents(b.h), c.input) << c.name;
    }
}

std::vector<Bytes> Samples() {
    // The fixed seed makes repeated calls return the same samples, so tests can pick one by its
    // index.
    std::mt19937 random(42);
    Bytes noise(5000), runs, text;
    for (auto& b : noise) b = uint8_t(random());
    // Run lengths go up to 299, which includes runs that need several packets, and three values
    // make neighbouring runs merge at times.
    for (int i = 0; i < 400; ++i) runs.insert(runs.end(), random() % 300, uint8_t(random() % 3));
    for (int i = 0; i < 2000; ++i) {
        std::string word = "word" + std::to_string(random() % 50) + " ";
        text.insert(text.end(), word.begin(), word.end());
    }
    // The order matters: other tests use index 6 for the runs and index 7 for the text. The short
    // samples lie around the length where a run begins to pay.
    return {{1}, {1, 1}, {1, 1, 1}, {1, 2}, Bytes(2, 0), noise, runs, text, Repeat({1, 1, 1, 2}, 100), Bytes(70000, 0)};
}

TEST_F(Compression, EveryMethodRoundTrips) {
    for (uint32_t method : {kCompressZlib, kCompressPack, kCompressPackWords}) {
        for (Bytes sample : Samples()) {
            // Words need an even number of bytes, so an odd sample gets one more. The loop works
            // on a copy, which is also what the result is compared with.
            if (method == kCompressPackWords && sample.size() % 2) sample.push_back(0);
            Buffer b(sample);
            ASSERT_EQ(IndirectCompress(b.h, method, nullptr), 0) << method << " " << sample.size();
            ASSERT_EQ(IndirectDecompress(b.h, method, nullptr), 0) << method << " " << sample.size();
            EXPECT_EQ(Contents(b.h), sample) << method << " " << sample.size();
        }
    }
}

TEST_F(Compression, ZlibStreamsInteroperateWithZlib) {
    Bytes text = Samples()[7];
    Buffer b(text);
    ASSERT_EQ(IndirectCompress(b.h, kCompressZlib, nullptr), 0);
    Bytes stream = Contents(b.h);
    // Two header bytes and four checksum bytes are the least that frames a zlib stream.
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0] & 0x0F, 8);  // deflate, RFC 1950 header
    // The two header bytes, read as one big-endian number, must divide by 31; 78 9C, for example,
    // is 30876 = 31 * 996.
    EXPECT_EQ(((stream[0] << 8) | stream[1]) % 31, 0);
    Bytes out(text.size());
    uLongf outSize = out.size();
    ASSERT_EQ(uncompress(out.data(), &outSize, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(out, text);

    // The other direction: a stream from zlib itself, at its highest level, must expand here too.
    Bytes theirs(compressBound(text.size()));
    uLongf theirSize = theirs.size();
    ASSERT_EQ(compress2(theirs.data(), &theirSize, text.data(), text.size(), 9), Z_OK);
    // compress2 changed theirSize from the room available to the bytes written; without the cut
    // the buffer would carry unused bytes after the stream.
    theirs.resize(theirSize);
    Buffer c(theirs);
    ASSERT_EQ(IndirectDecompress(c.h, kCompressZlib, nullptr), 0);
    EXPECT_EQ(Contents(c.h), text);
}

TEST_F(Compression, DamagedOrTruncatedZlibStreamFails) {
    Bytes text = Samples()[7];
    Buffer b(text);
    ASSERT_EQ(IndirectCompress(b.h, kCompressZlib, nullptr), 0);
    Bytes stream = Contents(b.h);
    // The cuts fall inside the header, right after it, in the middle of the data, just before the
    // checksum and one byte before the end. The last two lose no compressed data, so they fail
    // only if the checksum is required.
    for (size_t keep : {size_t(1), size_t(2), stream.size() / 2, stream.size() - 4, stream.size() - 1}) {
        Bytes cut(stream.begin(), stream.begin() + keep);
        Buffer t(cut);
        EXPECT_EQ(IndirectDecompress(t.h, kCompressZlib, nullptr), kTSErrState) << keep;
        EXPECT_EQ(Contents(t.h), cut) << keep;
    }
    Bytes damaged = stream;
    damaged[stream.size() - 1] ^= 0xFF;  // the Adler-32 check
    Buffer d(damaged);
    EXPECT_EQ(IndirectDecompress(d.h, kCompressZlib, nullptr), kTSErrState);
    EXPECT_EQ(Contents(d.h), damaged);
    // The low half of 'n' is 14 and not 8, so this is turned down at the header.
    Buffer junk(Bytes{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'});
    EXPECT_EQ(IndirectDecompress(junk.h, kCompressZlib, nullptr), kTSErrState);
}

// Expansion may make up to the limit and not a byte more.
TEST_F(Compression, ExpansionStopsAtTheLimit) {
    for (uint32_t method : {kCompressZlib, kCompressPack, kCompressPackWords}) {
        for (uint32_t size : {1000u, 10000u}) {
            Buffer exact(Bytes(size, 'z'));
            // Two bytes more than the limit, not one, because the word method needs an even size.
            Buffer over(Bytes(size + 2, 'z'));
            ASSERT_EQ(IndirectCompress(exact.h, method, nullptr), 0);
            ASSERT_EQ(IndirectCompress(over.h, method, nullptr), 0);
            Bytes packedOver = Contents(over.h);
            gIndirectExpandLimit = size;
            EXPECT_EQ(IndirectDecompress(exact.h, method, nullptr), 0) << method << " " << size;
            EXPECT_EQ(IndirectGetSize(exact.h), size);
            // Too much output is reported as kTSErrMemory, unlike damaged input, which gives
            // kTSErrState, and the packed bytes stay in place.
            EXPECT_EQ(IndirectDecompress(over.h, method, nullptr), kTSErrMemory) << method << " " << size;
            EXPECT_EQ(Contents(over.h), packedOver);
            gIndirectExpandLimit = 0;  // no limit
            // The same block expands once the limit is lifted, so the refused attempt did it no
            // harm.
            EXPECT_EQ(IndirectDecompress(over.h, method, nullptr), 0);
            gIndirectExpandLimit = uint64_t(256) << 20;
        }
    }
}

TEST_F(Compression, InfoRecordDescribesBothSides) {
    Bytes plain = Samples()[7];
    Buffer b(plain);
    IndirectCompressInfo info;
    // Filled with a pattern so that a field the call leaves unwritten would show up in the checks.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(IndirectCompress(b.h, kCompressBest, &info), 0);
    Bytes packed = Contents(b.h);
    EXPECT_EQ(info.tag, kCompressInfoTag);
    EXPECT_EQ(info.method, kCompressZlib);
    EXPECT_EQ(info.plainSize, plain.size());
    EXPECT_EQ(info.plainChecksum, MemoryChecksum(plain.data(), uint32_t(plain.size())));
    EXPECT_EQ(info.packedSize, packed.size());
    EXPECT_EQ(info.packedChecksum, MemoryChecksum(packed.data(), uint32_t(packed.size())));
    EXPECT_EQ(info.reserved[0] | info.reserved[1], 0u);

    IndirectCompressInfo back;
    ASSERT_EQ(IndirectDecompress(b.h, kCompressZlib, &back), 0);
    // The method is taken out of the comparison by copying it; sizes, checksums, tag and reserved
    // fields must agree between the two directions.
    back.method = info.method;
    EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);

    // With no compression both sides of the record describe the same bytes, and the block is
    // untouched.
    ASSERT_EQ(IndirectCompress(b.h, kCompressNone, &info), 0);
    EXPECT_EQ(info.method, kCompressNone);
    EXPECT_EQ(info.packedSize, plain.size());
    EXPECT_EQ(info.packedChecksum, info.plainChecksum);
    EXPECT_EQ(Contents(b.h), plain);

    std::memset(&info, 0xEE, sizeof info);
    // An unknown method clears the whole record instead of leaving the old pattern in it.
    EXPECT_EQ(IndirectCompress(b.h, TS_FOURCC('l', 'z', '7', '7'), &info), kTSErrUnsupported);
    IndirectCompressInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST_F(Compression, MethodNamesAndAliases) {
    Bytes plain = Samples()[6];
    struct Case {
        uint32_t asked, used;
    } aliases[] = {{kCompressBest, kCompressZlib}, {kCompressAny, kCompressZlib}, {kCompressFast, kCompressPack}};
    for (const auto& c : aliases) {
        Buffer b(plain);
        IndirectCompressInfo info;
        ASSERT_EQ(IndirectCompress(b.h, c.asked, &info), 0);
        EXPECT_EQ(info.method, c.used);
        // The aliases work for compressing only. To expand, a caller needs the real method, which
        // the record reports in info.method.
        EXPECT_EQ(IndirectDecompress(b.h, c.asked, nullptr), kTSErrUnsupported);
        ASSERT_EQ(IndirectDecompress(b.h, c.used, nullptr), 0);
        EXPECT_EQ(Contents(b.h), plain);
    }
    Buffer b(plain);
    EXPECT_EQ(IndirectDecompress(b.h, kCompressNone, nullptr), 0);
    EXPECT_EQ(IndirectDecompress(b.h, TS_FOURCC('l', 'z', '7', '7'), nullptr), kTSErrUnsupported);
    EXPECT_EQ(Contents(b.h), plain);

    Buffer empty(Bytes{});
    IndirectCompressInfo info;
    // An empty block succeeds but is not compressed. The record says kCompressNone although zlib
    // was asked for, so expansion has to go by the record.
    ASSERT_EQ(IndirectCompress(empty.h, kCompressZlib, &info), 0);
    EXPECT_EQ(info.tag, kCompressInfoTag);
    EXPECT_EQ(info.method, kCompressNone);
    EXPECT_EQ(IndirectGetSize(empty.h), 0u);
}

// Fails each allocation of the call in turn: every failure is -7004 with the input intact.
TEST_F(Compression, OutOfMemoryAnywhereLeavesTheInput) {
    Bytes plain = Samples()[7];
    for (uint32_t method : {kCompressZlib, kCompressPack, kCompressPackWords}) {
        Buffer packed(plain);
        ASSERT_EQ(IndirectCompress(packed.h, method, nullptr), 0);
        Bytes packedBytes = Contents(packed.h);
        for (bool compress : {true, false}) {
            const Bytes& input = compress ? plain : packedBytes;
            TSError err = kTSErrMemory;
            uint32_t failures = 0;
            // Moves the failure one allocation further each round and stops at the first call that
            // does not fail with kTSErrMemory, which must be a success. The bound of 50 ends the
            // loop if that does not come.
            for (uint32_t n = 1; err == kTSErrMemory && n < 50; ++n) {
                // A new block for each round, made before the countdown starts so that its own
                // allocations are not counted.
                Buffer b(input);
                SysMemoryFailAfter(n);
                err = compress ? IndirectCompress(b.h, method, nullptr) : IndirectDecompress(b.h, method, nullptr);
                SysMemoryFailAfter(0);
                if (err != kTSErrMemory) break;
                ++failures;
                EXPECT_EQ(Contents(b.h), input) << method << " " << n;
            }
            EXPECT_EQ(err, 0) << method << " compress " << compress;
            // Shows that the countdown really reached the call; without a failure the loop would
            // have tested nothing.
            EXPECT_GT(failures, 0u);
        }
    }
}

}  // namespace
