#include <cstring>

#include "core/indirect_codec.h"

// Run-length packets over units of one or two bytes:
//   0x00..0x7F  h + 1 literal units follow
//   0x81..0xFF  one unit follows, repeated 257 - h times
//   0x80        no-op
// The encoder writes runs of 3 to 126 and literals of up to 127 units; the decoder
// also takes the rest of the range, as standard PackBits data uses it.

namespace {

template <uint32_t Unit>
bool Same(const unsigned char* input, uint64_t i, uint64_t j) {
    return std::memcmp(input + i * Unit, input + j * Unit, Unit) == 0;
}

template <uint32_t Unit>
class Packer {
public:
    Packer(const char* input, uint32_t size, char* output)
        : in_(reinterpret_cast<const unsigned char*>(input)), units_(size / Unit), out_(output) {}

    uint64_t Run() {
        uint64_t i = 0;
        while (i < units_) i = StartsRun(i) ? EmitRuns(i) : EmitLiteral(i);
        return written_;
    }

private:
    bool StartsRun(uint64_t i) const {
        return units_ - i >= 3 && Same<Unit>(in_, i, i + 1) && Same<Unit>(in_, i + 1, i + 2);
    }

    uint64_t EmitRuns(uint64_t i) {
        uint64_t end = i + 3;
        while (end < units_ && Same<Unit>(in_, end, i)) ++end;
        uint64_t count = end - i;
        while (count > 252) {
            EmitRun(i, 126);
            count -= 126;
        }
        if (count > 126) {
            uint64_t first = (count + 1) / 2;
            EmitRun(i, first);
            count -= first;
        }
        EmitRun(i, count);
        return end;
    }

    void EmitRun(uint64_t unit, uint64_t count) {
        out_[written_++] = char(257 - count);
        Copy(unit, 1);
    }

    // A literal stops at 127 units, at the end, or once its last three units are equal.
    uint64_t EmitLiteral(uint64_t start) {
        uint64_t n = 0;
        do {
            ++n;
        } while (n < 127 && start + n < units_ &&
                 !(n >= 3 && Same<Unit>(in_, start + n - 1, start + n - 2) &&
                   Same<Unit>(in_, start + n - 2, start + n - 3)));
        out_[written_++] = char(n - 1);
        Copy(start, n);
        return start + n;
    }

    void Copy(uint64_t unit, uint64_t count) {
        std::memcpy(out_ + written_, in_ + unit * Unit, count * Unit);
        written_ += count * Unit;
    }

    const unsigned char* in_;
    uint64_t units_;
    char* out_;
    uint64_t written_ = 0;
};

// Walks the packets once to check them and size the output; the second walk
// writes into exactly that much.
TSError MeasurePackets(const unsigned char* in, uint32_t size, uint32_t unit, uint64_t* total) {
    uint64_t p = 0;
    *total = 0;
    while (p < size) {
        unsigned h = in[p];
        if (h == 0x80) {
            ++p;
        } else if (h > 0x80) {
            if (p + 1 + unit > size) return kTSErrState;
            *total += uint64_t(257 - h) * unit;
            p += 1 + unit;
        } else {
            uint64_t length = uint64_t(h + 1) * unit;
            if (p + 1 + length > size) return kTSErrState;
            *total += length;
            p += 1 + length;
        }
    }
    return kTSNoError;
}

void Unpack(const unsigned char* in, uint32_t size, uint32_t unit, char* out) {
    uint64_t p = 0;
    while (p < size) {
        unsigned h = in[p++];
        if (h == 0x80) continue;
        if (h > 0x80) {
            for (unsigned k = 0; k < 257 - h; ++k, out += unit) std::memcpy(out, in + p, unit);
            p += unit;
        } else {
            uint64_t length = uint64_t(h + 1) * unit;
            std::memcpy(out, in + p, length);
            out += length;
            p += length;
        }
    }
}

}  // namespace

TSError IndirectPackRuns(const char* input, uint32_t size, uint32_t unit, Indirect* output) {
    *output = nullptr;
    if (size % unit != 0) return kTSErrState;
    // Every packet but the last covers at least three units, and runs shrink.
    uint64_t bound = uint64_t(size) + size / unit / 3 + 2;
    if (bound > UINT32_MAX) return kTSErrMemory;
    Indirect out = IndirectAllocate(uint32_t(bound));
    if (!out) return kTSErrMemory;
    uint64_t written = unit == 1 ? Packer<1>(input, size, *out).Run() : Packer<2>(input, size, *out).Run();
    IndirectSetSize(out, uint32_t(written));  // shrinking cannot fail
    *output = out;
    return kTSNoError;
}

TSError IndirectUnpackRuns(const char* input, uint32_t size, uint32_t unit, Indirect* output) {
    *output = nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(input);
    uint64_t total;
    TSError err = MeasurePackets(in, size, unit, &total);
    if (err != kTSNoError) return err;
    if (total > IndirectExpandCap()) return kTSErrMemory;
    Indirect out = IndirectAllocate(uint32_t(total));
    if (!out) return kTSErrMemory;
    Unpack(in, size, unit, *out);
    *output = out;
    return kTSNoError;
}
