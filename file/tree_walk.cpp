// Tree walks: every item of a folder, chunk file or in-memory volume reported to a callback
// with its relative folder, depth and a progress estimate, pre-order or post-order.
#include <cstring>

#include "file/file_internal.h"
#include "file/tree_walk_internal.h"

namespace {

// Appends an escaped name and "/" to the relative folder string (a NUL-terminated string
// in a buffer of its length + 1); *saved receives the size before.
TSError _FT_DynamicPreflight(Indirect buffer, const char* name, uint32_t* saved) {
    uint32_t size = IndirectGetSize(buffer);
    if (size == 0) {
        TSError e = IndirectSetSize(buffer, 1);
        if (e != kTSNoError) return e;
        (*buffer)[0] = 0;
        size = 1;
    }
    *saved = size;
    size_t length = std::strlen(name);
    bool slash = length && name[length - 1] == '/';
    uint64_t grown = uint64_t(size) + length + (slash ? 0 : 1);
    if (grown > 0xFFFFFFFFull) return kTSErrMemory;
    TSError e = IndirectSetSize(buffer, uint32_t(grown));
    if (e != kTSNoError) return e;
    char* p = *buffer + size - 1;
    std::memcpy(p, name, length);
    if (!slash) p[length++] = '/';
    p[length] = 0;
    return kTSNoError;
}

TSError _FT_DynamicPostflight(Indirect buffer, uint32_t saved) {
    TSError e = IndirectSetSize(buffer, saved);
    if (e == kTSNoError && saved) (*buffer)[saved - 1] = 0;
    return e;
}

uint32_t IdentityCount(Indirect identities) {
    return IndirectGetSize(identities) / uint32_t(sizeof(FT_FileIdentity));
}

bool IdentityListed(Indirect identities, const FT_FileIdentity& identity) {
    const auto* list = reinterpret_cast<const FT_FileIdentity*>(*identities);
    for (uint32_t i = 0, n = IdentityCount(identities); i < n; ++i) {
        if (_FT_IsFileSame(&list[i], &identity)) return true;
    }
    return false;
}

TSError IdentityPush(Indirect identities, const FT_FileIdentity& identity) {
    return IndirectAppendData(identities, &identity, sizeof identity);
}

// The items of the folder a path designates: the entries of a chunk file (a chunk path, an
// in-memory volume or a real file), opened once for the whole folder, or a real folder's.
class Items {
public:
    explicit Items(FT_Path path) : path_(path) {}
    ~Items() {
        if (chunkFile_) FT_FileClose(chunkFile_);
    }
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;

    TSError Open() {
        FT_PathRecord* r = ftfile::Rec(path_);
        if (!r->container && !ftfile::PathHasChunks(path_) && !_FT_IsPathAFile(path_)) {
            return kTSNoError;
        }
        TSError e = _FT_ChunkOpenPath(path_, 0, 0, 1, &chunkFile_, nullptr);
        if (e == kTSNoError && !chunkFile_->chunkHeader) e = _FT_ChunkLoad(chunkFile_);
        return e;
    }
    bool Chunks() const { return chunkFile_ != nullptr; }
    TSError Get(uint32_t index, FT_FileInfo* info, FT_FileIdentity* identity, uint8_t detect) {
        std::memset(identity, 0, sizeof *identity);
        if (chunkFile_) return _FT_GetIndexedChunk(chunkFile_, index, info, path_);
        return _FT_FileIndex(path_, index, info, identity, detect);
    }
    // The chunks in use: a chunk file's own description counts its slots, and a walk from
    // the last item needs the items.
    TSError ChunkCount(uint32_t* count) { return _FT_ChunkGetCount(chunkFile_, nullptr, count); }

private:
    FT_Path path_;
    FT_File chunkFile_ = nullptr;
};

TSError Report(FT_Path rootId, Indirect folder, FT_IterateProc proc, FT_FileInfo* info,
               uint32_t counter, uint32_t total, uint32_t depth, uintptr_t refcon) {
    uint32_t percent = total ? uint32_t(counter * 100u) / total : 0;
    uint8_t locked = IndirectSetLock(folder, 1);
    TSError e = proc(reinterpret_cast<FT_PathID>(rootId), *folder, info, percent, depth, refcon);
    IndirectSetLock(folder, locked);
    return e;
}

// A registered copy of what id names (a special id included), for the walk's own use.
TSError Register(FT_PathID id, FT_Path* out) {
    TSError e = ftfile::PathResolve(id, 0, out);
    if (e != kTSNoError) return e;
    e = _FT_PathInsert(*out);
    if (e != kTSNoError) {
        _FT_PathDispose(*out);
        *out = nullptr;
    }
    return e;
}

}  // namespace

