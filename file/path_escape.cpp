// Escaped names: the form names take in path strings and in FT_FileInfo records.
#include <cstring>

#include "file/file_internal.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace ftfile {

uint32_t EscapedLength(const uint8_t* name) {
    return uint32_t(SysNameEscapedLength(name + 1, name[0]));
}

}  // namespace ftfile

// Decodes one component, up to length bytes or a NUL. A name whose escaped form would pass the limit is refused rather than cut, since a
// cut name may name another item.
TSError _FT_PathNameInput(uint8_t name[256], const char* bytes, uint32_t length) {
    name[0] = 0;
    if (!bytes) return kTSNoError;
    uint32_t count = 0;
    uint32_t i = 0;
    while (i < length && bytes[i] != 0) {
        char c = bytes[i];
        uint8_t value;
        if (c == '/' || c == ':' || c == '\\') {
            name[0] = 0;
            return kFTErrBadName;
        }
        bool room = i + 2 < length;  // HexValue refuses a NUL, so reading stops there too
        int high = room ? HexValue(bytes[i + 1]) : -1;
        int low = high >= 0 ? HexValue(bytes[i + 2]) : -1;
        bool colon = high == 3 && (bytes[i + 2] == 'A' || bytes[i + 2] == 'a');
        if (c == '%' && high >= 0 && low >= 0 && !colon) {
            value = uint8_t(high * 16 + low);
            i += 3;
        } else {
            value = uint8_t(c);
            ++i;
        }
        if (count == ftfile::kNameMax) {
            name[0] = 0;
            return kFTErrBadName;
        }
        name[++count] = value;
    }
    name[0] = uint8_t(count);
    if (ftfile::EscapedLength(name) > ftfile::kNameMax) {
        name[0] = 0;
        return kFTErrBadName;
    }
    return kTSNoError;
}

// Escapes a length-prefixed name; a result longer than the limit gives -7201 and "".
TSError _FT_PathNameOutput(char out[256], const uint8_t* name) {
    out[0] = 0;
    if (!name) return kTSNoError;
    if (ftfile::EscapedLength(name) > ftfile::kNameMax) return kFTErrBadName;
    char* p = out;
    for (uint32_t i = 1; i <= name[0]; ++i) {
        uint8_t c = name[i];
        if (SysNameNeedsEscape(c)) {
            *p++ = '%';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 15];
        } else {
            *p++ = char(c);
        }
    }
    *p = 0;
    return kTSNoError;
}
