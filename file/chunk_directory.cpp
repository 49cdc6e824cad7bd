// A loaded chunk file's directory: loading, lookups, and the changes to slots.
#include <algorithm>
#include <cstring>

#include "file/chunk_format.h"

namespace ftchunk {

namespace {

// Shared by every chunk file: numbers the tries of unique names.
uint32_t gUniqueCounter = 0;

// Only UniqueName uses this, on the prefix and suffix it is given.
bool HasUnsafeByte(const char* s) { return std::strpbrk(s, "/:\\%") != nullptr; }

// A half-open byte range: end is the first byte after the region. It is 64-bit so that offset plus
// length cannot wrap.
struct Span {
    uint64_t start, end;
};

}  // namespace

uint32_t Directory::EntrySize() const { return GetBE32(Header() + kHeaderEntrySize); }

// With nothing loaded the count is 0, so the loops over slots run zero times and lookups simply
// find nothing.
uint32_t Directory::SlotCount() const { return Loaded() ? GetBE32(Header() + kHeaderCount) : 0; }

// The pointer goes straight into the directory's buffer and the index is not checked. Growing the
// directory can move that buffer, so fetch the slot again after anything that may call Grow.
uint8_t* Directory::Slot(uint32_t index) const {
    return reinterpret_cast<uint8_t*>(*directory_) + uint64_t(index) * EntrySize();
}

// Every chunk's data and the directory are regions of their own: no two share a byte.
// Shared bytes would let a write to one chunk change another, and folders sharing one
// nested file would multiply a walk at every level.
TSError Directory::CheckSlots(uint64_t streamSize) const {
    uint32_t headerSize = IndirectGetSize(header_);
    uint32_t n = SlotCount();
    // One span more than there are slots, for the directory itself.
    uint64_t bytes = (uint64_t(n) + 1) * sizeof(Span);
    auto* regions = bytes <= UINT32_MAX ? static_cast<Span*>(MemoryAllocate(uint32_t(bytes)))
                                        : nullptr;
    if (!regions) return kTSErrMemory;
    uint32_t used = 0;
    uint32_t directory = GetBE32(Header() + kHeaderDirectory);
    regions[used++] = {directory, directory + uint64_t(EntrySize()) * n};
    TSError e = kTSNoError;
    for (uint32_t i = 0; i < n && e == kTSNoError; i++) {
        const uint8_t* s = Slot(i);
        // Lookup and Get call strlen on the name, so a terminator has to lie within the name
        // field.
        if (!std::memchr(s, 0, kNameField)) e = kFTErrNotChunkFile;
        // An empty name marks a free slot, whose other fields are not looked at.
        if (e != kTSNoError || s[0] == 0) continue;
        uint32_t offset = GetBE32(s + kEntryOffset);
        uint32_t length = GetBE32(s + kEntryLength);
        if (length == 0) {
            if (offset != 0) e = kFTErrNotChunkFile;
        } else if (offset < headerSize || uint64_t(offset) + length > streamSize) {
            e = kFTErrNotChunkFile;
        } else {
            regions[used++] = {offset, uint64_t(offset) + length};
        }
    }
    if (e == kTSNoError) {
        std::sort(regions, regions + used,
                  [](const Span& a, const Span& b) { return a.start < b.start; });
        // After sorting by start, comparing neighbours is enough. Regions 100-200 and 200-260 only
        // touch and pass; a second start of 199 would fail.
        for (uint32_t i = 1; i < used && e == kTSNoError; i++) {
            if (regions[i].start < regions[i - 1].end) e = kFTErrNotChunkFile;
        }
    }
    MemoryDeallocate(regions);
    return e;
}

TSError Directory::Load(uint32_t depth) {
    if (Loaded()) return kTSNoError;
    // Chunk files nest inside folder chunks, so the depth limit bounds how far a chain of them is
    // followed.
    if (depth > kMaxDepth) return kFTErrNotChunkFile;
    uint64_t size = 0;
    TSError e = store_.GetSize(&size);
    if (e != kTSNoError) return e;
    HeaderInfo h;
    e = ReadHeader(store_, &h);
    if (e != kTSNoError) return e;
    // CheckHeader bounds both by the stream, so both fit in 32 bits.
    uint32_t directorySize = h.entrySize * h.entryCount;
    header_ = IndirectAllocate(h.headerSize);
    directory_ = IndirectAllocate(directorySize);
    if (!header_ || !directory_) e = kTSErrMemory;
    if (e == kTSNoError) e = store_.Read(0, *header_, h.headerSize);
    if (e == kTSNoError) e = store_.Read(h.directoryOffset, *directory_, directorySize);
    // The header was read twice: a store that changed in between must not slip through.
    HeaderInfo again;
    if (e == kTSNoError) e = CheckHeader(Header(), size, &again);
    if (e == kTSNoError && std::memcmp(&again, &h, sizeof h) != 0) e = kFTErrNotChunkFile;
    if (e == kTSNoError) e = CheckSlots(size);
    // Either allocation may have succeeded alone; Unload drops both, so a failed load leaves no
    // half-built directory.
    if (e != kTSNoError) Unload();
    return e;
}

// Drops the copies in memory without writing anything to the store; changes have to be written by
// WriteHeader or WriteSlot beforehand.
void Directory::Unload() {
    IndirectDeallocate(header_);
    IndirectDeallocate(directory_);
    header_ = nullptr;
    directory_ = nullptr;
}

uint32_t Directory::InUseCount() const {
    uint32_t used = 0;
    for (uint32_t i = 0, n = SlotCount(); i < n; i++) used += Slot(i)[0] != 0;
    return used;
}

// A length of 0 matches the first free slot, which is how Create looks for room. On a miss the
// index is UINT32_MAX.
bool Directory::Lookup(const uint8_t* name, uint32_t length, uint32_t* index) const {
    if (index) *index = UINT32_MAX;
    if (length > kNameMax) return false;
    for (uint32_t i = 0, n = SlotCount(); i < n; i++) {
        const uint8_t* s = Slot(i);
        // Comparing lengths first keeps "ab" from matching "abc". The bytes must be equal, so case
        // matters.
        if (std::strlen(reinterpret_cast<const char*>(s)) == length &&
            std::memcmp(s, name, length) == 0) {
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

bool Directory::NthInUse(uint32_t n, uint32_t* index) const {
    for (uint32_t i = 0, count = SlotCount(); i < count; i++) {
        // n drops only at slots in use. With slots used, free, used and n = 1, slot 0 lowers n to
        // 0, slot 1 is skipped and slot 2 is the answer.
        if (Slot(i)[0] != 0 && n-- == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

// The result is a copy, so it stays usable when the directory's buffer moves later. The caller
// must pass an index below SlotCount.
Entry Directory::Get(uint32_t index) const {
    Entry e{};
    const uint8_t* s = Slot(index);
    e.nameLength = uint32_t(std::strlen(reinterpret_cast<const char*>(s)));
    std::memcpy(e.name, s, e.nameLength);
    e.flags = GetBE32(s + kEntryFlags);
    e.offset = GetBE32(s + kEntryOffset);
    e.length = GetBE32(s + kEntryLength);
    e.type = GetBE32(s + kEntryType);
    return e;
}

void Directory::Raw(uint32_t index, uint8_t out[kEntrySize]) const {
    std::memcpy(out, Slot(index), kEntrySize);
}

TSError Directory::WriteHeader() { return store_.Write(0, *header_, IndirectGetSize(header_)); }

TSError Directory::WriteSlot(uint32_t index) {
    // With the directory at offset 1000 and entries of 50 bytes, slot 3 is written at 1150.
    uint64_t at = GetBE32(Header() + kHeaderDirectory) + uint64_t(index) * EntrySize();
    return store_.Write(at, Slot(index), EntrySize());
}

// Doubles the directory: its region grows in place or moves to the end; the header learns
// the new offset before the new entries and the new count after them, so the file reads
// back whole after each write.
TSError Directory::Grow(uint32_t* slot) {
    uint32_t count = SlotCount();
    uint32_t oldOffset = GetBE32(Header() + kHeaderDirectory);
    uint64_t oldLength = uint64_t(EntrySize()) * count;
    uint64_t newLength = oldLength * 2;
    // This also keeps the casts to 32 bits below from losing anything.
    if (newLength > kMaxEnd) return kFTErrPosition;
    uint32_t newOffset = 0;
    TSError e = Resize(store_, oldOffset, uint32_t(oldLength), uint32_t(newLength), &newOffset);
    if (e != kTSNoError) return e;
    PutBE32(Header() + kHeaderDirectory, newOffset);
    e = WriteHeader();
    if (e != kTSNoError) {
        // The header in memory goes back to the old offset, so that it does not name a place the
        // failed write never recorded.
        PutBE32(Header() + kHeaderDirectory, oldOffset);
        return e;
    }
    // The buffer can already have the new size when an earlier try resized it and then failed on a
    // write, as the count was not raised then.
    if (IndirectGetSize(directory_) < newLength) {
        e = IndirectSetSize(directory_, uint32_t(newLength));
        if (e != kTSNoError) return e;
    }
    // Zeroed entries have empty names and so are free slots. Going from 8 slots to 16 clears slots
    // 8 to 15, and slot 8 is handed to the caller.
    std::memset(*directory_ + oldLength, 0, size_t(oldLength));
    e = store_.Write(newOffset, *directory_, uint32_t(newLength));
    if (e != kTSNoError) return e;
    PutBE32(Header() + kHeaderCount, count * 2);
    e = WriteHeader();
    if (e != kTSNoError) {
        PutBE32(Header() + kHeaderCount, count);
        return e;
    }
    *slot = count;
    // When the region grew in place, the old entries are still the live ones and must not be
    // wiped.
    if (newOffset == oldOffset) return kTSNoError;
    // The old entries are dead now: wipe them.
    uint32_t block = uint32_t(oldLength < kScratchMax ? oldLength : kScratchMax);
    auto* zeros = static_cast<uint8_t*>(MemoryAllocateClear(block));
    if (!zeros) return kTSErrMemory;
    for (uint64_t done = 0; done < oldLength && e == kTSNoError; done += block) {
        // The last piece may be shorter: 10000 bytes in blocks of 4096 are written as 4096, 4096
        // and 1808.
        uint32_t n = uint32_t(oldLength - done < block ? oldLength - done : block);
        e = store_.Write(oldOffset + done, zeros, n);
    }
    MemoryDeallocate(zeros);
    return e;
}

TSError Directory::Create(const uint8_t* name, uint32_t length, uint32_t flags, uint32_t type,
                          uint32_t folderCount, uint32_t* index) {
    if (index) *index = UINT32_MAX;
    uint32_t cut = 0;
    TSError e = CutName(name, length, &cut);
    if (e != kTSNoError) return e;
    // The test uses the cut length, so two long names that agree up to the cut count as the same
    // name. Nothing has been changed yet at this point.
    if (Lookup(name, cut, nullptr)) return kFTErrExists;
    uint32_t slot = 0;
    if (!Lookup(name, 0, &slot)) {
        e = Grow(&slot);
        if (e != kTSNoError) return e;
    }
    // The slot's address is taken only now because Grow may have moved the buffer.
    uint8_t* s = Slot(slot);
    std::memset(s, 0, EntrySize());
    std::memcpy(s, name, cut);
    flags &= kFlagExists | kFlagWritable | kFlagFolder | kFlagInvisible;
    // A folder is stored as a plain chunk until its nested file is formatted, and takes its
    // flags (the folder bit, a read-only one too) last: a folder slot never lacks its file.
    PutBE32(s + kEntryFlags, flags & ~kFlagFolder);
    PutBE32(s + kEntryType, type);
    e = WriteSlot(slot);
    if (e != kTSNoError) {
        // Clearing the slot in memory makes it free again, so the failed entry cannot be found by
        // Lookup.
        std::memset(Slot(slot), 0, EntrySize());
        return e;
    }
    if (flags & kFlagFolder) {
        // Formatting writes through the chunk, and WriteData and SetLength fill in this same
        // slot's offset and length as it grows. That is why only the flags are set afterwards.
        EntryStore nested(*this, slot);
        e = Format(nested, folderCount);
        if (e == kTSNoError) {
            PutBE32(Slot(slot) + kEntryFlags, flags);
            e = WriteSlot(slot);
            if (e != kTSNoError) PutBE32(Slot(slot) + kEntryFlags, flags & ~kFlagFolder);
        }
        if (e != kTSNoError) {
            // The result of Delete is dropped so that the caller gets the error that made the
            // folder fail.
            Delete(slot);
            return e;
        }
    }
    if (index) *index = slot;
    return kTSNoError;
}

TSError Directory::Delete(uint32_t index) {
    uint32_t offset = 0, length = 0;
    // The region has to be read before the slot is cleared, as the slot is where its offset and
    // length are kept.
    TSError e = Region(index, &offset, &length);
    if (e != kTSNoError) return e;
    uint8_t saved[kEntrySize];
    Raw(index, saved);
    std::memset(Slot(index), 0, EntrySize());
    // The entry is erased before its space is released, so at no time does a stored entry point at
    // space already given up.
    e = WriteSlot(index);
    if (e != kTSNoError) {
        std::memcpy(Slot(index), saved, kEntrySize);
        return e;
    }
    uint32_t unused = 0;
    return Resize(store_, offset, length, 0, &unused);
}

TSError Directory::Rename(uint32_t index, const uint8_t* name, uint32_t length, uint32_t flags,
                          uint32_t type) {
    uint32_t cut = 0;
    TSError e = CutName(name, length, &cut);
    if (e != kTSNoError) return e;
    Entry current = Get(index);
    // Keeping the same name is no duplicate, which lets a call change only the flags or the type.
    bool same = cut == current.nameLength && std::memcmp(name, current.name, cut) == 0;
    if (!same && Lookup(name, cut, nullptr)) return kFTErrExists;
    uint8_t saved[kEntrySize];
    Raw(index, saved);
    uint8_t* s = Slot(index);
    // Only the name field is cleared; the offset and length stay, so the data is not touched.
    std::memset(s, 0, kNameField);
    std::memcpy(s, name, cut);
    // The folder bit comes from the stored entry and not from the caller: a rename cannot turn a
    // plain chunk into a folder or back.
    uint32_t kept = current.flags & kFlagFolder;
    PutBE32(s + kEntryFlags, kept | (flags & (kFlagExists | kFlagWritable | kFlagInvisible)));
    PutBE32(s + kEntryType, type);
    e = WriteSlot(index);
    if (e != kTSNoError) std::memcpy(Slot(index), saved, kEntrySize);
    return e;
}

TSError Directory::UniqueName(const char* prefix, const char* suffix, uint8_t* out,
                              uint32_t* outLength) {
    *outLength = 0;
    if (!prefix) prefix = "";
    if (!suffix) suffix = "";
    size_t p = std::strlen(prefix), q = std::strlen(suffix);
    // 250 bytes plus the four digits make at most 254, which fits the 256-byte name below.
    if (p + q > 250 || HasUnsafeByte(prefix) || HasUnsafeByte(suffix)) return kFTErrBadName;
    static const char kDigits[] = "0123456789ABCDEF";
    uint8_t name[256];
    std::memcpy(name, prefix, p);
    // The four bytes skipped after the prefix are filled with digits on each try.
    std::memcpy(name + p + 4, suffix, q);
    uint32_t length = uint32_t(p + 4 + q);
    // A name that is too long loses bytes from its end, so the suffix is shortened first.
    uint32_t cut = length < kNameMax ? length : kNameMax;
    for (uint32_t tries = 0; tries < kUniqueTries; tries++) {
        uint32_t n = ++gUniqueCounter & 0xFFFF;
        // The lowest digit comes first, so 0x012A gives "A210" and successive tries differ in the
        // first digit.
        for (int d = 0; d < 4; d++) name[p + d] = uint8_t(kDigits[(n >> (4 * d)) & 0xF]);
        if (!Lookup(name, cut, nullptr)) {
            // No terminator is written; the caller goes by outLength and needs room for up to
            // kNameMax bytes.
            std::memcpy(out, name, cut);
            *outLength = cut;
            return kTSNoError;
        }
    }
    return kFTErrExists;
}

}  // namespace ftchunk
