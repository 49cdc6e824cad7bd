// 8-bit and UTF-8 text to host-order UTF-16: the library's table conversions and
// normalisation against glibc's iconv and ICU's converters on the same text, one benchmark
// per reference ("/iconv", "/icu"). "ratio" is ours / theirs in time (below 1: ours is
// faster).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 16 KB of French text in the given form.
std::string Text(const char* form) {
    // The literal is split after \x87 because a hex escape takes in all the hex digits that follow
    // it, so an adjoining "a" would be read as part of the escape.
    static const char kUtf8[] =
        "L\xE2\x80\x99\xC3\xA9t\xC3\xA9 dernier, nous sommes all\xC3\xA9s \xC3\xA0 la plage "
        "pr\xC3\xA8s de Cannes. Le caf\xC3\xA9 co\xC3\xBBtait 3 \xE2\x82\xAC et les "
        "cr\xC3\xAApes \xC3\xA9taient d\xC3\xA9licieuses. \xC2\xAB \xC3\x87"
        "a va ? \xC2\xBB ";
    // Whole copies are appended until at least 16384 bytes are reached, so no multi-byte character
    // is cut at the end.
    std::string utf8;
    while (utf8.size() < 16384) utf8 += kUtf8;
    if (std::strcmp(form, "UTF-8") == 0) return utf8;
    // glibc's MACINTOSH has no euro sign: it is transliterated.
    iconv_t cd = iconv_open((std::string(form) + "//TRANSLIT").c_str(), "UTF-8");
    // The UTF-8 length is room enough for a single-byte set: an accented letter shrinks from two
    // bytes to one, and the three-byte euro sign leaves space for three replacement characters.
    std::string out(utf8.size(), '\0');
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // iconv lowers outLeft by what it wrote, so the difference is the converted length and the
    // unused zero bytes are cut off.
    out.resize(out.size() - outLeft);
    return out;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Holds one open converter of either library together with its output buffer, so that the timed
// methods pay for conversion but not for opening a converter or allocating memory.
struct References {
    iconv_t cd;
    UConverter* icu;
    std::vector<char> out;
    std::vector<UChar> icuOut;

    // Both buffers are larger than needed: one input byte gives at most one UTF-16 unit here, so
    // 100 bytes of text need 200 bytes for iconv, which gets 404. Naming UTF-16LE, not UTF-16,
    // keeps iconv from writing a byte order mark.
    References(const char* iconvName, const char* icuName, size_t size)
        : cd(iconv_open("UTF-16LE", iconvName)), out(size * 4 + 4), icuOut(size * 2 + 2) {
        UErrorCode status = U_ZERO_ERROR;
        icu = ucnv_open(icuName, &status);
    }
    ~References() {
        iconv_close(cd);
        ucnv_close(icu);
    }
    double TimeIconv(const std::string& text) {
        const auto start = Clock::now();
        // iconv takes a non-const pointer only because it advances it; the text itself is not
        // written to.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* o = out.data();
        size_t outLeft = out.size();
        // The call without buffers puts the descriptor back into its initial state, so a run does
        // not depend on how the run before it ended.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(out.data());
        return Seconds(start);
    }
    double TimeIcu(const std::string& text) {
        const auto start = Clock::now();
        UErrorCode status = U_ZERO_ERROR;
        // ucnv_toUChars resets the converter by itself, so this side needs no separate reset call.
        // Capacity is counted in UChars, not bytes.
        ucnv_toUChars(icu, icuOut.data(), int32_t(icuOut.size()), text.data(), int32_t(text.size()),
                      &status);
        benchmark::DoNotOptimize(icuOut.data());
        return Seconds(start);
    }
};

enum class Reference { kIconv, kIcu };

// ours times itself, its setup left out.
template <class Ours>
void Compare(benchmark::State& state, Reference reference, const std::string& text,
             const char* iconvName, const char* icuName, Ours ours) {
    // The converters are opened and the buffers sized here, before the pair runs, so neither
    // side's time contains that setup. Both callbacks return seconds that they measured
    // themselves.
    References refs(iconvName, icuName, text.size());
    tsbench::Paired(
        state, [&] { return ours(text); },
        [&] { return reference == Reference::kIconv ? refs.TimeIconv(text) : refs.TimeIcu(text); });
    // Throughput is counted in bytes of source text, not in the UTF-16 bytes produced, which makes
    // the cases comparable by input size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The per-byte table lookup that the Mac Roman string conversions are built on.
void MacRoman(benchmark::State& state, Reference reference) {
    const std::string text = Text("MACINTOSH");
    std::vector<uint16_t> out(text.size() + 1);
    Compare(state, reference, text, "MACINTOSH", "macintosh", [&](const std::string& t) {
        const auto start = Clock::now();
        // Reading through uint8_t keeps bytes from 0x80 up positive; as a signed char, 0x8E would
        // become -114 before reaching the lookup.
        const auto* p = reinterpret_cast<const uint8_t*>(t.data());
        for (size_t i = 0; i < t.size(); ++i) out[i] = Char8_2UnicodePoint(p[i]);
        benchmark::DoNotOptimize(out.data());
        return Seconds(start);
    });
}

// Normalisation of a whole buffer; refilling it is not timed.
void Normalize(benchmark::State& state, Reference reference, const std::string& text,
               const char* name, const char* iconvName, const char* icuName) {
    // One handle serves the whole benchmark. The normalising call is given no other buffer, so the
    // source bytes are put back before the clock starts in each run, and the handle is released
    // once at the end.
    Indirect h = IndirectAllocate(0);
    Compare(state, reference, text, iconvName, icuName, [&](const std::string& t) {
        IndirectReplaceData(h, t.data(), uint32_t(t.size()));
        const auto start = Clock::now();
        IndirectNormalizeUnicode(h, name);
        benchmark::DoNotOptimize(*h);
        return Seconds(start);
    });
    IndirectDeallocate(h);
}

// The same code page goes by a different spelling in each of the three libraries, hence the three
// names.
void Windows1252(benchmark::State& state, Reference reference) {
    Normalize(state, reference, Text("CP1252"), "Windows-1252", "CP1252", "windows-1252");
}

// EF BB BF is the UTF-8 byte order mark. The charset name passed on is null, so the mark is the
// only statement of the encoding that our side receives; the references convert the same three
// extra bytes.
void Utf8(benchmark::State& state, Reference reference) {
    Normalize(state, reference, "\xEF\xBB\xBF" + Text("UTF-8"), nullptr, "UTF-8", "UTF-8");
}

void Register() {
    struct Case {
        const char* name;
        void (*run)(benchmark::State&, Reference);
    };
    const Case cases[] = {{"MacRoman_to_UTF16/Char8_2UnicodePoint", MacRoman},
                          {"Windows1252_to_UTF16/IndirectNormalizeUnicode", Windows1252},
                          {"UTF8_to_UTF16/IndirectNormalizeUnicode", Utf8}};
    // Three cases with two references give six benchmarks, with names such as
    // "MacRoman_to_UTF16/Char8_2UnicodePoint/iconv".
    for (const Case& c : cases) {
        for (auto [suffix, reference] : {std::pair{"/iconv", Reference::kIconv},
                                         std::pair{"/icu", Reference::kIcu}}) {
            // The callback runs long after this loop has ended, so it captures plain copies. The
            // second copy is also needed because C++17 does not allow a lambda to capture a
            // structured binding.
            auto run = c.run;
            Reference which = reference;
            benchmark::RegisterBenchmark((std::string(c.name) + suffix).c_str(),
                                         [run, which](benchmark::State& s) { run(s, which); })
                ->UseManualTime()
                ->MinTime(0.1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The library is opened before anything is registered or run; if that fails, the program ends
    // with status 1 and no results.
    if (PlatformOpen() != kTSNoError) return 1;
    // Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered
    // by then.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
