// The one check for file paths that markup names, made before they are opened.
#include "tessera/internal/parsetree.h"

extern "C" TSError _PT_PathCheck(const char* path) {
    if (!path || !*path || *path == '/') return kTSErrParam;
    for (const char* p = path; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        // An empty name inside the path ("a//b", as a prefix makes of "/b") names a volume too.
        if (c < 0x20 || c == 0x7F || (c == '/' && p[1] == '/')) return kTSErrParam;
    }
    return kTSNoError;
}