TSError _FT_FileIterate(FT_Path rootId, FT_Path path, FT_IterateProc proc, uintptr_t refcon,
                        uint32_t options, Indirect identities, Indirect folder, uint32_t count,
                        uint32_t* counter, uint32_t total) {
    if (!rootId || !path || !proc || !identities || !folder || !counter) return kTSErrParam;
    const bool post = options & FT_ITERATE_POSTORDER;
    const bool noChunks = options & FT_ITERATE_NOCHUNKS;
    const uint8_t detect = noChunks ? 0 : 1;
    Items items(path);
    TSError opened = items.Open();
    if (opened != kTSNoError) return opened;
    if (items.Chunks() && post) {
        TSError e = items.ChunkCount(&count);
        if (e != kTSNoError) return e;
    }
    const uint32_t level = IdentityCount(identities);
    TSError result = kTSNoError;
    for (uint32_t k = 0;; ++k) {
        if (post && k >= count) {
            result = kFTErrNotFound;
            break;
        }
        uint32_t index = post ? count - 1 - k : k;
        FT_FileInfo info;
        FT_FileIdentity identity;
        TSError e = items.Get(index, &info, &identity, detect);
        if (e != kTSNoError) {
            result = e;
            break;
        }
        if (!post) {
            e = Report(rootId, folder, proc, &info, *counter, total, level + 1, refcon);
            if (e != kTSNoError) return e;
            e = items.Get(index, &info, &identity, detect);
            if (e != kTSNoError) return e;
        }
        // Linked folders are reported but never entered: a link may lead anywhere,
        // the tree's own folders included. Chunk files nest without loops.
        bool enter = (options & FT_ITERATE_RECURSIVE) && info.folder &&
                     (info.chunkFile ? !noChunks
                                     : !identity.link && !IdentityListed(identities, identity));
        if (enter) {
            uint32_t saved = 0;
            e = _FT_DynamicPreflight(folder, info.name, &saved);
            if (e != kTSNoError) return e;
            uint32_t savedIdentities = IndirectGetSize(identities);
            e = IdentityPush(identities, identity);
            if (e == kTSNoError) {
                e = _FT_PathModify(path, reinterpret_cast<FT_PathID>(info.name), nullptr);
                if (e == kTSNoError) {
                    TSError nested = _FT_FileIterate(rootId, path, proc, refcon, options,
                                                     identities, folder, info.size, counter,
                                                     total);
                    e = _FT_PathModify(path, kFTPathParent, nullptr);
                    if (nested != kTSNoError) {
                        _FT_DynamicPostflight(folder, saved);
                        IndirectSetSize(identities, savedIdentities);
                        if (e != kTSNoError) return e;
                        result = nested;
                        break;
                    }
                }
            }
            TSError restored = _FT_DynamicPostflight(folder, saved);
            TSError popped = IndirectSetSize(identities, savedIdentities);
            if (e == kTSNoError) e = restored != kTSNoError ? restored : popped;
            if (e != kTSNoError) return e;
        }
        if (post) {
            e = Report(rootId, folder, proc, &info, *counter, total, level + 1, refcon);
            if (e != kTSNoError) return e;
        }
        if (level <= 1) ++*counter;
    }
    return result == kFTErrNotFound ? TSError(kTSNoError) : result;
}

