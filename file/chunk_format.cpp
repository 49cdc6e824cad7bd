// The chunk file header, formatting, and the space policy for regions of a store.
#include "file/chunk_format.h"

#include <algorithm>
#include <cstring>

namespace ftchunk {

TSError CheckHeader(const uint8_t* bytes, uint64_t streamSize, HeaderInfo* out) {
    // The size is tested before any byte is looked at, because the buffer may hold fewer than 20
    // bytes.
    if (streamSize < kHeaderSize) return kFTErrNotChunkFile;
    if (std::memcmp(bytes + kHeaderMagic, "CHNK", 4) != 0) return kFTErrNotChunkFile;
    HeaderInfo h;
    h.headerSize = GetBE32(bytes + kHeaderSizeField);
    h.directoryOffset = GetBE32(bytes + kHeaderDirectory);
    h.entrySize = GetBE32(bytes + kHeaderEntrySize);
    h.entryCount = GetBE32(bytes + kHeaderCount);
    if (h.headerSize < kHeaderSize || h.entrySize < kEntrySize || h.entryCount == 0) {
        return kFTErrNotChunkFile;
    }
    // The header ends where the directory may begin at the earliest, which also bounds it.
    if (h.directoryOffset < h.headerSize) return kFTErrNotChunkFile;
    // With a directory at 20 and ten entries of 80 bytes, end is 820, so a stream of 819 bytes is
    // refused. Even with all three fields at their 32-bit maximum the sum fits in 64 bits.
    uint64_t end = uint64_t(h.directoryOffset) + uint64_t(h.entrySize) * h.entryCount;
    if (end > streamSize) return kFTErrNotChunkFile;
    if (out) *out = h;
    return kTSNoError;
}

TSError ReadHeader(ChunkStore& store, HeaderInfo* out) {
    uint64_t size = 0;
    TSError e = store.GetSize(&size);
    if (e != kTSNoError) return e;
    // A short store is reported as not being a chunk file, instead of failing in the read below.
    if (size < kHeaderSize) return kFTErrNotChunkFile;
    uint8_t bytes[kHeaderSize];
    e = store.Read(0, bytes, kHeaderSize);
    if (e != kTSNoError) return e;
    return CheckHeader(bytes, size, out);
}

bool BytesAreChunky(const uint8_t* bytes, uint64_t size, uint32_t* count) {
    HeaderInfo h;
    bool chunky = bytes && CheckHeader(bytes, size, &h) == kTSNoError;
    if (count) *count = chunky ? h.entryCount : 0;
    return chunky;
}

uint32_t FormatCount(uint32_t count) {
    return count >= 1 && count <= kMaxFormatCount ? count : kDefaultCount;
}

TSError Format(ChunkStore& store, uint32_t count) {
    uint64_t size = 0;
    TSError e = store.GetSize(&size);
    if (e != kTSNoError) return e;
    // Existing contents are never overwritten: a store with even one byte in it is refused.
    if (size != 0) return kFTErrNotChunkFile;
    count = FormatCount(count);
    // FormatCount has limited the count to 1000, so this is at most 80000 bytes. A request for 0
    // or 1001 slots becomes 10, giving an 800-byte directory and a store of 820 bytes.
    uint32_t directory = kEntrySize * count;
    uint8_t* zeros = static_cast<uint8_t*>(MemoryAllocateClear(directory));
    if (!zeros) return kTSErrMemory;
    uint8_t header[kHeaderSize];
    std::memcpy(header, "CHNK", 4);
    PutBE32(header + kHeaderSizeField, kHeaderSize);
    PutBE32(header + kHeaderDirectory, kHeaderSize);
    PutBE32(header + kHeaderEntrySize, kEntrySize);
    PutBE32(header + kHeaderCount, count);
    e = store.SetSize(kHeaderSize + directory);
    if (e == kTSNoError) e = store.Write(0, header, kHeaderSize);
    if (e == kTSNoError) e = store.Write(kHeaderSize, zeros, directory);
    MemoryDeallocate(zeros);
    return e;
}

namespace {

// Copies length bytes from one place of the store to another, then writes zeros up to
// total, through one scratch block.
TSError MoveRegion(ChunkStore& store, uint64_t from, uint64_t to, uint32_t length, uint32_t total,
                   uint8_t* scratch, uint32_t scratchSize) {
    // Copying runs forward in blocks: 50000 bytes through a 32768-byte scratch go as 32768 and
    // then 17232. The scratch size must not be zero, or the loop would not advance, and the target
    // must not overlap source bytes still to be read.
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min(scratchSize, length - done);
        TSError e = store.Read(from + done, scratch, n);
        if (e == kTSNoError) e = store.Write(to + done, scratch, n);
        if (e != kTSNoError) return e;
        done += n;
    }
    std::memset(scratch, 0, scratchSize);
    for (uint32_t done = length; done < total;) {
        uint32_t n = std::min(scratchSize, total - done);
        TSError e = store.Write(to + done, scratch, n);
        if (e != kTSNoError) return e;
        done += n;
    }
    return kTSNoError;
}

}  // namespace

