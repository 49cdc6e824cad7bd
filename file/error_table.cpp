// One table turns every system file or resource result into a file-tool code. The host layer
// reports failures in the classic codes, so the table reads as the system's.
#include "file/file_internal.h"

// Codes of the file tool's own block, which the host layer gives where it refuses something
// itself, pass on as they are.
TSError _FT_RemapError(int32_t systemError) {
    if (systemError >= kFTErrDamagedResource && systemError <= kFTErrIO) return systemError;
    switch (systemError) {
        case 0:
            return kTSNoError;
        case -33:
            return kFTErrFolderFull;
        case -35: case -43: case -56: case -120: case -192: case -193: case -1300: case -1307:
            return kFTErrNotFound;
        case -37: case -59:
            return kFTErrBadName;
        case -39: case -40: case -52: case -1309:
            return kFTErrPosition;
        case -41:
            return kTSErrMemory;
        case -42: case -121:
            return kFTErrTooManyOpen;
        case -44: case -45: case -46: case -54: case -61: case -5000:
            return kFTErrLocked;
        case -47: case -49:
            return kFTErrBusy;
        case -48: case -1301:
            return kFTErrExists;
        case -53: case -124:
            return kFTErrVolumeGone;
        case -128:
            return kTSErrCancelled;
        case -185: case -186:
            return kFTErrDamagedResource;
        case -1302:
            return kFTErrNotFile;
        default:
            return kFTErrIO;
    }
}
