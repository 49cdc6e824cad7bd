// The whole-string UTF converters against glibc's iconv on the same texts.
// Each case times both over the same batch; "ratio" is ours / iconv's time
// (below 1 means the library's converter is faster).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

// Conversions in one call of either callable; the throughput figure in Compare multiplies by it
// too.
constexpr int kBatch = 64;

// About 4 KB of text: ASCII only, or mixed Latin, Greek, CJK and emoji.
std::u32string Text(bool mixed) {
    const std::u32string ascii = U"The quick brown fox jumps over the lazy dog. ";
    const std::u32string other = U"Caf\u00E9 \u03B1\u03B2\u03B3 \u6F22\u5B57 \U0001F600 na\u00EFve. ";
    // Whole sentences are appended until 4000 code points are reached: 89 of 45 make 4005 for
    // ASCII, 191 of 21 make 4011 for mixed.
    std::u32string out;
    while (out.size() < 4000) out += mixed ? other : ascii;
    return out;
}

// Encodes the text as a case's source. The LE names fix the byte order, so iconv writes no byte
// order mark.
std::vector<uint8_t> Bytes(const std::u32string& s, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-32LE");
    // A code point takes at most four bytes in UTF-8, UTF-16 or UTF-32, so one call has room for
    // everything.
    std::vector<uint8_t> out(s.size() * 4 + 4);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(s.data()));
    size_t inLeft = s.size() * 4;
    char* o = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote: 4005 ASCII characters to UTF-8 leave 12019 of 16024
    // bytes, so 4005 are kept.
    out.resize(out.size() - outLeft);
    return out;
}

// One conversion: from and to must name the same encodings that ours reads and writes, or the two
// sides would do different work.
struct Case {
    const char* name;
    const char* from;  // iconv names
    const char* to;
    void* (*ours)(void*, const void*, uint32_t, uint32_t, uint8_t);
    bool mixed;
};

void Compare(benchmark::State& state, const Case& c) {
    std::vector<uint8_t> source = Bytes(Text(c.mixed), c.from);
    // Four zero bytes make a terminator for units of one, two or four bytes; sourceBytes leaves
    // them out, so iconv converts the text alone.
    source.resize(source.size() + 4, 0);  // our converters read up to a NUL
    const size_t sourceBytes = source.size() - 4;
    std::vector<uint8_t> out(source.size() * 4 + 8);
    // Opened once, outside the callables, so the cost of opening is not charged to iconv.
    iconv_t cd = iconv_open(c.to, c.from);

    tsbench::Paired(
        state,
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                c.ours(out.data(), source.data(), uint32_t(out.size()), 0xFFFFFFFFu, 1);
                benchmark::DoNotOptimize(out.data());
            }
        },
        [&] {
            for (int i = 0; i < kBatch; ++i) {
                // iconv advances the pointers and counts it is given, so they are set anew each
                // round; otherwise the second round would find no input left.
                char* in = reinterpret_cast<char*>(source.data());
                size_t inLeft = sourceBytes;
                char* o = reinterpret_cast<char*>(out.data());
                size_t outLeft = out.size();
                iconv(cd, &in, &inLeft, &o, &outLeft);
                benchmark::DoNotOptimize(out.data());
            }
        });
    iconv_close(cd);
    // Counts source bytes without the terminator: 64 * 4005 = 256320 per iteration for ASCII
    // UTF-8.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBatch * int64_t(sourceBytes));
}

const Case kCases[] = {
    {"utf8_to_utf16/ascii", "UTF-8", "UTF-16LE", convert_UTF8_to_UTF16, false},
    {"utf8_to_utf16/mixed", "UTF-8", "UTF-16LE", convert_UTF8_to_UTF16, true},
    {"utf16_to_utf8/ascii", "UTF-16LE", "UTF-8", convert_UTF16_to_UTF8, false},
    {"utf16_to_utf8/mixed", "UTF-16LE", "UTF-8", convert_UTF16_to_UTF8, true},
    {"utf32_to_utf16/mixed", "UTF-32LE", "UTF-16LE", convert_UTF32_to_UTF16, true},
    {"utf16_to_utf32/mixed", "UTF-16LE", "UTF-32LE", convert_UTF16_to_UTF32, true},
};

}  // namespace

int main(int argc, char** argv) {
    // The lambda runs only later, in RunSpecifiedBenchmarks; its reference stays valid because it
    // refers to an element of the static table.
    for (const Case& c : kCases)
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { Compare(s, c); })
            ->UseManualTime()
            ->MinTime(0.05);
    // Comes before the run so that command-line flags, such as a filter, apply to the cases
    // registered above.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
