// Host memory: fixed blocks with a size header, and relocatable handles.
#pragma once
#include <cstddef>
#include <cstdint>

// The master record a handle points at. `data` comes first, so a handle (char**)
// reaches the bytes with one dereference. `data` is never null.
struct SysHandleRecord {
    char* data;
    uint32_t size;
    size_t capacity;
    uint8_t locked;
};

// A count in 64 bits as a 32-bit size: anything beyond 32 bits becomes 0xFFFFFFFF.
inline uint32_t SysClamp32(uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n); }

// Fixed blocks: 16-byte aligned, null when memory runs out. Disposing null does nothing.
void* SysBlockNew(uint32_t size, bool clear);
void SysBlockDispose(void* block);
uint32_t SysBlockGetSize(const void* block);

// Handles: null when memory runs out. Disposing null does nothing.
char** SysHandleNew(uint32_t size, bool clear);
void SysHandleDispose(char** handle);
inline SysHandleRecord* SysHandleRecordOf(char** handle) {
    return reinterpret_cast<SysHandleRecord*>(handle);
}
// Resizes keeping the leading bytes; growing keeps room for later growth, so
// append loops stay linear. Returns false, with nothing changed, when memory runs
// out or when a locked handle would have to move. Shrinking never fails.
bool SysHandleSetSize(char** handle, uint32_t size);
// Exchanges the bytes of two unlocked handles (sizes and storage); never fails.
void SysHandleExchange(char** a, char** b);

// Test hook: the n-th allocation from now fails (blocks, handles and growing
// resizes each count once); then allocation works again. 0 turns it off.
void SysMemoryFailAfter(uint32_t n);
// Debug hook: every resize of an unlocked handle moves its bytes, so stale
// pointers into them show up under AddressSanitizer. Off by default: it makes
// append loops quadratic.
void SysMemoryMoveOnResize(bool on);
