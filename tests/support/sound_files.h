// Builds sound files in memory for tests, fuzz seeds and benchmarks: AIFF, AIFC, WAVE in
// both byte orders, and 'snd ' data.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tstest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v, bool big) {
    if (big) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    } else {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
}

inline void Put32(Bytes& b, uint32_t v, bool big) {
    Put16(b, uint16_t(big ? v >> 16 : v), big);
    Put16(b, uint16_t(big ? v : v >> 16), big);
}

inline void PutId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(id[i]));
}

inline void PutChunk(Bytes& b, const char* id, const Bytes& body, bool big) {
    PutId(b, id);
    Put32(b, uint32_t(body.size()), big);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
}

// 80-bit extended of a whole number of hertz.
inline void PutExtended(Bytes& b, uint32_t hertz) {
    int exponent = 0;
    uint64_t mantissa = hertz;
    if (hertz) {
        while (!(mantissa & (uint64_t(1) << 63))) {
            mantissa <<= 1;
            ++exponent;
        }
        Put16(b, uint16_t(16383 + 63 - exponent), true);
    } else {
        Put16(b, 0, true);
    }
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(mantissa >> (56 - 8 * i)));
}

inline Bytes Container(const char* magic, const char* type, const Bytes& chunks, bool big) {
    Bytes b;
    PutId(b, magic);
    Put32(b, uint32_t(chunks.size() + 4), big);
    PutId(b, type);
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

struct AiffSpec {
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t hertz = 22050;
    const char* compression = nullptr;  // AIFC when set: "NONE" or "ima4"
    uint32_t ssndOffset = 0;
};

// samples: the sample bytes exactly as the file holds them.
inline Bytes Aiff(const AiffSpec& s, const Bytes& samples) {
    Bytes comm;
    Put16(comm, s.channels, true);
    const uint32_t frameBytes = s.channels * (s.bits / 8 ? s.bits / 8 : 1);
    Put32(comm, frameBytes ? uint32_t(samples.size() / frameBytes) : 0, true);
    Put16(comm, s.bits, true);
    PutExtended(comm, s.hertz);
    if (s.compression) {
        PutId(comm, s.compression);
        comm.push_back(0);  // empty name
        comm.push_back(0);
    }
    Bytes ssnd;
    Put32(ssnd, s.ssndOffset, true);
    Put32(ssnd, 0, true);
    ssnd.insert(ssnd.end(), samples.begin(), samples.end());
    Bytes chunks;
    PutChunk(chunks, "COMM", comm, true);
    PutChunk(chunks, "SSND", ssnd, true);
    return Container("FORM", s.compression ? "AIFC" : "AIFF", chunks, true);
}

struct WaveSpec {
    bool big = false;  // RIFX
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t hertz = 22050;
};

inline Bytes Wave(const WaveSpec& s, const Bytes& samples) {
    Bytes fmt;
    Put16(fmt, s.tag, s.big);
    Put16(fmt, s.channels, s.big);
    Put32(fmt, s.hertz, s.big);
    Put32(fmt, s.hertz * s.channels * (s.bits / 8), s.big);
    Put16(fmt, uint16_t(s.channels * (s.bits / 8)), s.big);
    Put16(fmt, s.bits, s.big);
    Bytes chunks;
    PutChunk(chunks, "fmt ", fmt, s.big);
    PutChunk(chunks, "data", samples, s.big);
    return Container(s.big ? "RIFX" : "RIFF", "WAVE", chunks, s.big);
}

// 16-bit samples as bytes in either order.
inline Bytes Samples16(const std::vector<int16_t>& v, bool big) {
    Bytes b;
    for (int16_t s : v) Put16(b, uint16_t(s), big);
    return b;
}

// A sine of that many samples, amplitude 12000, period 50 samples.
inline std::vector<int16_t> Sine(size_t count) {
    std::vector<int16_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = int16_t(12000 * std::sin(double(i) * 2 * M_PI / 50));
    return v;
}

// 'snd ' resource of format 1 with one sound command pointing at a standard (8-bit) or
// extended (16-bit) sound header, all big-endian; samples as the file holds them.
inline Bytes SndResource(uint32_t rate, uint16_t bits, const Bytes& samples) {
    Bytes b;
    Put16(b, 1, true);       // format 1
    Put16(b, 1, true);       // one modifier
    Put16(b, 5, true);       // sampled synthesiser
    Put32(b, 0, true);
    Put16(b, 1, true);       // one command
    Put16(b, 0x8051, true);  // buffer command with its data-offset bit
    Put16(b, 0, true);
    Put32(b, 20, true);      // the header follows the 20 bytes before it
    Bytes header;
    Put32(header, 0, true);  // sample pointer
    Put32(header, bits == 8 ? uint32_t(samples.size()) : 1, true);  // length or channels
    Put32(header, rate, true);
    Put32(header, 0, true);  // loop start
    Put32(header, 0, true);  // loop end
    header.push_back(bits == 8 ? 0x00 : 0xFF);
    header.push_back(60);    // base note
    if (bits != 8) {
        Put32(header, uint32_t(samples.size() / 2), true);  // frames
        header.resize(48, 0);
        Put16(header, bits, true);
        header.resize(64, 0);
    }
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

}  // namespace tstest
