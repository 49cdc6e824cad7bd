/*
 * Keeps the open resource forks in memory and hands out their resources as handles that are
 * created on first request. Opening reads or copies the fork, parses its map and puts the file at
 * the front of a chain. A get walks that chain from the current file towards older ones, and the
 * first match goes to Produce, which creates, registers and fills the handle. Calls that take a
 * handle find its file and resource through the handle table. All of this lives in gState under
 * gMutex, which the helpers expect to be held already.
 */
#include "platform/sys_resource.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sys_memory.h"
#include "platform/sys_resource_fork.h"

namespace {

// The handle stays null until a get asks for the resource. loaded tells whether that handle has
// received its bytes, so it means something only while a handle is attached.
struct Resource {
    SysResEntry entry;
    char** handle = nullptr;
    bool loaded = false;
};

// resources follows the order of map.entries and keeps its size once the file is in the chain. The
// entries hold offsets into bytes, so the two must live together.
struct ResFile {
    int16_t refNum;
    std::vector<uint8_t> bytes;
    SysResMap map;
    std::vector<Resource> resources;
};

// The file pointer stays good while the chain shifts, because the chain owns each file through a
// unique_ptr. It dies with the file, so a file's handles must leave the table before the file is
// destroyed.
struct Owner {
    ResFile* file;
    size_t index;
};

struct State {
    std::vector<std::unique_ptr<ResFile>> chain;  // newest first
    // Holds exactly the handles still attached to a resource. Lookups compare the pointer value
    // alone, so a stale or foreign handle is refused without being dereferenced.
    std::unordered_map<char**, Owner> handles;
    // Zero means no file, which works because reference numbers start at 1.
    int16_t current = 0;
    int16_t application = 0;
    int16_t lastRefNum = 0;
    bool applicationTried = false;
    int32_t applicationError = 0;  // why the application's file did not open, 0 if it did
    bool load = true;
    std::string executable;  // stands for the running program's path when set
};

std::recursive_mutex gMutex;
State gState;
// One value for the whole process, not one per thread. It is atomic so that SysResError can read
// it without the lock.
std::atomic<int32_t> gError{0};

// Returns its argument so that a caller can record and return a code in one expression.
int32_t Result(int32_t error) {
    gError.store(error, std::memory_order_relaxed);
    return error;
}

char** NoHandle(int32_t error) {
    Result(error);
    return nullptr;
}

int64_t NoSize(int32_t error) {
    Result(error);
    return -1;
}

ResFile* FindFile(int16_t refNum) {
    for (auto& file : gState.chain)
        if (file->refNum == refNum) return file.get();
    return nullptr;
}

// The chain's size stands for not found. A current file of 0 gives that result too, since no open
// file has that number.
size_t ChainIndex(int16_t refNum) {
    for (size_t i = 0; i < gState.chain.size(); ++i)
        if (gState.chain[i]->refNum == refNum) return i;
    return gState.chain.size();
}

int16_t NextRefNum() {
    // Numbers are reused only after 32767 opens, and never while open.
    for (;;) {
        // After 32767 the count goes back to 1, so 0 and negative numbers stay free to mean no
        // file and failure.
        gState.lastRefNum = int16_t(gState.lastRefNum == INT16_MAX ? 1 : gState.lastRefNum + 1);
        if (!FindFile(gState.lastRefNum)) return gState.lastRefNum;
    }
}

// Puts a parsed fork on top of the chain and makes it current.
int16_t AddParsedFile(std::vector<uint8_t>&& bytes) {
    // Parsing comes before any change to the chain, so a damaged fork leaves the open files and
    // the current file as they were.
    auto file = std::make_unique<ResFile>();
    file->bytes = std::move(bytes);
    int32_t error = SysResParseMap(file->bytes.data(), file->bytes.size(), &file->map);
    if (error) {
        Result(error);
        return -1;
    }
    // Nothing is added to or removed from this vector afterwards. The indexes in the handle table
    // and the pointers from Lookup depend on that.
    file->resources.reserve(file->map.entries.size());
    for (const SysResEntry& entry : file->map.entries) file->resources.push_back({entry});
    file->refNum = NextRefNum();
    // Copied now because the insert below moves the file away and leaves the local pointer null.
    int16_t refNum = file->refNum;
    gState.chain.insert(gState.chain.begin(), std::move(file));
    gState.current = refNum;
    Result(0);
    return refNum;
}

int16_t AddFile(std::vector<uint8_t>&& bytes) {
    try {
        return AddParsedFile(std::move(bytes));
    } catch (const std::bad_alloc&) {
        Result(kSysResErrMemory);
        return -1;
    }
}

// Must run while the file still exists, since the table entries it removes point into that file.
// Detached handles are no longer attached here and so survive.
void DropHandles(ResFile* file) {
    for (Resource& resource : file->resources) {
        if (!resource.handle) continue;
        gState.handles.erase(resource.handle);
        SysHandleDispose(resource.handle);
        resource.handle = nullptr;
    }
}

int32_t CloseFile(int16_t refNum) {
    size_t at = ChainIndex(refNum);
    if (at == gState.chain.size()) return kSysResErrNoFile;
    DropHandles(gState.chain[at].get());
    gState.chain.erase(gState.chain.begin() + long(at));
    if (gState.application == refNum) gState.application = 0;
    // After the erase, the same index names the next older file. With chain 3, 2, 1 and file 2
    // current, closing 2 leaves 3, 1 and makes index 1, file 1, current. When the oldest file was
    // current, nothing follows it and current becomes 0.
    if (gState.current == refNum)
        gState.current = at < gState.chain.size() ? gState.chain[at]->refNum : 0;
    return 0;
}

// Reads a fork into bytes: 0 or a classic code.
int32_t ReadFork(const char* path, SysResSource source, std::vector<uint8_t>* bytes) {
    if (!path) return kSysResErrFileMissing;
    if (source == SysResSource::kData) return SysResReadFile(path, bytes);
    return SysResReadSidecarFork(path, bytes);
}

std::string ExecutablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    // readlink writes no terminating zero, so the length has to come from its return value.
    return std::string(buffer, size_t(n));
}

