// The datagram checksum: CRC-16/KERMIT, one table lookup per byte.
#include <array>

#include "session/datagram.h"
#include "tessera/internal/session.h"

namespace session {
namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t CrcUpdate(uint16_t crc, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) crc = uint16_t((crc >> 8) ^ kTable[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

uint16_t DatagramChecksum(const uint8_t* datagram, uint32_t length) {
    static const uint8_t kZero[2] = {0, 0};
    uint16_t crc = CrcUpdate(0, datagram, 2);
    crc = CrcUpdate(crc, kZero, 2);
    crc = CrcUpdate(crc, datagram + 4, length - 4);
    return crc ? crc : 0xFFFF;
}

}  // namespace session

extern "C" TS_API uint16_t _ChecksumData(const void* bytes, uint16_t length) {
    const uint16_t crc = length ? session::CrcUpdate(0, static_cast<const uint8_t*>(bytes), length) : 0;
    return crc ? crc : 0xFFFF;
}
