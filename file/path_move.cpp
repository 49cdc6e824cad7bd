// The File Manager-like steps that move a path from folder to folder on a real volume, and
// the validation that finds a path's volume again.
#include <cstring>

#include "file/file_internal.h"
#include "platform/sys_volume.h"

namespace {

// Moves paths between places on real volumes and keeps them valid across remounts. Each step asks
// the host for the target specification first and stores it last, so a failed lookup leaves the
// path where it was. The volume's creation date is stored with the place, and _FT_PathValidate
// later uses it to find the volume again when its reference number has changed. Stepping to a
// child of a plain file leaves the host's folders and continues in chunk names.
constexpr uint32_t kDateWindow = 86400;
constexpr uint32_t kDateStep = 900;

// A remounted volume keeps its creation date up to a whole number of quarter hours (time zone
// and daylight changes) within a day. One rule on both sides of the test: under a day.
// Dates are compared as the signed distance between them, so a wrapped date still compares.
bool SameVolumeDate(uint32_t a, uint32_t b) {
    // Dates 1000 and 4600 differ by 3600, four steps, and match; 1000 and 5000 differ by 4000,
    // which leaves 400, and do not. The 64-bit distance lets even the lowest 32-bit value be
    // negated.
    int64_t distance = int32_t(a - b);
    uint64_t difference = uint64_t(distance < 0 ? -distance : distance);
    return difference < kDateWindow && difference % kDateStep == 0;
}

}  // namespace

namespace ftfile {

TSError PathSetPlace(FT_Path path, const SysFileSpec& spec) {
    SysVolumeInfo volume;
    // The date is read afresh from the volume table, so a volume that went away after the host
    // call is noticed here.
    if (!SysVolumes()->ByRef(spec.volume, &volume)) return kFTErrVolumeGone;
    return PathSetSpec(path, spec, volume.created);
}

// SpecFromPublic copies whole fields by the destination's size, which needs equal sizes on both
// sides.
static_assert(sizeof(FSSpec::parent) == sizeof(SysFileSpec::folder) &&
                  sizeof(FSSpec::name) == sizeof(SysFileSpec::name),
              "the public record mirrors the host's");

TSError SpecFromPublic(const FSSpec* spec, SysFileSpec* out) {
    // A field with no NUL within its size is refused before copying, so the host's copies are
    // terminated.
    if (strnlen(spec->parent, sizeof spec->parent) >= sizeof spec->parent ||
        strnlen(spec->name, sizeof spec->name) >= sizeof spec->name) {
        return kFTErrBadName;
    }
    out->volume = spec->vRefNum;
    std::memcpy(out->folder, spec->parent, sizeof out->folder);
    std::memcpy(out->name, spec->name, sizeof out->name);
    return kTSNoError;
}

}  // namespace ftfile

// A reference number of 0 means the volume must be searched for. A number is kept only while its
// volume still has a matching date, because the host may give the same number to another volume.
TSError _FT_PathValidate(FT_Path path) {
    if (!path) return kFTErrBadPath;
    FT_PathRecord* r = ftfile::Rec(path);
    SysVolumeTable* table = SysVolumes();
    SysVolumeInfo volume;
    if (r->vRefNum != 0) {
        if (!table->ByRef(r->vRefNum, &volume) || !SameVolumeDate(volume.created, r->volumeDate)) {
            r->vRefNum = 0;
        }
    }
    // Volume indexes start at 1 and the first matching date wins. When none matches, the number
    // stays 0 and the next call searches again. The stored date is not updated, so later
    // differences are still measured from the original one.
    for (int32_t index = 1; r->vRefNum == 0; ++index) {
        if (!table->ByIndex(index, &volume)) return kFTErrVolumeGone;
        if (SameVolumeDate(volume.created, r->volumeDate)) r->vRefNum = volume.ref;
    }
    return kTSNoError;
}

TSError _FT_PathGoToParent(FT_Path path, uint8_t* name) {
    if (name) name[0] = 0;
    if (!path) return kFTErrBadPath;
    SysFileSpec spec, parent;
    ftfile::PathGetSpec(path, &spec);
    TSError e = ftfile::HostError(SysSpecParent(spec, &parent));
    if (e != kTSNoError) return e;
    uint8_t left[256];
    size_t length = 0;
    // The name is taken before the move and handed out only after it, so a failure leaves the
    // caller's name empty.
    if (name) {
        e = ftfile::HostError(SysSpecMacName(spec, left + 1, &length));
        if (e != kTSNoError) return e;
    }
    e = ftfile::PathSetPlace(path, parent);
    if (e != kTSNoError) return e;
    if (name) {
        std::memcpy(name + 1, left + 1, length);
        name[0] = uint8_t(length);
    }
    return kTSNoError;
}

// A file is entered as a chunk file without looking at its content; a folder looks the
// child up (exact name, else the first case-insensitive match).
TSError _FT_PathGoToChild(FT_Path path, const uint8_t* name) {
    if (!path || !name) return kFTErrBadName;
    SysFileSpec spec, child;
    ftfile::PathGetSpec(path, &spec);
    int32_t result = SysSpecChild(spec, name + 1, name[0], &child, nullptr);
    // The code alone does not tell whether the path is a plain file, so the kind is asked for. A
    // folder keeps -120, and a failed query reports its own result instead.
    if (result == -120) {
        SysFileStat st;
        result = SysFileGetKind(spec, &st);
        if (result == 0 && !st.folder) return _FT_PathAppend(path, name);
        if (result == 0) result = -120;
    }
    TSError e = ftfile::HostError(result);
    if (e != kTSNoError) return e;
    return ftfile::PathSetPlace(path, child);
}