// The application's file is found once: "<executable>.rsrc", else the executable's sidecar.
void OpenApplication() {
    if (gState.applicationTried) return;
    // Set before the attempt, so a missing or damaged file is not looked for again on every call;
    // only SysResResetApplication clears it.
    gState.applicationTried = true;
    std::string executable = gState.executable.empty() ? ExecutablePath() : gState.executable;
    if (executable.empty()) return;
    std::vector<uint8_t> bytes;
    int32_t error = SysResReadFile((executable + ".rsrc").c_str(), &bytes);
    // The sidecar is tried only when the first file is absent, empty or not a plain file. A
    // damaged or unreadable one ends the search with its own error.
    if (error == kSysResErrFileMissing || error == kSysResErrNoFile) {
        bytes.clear();
        error = SysResReadSidecarFork(executable.c_str(), &bytes);
    }
    // A program without a resource file has none; any other failure is kept for the loads
    // that would have found their resources in it.
    if (error) {
        if (error != kSysResErrFileMissing && error != kSysResErrNoFile)
            gState.applicationError = error;
        Result(error);
        return;
    }
    // Every call looks for it before opening anything, so it ends the chain.
    int16_t refNum = AddFile(std::move(bytes));
    // AddFile returns -1 on failure and has just recorded the reason in gError, which is read back
    // here. On success it has also made the application's file current.
    if (refNum > 0) gState.application = refNum;
    else gState.applicationError = gError.load(std::memory_order_relaxed);
}

// A non-null name selects by name and ignores id. Among duplicates the first in map order wins,
// and a resource without a name never matches a name.
Resource* Lookup(ResFile* file, uint32_t type, int16_t id, const uint8_t* name) {
    for (Resource& resource : file->resources) {
        if (resource.entry.type != type) continue;
        if (name ? SysResNameEquals(file->bytes.data(), resource.entry, name) : resource.entry.id == id)
            return &resource;
    }
    return nullptr;
}

