// The datagram scrambler: every byte is XORed with a fixed key stream that depends only
// on its position. XOR is its own inverse, so both directions are the same operation and
// undo each other exactly for every length. It hides nothing from anyone who has this
// file; all members of a session simply have to use the same stream.
#include <array>
#include <cstring>

#include "session/datagram.h"
#include "tessera/internal/session.h"

namespace session {
namespace {

constexpr size_t kStreamSize = 2048;  // longer than any datagram; longer inputs repeat it

constexpr std::array<uint8_t, kStreamSize> MakeStream() {
    std::array<uint8_t, kStreamSize> stream{};
    uint32_t x = 0x7E55E2A1u;  // xorshift32
    for (auto& byte : stream) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = uint8_t(x >> 24);
    }
    return stream;
}

constexpr std::array<uint8_t, kStreamSize> kStream = MakeStream();

// XORs a run of at most kStreamSize bytes with the start of the stream, a word at a time.
inline void XorWords(uint8_t* __restrict bytes, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word, key;
        std::memcpy(&word, bytes + i, 8);
        std::memcpy(&key, kStream.data() + i, 8);
        word ^= key;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < length; ++i) bytes[i] ^= kStream[i];
}

__attribute__((target("avx2"))) void XorRunAvx2(uint8_t* __restrict bytes, size_t length) {
    XorWords(bytes, length);
}

void XorRunPlain(uint8_t* __restrict bytes, size_t length) { XorWords(bytes, length); }

// Chosen once by asking the processor, not through an ifunc: resolvers run while the
// program is still being relocated, before the sanitizers' runtimes are up.
void XorRun(uint8_t* bytes, size_t length) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        XorRunAvx2(bytes, length);
    else
        XorRunPlain(bytes, length);
}

}  // namespace

void Scramble(uint8_t* bytes, size_t length, bool /*scramble*/) {
    for (size_t done = 0; done < length; done += kStreamSize)
        XorRun(bytes + done, length - done < kStreamSize ? length - done : kStreamSize);
}

}  // namespace session

extern "C" TS_API void _EncryptData(void* bytes, uint16_t length, uint8_t direction) {
    if (length) session::Scramble(static_cast<uint8_t*>(bytes), length, direction != 0);
}