// The total of the progress estimate: every item of root, and the items of each folder in it
// that the walk will enter (the counter only counts what it meets).
static TSError ProgressTotal(FT_Path walking, uint32_t options, uint32_t* count,
                             uint32_t* total) {
    const bool noChunks = options & FT_ITERATE_NOCHUNKS;
    const uint8_t detect = noChunks ? 0 : 1;
    *count = 0;
    *total = 0;
    Items items(walking);
    TSError opened = items.Open();
    if (opened != kTSNoError) return opened;
    for (;;) {
        FT_FileInfo item;
        FT_FileIdentity identity;
        TSError e = items.Get(*count, &item, &identity, detect);
        if (e == kFTErrNotFound) return kTSNoError;
        if (e != kTSNoError) return e;
        bool entered = (options & FT_ITERATE_RECURSIVE) && item.folder &&
                       (item.chunkFile ? !noChunks : !identity.link);
        *total += 1 + (entered ? item.size : 0);
        ++*count;
    }
}

TSError FT_FileIterate(FT_PathID root, FT_IterateProc proc, uintptr_t refcon, uint32_t options) {
    if (!proc) return kTSErrParam;
    if (!gFT_Path) return kTSErrState;
    const bool noChunks = options & FT_ITERATE_NOCHUNKS;
    const uint8_t detect = noChunks ? 0 : 1;
    FT_Path saved = nullptr, rootCopy = nullptr, rootId = nullptr, walking = nullptr;
    Indirect folder = nullptr, identities = nullptr;
    TSError e = Register(kFTPathCurrent, &saved);
    if (e == kTSNoError) e = Register(root, &rootCopy);
    if (e == kTSNoError && proc == FT_FileCopyIterator &&
        ftfile::TreeHolds(rootCopy, FT_PathID(refcon))) {
        e = kTSErrParam;
    }
    FT_FileInfo info;
    std::memset(&info, 0, sizeof info);
    if (e == kTSNoError) {
        e = FT_FileGetFlags(reinterpret_cast<FT_PathID>(rootCopy), 0, &info, detect);
    }
    // With chunk files left undetected, only a volume's root is still one: it is neither
    // reported nor entered.
    const bool skipRoot = info.chunkFile && noChunks;
    if (e == kTSNoError && !skipRoot) {
        e = proc(reinterpret_cast<FT_PathID>(rootCopy), "", &info, 0, 0, refcon);
    }
    if (e == kTSNoError && info.folder && !skipRoot) {
        e = Register(reinterpret_cast<FT_PathID>(rootCopy), &rootId);
        if (e == kTSNoError) e = Register(reinterpret_cast<FT_PathID>(rootCopy), &walking);
        uint32_t count = 0, total = 0;
        if (e == kTSNoError) e = ProgressTotal(walking, options, &count, &total);
        if (e == kTSNoError) {
            folder = IndirectAllocateClear(1);
            identities = IndirectAllocate(0);
            if (!folder || !identities) e = kTSErrMemory;
        }
        uint32_t counter = 0;
        if (e == kTSNoError) {
            e = _FT_FileIterate(rootId, walking, proc, refcon, options, identities, folder, count,
                                &counter, total);
        }
    }
    FT_PathDispose(walking);
    FT_PathDispose(rootId);
    FT_PathDispose(rootCopy);
    if (folder) IndirectDeallocate(folder);
    if (identities) IndirectDeallocate(identities);
    TSError locked = ftfile::CopyLockFolders(e == kTSNoError);
    if (e == kTSNoError) e = locked;
    ftfile::CopyBufferFree();
    if (saved) {
        FT_PathCurrent(reinterpret_cast<FT_PathID>(saved), 0);
        FT_PathDispose(saved);
    }
    return e;
}