// Hands out the resource's handle, loading its bytes when loading is on.
char** Produce(ResFile* file, Resource* resource) {
    uint32_t start = 0, length = 0;
    // The range is checked before a handle is made, so a damaged resource gets no new handle. With
    // loading off both values stay 0 and are not used below.
    if (gState.load) {
        int32_t error = SysResDataRange(file->bytes.data(), file->bytes.size(), file->map,
                                        resource->entry, &start, &length);
        if (error) return NoHandle(error);
    }
    if (!resource->handle) {
        char** handle = SysHandleNew(0, false);
        if (!handle) return NoHandle(kSysResErrMemory);
        // The handle is registered before it is attached to the resource. If the table cannot
        // grow, the new handle is disposed and the resource stays as it was.
        try {
            gState.handles.emplace(handle, Owner{file, size_t(resource - file->resources.data())});
        } catch (const std::bad_alloc&) {
            SysHandleDispose(handle);
            return NoHandle(kSysResErrMemory);
        }
        resource->handle = handle;
        resource->loaded = false;
    }
    // A handle already filled is returned untouched, so changes made to its contents survive
    // another get. If resizing fails, the handle stays attached but unloaded, and a later get
    // tries again.
    if (gState.load && !resource->loaded) {
        if (!SysHandleSetSize(resource->handle, length)) return NoHandle(kSysResErrMemory);
        if (length) std::memcpy(*resource->handle, file->bytes.data() + start, length);
        resource->loaded = true;
    }
    Result(0);
    return resource->handle;
}

// The first match settles the result: if its data is damaged, the error is returned and older
// files are not tried. With chain 5, 4, 3 and file 4 current, a chained search looks in 4 and then
// 3, never in 5, while a single-file search stops after 4.
char** Get(uint32_t type, int16_t id, const uint8_t* name, bool chain) {
    OpenApplication();
    size_t at = ChainIndex(gState.current);
    if (at == gState.chain.size()) return NoHandle(kSysResErrNotFound);
    size_t end = chain ? gState.chain.size() : at + 1;
    for (size_t i = at; i < end; ++i) {
        ResFile* file = gState.chain[i].get();
        if (Resource* resource = Lookup(file, type, id, name)) return Produce(file, resource);
    }
    return NoHandle(kSysResErrNotFound);
}

// Returns null for a handle that was released, detached or never given out here, and then leaves
// *file unchanged.
Resource* Owned(char** handle, ResFile** file) {
    auto found = gState.handles.find(handle);
    if (found == gState.handles.end()) return nullptr;
    *file = found->second.file;
    return &found->second.file->resources[found->second.index];
}

}  // namespace

int16_t SysResOpen(const char* path, SysResSource source) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    // Must come before the new file is added, because each file goes on top and the application's
    // file has to end up at the bottom.
    OpenApplication();
    std::vector<uint8_t> bytes;
    int32_t error = ReadFork(path, source, &bytes);
    if (error) {
        Result(error);
        return -1;
    }
    return AddFile(std::move(bytes));
}

// The bytes are copied, so the caller may free or change its buffer after the call. An empty
// buffer is refused by the parser as damaged, being shorter than a fork header.
int16_t SysResOpenBytes(const void* bytes, size_t size) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    OpenApplication();
    std::vector<uint8_t> copy;
    try {
        copy.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    } catch (const std::bad_alloc&) {
        Result(kSysResErrMemory);
        return -1;
    }
    return AddFile(std::move(copy));
}

// The application's file can be closed like any other. It is then not reopened by later calls,
// because the search for it has already been made.
int32_t SysResClose(int16_t refNum) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    return Result(CloseFile(refNum));
}

// Records no result of its own, so an error from the first search for the application's file stays
// visible in SysResError.
int16_t SysResApplication() {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    OpenApplication();
    return gState.application;
}

int16_t SysResCurrent() {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    OpenApplication();
    // Replaces whatever error the search for the application's file may have recorded, since
    // asking for the current file succeeds either way.
    Result(0);
    return gState.current;
}

// Making an older file current hides the newer ones from the get calls without closing them.
int32_t SysResUse(int16_t refNum) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    OpenApplication();
    if (!FindFile(refNum)) return Result(kSysResErrNoFile);
    gState.current = refNum;
    return Result(0);
}

int32_t SysResApplicationError() {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    OpenApplication();
    return gState.applicationError;
}

int32_t SysResError() { return gError.load(std::memory_order_relaxed); }

// Affects later gets only; handles already filled keep their contents.
void SysResSetLoad(bool load) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    gState.load = load;
    Result(0);
}

