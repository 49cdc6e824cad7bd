// The datagram checksum: CRC-16/KERMIT, eight bytes per step through eight tables.
#include <array>

#include "session/datagram.h"
#include "tessera/internal/session.h"

namespace session {
namespace {

using Table = std::array<uint16_t, 256>;

// tables[k][b]: the CRC change of byte b followed by k zero bytes.
constexpr std::array<Table, 8> MakeTables() {
    std::array<Table, 8> tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte);
        // Bits are taken lowest first, so the shift goes right and the polynomial is in its
        // reflected form.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
        tables[0][byte] = crc;
    }
    for (int k = 1; k < 8; ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const uint16_t previous = tables[k - 1][byte];
            // Feeds one more zero byte through table 0, so each table follows from the one before
            // and k must rise from 1.
            tables[k][byte] = uint16_t((previous >> 8) ^ tables[0][previous & 0xFF]);
        }
    return tables;
}

// Being constexpr, the tables are built at compile time and are ready before any static
// initializer runs.
constexpr std::array<Table, 8> kTables = MakeTables();

}  // namespace

// Takes the running value, so data can be fed in pieces with the same result as in one call.
uint16_t CrcUpdate(uint16_t crc, const uint8_t* bytes, size_t length) {
    const auto& t = kTables;
    for (; length >= 8; bytes += 8, length -= 8) {
        // The old CRC is 16 bits wide and so affects just the first two bytes. Byte 0 has seven
        // bytes after it, hence table 7.
        const uint16_t x = uint16_t(crc ^ (bytes[0] | bytes[1] << 8));
        crc = uint16_t(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
                       t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]]);
    }
    for (; length; ++bytes, --length) crc = uint16_t((crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF]);
    return crc;
}

// Counts the checksum field at bytes 2 and 3 as zeros without changing the datagram. length must
// be at least 4, or length - 4 wraps.
uint16_t DatagramChecksum(const uint8_t* datagram, uint32_t length) {
    static const uint8_t kZero[2] = {0, 0};
    uint16_t crc = CrcUpdate(0, datagram, 2);
    crc = CrcUpdate(crc, kZero, 2);
    crc = CrcUpdate(crc, datagram + 4, length - 4);
    return crc ? crc : 0xFFFF;
}

}  // namespace session

// Counts the bytes as they stand, so a caller checking a datagram must zero its checksum field
// first. The result is never 0, which in a header means no checksum.
extern "C" TS_API uint16_t _ChecksumData(const void* bytes, uint16_t length) {
    const uint16_t crc = length ? session::CrcUpdate(0, static_cast<const uint8_t*>(bytes), length) : 0;
    return crc ? crc : 0xFFFF;
}
