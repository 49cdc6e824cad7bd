#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/sys_memory.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

IndirectBusyProc gIndirectBusy = nullptr;

namespace {

SysHandleRecord* Record(Indirect h) { return SysHandleRecordOf(h); }

// The bytes an edit puts into a buffer. When they lie inside that same buffer
// (IndirectAppend(h, h), or a pointer into *h), resizing and moving would change
// or free them, so the edit works from a copy.
class Incoming {
public:
    Incoming(Indirect h, const void* data, uint32_t count)
        : bytes_(static_cast<const char*>(data)), count_(count) {
        if (count_ == 0 || !Inside(Record(h), bytes_)) return;
        copy_ = static_cast<char*>(MemoryAllocate(count_));
        if (copy_) std::memcpy(copy_, bytes_, count_);
        bytes_ = copy_;
    }
    ~Incoming() {
        if (copy_) MemoryDeallocate(copy_);
    }
    Incoming(const Incoming&) = delete;
    Incoming& operator=(const Incoming&) = delete;

    bool Ready() const { return count_ == 0 || bytes_ != nullptr; }
    const char* Bytes() const { return bytes_; }

private:
    static bool Inside(const SysHandleRecord* record, const char* p) {
        std::less<const char*> before;
        return !before(p, record->data) && before(p, record->data + record->capacity);
    }

    const char* bytes_;
    uint32_t count_;
    char* copy_ = nullptr;
};

// Replaces [offset, offset + length) by count bytes: every edit but the shuffle.
// Sizes are worked out in 64 bits, so no offset or count can wrap.
TSError SpliceBytes(Indirect h, uint32_t offset, uint32_t length, const void* data, uint32_t count) {
    if (!h) return kTSErrParam;
    SysHandleRecord* record = Record(h);
    if (record->locked) return kTSErrState;
    if (count && !data) return kTSErrParam;
    uint64_t size = record->size;
    if (offset > size || length > size - offset) return kTSErrState;
    uint64_t newSize = size - length + count;
    if (newSize > UINT32_MAX) return kTSErrMemory;
    Incoming incoming(h, data, count);
    if (!incoming.Ready()) return kTSErrMemory;
    if (count > length && !SysHandleSetSize(h, uint32_t(newSize))) return kTSErrMemory;
    char* bytes = *h;
    uint64_t tail = size - offset - length;
    if (tail && count != length) std::memmove(bytes + offset + count, bytes + offset + length, tail);
    if (count) std::memcpy(bytes + offset, incoming.Bytes(), count);
    if (count < length) SysHandleSetSize(h, uint32_t(newSize));  // shrinking cannot fail
    return kTSNoError;
}

const char* BytesOf(Indirect source) { return source ? *source : nullptr; }

}  // namespace

// No master pointers to preallocate here: handles come from the host allocator.
TSError IndirectPreflight(uint32_t) { return kTSNoError; }

Indirect IndirectAllocate(uint32_t size) { return SysHandleNew(size, false); }

Indirect IndirectAllocateClear(uint32_t size) { return SysHandleNew(size, true); }

// Temporary memory is the same allocator.
Indirect IndirectAllocateTempMem(uint32_t size) { return SysHandleNew(size, false); }

Indirect IndirectInitialize(const void* data, uint32_t size) {
    if (size && !data) return nullptr;
    Indirect h = SysHandleNew(size, false);
    if (h && size) std::memcpy(*h, data, size);
    return h;
}

Indirect IndirectDuplicate(Indirect h) {
    if (!h) return nullptr;
    return IndirectInitialize(*h, Record(h)->size);
}

// A buffer that backs an open in-memory file stays until its owner frees it.
void IndirectDeallocate(Indirect h) {
    if (!h) return;
    if (gIndirectBusy && gIndirectBusy(h)) return;
    SysHandleDispose(h);
}

uint32_t IndirectGetSize(Indirect h) { return h ? Record(h)->size : 0; }

uint8_t IndirectGetLock(Indirect h) { return h ? Record(h)->locked : 0; }

uint8_t IndirectSetLock(Indirect h, uint8_t lock) {
    if (!h) return 0;
    uint8_t previous = Record(h)->locked;
    Record(h)->locked = lock ? 1 : 0;
    return previous;
}

TSError IndirectSetSize(Indirect h, uint32_t size) {
    if (!h) return kTSErrParam;
    if (Record(h)->locked) return kTSErrState;
    return SysHandleSetSize(h, size) ? kTSNoError : kTSErrMemory;
}

TSError _IndirectValidate(Indirect) { return kTSNoError; }

TSError IndirectAppend(Indirect h, Indirect source) {
    // The source size is read before the buffer grows: h may be its own source.
    uint32_t count = IndirectGetSize(source);
    return IndirectAppendData(h, BytesOf(source), count);
}

TSError IndirectAppendData(Indirect h, const void* data, uint32_t count) {
    return SpliceBytes(h, h ? Record(h)->size : 0, 0, data, count);
}

TSError IndirectReplace(Indirect h, Indirect source) {
    return IndirectReplaceData(h, BytesOf(source), IndirectGetSize(source));
}

TSError IndirectReplaceData(Indirect h, const void* data, uint32_t count) {
    return SpliceBytes(h, 0, IndirectGetSize(h), data, count);
}

TSError IndirectInsert(Indirect h, Indirect source) {
    return IndirectInsertData(h, BytesOf(source), IndirectGetSize(source));
}

TSError IndirectInsertData(Indirect h, const void* data, uint32_t count) {
    return SpliceBytes(h, 0, 0, data, count);
}

TSError IndirectSplice(Indirect h, uint32_t offset, uint32_t length, Indirect source) {
    return SpliceBytes(h, offset, length, BytesOf(source), IndirectGetSize(source));
}

TSError IndirectSpliceData(Indirect h, uint32_t offset, uint32_t length, const void* data,
                           uint32_t count) {
    return SpliceBytes(h, offset, length, data, count);
}

// Swaps [offset, offset + lengthA) with the lengthB bytes after it. The size stays,
// so a locked buffer may be shuffled. The smaller range waits in a scratch buffer.
TSError IndirectShuffle(Indirect h, uint32_t offset, uint32_t lengthA, uint32_t lengthB) {
    if (!h) return kTSErrParam;
    if (uint64_t(offset) + lengthA + lengthB > Record(h)->size) return kTSErrState;
    if (lengthA == 0 || lengthB == 0) return kTSNoError;
    uint32_t saved = std::min(lengthA, lengthB);
    char stack[256];
    char* scratch = saved <= sizeof stack ? stack : static_cast<char*>(MemoryAllocate(saved));
    if (!scratch) return kTSErrMemory;
    char* a = *h + offset;
    if (lengthA < lengthB) {
        std::memcpy(scratch, a, lengthA);
        std::memmove(a, a + lengthA, lengthB);
        std::memcpy(a + lengthB, scratch, lengthA);
    } else {
        std::memcpy(scratch, a + lengthA, lengthB);
        std::memmove(a + lengthB, a, lengthA);
        std::memcpy(a, scratch, lengthB);
    }
    if (scratch != stack) MemoryDeallocate(scratch);
    return kTSNoError;
}
