// UTF-16 comparison and case mapping against ICU. Each case times both over
// the same batch; "ratio" is ours / ICU's time (below 1: ours is faster).
// ICU is loaded at run time so that only this benchmark depends on it; the
// ICU cases are skipped when it is not installed.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <string>
#include <vector>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

#define USTR_BENCH_NAME2(x) #x
#define USTR_BENCH_NAME(x) USTR_BENCH_NAME2(x)

using IcuCompare = int32_t (*)(const UChar*, const UChar*);
using IcuCase = UChar32 (*)(UChar32);

struct Icu {
    IcuCompare compare = nullptr;
    IcuCase toupper = nullptr;
    Icu() {
        void* lib = dlopen("libicuuc.so." USTR_BENCH_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW);
        if (!lib) lib = dlopen("libicuuc.so", RTLD_NOW);
        if (!lib) return;
        // The names carry ICU's version suffix, which the header's macros spell.
        compare = reinterpret_cast<IcuCompare>(dlsym(lib, USTR_BENCH_NAME(u_strcmpCodePointOrder)));
        toupper = reinterpret_cast<IcuCase>(dlsym(lib, USTR_BENCH_NAME(u_toupper)));
    }
};

const Icu& GetIcu() {
    static const Icu icu;
    return icu;
}

constexpr int kBatch = 64;

// Pairs of strings that agree for a while and then differ, in Latin, Greek,
// CJK and above U+FFFF.
std::vector<std::u16string> Texts() {
    const std::u16string stems[] = {u"The quick brown fox jumps over the lazy dog",
                                    u"Caf\u00E9 cr\u00E8me br\u00FBl\u00E9e et na\u00EFvet\u00E9",
                                    u"\u03B1\u03B2\u03B3\u03B4 \u6F22\u5B57\u304B\u306A \uFFFD",
                                    u"\U0001F600\U0001F601 emoji \U00010400\U00010428"};
    std::vector<std::u16string> out;
    for (const auto& stem : stems)
        for (const char16_t* tail : {u"", u"a", u"\uE000", u"\U0001F602", u"\uFFFD"}) out.push_back(stem + tail);
    return out;
}

template <class Ours, class Theirs>
void Timed(benchmark::State& state, Ours ours, Theirs theirs, int64_t items) {
    tsbench::Paired(
        state, [&] { for (int i = 0; i < kBatch; ++i) ours(); },
        [&] { for (int i = 0; i < kBatch; ++i) theirs(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kBatch * items);
}

void BM_Compare(benchmark::State& state) {
    const Icu& icu = GetIcu();
    if (!icu.compare) return state.SkipWithError("ICU not found");
    const auto texts = Texts();
    int32_t sink = 0;
    auto each = [&](auto compare) {
        return [&, compare] {
            for (const auto& a : texts)
                for (const auto& b : texts) sink += compare(a.c_str(), b.c_str()) > 0;
            benchmark::DoNotOptimize(sink);
        };
    };
    Timed(state,
          each([](const char16_t* a, const char16_t* b) {
              return UnicodeCompare(reinterpret_cast<const UString*>(a), reinterpret_cast<const UString*>(b));
          }),
          each([&icu](const char16_t* a, const char16_t* b) { return icu.compare(a, b); }),
          int64_t(texts.size() * texts.size()));
}

// Every code point of the Basic Multilingual Plane and of Deseret's block.
void BM_ToUpper(benchmark::State& state) {
    const Icu& icu = GetIcu();
    if (!icu.toupper) return state.SkipWithError("ICU not found");
    std::vector<uint32_t> points;
    for (uint32_t c = 0; c < 0x10000; c += 7) points.push_back(c);
    for (uint32_t c = 0x10400; c < 0x10450; ++c) points.push_back(c);
    uint32_t sink = 0;
    Timed(
        state,
        [&] {
            for (uint32_t c : points) sink += unicode_toupper(c);
            benchmark::DoNotOptimize(sink);
        },
        [&] {
            for (uint32_t c : points) sink += uint32_t(icu.toupper(UChar32(c)));
            benchmark::DoNotOptimize(sink);
        },
        int64_t(points.size()));
}

}  // namespace

BENCHMARK(BM_Compare)->UseManualTime()->MinTime(0.05);
BENCHMARK(BM_ToUpper)->UseManualTime()->MinTime(0.05);
BENCHMARK_MAIN();
