// Converts untrusted text between UTF-8, UTF-16 and UTF-32.
//
// Every source and destination lives in a heap block of exactly its size, so a
// read past the source's end (or its NUL) or a write past the destination's
// size is caught by AddressSanitizer. Checked:
// - the whole-string wrappers (terminated and bounded forms) against a small
//   model of their rules: illegal input becomes U+0013, one per skipped source
//   unit (so one per byte of a bad UTF-8 sequence), UTF-32 values of 0x110000
//   or more are dropped, output is cut at a whole character, the limit counts
//   characters;
// - counting gives the byte count that converting writes;
// - well-formed text survives the round trip;
// - the step converters count what they convert and stop at the same place.
// Input: one byte choosing the conversion and the terminate flag, one byte
// for the destination size, one for the limit, then the source units.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/utf_convert.h"
#include "tessera/core.h"

namespace {

constexpr uint32_t kMark = 0x13;

struct Model {
    std::vector<uint32_t> chars;
    bool wellFormed = true;
};

template <class T>
std::unique_ptr<T[]> Exact(const T* data, size_t n) {
    std::unique_ptr<T[]> p(new T[n]);
    if (n) std::memcpy(p.get(), data, n * sizeof(T));
    return p;
}

// --- The model of the strict wrappers ------------------------------------

Model FromUTF8(const uint8_t* s, size_t n) {
    Model m;
    size_t i = 0;
    while (i < n && s[i]) {
        const uint8_t lead = s[i];
        size_t extra = lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : 9;
        bool legal = extra <= 3 && !(lead >= 0x80 && lead < 0xC2) && lead <= 0xF4 &&
                     i + extra < n;
        for (size_t k = 1; legal && k <= extra; ++k) {
            const uint8_t b = s[i + k];
            if (b < 0x80 || b > 0xBF) legal = false;
            if (k == 1 && ((lead == 0xE0 && b < 0xA0) || (lead == 0xF0 && b < 0x90) ||
                           (lead == 0xF4 && b > 0x8F)))
                legal = false;
        }
        uint32_t c = 0;
        if (legal) {
            c = extra == 0 ? lead : lead & (0x3F >> extra);
            for (size_t k = 1; k <= extra; ++k) c = (c << 6) | (s[i + k] & 0x3F);
            if (c >= 0xD800 && c <= 0xDFFF) legal = false;  // no UTF-16 for it
        }
        if (legal) {
            // Shortest forms are guaranteed by the lead and second-byte checks.
            m.chars.push_back(c);
            i += extra + 1;
        } else {
            m.chars.push_back(kMark);
            m.wellFormed = false;
            ++i;
        }
    }
    return m;
}

Model FromUTF16(const uint16_t* s, size_t n) {
    Model m;
    size_t i = 0;
    while (i < n && s[i]) {
        const uint32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            m.chars.push_back(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            i += 2;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            m.chars.push_back(kMark);
            m.wellFormed = false;
            ++i;
        } else {
            m.chars.push_back(u);
            ++i;
        }
    }
    return m;
}

Model FromUTF32(const uint32_t* s, size_t n) {
    Model m;
    for (size_t i = 0; i < n && s[i]; ++i) {
        const uint32_t v = s[i];
        if (v >= 0x110000) {
            m.wellFormed = false;  // dropped
        } else if (v >= 0xD800 && v <= 0xDFFF) {
            m.chars.push_back(kMark);
            m.wellFormed = false;
        } else {
            m.chars.push_back(v);
        }
    }
    return m;
}

void Encode8(uint32_t c, std::vector<uint32_t>& out) {
    if (c < 0x80) {
        out.push_back(c);
    } else if (c < 0x800) {
        out.push_back(0xC0 | (c >> 6));
        out.push_back(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out.push_back(0xE0 | (c >> 12));
        out.push_back(0x80 | ((c >> 6) & 0x3F));
        out.push_back(0x80 | (c & 0x3F));
    } else {
        out.push_back(0xF0 | (c >> 18));
        out.push_back(0x80 | ((c >> 12) & 0x3F));
        out.push_back(0x80 | ((c >> 6) & 0x3F));
        out.push_back(0x80 | (c & 0x3F));
    }
}

void Encode16(uint32_t c, std::vector<uint32_t>& out) {
    if (c < 0x10000) {
        out.push_back(c);
    } else {
        out.push_back(0xD800 + ((c - 0x10000) >> 10));
        out.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

void Encode32(uint32_t c, std::vector<uint32_t>& out) { out.push_back(c); }

// The output units for the characters that fit in `room` units and `limit`.
template <void (*Encode)(uint32_t, std::vector<uint32_t>&)>
std::vector<uint32_t> Output(const Model& m, size_t room, uint32_t limit) {
    std::vector<uint32_t> out, one;
    for (uint32_t c : m.chars) {
        if (limit == 0) break;
        one.clear();
        Encode(c, one);
        if (out.size() + one.size() > room) break;
        out.insert(out.end(), one.begin(), one.end());
        --limit;
    }
    return out;
}

// --- One wrapper, checked against the model --------------------------------

using CountProc = uint32_t (*)(const void*, uint32_t);
using ConvertProc = void* (*)(void*, const void*, uint32_t, uint32_t, uint8_t);
using CountBoundedProc = uint32_t (*)(const void*, const void*);
using ConvertBoundedProc = void* (*)(void*, const void*, const void*, uint32_t, uint32_t, uint8_t);

template <class S, class T>
struct Wrapper {
    CountProc count;
    ConvertProc convert;
    CountBoundedProc countBounded;
    ConvertBoundedProc convertBounded;
};

template <class T>
void CheckOutput(const uint8_t* block, size_t blockSize, const std::vector<uint32_t>& expected,
                 bool terminate) {
    T unit;
    size_t i = 0;
    for (; i < expected.size(); ++i) {
        std::memcpy(&unit, block + i * sizeof(T), sizeof(T));
        if (unit != T(expected[i])) abort();
    }
    size_t used = i * sizeof(T);
    if (terminate && blockSize >= sizeof(T)) {
        std::memcpy(&unit, block + used, sizeof(T));
        if (unit != 0) abort();
        used += sizeof(T);
    }
    for (size_t k = used; k < blockSize; ++k)
        if (block[k] != 0xA5) abort();  // nothing written past the output
}

template <class S, class T, void (*Encode)(uint32_t, std::vector<uint32_t>&)>
void CheckWrapper(const Wrapper<S, T>& w, const Model& m, const S* units, size_t n,
                  uint8_t sizeByte, uint8_t limitByte, bool terminate) {
    // Terminated source: the units and a zero unit, nothing after it.
    std::unique_ptr<S[]> terminated(new S[n + 1]);
    if (n) std::memcpy(terminated.get(), units, n * sizeof(S));
    terminated[n] = 0;
    auto bounded = Exact(units, n);

    const std::vector<uint32_t> whole = Output<Encode>(m, SIZE_MAX, 0xFFFFFFFFu);
    const uint32_t bytes = uint32_t(whole.size() * sizeof(T));
    if (w.count(terminated.get(), 0) != bytes) abort();
    if (w.countBounded(bounded.get(), bounded.get() + n) != bytes) abort();

    // A size from the input: some byte counts around the output's.
    size_t size = sizeByte < 200 ? sizeByte % (bytes + 2 * sizeof(T) + 1) : bytes + sizeof(T);
    const bool noEnd = sizeByte == 255;
    const uint32_t limit = limitByte == 255 ? 0xFFFFFFFFu : limitByte;
    if (noEnd) size = bytes + sizeof(T);

    size_t room = size / sizeof(T);
    if (terminate) room = room ? room - 1 : 0;
    const bool writes = !(terminate && size < sizeof(T));
    const std::vector<uint32_t> expected =
        writes ? Output<Encode>(m, noEnd ? SIZE_MAX : room, limit) : std::vector<uint32_t>();

    for (int form = 0; form < 2; ++form) {
        std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
        std::memset(block.get(), 0xA5, size);
        const uint32_t sizeArg = noEnd ? 0xFFFFFFFFu : uint32_t(size);
        void* r = form == 0 ? w.convert(block.get(), terminated.get(), sizeArg, limit, terminate)
                            : w.convertBounded(block.get(), bounded.get(), bounded.get() + n,
                                               sizeArg, limit, terminate);
        if (r != block.get()) abort();
        CheckOutput<T>(block.get(), size, expected, terminate && writes);
    }
}

template <class A, class B>
std::vector<A> Converted(const Wrapper<B, A>& w, const B* s, size_t n) {
    const uint32_t bytes = w.countBounded(s, s + n);
    std::vector<A> out(bytes / sizeof(A) + 1);
    w.convertBounded(out.data(), s, s + n, uint32_t(out.size() * sizeof(A)), 0xFFFFFFFFu, 1);
    out.pop_back();
    return out;
}

const Wrapper<uint8_t, uint16_t> k8to16{count_UTF8_to_UTF16, convert_UTF8_to_UTF16,
                                        count_UTF8_to_UTF16_bounded,
                                        convert_UTF8_to_UTF16_bounded};
const Wrapper<uint16_t, uint8_t> k16to8{count_UTF16_to_UTF8, convert_UTF16_to_UTF8,
                                        count_UTF16_to_UTF8_bounded,
                                        convert_UTF16_to_UTF8_bounded};
const Wrapper<uint32_t, uint16_t> k32to16{count_UTF32_to_UTF16, convert_UTF32_to_UTF16,
                                          count_UTF32_to_UTF16_bounded,
                                          convert_UTF32_to_UTF16_bounded};
const Wrapper<uint16_t, uint32_t> k16to32{count_UTF16_to_UTF32, convert_UTF16_to_UTF32,
                                          count_UTF16_to_UTF32_bounded,
                                          convert_UTF16_to_UTF32_bounded};

// Source up to its first zero unit.
template <class S>
size_t Length(const S* s, size_t n) {
    size_t i = 0;
    while (i < n && s[i]) ++i;
    return i;
}

template <class S, class T>
void RoundTrip(const Wrapper<S, T>& there, const Wrapper<T, S>& back, const S* s, size_t n) {
    n = Length(s, n);
    const std::vector<T> mid = Converted(there, s, n);
    const std::vector<S> again = Converted(back, mid.data(), mid.size());
    if (again.size() != n || (n && std::memcmp(again.data(), s, n * sizeof(S)) != 0)) abort();
}

// --- Step converters: counting equals converting ---------------------------

template <class S, class T>
using StepProc = uint32_t (*)(const S**, const S*, T**, T*, uint32_t*, uint32_t);

template <class S, class T>
void CheckStep(StepProc<S, T> step, const S* text, size_t n, uint32_t flags, uint32_t limit,
               bool fullFirst) {
    auto source = Exact(text, n);
    const S* s = source.get();
    T* counted = nullptr;
    uint32_t countLimit = limit;
    const uint32_t countResult = step(&s, source.get() + n, &counted, nullptr, &countLimit, flags);
    const size_t bytes = reinterpret_cast<uintptr_t>(counted);
    if (bytes % sizeof(T) || bytes > n * 4 * sizeof(T)) abort();
    const S* countStop = s;

    // The UTF-32 to UTF-16 converter checks for a full target before it reads,
    // so it gets one spare unit, which must stay untouched.
    const size_t units = bytes / sizeof(T) + (fullFirst ? 1 : 0);
    std::unique_ptr<T[]> target(new T[units]);
    std::memset(target.get(), 0xA5, units * sizeof(T));
    T* t = target.get();
    s = source.get();
    uint32_t convertLimit = limit;
    const uint32_t result = step(&s, source.get() + n, &t, target.get() + units, &convertLimit, flags);
    if (result != countResult || s != countStop || convertLimit != countLimit) abort();
    if (size_t(t - target.get()) * sizeof(T) != bytes) abort();
    if (fullFirst) {
        const auto* spare = reinterpret_cast<const uint8_t*>(target.get() + units - 1);
        for (size_t k = 0; k < sizeof(T); ++k)
            if (spare[k] != 0xA5) abort();
    }
}

template <class S>
std::vector<S> Units(const uint8_t* data, size_t size) {
    std::vector<S> v(size / sizeof(S));
    if (!v.empty()) std::memcpy(v.data(), data, v.size() * sizeof(S));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t choice = data[0], sizeByte = data[1], limitByte = data[2];
    data += 3;
    size -= 3;
    const bool terminate = choice & 0x10;
    const uint32_t stepFlags = (choice >> 5) & 3;
    const uint32_t stepLimit = limitByte == 255 ? 0xFFFFFFFFu : limitByte;

    switch (choice & 3) {
    case 0: {  // UTF-8 source
        const Model m = FromUTF8(data, size);
        CheckWrapper<uint8_t, uint16_t, Encode16>(k8to16, m, data, size, sizeByte, limitByte,
                                                  terminate);
        if (m.wellFormed) RoundTrip(k8to16, k16to8, data, size);
        CheckStep<uint8_t, uint16_t>(ConvertUTF8toUTF16, data, size, stepFlags, stepLimit, false);
        CheckStep<uint8_t, uint32_t>(ConvertUTF8toUTF32, data, size, stepFlags, stepLimit, false);
        break;
    }
    case 1: {  // UTF-16 source, to UTF-8
        const auto v = Units<uint16_t>(data, size);
        const Model m = FromUTF16(v.data(), v.size());
        CheckWrapper<uint16_t, uint8_t, Encode8>(k16to8, m, v.data(), v.size(), sizeByte,
                                                 limitByte, terminate);
        if (m.wellFormed) RoundTrip(k16to8, k8to16, v.data(), v.size());
        CheckStep<uint16_t, uint8_t>(ConvertUTF16toUTF8, v.data(), v.size(), stepFlags, stepLimit,
                                     false);
        break;
    }
    case 2: {  // UTF-32 source
        const auto v = Units<uint32_t>(data, size);
        const Model m = FromUTF32(v.data(), v.size());
        CheckWrapper<uint32_t, uint16_t, Encode16>(k32to16, m, v.data(), v.size(), sizeByte,
                                                   limitByte, terminate);
        if (m.wellFormed) RoundTrip(k32to16, k16to32, v.data(), v.size());
        CheckStep<uint32_t, uint16_t>(ConvertUTF32toUTF16, v.data(), v.size(), stepFlags,
                                      stepLimit, true);
        CheckStep<uint32_t, uint8_t>(ConvertUTF32toUTF8, v.data(), v.size(), stepFlags, stepLimit,
                                     false);
        break;
    }
    default: {  // UTF-16 source, to UTF-32
        const auto v = Units<uint16_t>(data, size);
        const Model m = FromUTF16(v.data(), v.size());
        CheckWrapper<uint16_t, uint32_t, Encode32>(k16to32, m, v.data(), v.size(), sizeByte,
                                                   limitByte, terminate);
        if (m.wellFormed) RoundTrip(k16to32, k32to16, v.data(), v.size());
        CheckStep<uint16_t, uint32_t>(ConvertUTF16toUTF32, v.data(), v.size(), stepFlags,
                                      stepLimit, false);
        break;
    }
    }
    return 0;
}
