// The datagram scrambler: every byte is XORed with a fixed key stream that depends only
// on its position. XOR is its own inverse, so both directions are the same operation and
// undo each other exactly for every length. It hides nothing from anyone who has this
// file; all members of a session simply have to use the same stream.
#include <array>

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

}  // namespace

void Scramble(uint8_t* bytes, size_t length, bool /*scramble*/) {
    size_t done = 0;
    while (done < length) {
        const size_t run = length - done < kStreamSize ? length - done : kStreamSize;
        for (size_t i = 0; i < run; ++i) bytes[done + i] ^= kStream[i];
        done += run;
    }
}

}  // namespace session

extern "C" TS_API void _EncryptData(void* bytes, uint16_t length, uint8_t direction) {
    if (length) session::Scramble(static_cast<uint8_t*>(bytes), length, direction != 0);
}