TSError _FT_PathGoTo(FT_Path path, int32_t selector) {
    if (!path) return kFTErrBadPath;
    // A selector outside the special folders is no error: the path stays put.
    if (selector < kFTPathLocalPreferences || selector > kFTPathApplication) return kTSNoError;
    SysFileSpec spec;
    TSError e = ftfile::HostError(SysSpecialFolder(selector, &spec));
    if (e != kTSNoError) return e;
    return ftfile::PathSetPlace(path, spec);
}

TSError _FT_PathGoToVolume(FT_Path path, int32_t index) {
    if (!path) return kFTErrBadPath;
    SysVolumeInfo volume;
    if (index < 1 || !SysVolumes()->ByIndex(index, &volume)) return kFTErrNotFound;
    SysFileSpec spec;
    TSError e = ftfile::HostError(SysSpecRoot(volume.ref, &spec));
    if (e != kTSNoError) return e;
    // The volume record is already at hand, so its date is stored without the second lookup
    // PathSetPlace would make.
    return ftfile::PathSetSpec(path, spec, volume.created);
}

TSError _FT_PathGoToVolumeName(FT_Path path, const uint8_t* name) {
    if (!path || !name) return kFTErrBadName;
    SysVolumeInfo volume;
    // The name is length-prefixed: its bytes start at name + 1 and name[0] counts them, with no
    // terminator needed.
    if (!SysVolumeByName(reinterpret_cast<const char*>(name + 1), name[0], &volume)) {
        return kFTErrNotFound;
    }
    SysFileSpec spec;
    TSError e = ftfile::HostError(SysSpecRoot(volume.ref, &spec));
    if (e != kTSNoError) return e;
    return ftfile::PathSetSpec(path, spec, volume.created);
}

// The path becomes the folder that holds the item; the item's escaped name goes to name.
TSError _FT_PathGoToMacFSSpec(FT_Path path, const FSSpec* spec, char* name) {
    if (name) name[0] = 0;
    if (!path || !spec) return kTSErrParam;
    SysFileSpec item, parent;
    TSError e = ftfile::SpecFromPublic(spec, &item);
    // The steps form a chain in which the first error skips the rest. The item itself must exist,
    // not just its parent.
    if (e == kTSNoError) e = ftfile::HostError(SysFileExists(item));
    if (e == kTSNoError) e = ftfile::HostError(SysSpecParent(item, &parent));
    uint8_t macName[256];
    size_t length = 0;
    if (e == kTSNoError) e = ftfile::HostError(SysSpecMacName(item, macName + 1, &length));
    macName[0] = uint8_t(length);
    char escaped[256];
    if (e == kTSNoError) e = _FT_PathNameOutput(escaped, macName);
    // The move comes after escaping, so a name too long in escaped form leaves the path unmoved.
    if (e == kTSNoError) e = ftfile::PathSetPlace(path, parent);
    if (e != kTSNoError) return e;
    if (name) std::memcpy(name, escaped, std::strlen(escaped) + 1);
    return kTSNoError;
}

TSError _FT_PathGoToMacFSStub(FT_Path path, int16_t volume, uint32_t folder) {
    if (!path) return kFTErrBadPath;
    SysFileSpec spec;
    TSError e = ftfile::HostError(SysFileIdResolve(volume, folder, &spec));
    if (e != kTSNoError) return e;
    SysFileStat st;
    e = ftfile::HostError(SysFileGetKind(spec, &st));
    // The id may resolve to a file, which is refused because the path has to end at a folder.
    if (e == kTSNoError && !st.folder) e = ftfile::HostError(-120);
    if (e != kTSNoError) return e;
    return ftfile::PathSetPlace(path, spec);
}

// The id returned is that of the item itself, file or folder, whereas _FT_PathGoToMacFSStub
// accepts folders only. Either output may be null, and both are 0 on failure.
TSError _FT_PathGetMacFSStub(FT_Path path, int16_t* volume, uint32_t* id) {
    if (volume) *volume = 0;
    if (id) *id = 0;
    if (!path) return kFTErrBadPath;
    if (ftfile::Rec(path)->container || ftfile::PathHasChunks(path)) return kFTErrNotFile;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    SysFileStat st;
    TSError e = ftfile::HostError(SysFileGetKind(spec, &st));
    if (e != kTSNoError) return e;
    if (volume) *volume = spec.volume;
    if (id) *id = st.id;
    return kTSNoError;
}

// Copies the specification; a chunk path gives -7205 after the copy (it names the chunk file).
TSError _FT_PathGetMacFSSpec(FT_Path path, FSSpec* out) {
    if (!path || !out) return kTSErrParam;
    std::memset(out, 0, sizeof *out);
    // An in-memory volume has no host file to name, so the record stays zeroed.
    if (ftfile::Rec(path)->container) return kFTErrNotFile;
    out->vRefNum = ftfile::Rec(path)->vRefNum;
    // The extra byte in each copy carries the terminator.
    std::memcpy(out->parent, ftfile::PathParent(path), ftfile::Rec(path)->parentLength + 1u);
    std::memcpy(out->name, ftfile::PathName(path), ftfile::Rec(path)->nameLength + 1u);
    return ftfile::PathHasChunks(path) ? TSError(kFTErrNotFile) : TSError(kTSNoError);
}

uint8_t _FT_IsPathAFile(FT_Path path) {
    if (!path || ftfile::Rec(path)->container || ftfile::PathHasChunks(path)) return 0;
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    SysFileStat st;
    // A failed query also gives 0, so 0 does not prove that the path is a folder.
    return SysFileGetKind(spec, &st) == 0 && !st.folder;
}