TSError Resize(ChunkStore& store, uint32_t offset, uint32_t oldLength, uint32_t newLength,
               uint32_t* newOffset) {
    *newOffset = newLength ? offset : 0;
    // Offset 0 lies in the header, so it can only stand for a region without data.
    if (offset == 0 && oldLength != 0) return kFTErrNotChunkFile;
    if (oldLength == newLength) {
        *newOffset = offset;
        return kTSNoError;
    }
    uint64_t eof = 0;
    TSError e = store.GetSize(&eof);
    if (e != kTSNoError) return e;
    uint64_t oldEnd = uint64_t(offset) + oldLength;
    if (oldLength && oldEnd > eof) return kFTErrNotChunkFile;
    // The last region needs no copy. At offset 820 with length 100 in a 920-byte store, a new
    // length of 300 just sets the size to 1120, and a new length of 0 cuts the store back to 820.
    if (oldLength && oldEnd == eof) {
        uint64_t end = uint64_t(offset) + newLength;
        if (end > kMaxEnd) return kFTErrPosition;
        return store.SetSize(end);
    }
    if (newLength < oldLength) return kTSNoError;  // the tail stays behind as dead space
    // From here the region grows and newLength is above zero, so the scratch block is not empty.
    // An empty region also comes this way and gets its first space at the end.
    if (eof + newLength > kMaxEnd) return kFTErrPosition;
    uint32_t scratchSize = std::min(newLength, kScratchMax);
    auto* scratch = static_cast<uint8_t*>(MemoryAllocate(scratchSize));
    if (!scratch) return kTSErrMemory;
    // The store is extended first, then filled. If the region at 820 with length 100 grows to 300
    // in a 2000-byte store, the size becomes 2300, 100 bytes are copied to 2000 and zeros fill
    // 2100 to 2299. The old bytes stay behind unused.
    e = store.SetSize(eof + newLength);
    if (e == kTSNoError)
        e = MoveRegion(store, offset, eof, oldLength, newLength, scratch, scratchSize);
    MemoryDeallocate(scratch);
    // The old region has not been written to, so after a failure the caller is pointed back to it.
    if (e != kTSNoError) {
        *newOffset = oldLength ? offset : 0;
        return e;
    }
    *newOffset = uint32_t(eof);
    return kTSNoError;
}

TSError CutName(const uint8_t* name, uint32_t length, uint32_t* cut) {
    *cut = 0;
    // An empty name is how Lookup finds a free slot, so no chunk may have one. The NUL test covers
    // the whole name, including any part beyond the cut; a 70-byte name without NUL is cut to 63,
    // leaving room for the terminator.
    if (length == 0 || std::memchr(name, 0, length)) return kFTErrBadName;
    *cut = std::min(length, kNameMax);
    return kTSNoError;
}

}  // namespace ftchunk
