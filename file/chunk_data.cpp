// A chunk's data region: bounds-checked reads and writes, and growth by the space policy.
#include "file/chunk_format.h"

namespace ftchunk {

// The directory may have been changed on the stream's side since it was loaded (the stream
// shortened, say), so every access checks the region again.
TSError Directory::Region(uint32_t index, uint32_t* offset, uint32_t* length) {
    *offset = 0;
    *length = 0;
    // Both outputs are already zero here, so a caller that fails never sees an old region.
    if (!Loaded() || index >= SlotCount()) return kFTErrNotChunkFile;
    Entry entry = Get(index);
    // An empty chunk owns no bytes, so its offset is not checked and the result is a successful 0,
    // 0.
    if (entry.length == 0) return kTSNoError;
    uint64_t size = 0;
    TSError e = store_.GetSize(&size);
    if (e != kTSNoError) return e;
    if (entry.offset < IndirectGetSize(header_) || uint64_t(entry.offset) + entry.length > size) {
        return kFTErrNotChunkFile;
    }
    *offset = entry.offset;
    *length = entry.length;
    return kTSNoError;
}

TSError Directory::ReadData(uint32_t index, uint32_t position, uint32_t count, void* buffer) {
    uint32_t offset, length;
    TSError e = Region(index, &offset, &length);
    if (e != kTSNoError) return e;
    // Positions count from the chunk's start, and a read is all or nothing: with length 10,
    // position 8 and count 3 end at 11 and fail.
    if (uint64_t(position) + count > length) return kFTErrPosition;
    if (count == 0) return kTSNoError;
    return store_.Read(uint64_t(offset) + position, buffer, count);
}

TSError Directory::WriteData(uint32_t index, uint32_t position, uint32_t count,
                             const void* buffer) {
    uint64_t end = uint64_t(position) + count;
    if (end > kMaxEnd) return kFTErrPosition;
    uint32_t offset, length;
    TSError e = Region(index, &offset, &length);
    if (e != kTSNoError) return e;
    if (end > length) {
        e = SetLength(index, uint32_t(end));
        // Growth may have moved the data, so the offset read before SetLength can no longer be
        // used.
        if (e == kTSNoError) e = Region(index, &offset, &length);
        if (e != kTSNoError) return e;
    }
    if (count == 0) return kTSNoError;
    return store_.Write(uint64_t(offset) + position, buffer, count);
}

TSError Directory::SetLength(uint32_t index, uint32_t length) {
    uint32_t offset, oldLength;
    TSError e = Region(index, &offset, &oldLength);
    if (e != kTSNoError) return e;
    uint32_t newOffset = 0;
    // The space is changed first and the slot after it, so a failed resize leaves the entry as it
    // was.
    e = Resize(store_, offset, oldLength, length, &newOffset);
    if (e != kTSNoError) return e;
    uint8_t* s = Slot(index);
    PutBE32(s + kEntryOffset, newOffset);
    PutBE32(s + kEntryLength, length);
    return WriteSlot(index);
}

// EntryStore presents one chunk as a store of its own, which lets a whole chunk file be nested
// inside it.
TSError EntryStore::Read(uint64_t offset, void* buffer, uint32_t count) {
    // This has to come before the cast, which would turn an offset of 0x100000005 into 5.
    if (offset > kMaxEnd) return kFTErrPosition;
    return dir_.ReadData(index_, uint32_t(offset), count, buffer);
}

TSError EntryStore::Write(uint64_t offset, const void* buffer, uint32_t count) {
    if (offset > kMaxEnd) return kFTErrPosition;
    return dir_.WriteData(index_, uint32_t(offset), count, buffer);
}

TSError EntryStore::GetSize(uint64_t* size) {
    // Region zeroes its outputs before it can fail, so the size is 0 on an error.
    uint32_t offset, length;
    TSError e = dir_.Region(index_, &offset, &length);
    *size = length;
    return e;
}

TSError EntryStore::SetSize(uint64_t size) {
    if (size > kMaxEnd) return kFTErrPosition;
    return dir_.SetLength(index_, uint32_t(size));
}

}  // namespace ftchunk
