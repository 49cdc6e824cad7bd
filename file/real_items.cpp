// Items of real folders: describing, re-flagging, creating, deleting and listing them.
#include <cstring>

#include "file/chunk_format.h"
#include "file/file_internal.h"
#include "platform/sys_listing.h"
#include "platform/sys_memory.h"

namespace {

// A header and at least one directory slot: no shorter file passes the chunk-file test.
constexpr uint64_t kSmallestChunkFile = ftchunk::kHeaderSize + ftchunk::kEntrySize;

// Escaped name of an item (the volume's name for a root); -7201 when it does not fit.
TSError EscapedNameOf(const SysFileSpec& spec, char out[256], uint8_t mac[257]) {
    out[0] = 0;
    size_t length = 0;
    // The name goes in from mac + 1, leaving room for the count in front and a zero behind: 1 +
    // 255 + 1 makes the 257 bytes. The result is both a counted name and, from mac + 1, a C
    // string.
    TSError e = ftfile::HostError(SysSpecMacName(spec, mac + 1, &length));
    if (e != kTSNoError) return e;
    mac[0] = uint8_t(length);
    mac[length + 1] = 0;
    return _FT_PathNameOutput(out, mac);
}

// Skips the count byte and passes the rest as a C string, so macName must have a zero after its
// last byte.
void MappingOf(const uint8_t* macName, FT_FileMapping* row) {
    _FT_FileTypesLookup(reinterpret_cast<const char*>(macName + 1), 0, row);
}

// Fails for an item that exists but is not a folder, with -120 mapped as a host code would be.
// Callers can then use spec as a parent without testing it again.
TSError FolderSpec(FT_Path path, SysFileSpec* spec) {
    ftfile::PathGetSpec(path, spec);
    SysFileStat st;
    TSError e = ftfile::HostError(SysFileGetKind(*spec, &st));
    if (e == kTSNoError && !st.folder) e = _FT_RemapError(-120);
    return e;
}

// Compares byte for byte, so a change of case alone counts as a new name. Equal counts are
// required first, which keeps memcmp within both names.
bool SameName(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

}  // namespace

namespace ftfile {

TSError DescribeStat(const SysFileSpec& spec, const SysFileStat& st, const uint8_t* macName,
                     FT_FileInfo* info, FT_FileIdentity* identity) {
    // Filled before anything can fail, so a name that cannot be escaped still leaves the identity
    // set.
    if (identity) *identity = {st.id, spec.volume, uint8_t(st.link)};
    if (!info) return kTSNoError;
    std::memset(info, 0, sizeof *info);
    uint8_t mac[257];
    TSError e;
    if (macName) {
        // The copy exists to gain an ending zero: IndexItem passes a counted name without one, and
        // MappingOf needs it further down.
        std::memcpy(mac, macName, macName[0] + 1u);
        mac[mac[0] + 1] = 0;
        e = _FT_PathNameOutput(info->name, mac);
    } else {
        e = EscapedNameOf(spec, info->name, mac);
    }
    if (e != kTSNoError) {
        // Escaping may have left part of a name behind; clearing again makes a failed description
        // read as an item that does not exist.
        std::memset(info, 0, sizeof *info);
        return e;
    }
    info->exists = 1;
    info->writable = !st.readOnlyVolume && !st.locked;
    info->folder = st.folder;
    info->invisible = st.invisible;
    info->created = st.created;
    info->modified = st.modified;
    info->size = SysClamp32(st.size);
    // Folders keep the zero type and creator from the memset. A file without Finder information
    // takes the codes its name maps to.
    if (!st.folder) {
        if (st.hasFinderInfo) {
            info->type = st.type;
            info->creator = st.creator;
        } else {
            FT_FileMapping row;
            MappingOf(mac, &row);
            info->type = row.type;
            info->creator = row.creator;
        }
    }
    return kTSNoError;
}

// Both results are zeroed first, so after a failed lookup the caller finds no stale values in
// them.
TSError Describe(const SysFileSpec& spec, FT_FileInfo* info, FT_FileIdentity* identity) {
    if (info) std::memset(info, 0, sizeof *info);
    if (identity) std::memset(identity, 0, sizeof *identity);
    SysFileStat st;
    // Without a description to fill, the folder's items need not be counted.
    TSError e = HostError(info ? SysFileGetInfo(spec, &st) : SysFileGetKind(spec, &st));
    if (e != kTSNoError) return e;
    return DescribeStat(spec, st, nullptr, info, identity);
}

}  // namespace ftfile

TSError _FT_FileGetFlags(FT_Path path, FT_FileInfo* info, uint8_t detect) {
    if (info) std::memset(info, 0, sizeof *info);
    if (!path) return kFTErrBadPath;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    TSError e = ftfile::Describe(spec, info, nullptr);
    // Returns the error as well as the finished plain cases: the chunk test is made only for a
    // file, when a description and detection were both asked for.
    if (e != kTSNoError || !info || !detect || info->folder) return e;
    uint32_t slots = 0;
    if (ftfile::FileIsChunky(path, &slots)) {
        // A chunk file is shown as a folder: size becomes its slot count instead of its bytes, and
        // the codes go to zero. _FT_FileSetFlags recognises such a description by folder being set
        // for an item that is really a file.
        info->chunkFile = 1;
        info->folder = 1;
        info->size = slots;
        info->type = 0;
        info->creator = 0;
    }
    return kTSNoError;
}

TSError _FT_FileGetDates(FT_Path path, uint32_t* created, uint32_t* modified) {
    if (created) *created = 0;
    if (modified) *modified = 0;
    if (!path) return kFTErrBadPath;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    SysFileStat st;
    TSError e = ftfile::HostError(SysFileGetKind(spec, &st));
    if (e != kTSNoError) return e;
    if (created) *created = st.created;
    if (modified) *modified = st.modified;
    return kTSNoError;
}

// Renames (never over another item), then the Finder information, then the lock, so that
// locking comes last and does not stand in the way of the other changes.
TSError _FT_FileSetFlags(FT_Path path, const FT_FileInfo* info) {
    if (!path || !info) return kTSErrParam;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    SysFileStat st;
    // Taken once, before the rename; the folder flag still holds afterwards, as renaming does not
    // change what kind of item it is.
    TSError e = ftfile::HostError(SysFileGetKind(spec, &st));
    if (e != kTSNoError) return e;
    uint8_t wanted[257];
    e = _FT_PathNameInput(wanted, info->name, sizeof info->name);
    if (e != kTSNoError) return e;
    wanted[wanted[0] + 1] = 0;
    uint8_t current[257];
    size_t length = 0;
    e = ftfile::HostError(SysSpecMacName(spec, current + 1, &length));
    if (e != kTSNoError) return e;
    current[0] = uint8_t(length);
    current[length + 1] = 0;
    // A file described as a folder (a chunk file) keeps the codes it has.
    uint32_t keptType = 0, keptCreator = 0;
    // Must run before the rename: without Finder information the codes come from the current name,
    // and the new name may map to others. The zero codes in the description cannot be used, as
    // they only mark a chunk file.
    if (!st.folder && info->folder) {
        SysFileStat now;
        e = ftfile::HostError(SysFileGetInfo(spec, &now));
        if (e != kTSNoError) return e;
        FT_FileMapping row;
        MappingOf(current, &row);
        keptType = now.hasFinderInfo ? now.type : row.type;
        keptCreator = now.hasFinderInfo ? now.creator : row.creator;
    }
    if (!SameName(wanted, current)) {
        SysFileSpec renamed;
        e = ftfile::HostError(SysFileRename(spec, wanted + 1, wanted[0], &renamed));
        // path follows the rename at once, so it names the item even if a later step fails. spec
        // must follow too, since the remaining calls act through it.
        if (e == kTSNoError) e = ftfile::PathSetPlace(path, renamed);
        if (e != kTSNoError) return e;
        spec = renamed;
    }
    uint32_t type = 0, creator = 0, mappedType = 0, mappedCreator = 0;
    if (!st.folder) {
        FT_FileMapping row;
        MappingOf(wanted, &row);
        mappedType = row.type;
        mappedCreator = row.creator;
        // Each code is chosen by itself: kept for a chunk file, else the requested one, else the
        // mapped one. A request with type 0 and a nonzero creator thus gets the mapped type with
        // its own creator.
        type = info->folder ? keptType : info->type ? info->type : row.type;
        creator = info->folder ? keptCreator : info->creator ? info->creator : row.creator;
    }
    e = ftfile::HostError(SysFileSetFinderInfo(spec, type, creator, info->invisible != 0,
                                               mappedType, mappedCreator));
    if (e != kTSNoError) return e;
    // Works both ways: a nonzero writable unlocks an item that was locked.
    return ftfile::HostError(SysFileSetLocked(spec, !info->writable));
}

// path names the folder; on success it names the new item.
TSError _FT_FileCreate(FT_Path path, const FT_FileInfo* request) {
    if (!path || !request) return kTSErrParam;
    SysFileSpec folder;
    // path has to name an existing folder. Up to SysFileCreate nothing on disk has changed, so the
    // early returns have nothing to undo.
    TSError e = FolderSpec(path, &folder);
    if (e != kTSNoError) return e;
    uint8_t name[257];
    e = _FT_PathNameInput(name, request->name, sizeof request->name);
    if (e != kTSNoError) return e;
    name[name[0] + 1] = 0;
    SysFileSpec item;
    e = ftfile::HostError(SysSpecMake(folder, name + 1, name[0], &item));
    if (e == kTSNoError) e = ftfile::HostError(SysFileCreate(item, request->folder != 0));
    // Must return here instead of falling through to the clean-up below: when creation fails
    // because the name is taken, that clean-up would delete the item already there.
    if (e != kTSNoError) return e;
    if (request->folder) {
        e = ftfile::HostError(SysFileSetFinderInfo(item, 0, 0, request->invisible != 0, 0, 0));
    } else {
        FT_FileMapping row;
        MappingOf(name, &row);
        // The requested codes are passed on as given, even when zero; unlike in _FT_FileSetFlags,
        // the mapped ones do not replace them here.
        e = ftfile::HostError(SysFileSetFinderInfo(item, request->type, request->creator,
                                                   request->invisible != 0, row.type,
                                                   row.creator));
    }
    // A new file is empty, so only a nonzero size needs it opened and extended.
    if (e == kTSNoError && !request->folder && request->size > 0) {
        int fd = -1;
        SysFileIdentity identity;
        uint64_t size = 0;
        e = ftfile::HostError(SysFileOpen(item, true, &fd, &identity, &size));
        if (e == kTSNoError) {
            SysFileReserve(fd, request->size);  // whatever its result, as contiguous space is
            e = ftfile::HostError(SysFileSetSize(fd, request->size));
            // Closed whether or not the size was set; the first error is the one reported.
            TSError closed = ftfile::HostError(SysFileClose(fd));
            if (e == kTSNoError) e = closed;
        }
    }
    // Locked only after sizing, which needs the file open for writing.
    if (e == kTSNoError && !request->writable) e = ftfile::HostError(SysFileSetLocked(item, true));
    // Comes last, so path still names the folder if an earlier step failed.
    if (e == kTSNoError) e = ftfile::PathSetPlace(path, item);
    if (e != kTSNoError) {
        // Undoes a half-made item, unlocking first because the lock may already be on. Both
        // results are dropped so that e keeps the error that led here.
        SysFileSetLocked(item, false);
        SysFileDelete(item);
    }
    return e;
}

TSError _FT_FileDelete(FT_Path path) {
    if (!path) return kFTErrBadPath;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    return ftfile::HostError(SysFileDelete(spec));
}

namespace ftfile {

// Describes one item of the folder by its index. hostResult receives the listing's own code before
// it is mapped; it stays 0 when path is null.
TSError IndexItem(FT_Path path, uint32_t index, FT_FileInfo* info, FT_FileIdentity* identity,
                  uint8_t detect, int32_t* hostResult) {
    if (info) std::memset(info, 0, sizeof *info);
    if (identity) std::memset(identity, 0, sizeof *identity);
    *hostResult = 0;
    if (!path) return kFTErrBadPath;
    SysFileSpec folder, item;
    PathGetSpec(path, &folder);
    uint8_t mac[257];
    size_t length = 0;
    SysFileStat st;
    *hostResult = SysListingItem(folder, index, &item, mac + 1, &length, &st);
    TSError e = HostError(*hostResult);
    if (e != kTSNoError) return e;
    mac[0] = uint8_t(length);
    // The listing has already supplied the name and the state, so no second lookup is made for the
    // item.
    e = DescribeStat(item, st, mac, info, identity);
    if (e != kTSNoError || !info || !detect || info->folder) return e;
    if (st.size < kSmallestChunkFile) return kTSNoError;  // not worth opening
    // FileIsChunky wants a path object, and the caller's path must go on naming the folder for the
    // next index, so a temporary one is used.
    FT_Path child = PathNew();
    if (!child) return kTSErrMemory;
    uint32_t slots = 0;
    // A failure to place the child is not reported: the item simply stays described as a plain
    // file.
    if (PathSetPlace(child, item) == kTSNoError && FileIsChunky(child, &slots)) {
        info->chunkFile = 1;
        info->folder = 1;
        info->size = slots;
        info->type = 0;
        info->creator = 0;
    }
    PathFree(child);
    return kTSNoError;
}

}  // namespace ftfile

TSError _FT_FileIndex(FT_Path path, uint32_t index, FT_FileInfo* info,
                      FT_FileIdentity* identity, uint8_t detect) {
    int32_t host;
    return ftfile::IndexItem(path, index, info, identity, detect, &host);
}

// Names are prefix, four hexadecimal digits of (ticks + n), suffix; at most 65,536 are tried.
TSError _FT_FileUniqueName(FT_Path path, const char* prefix, const char* suffix,
                           char out[256]) {
    if (!out) return kTSErrParam;
    out[0] = 0;
    if (!prefix) prefix = "";
    if (!suffix) suffix = "";
    size_t prefixLength = std::strlen(prefix), suffixLength = std::strlen(suffix);
    // At most 25 characters plus 4 digits and the count byte take 30 of the 32 bytes in name.
    if (prefixLength + suffixLength > 25 || std::strpbrk(prefix, "/:\\%") ||
        std::strpbrk(suffix, "/:\\%")) {
        return kFTErrBadName;
    }
    if (!path) return kFTErrBadPath;
    SysFileSpec folder;
    TSError e = FolderSpec(path, &folder);
    if (e != kTSNoError) return e;
    static const char kDigits[] = "0123456789ABCDEF";
    uint8_t name[32];
    name[0] = uint8_t(prefixLength + 4 + suffixLength);
    std::memcpy(name + 1, prefix, prefixLength);
    std::memcpy(name + 1 + prefixLength + 4, suffix, suffixLength);
    uint32_t ticks = TimerGetTicks();
    // The mask keeps 16 bits, so 65,536 steps in a row try each four-digit value once wherever
    // ticks starts. With ticks at 0xFFFF the first value is 0000.
    for (uint32_t n = 1; n <= 65536; ++n) {
        uint32_t value = (ticks + n) & 0xFFFF;
        // Highest digit first: for 0x1A2B the shifts 12, 8, 4 and 0 give 1, A, 2 and B.
        for (int i = 0; i < 4; ++i) name[1 + prefixLength + i] = kDigits[(value >> (12 - 4 * i)) & 15];
        // A name any entry holds is taken, a link that leads nowhere included.
        int32_t room = SysFileNameFree(folder, name + 1, name[0]);
        if (room == 0) {
            std::memcpy(out, name + 1, name[0]);
            out[name[0]] = 0;
            return kTSNoError;
        }
        // -48 moves on to the next value; any other nonzero code ends the search as an error.
        if (room != -48) return ftfile::HostError(room);
    }
    return kFTErrExists;
}
