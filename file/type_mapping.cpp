// The file type mapping table: its built-in rows, how it is built when the tool opens, and
// rows the game adds. Rows earlier in the table win; the last row is the default.
#include "core/locked_scope.h"
#include "file/type_mapping_internal.h"
#include "platform/sys_resource.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

Indirect gFT_FileTypes = nullptr;

namespace {

// 'abcd' from "abcd"; suffixes shorter than four bytes are padded with NULs.
constexpr uint32_t Code(const char (&c)[5]) { return TS_FOURCC(c[0], c[1], c[2], c[3]); }

}  // namespace

namespace ftmap {

const FT_FileMapping kBuiltIn[kBuiltInCount] = {
    {Code("TEXT"), Code("ttxt"), Code("txt\0"), kFTMappingPreferred},
    {Code("TEXT"), Code("ttxt"), Code("text"), 0},
    {Code("TEXT"), Code("CWIE"), Code("c\0\0\0"), 0},
    {Code("TEXT"), Code("CWIE"), Code("cp\0\0"), 0},
    {Code("TEXT"), Code("CWIE"), Code("cpp\0"), 0},
    {Code("TEXT"), Code("CWIE"), Code("h\0\0\0"), 0},
    {Code("TEXT"), Code("CWIE"), Code("hp\0\0"), 0},
    {Code("TEXT"), Code("CWIE"), Code("hpp\0"), 0},
    {Code("PNGf"), Code("ogle"), Code("png\0"), kFTMappingPreferred},
    {Code("PNG "), Code("ogle"), Code("png\0"), 0},
    {Code("GIFf"), Code("ogle"), Code("gif\0"), kFTMappingPreferred},
    {Code("GIF "), Code("ogle"), Code("gif\0"), 0},
    {Code("JPEG"), Code("ogle"), Code("jpg\0"), kFTMappingPreferred},
    {Code("JPEG"), Code("ogle"), Code("jpeg"), 0},
    {Code("BMPf"), Code("ogle"), Code("bmp\0"), kFTMappingPreferred},
    {Code("BMP "), Code("ogle"), Code("bmp\0"), 0},
    {Code("PICT"), Code("ttxt"), Code("pct\0"), kFTMappingPreferred},
    {Code("PICT"), Code("ttxt"), Code("pict"), 0},
    {Code("????"), Code("????"), 0, 0},
};

}  // namespace ftmap

namespace {

// Puts the application's 'FMap' rows (id 0 of the current resource file) in front. They are
// taken as they stand, in this machine's byte order: a resource written big-endian on another
// machine reads byte-swapped here. A resource whose size is not a whole number of rows is
// ignored; only memory (-7004) or a locked table (-7002) fails.
TSError InsertApplicationRows(Indirect table) {
    char** resource = SysResGet1(Code("FMap"), 0);
    if (!resource) return kTSNoError;
    TSError error = kTSNoError;
    uint32_t size = IndirectGetSize(resource);
    if (size != 0 && size % sizeof(FT_FileMapping) == 0)
        error = IndirectInsertData(table, *resource, size);
    SysResRelease(resource);
    return error;
}

}  // namespace

Indirect _FT_FileTypesCreate(void) {
    Indirect table = IndirectInitialize(ftmap::kBuiltIn, sizeof ftmap::kBuiltIn);
    if (!table) return nullptr;
    // Internet Config, the second source of rows on the old system, has no counterpart here.
    if (InsertApplicationRows(table) != kTSNoError) {
        IndirectDeallocate(table);
        return nullptr;
    }
    return table;
}

TSError FT_FileAddMapping(OSType type, const char* suffix, OSType creator, uint8_t preferred) {
    FT_FileMapping row = {type, creator, _FT_Suffix2Value(suffix), preferred ? kFTMappingPreferred : 0u};
    LockedScope lock;
    if (!gFT_FileTypes) return kTSErrState;
    return IndirectInsertData(gFT_FileTypes, &row, sizeof row);
}