bool SysResGetLoad() {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    return gState.load;
}

char** SysResGet1(uint32_t type, int16_t id) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    return Get(type, id, nullptr, false);
}

char** SysResGet1Named(uint32_t type, const uint8_t* name) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    // Get takes a null name as a search by id, so without this test a null name would look for id
    // 0.
    if (!name) return NoHandle(kSysResErrNotFound);
    return Get(type, 0, name, false);
}

char** SysResGet(uint32_t type, int16_t id) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    return Get(type, id, nullptr, true);
}

char** SysResGetNamed(uint32_t type, const uint8_t* name) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    if (!name) return NoHandle(kSysResErrNotFound);
    return Get(type, 0, name, true);
}

// Measures the data in the file's bytes, not the handle, so the answer is the same for an unloaded
// or resized handle. The 64-bit result keeps every 32-bit length distinct from -1.
int64_t SysResSizeOnDisk(char** handle) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    ResFile* file = nullptr;
    Resource* resource = Owned(handle, &file);
    if (!resource) return NoSize(kSysResErrNotFound);
    uint32_t start, length;
    int32_t error = SysResDataRange(file->bytes.data(), file->bytes.size(), file->map,
                                    resource->entry, &start, &length);
    if (error) return NoSize(error);
    Result(0);
    return length;
}

int32_t SysResReadPartial(char** handle, uint32_t offset, void* buffer, uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    ResFile* file = nullptr;
    Resource* resource = Owned(handle, &file);
    if (!resource) return Result(kSysResErrNotFound);
    uint32_t start, length;
    int32_t error = SysResDataRange(file->bytes.data(), file->bytes.size(), file->map,
                                    resource->entry, &start, &length);
    if (error) return Result(error);
    // The sum is made in 64 bits because offset 0xFFFFFFFF plus count 2 would wrap to 1 in 32 bits
    // and pass. For a length of 10, offset 8 with count 2 is accepted and count 3 is refused.
    if (uint64_t(offset) + count > length) return Result(kSysResErrOutOfBounds);
    if (count) std::memcpy(buffer, file->bytes.data() + start + offset, count);
    return Result(0);
}

int32_t SysResRelease(char** handle) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    ResFile* file = nullptr;
    Resource* resource = Owned(handle, &file);
    if (!resource) return Result(kSysResErrNotFound);
    // Taken out of the table while the handle still exists, so the table never holds a disposed
    // one. Clearing the resource's fields makes the next get build and fill a new handle.
    gState.handles.erase(handle);
    SysHandleDispose(handle);
    resource->handle = nullptr;
    resource->loaded = false;
    return Result(0);
}

int32_t SysResDetach(char** handle) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    ResFile* file = nullptr;
    Resource* resource = Owned(handle, &file);
    if (!resource) return Result(kSysResErrNotFound);
    // Once out of the table, the handle is unknown to the other calls and closing the file no
    // longer frees it.
    gState.handles.erase(handle);
    resource->handle = nullptr;
    resource->loaded = false;
    return Result(0);
}

void SysResResetApplication(const char* executable) {
    std::lock_guard<std::recursive_mutex> guard(gMutex);
    while (!gState.chain.empty()) CloseFile(gState.chain.front()->refNum);
    gState.current = 0;
    gState.application = 0;
    gState.applicationTried = false;
    gState.applicationError = 0;
    gState.load = true;
    gState.executable = executable ? executable : "";
    Result(0);
}

int32_t SysResReadAll(uint32_t type, int16_t id, std::vector<uint8_t>* bytes) {
    constexpr int32_t kNotFound = -192, kDamaged = -185;
    char** h = SysResGet(type, id);
    if (!h) return SysResError() ? SysResError() : kNotFound;
    // The size and bytes come from the file, so this also works while automatic loading is off and
    // the handle is empty.
    const int64_t size = SysResSizeOnDisk(h);
    int32_t err = 0;
    if (size < 0) {
        err = kDamaged;
    } else {
        bytes->resize(size_t(size));
        err = size ? SysResReadPartial(h, 0, bytes->data(), uint32_t(size)) : 0;
    }
    SysResRelease(h);
    return err;
}
