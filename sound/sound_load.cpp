// Loading sounds: recognise the file's form, parse it, convert it to the internal form.
#include "platform/sys_resource.h"
#include "tessera/internal/sound.h"

namespace {

constexpr uint32_t kSndType = TS_FOURCC('s', 'n', 'd', ' ');

// Locks a buffer for a scope and puts its lock state back afterwards.
class BufferLock {
public:
    explicit BufferLock(Indirect h) : h_(h), was_(IndirectSetLock(h, 1)) {}
    ~BufferLock() {
        if (!was_) IndirectSetLock(h_, 0);
    }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

private:
    Indirect h_;
    uint8_t was_;
};

TSError Parse(uint8_t* bytes, uint32_t size, ST_SoundFormat* format) {
    if (_ST_CheckAIFF(bytes, size)) return _ST_ParseAIFF(bytes, size, format);
    if (_ST_CheckWAVE(bytes, size)) return _ST_ParseWAVE(bytes, size, format);
    if (_ST_CheckRaw(bytes, size)) return _ST_ParseRaw(bytes, size, format);
    return kSTErrNotSoundFile;
}

}  // namespace

TSError ST_LoadIndirect(Indirect data, ST_Sound** outSound) {
    if (!outSound) return kTSErrParam;
    *outSound = nullptr;
    if (!data || !*data) return kTSErrParam;
    BufferLock lock(data);
    ST_SoundFormat format{};
    TSError err = Parse(reinterpret_cast<uint8_t*>(*data), IndirectGetSize(data), &format);
    if (!err) err = _ST_CheckFormat(&format);
    if (err) return err;
    *outSound = _ST_SoundRefCreate(&format);
    return *outSound ? kTSNoError : kTSErrMemory;
}

TSError ST_LoadFile(FT_PathID base, FT_PathID path, ST_Sound** outSound) {
    if (!outSound) return kTSErrParam;
    *outSound = nullptr;
    Indirect data = nullptr;
    // The maximum is inclusive, so this is no limit at all.
    TSError err = FT_FileLoad(base, path, 0xFFFFFFFFu, 1, &data);
    if (!err) err = ST_LoadIndirect(data, outSound);
    if (data) IndirectDeallocate(data);
    return err;
}

ST_Sound* ST_LoadSndResourceIndirect(Indirect data, uint8_t bareHeader, uint8_t hostOrder) {
    if (!data || !*data) return nullptr;
    BufferLock lock(data);
    ST_SoundFormat format{};
    if (_ST_ParseSnd(reinterpret_cast<uint8_t*>(*data), IndirectGetSize(data), bareHeader, hostOrder,
                     &format))
        return nullptr;
    return _ST_SoundRefCreate(&format);
}

ST_Sound* ST_LoadSndResource(int16_t id) {
    char** resource = SysResGet(kSndType, id);
    if (!resource || !*resource) return nullptr;
    // Resource data is big-endian; reading a copy leaves the resource as it is on disk.
    Indirect copy = IndirectDuplicate(resource);
    if (!copy) return nullptr;
    ST_Sound* sound = ST_LoadSndResourceIndirect(copy, 0, 0);
    IndirectDeallocate(copy);
    return sound;
}
