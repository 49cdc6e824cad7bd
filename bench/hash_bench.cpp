// Hash tables and their text form against std::unordered_map<std::string,
// std::string> filled from the same line. The reference parser splits on
// blanks and '=' only, which reads this line (bare keys and plain values) the
// same way. Each case times both over the same batch; "ratio" is ours / the
// map's time (below 1 means the library is faster).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "support/paired.h"
#include "tessera/core.h"

namespace {

using Map = std::unordered_map<std::string, std::string>;

// A tracker-sized message: entries KEYn=valuen with a bare key every tenth.
std::string Line(int entries) {
    std::string line;
    // Entries 9, 19, 29 and so on have no value. The line starts "KEY0=value_0 KEY1=value_7919 "
    // and ends with a blank, which the parser has to tolerate.
    for (int i = 0; i < entries; ++i) {
        line += "KEY" + std::to_string(i);
        if (i % 10 != 9) line += "=value_" + std::to_string(i * 7919);
        line += ' ';
    }
    return line;
}

Map ParseLine(const std::string& line) {
    Map map;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '=') ++i;
        // Nothing was read as a key: either only blanks were left, as at the end of Line's text,
        // or an '=' stands where a key should start. Parsing stops there.
        if (i == start) break;
        std::string key = line.substr(start, i - start);
        std::string value;
        if (i < line.size() && line[i] == '=') {
            // Steps over the '=' and marks the start of the value. In "KEY1=value_7919 " the key
            // ends at 4, v is 5 and i stops at the blank at 15, so the value has 10 characters.
            const size_t v = ++i;
            while (i < line.size() && line[i] != ' ') ++i;
            value = line.substr(v, i - v);
        }
        // emplace keeps the first value if a key comes twice; the keys that Line makes are all
        // different.
        map.emplace(std::move(key), std::move(value));
    }
    return map;
}

std::string SaveMap(const Map& map) {
    std::string out;
    for (const auto& [key, value] : map) {
        out += key;
        // An empty value is written as a bare key, which ParseLine reads back as the same entry.
        // The entries come out in the map's order, not in that of the line.
        if (!value.empty()) {
            out += '=';
            out += value;
        }
        out += ' ';
    }
    return out;
}

void Load(benchmark::State& state, uint32_t flags) {
    const std::string line = Line(int(state.range(0)));
    Indirect text = IndirectInitialize(line.data(), uint32_t(line.size()));
    tsbench::Paired(
        state,
        [&] {
            // Building and disposing are timed together, as on the other side, where the map is
            // destroyed at the end of the callback.
            Hash* h = HashLoad(flags, text);
            benchmark::DoNotOptimize(h);
            HashDispose(h);
        },
        [&] {
            Map map = ParseLine(line);
            benchmark::DoNotOptimize(map);
        });
    IndirectDeallocate(text);
}

// The table and the map are filled once from the same line before timing, so a run measures only
// writing the text and freeing it.
void Save(benchmark::State& state, uint32_t flags) {
    const std::string line = Line(int(state.range(0)));
    Indirect text = IndirectInitialize(line.data(), uint32_t(line.size()));
    Hash* h = HashLoad(flags, text);
    const Map map = ParseLine(line);
    tsbench::Paired(
        state,
        [&] {
            Indirect out = HashSave(h);
            benchmark::DoNotOptimize(out);
            IndirectDeallocate(out);
        },
        [&] {
            std::string out = SaveMap(map);
            benchmark::DoNotOptimize(out);
        });
    HashDispose(h);
    IndirectDeallocate(text);
}

void Lookup(benchmark::State& state, uint32_t flags) {
    const int entries = int(state.range(0));
    const std::string line = Line(entries);
    Indirect text = IndirectInitialize(line.data(), uint32_t(line.size()));
    Hash* h = HashLoad(flags, text);
    const Map map = ParseLine(line);
    std::vector<std::string> keys;
    // Visits the keys out of insertion order. 37 has no factor in common with 20 or 500, so each
    // key comes up exactly once: with 20 entries the order starts 0, 17, 14, 11.
    for (int i = 0; i < entries; ++i) keys.push_back("KEY" + std::to_string((i * 37) % entries));
    // Adds one lookup that fails, since the keys in the table all start with KEY.
    keys.push_back("MISSING");
    tsbench::Paired(
        state,
        [&] {
            for (const std::string& k : keys) benchmark::DoNotOptimize(HashLookup(h, k.c_str(), nullptr));
        },
        [&] {
            for (const std::string& k : keys) benchmark::DoNotOptimize(map.find(k));
        });
    HashDispose(h);
    IndirectDeallocate(text);
}

void Register() {
    struct Kind {
        const char* name;
        void (*run)(benchmark::State&, uint32_t);
    };
    const Kind kinds[] = {{"load", Load}, {"save", Save}, {"lookup", Lookup}};
    for (const Kind& k : kinds) {
        // Three operations, two table kinds and the sizes 20 and 500 make twelve benchmarks. The
        // names carry the kind, and the benchmark library adds the size.
        for (uint32_t flags : {0u, uint32_t(HASH_LARGE)}) {
            const std::string name = std::string(k.name) + (flags ? "/large" : "/small");
            // The callback outlives this loop and the kinds array, so it holds its own copy of the
            // function pointer and the flags.
            auto run = k.run;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [run, flags](benchmark::State& s) { run(s, flags); })
                ->UseManualTime()
                ->MinTime(0.05)
                ->Arg(20)
                ->Arg(500);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks have to be registered before RunSpecifiedBenchmarks, which picks from those it
    // knows by then.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
