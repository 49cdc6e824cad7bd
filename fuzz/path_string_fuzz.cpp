// Moves a path along an untrusted relative path string from a scratch folder and checks that
// wherever the walk stops, success or failure, the path is the scratch folder or below it.
// Input: the path string (one that starts with "/" names a volume and is skipped).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys_volume.h"
#include "tessera/file.h"
#include "tessera/internal/file.h"

namespace {

std::string gRoot;
FT_Path gScratch = nullptr;

void Touch(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

void RemoveScratch() {
    FT_Close();
    std::string command = "rm -rf '" + gRoot + "'";
    (void)!std::system(command.c_str());
}

bool Setup() {
    char pattern[] = "/tmp/tessera-path-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) return false;
    gRoot = pattern;
    for (const char* folder : {"/a", "/a/b", "/UPPER", "/x:y", "/.hidden"}) {
        mkdir((gRoot + folder).c_str(), 0700);
    }
    for (const char* file : {"/a/b/f", "/UPPER/..name", "/x:y/%3A"}) Touch(gRoot + file);
    if (FT_Open() != 0) return false;
    std::string volumePath = std::string("/") + kSysRootVolumeName + gRoot;
    if (FT_PathCreate(0, reinterpret_cast<FT_PathID>(volumePath.c_str()), &gScratch) != 0) {
        return false;
    }
    std::atexit(RemoveScratch);
    return true;
}

bool AtOrBelowScratch(FT_Path path) {
    FSSpec spec;
    TSError e = _FT_PathGetMacFSSpec(path, &spec);
    if (e != 0 && e != kFTErrNotFile) return false;  // chunk paths name their chunk file
    if (spec.parent[0] == 0) return false;            // a volume root
    std::string location = std::string(spec.parent) + "/" + spec.name;
    return location == gRoot || location.compare(0, gRoot.size() + 1, gRoot + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    if (!ready) abort();
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] == '/') return 0;
    FT_Path path = nullptr;
    if (_FT_PathModify(gScratch, 0, &path) != 0) abort();
    _FT_PathString(path, text.c_str());
    if (!AtOrBelowScratch(path)) abort();
    char form[8192];
    if (_FT_PathGetString(path, form, sizeof form) == 0 && std::strlen(form) >= sizeof form) abort();
    _FT_PathDispose(path);
    return 0;
}
