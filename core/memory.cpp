/*
 * Forwards block allocation to the platform layer and wraps the C library's fill and move, plus
 * zlib's checksum, behind 32-bit byte counts.
 */
#include "tessera/core.h"

#include <zlib.h>

#include <cstring>

#include "platform/sys_memory.h"

void* MemoryAllocate(uint32_t size) { return SysBlockNew(size, false); }

void* MemoryAllocateClear(uint32_t size) { return SysBlockNew(size, true); }

void MemoryDeallocate(void* block) { SysBlockDispose(block); }

uint32_t MemoryGetSize(const void* block) { return SysBlockGetSize(block); }

// A zero count returns before p is touched, so p may then be null.
void MemoryClear(void* p, uint32_t count) {
    if (count) std::memset(p, 0, count);
}

void MemoryFill(void* p, uint8_t value, uint32_t count) {
    if (count) std::memset(p, value, count);
}

void MemoryCopy(void* destination, const void* source, uint32_t count) {
    // memmove rather than memcpy lets the two ranges overlap, which MemoryMove relies on.
    if (count) std::memmove(destination, source, count);
}

void MemoryMove(void* destination, const void* source, uint32_t count) {
    MemoryCopy(destination, source, count);
}

// zlib's CRC-32; its crc32 takes at most uInt bytes per call, which a u32 count fits.
uint32_t MemoryChecksum(const void* p, uint32_t count) {
    if (count == 0) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    return uint32_t(crc32(crc, static_cast<const Bytef*>(p), uInt(count)));
}
