// The string form of a path: the volume name, each folder, the item and its chunk names,
// escaped, one separator between them. A form that does not fit is an error, never cut.
#include <cstring>
#include <string>
#include <vector>

#include "file/file_internal.h"

namespace {

TSError AppendEscaped(std::vector<std::string>* parts, const uint8_t* name) {
    char escaped[256];
    TSError e = _FT_PathNameOutput(escaped, name);
    if (e == kTSNoError) parts->emplace_back(escaped);
    return e;
}

TSError MacNameOf(const SysFileSpec& spec, uint8_t name[256]) {
    size_t length = 0;
    TSError e = ftfile::HostError(SysSpecMacName(spec, name + 1, &length));
    name[0] = e == kTSNoError ? uint8_t(length) : 0;
    return e;
}

// Folder names from the volume down to the item, its own name last.
TSError PlaceNames(FT_Path path, std::vector<std::string>* parts) {
    SysFileSpec spec;
    ftfile::PathGetSpec(path, &spec);
    std::vector<std::string> upward;
    for (;;) {
        uint8_t name[256];
        TSError e = MacNameOf(spec, name);
        if (e == kTSNoError) e = AppendEscaped(&upward, name);
        if (e != kTSNoError) return e;
        if (SysSpecIsRoot(spec)) break;
        SysFileSpec parent;
        e = ftfile::HostError(SysSpecParent(spec, &parent));
        if (e != kTSNoError) return e;
        spec = parent;
    }
    parts->insert(parts->end(), upward.rbegin(), upward.rend());
    return kTSNoError;
}

TSError Join(const std::vector<std::string>& parts, char separator, char* out, int32_t capacity) {
    size_t length = 0;
    for (const std::string& part : parts) length += part.size() + 1;
    if (length == 0) length = 1;
    if (length > size_t(capacity)) return kFTErrBadName;
    char* p = out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) *p++ = separator;
        std::memcpy(p, parts[i].data(), parts[i].size());
        p += parts[i].size();
    }
    *p = 0;
    return kTSNoError;
}

}  // namespace

TSError _FT_PathGetStringMac(FT_Path path, char* out, int32_t capacity, char separator) {
    if (!out || capacity <= 0) return kFTErrBadName;
    out[0] = 0;
    if (!path) return kFTErrBadPath;
    std::vector<std::string> parts;
    TSError e = kTSNoError;
    // Inside an in-memory volume the chunk names lead from its root, which has no name.
    if (!ftfile::Rec(path)->container) e = PlaceNames(path, &parts);
    for (uint32_t p = _FT_PathWalk(path, 0); e == kTSNoError && p != 0; p = _FT_PathWalk(path, p)) {
        e = AppendEscaped(&parts, ftfile::PathChunkAt(path, p));
    }
    if (e == kTSNoError) e = Join(parts, separator, out, capacity);
    if (e != kTSNoError) out[0] = 0;
    return e;
}

TSError _FT_PathGetString(FT_Path path, char* out, int32_t capacity) {
    return _FT_PathGetStringMac(path, out, capacity, '/');
}

// A rel that is a path string is not resolved: it is written after the form of base.
TSError FT_PathToString(FT_PathID base, FT_PathID rel, char* out, int32_t capacity) {
    if (!out || capacity <= 0) return kFTErrBadName;
    out[0] = 0;
    bool literal = ftfile::IdIsString(rel);
    FT_Path path = nullptr;
    TSError e = ftfile::PathResolve(base, literal ? 0 : rel, &path);
    if (e != kTSNoError) return e;
    e = _FT_PathGetString(path, out, capacity);
    _FT_PathDispose(path);
    if (e != kTSNoError || !literal) return e;
    const char* tail = reinterpret_cast<const char*>(rel);
    size_t length = std::strlen(out);
    size_t extra = (tail[0] == '/' ? 0 : 1) + std::strlen(tail);
    if (length + extra + 1 > size_t(capacity)) {
        out[0] = 0;
        return kFTErrBadName;
    }
    if (tail[0] != '/') out[length++] = '/';
    std::memcpy(out + length, tail, std::strlen(tail) + 1);
    return kTSNoError;
}
