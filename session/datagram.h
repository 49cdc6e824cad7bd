// The session datagram on plain bytes: what the element functions do to an element's data.
#pragma once
#include <cstddef>
#include <cstdint>

namespace session {

// CRC-16/KERMIT continued over more bytes.
uint16_t CrcUpdate(uint16_t crc, const uint8_t* bytes, size_t length);

// The checksum a datagram of at least 4 bytes carries: the CRC with the checksum field
// counted as 0, and 0xFFFF in place of 0. The bytes are not changed.
uint16_t DatagramChecksum(const uint8_t* datagram, uint32_t length);

// Scrambles (or unscrambles) any number of bytes in place.
void Scramble(uint8_t* bytes, size_t length, bool scramble);

// Writes a checksummed, scrambled datagram into data and returns its length: the payload
// is cut to what fits in min(capacity, 1492) bytes. A capacity below 16 writes nothing and
// returns 0. The payload may already lie at data + 16.
uint32_t DatagramBuild(uint8_t* data, uint32_t capacity, uint32_t stamp, uint16_t kind,
                       uint32_t thisID, uint32_t recvID, uint32_t doneID, const void* payload,
                       uint32_t payloadLength);

// Whether unscrambled bytes form a well-formed session datagram.
bool DatagramValid(const uint8_t* data, uint32_t length);

// Edits of a stored datagram; the checksum is recomputed when the datagram carries one.
// Datagrams shorter than the header are left alone.
void DatagramSetDone(uint8_t* data, uint32_t length, uint32_t doneID, bool scrambled);
void DatagramSetTag(uint8_t* data, uint32_t length, uint16_t tag, bool scrambled);

// Steps the leader tag to its next value and returns it.
uint16_t LeaderTagStep();

// Copies up to capacity payload bytes of an unscrambled datagram; returns the count.
uint32_t DatagramPayload(const uint8_t* data, uint32_t length, void* destination,
                         uint32_t capacity);

}  // namespace session
