// Resources into new buffers, read straight from the resource file with automatic loading
// off, so the resource is never loaded twice.
#include <cstring>

#include "file/file_internal.h"
#include "platform/sys_resource.h"

namespace {

int16_t gResFile = -1;

// The reader's result for a lookup that found nothing: its own error, else not found.
TSError MissingError() {
    int32_t e = SysResError();
    return e ? _FT_RemapError(e) : TSError(kFTErrNotFound);
}

// Current file and automatic loading as the caller had them, put back on every path out.
class ResourceState {
public:
    ResourceState() : current_(SysResCurrent()), load_(SysResGetLoad()) {}
    ~ResourceState() {
        SysResSetLoad(load_);
        if (current_ > 0) SysResUse(current_);
    }
    ResourceState(const ResourceState&) = delete;
    ResourceState& operator=(const ResourceState&) = delete;

private:
    int16_t current_;
    bool load_;
};

// Copies a resource found with loading off into a new buffer and releases it.
TSError CopyOut(char** resource, uint32_t maxSize, uint8_t tempMem, Indirect* out) {
    int64_t size = SysResSizeOnDisk(resource);
    TSError e = kTSNoError;
    if (size < 0) {
        e = _FT_RemapError(SysResError());
    } else if (uint64_t(size) > maxSize) {
        e = kTSErrMemory;
    } else {
        uint32_t length = uint32_t(size);
        Indirect h = tempMem ? IndirectAllocateTempMem(length) : IndirectAllocate(length);
        if (!h) {
            e = kTSErrMemory;
        } else {
            uint8_t locked = IndirectSetLock(h, 1);
            int32_t read = length ? SysResReadPartial(resource, 0, *h, length) : 0;
            IndirectSetLock(h, locked);
            if (read != 0) {
                IndirectDeallocate(h);
                e = _FT_RemapError(read);
            } else {
                *out = h;
            }
        }
    }
    SysResRelease(resource);
    return e;
}

template <typename Lookup>
TSError Load(int16_t resFile, uint32_t maxSize, uint8_t tempMem, Indirect* out, Lookup lookup) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    ResourceState state;
    int32_t used = SysResUse(resFile);
    if (used != 0) {
        // No file is open as 0 when the application's own file failed to open: say why.
        int32_t application = resFile == 0 ? SysResApplicationError() : 0;
        return _FT_RemapError(application ? application : used);
    }
    SysResSetLoad(false);
    char** resource = lookup();
    if (!resource) return MissingError();
    return CopyOut(resource, maxSize, tempMem, out);
}

}  // namespace

// The application's file while it is open, else the current file.
int16_t FT_GetResFile(void) {
    int16_t application = SysResApplication();
    gResFile = application > 0 ? application : SysResCurrent();
    return gResFile;
}

TSError FT_ResourceLoad(int16_t resFile, int16_t id, uint32_t, OSType type, uint32_t maxSize,
                        uint8_t tempMem, Indirect* out) {
    return Load(resFile, maxSize, tempMem, out, [&] { return SysResGet1(type, id); });
}

// The name is made length-prefixed; a name over 255 bytes names no resource.
TSError FT_ResourceLoadByName(int16_t resFile, const char* name, uint32_t, OSType type,
                              uint32_t maxSize, uint8_t tempMem, Indirect* out) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    if (!name) return kTSErrParam;
    size_t length = std::strlen(name);
    if (length > 255) return kFTErrNotFound;
    uint8_t pascal[256];
    pascal[0] = uint8_t(length);
    std::memcpy(pascal + 1, name, length);
    return Load(resFile, maxSize, tempMem, out, [&] { return SysResGet1Named(type, pascal); });
}
