// Field offsets of an Address body and readers for them, shared by the address files.
#pragma once

#include <cstdint>
#include <cstring>

#include "tessera/net.h"

namespace tessera::net {

// Offsets inside Address::body (the record's offset minus the 4-byte length).
constexpr uint32_t kFamilyOffset = 0;
constexpr uint32_t kPortOffset = 2;
constexpr uint32_t kHostOffset = 4;
constexpr uint32_t kTCPIPPadOffset = 8;
constexpr uint32_t kTCPIPPadSize = 8;
constexpr uint32_t kNetworkOffset = 2;
constexpr uint32_t kNodeOffset = 4;
constexpr uint32_t kSocketOffset = 5;
constexpr uint32_t kTypeOffset = 6;

constexpr uint16_t FromNet16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
constexpr uint16_t ToNet16(uint16_t v) { return FromNet16(v); }
constexpr uint32_t FromNet32(uint32_t v) { return __builtin_bswap32(v); }
constexpr uint32_t ToNet32(uint32_t v) { return __builtin_bswap32(v); }

// The family: the big-endian type field masked with 0x0FFF.
inline uint16_t Family(const Address* a) {
    return static_cast<uint16_t>(((a->body[kFamilyOffset] << 8) | a->body[kFamilyOffset + 1]) & 0x0FFF);
}

inline void StoreFamily(Address* a, uint16_t family) {
    a->body[kFamilyOffset] = static_cast<uint8_t>(family >> 8);
    a->body[kFamilyOffset + 1] = static_cast<uint8_t>(family);
}

// Port, host and network number as stored (network byte order).
inline uint16_t Port(const Address* a) {
    uint16_t v;
    std::memcpy(&v, a->body + kPortOffset, sizeof v);
    return v;
}

inline uint32_t Host(const Address* a) {
    uint32_t v;
    std::memcpy(&v, a->body + kHostOffset, sizeof v);
    return v;
}

inline uint16_t Network(const Address* a) {
    uint16_t v;
    std::memcpy(&v, a->body + kNetworkOffset, sizeof v);
    return v;
}

}  // namespace tessera::net
