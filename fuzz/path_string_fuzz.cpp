// Moves a path along an untrusted path string from a scratch folder. A relative string, success
// or failure, leaves the path at the scratch folder or below it; a string that starts with "/"
// names a volume first. Wherever a string leads, the path's own string form leads to the same
// place and reads back as itself.
// Input: the path string.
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
    const bool volume = !text.empty() && text[0] == '/';
    FT_Path path = nullptr;
    if (_FT_PathModify(gScratch, 0, &path) != 0) abort();
    TSError moved = _FT_PathString(path, text.c_str());
    if (!volume && !AtOrBelowScratch(path)) abort();
    char form[8192];
    TSError formed = _FT_PathGetString(path, form, sizeof form);
    if (formed == 0 && std::strlen(form) >= sizeof form) abort();
    if (moved == 0 && formed == 0) {
        // String, path, string: the form (which leads from the volume's name) names the same
        // place and gives itself back.
        FT_Path again = nullptr;
        if (_FT_PathModify(gScratch, 0, &again) != 0) abort();
        char second[8192];
        std::string absolute = std::string("/") + form;
        if (_FT_PathString(again, absolute.c_str()) != 0) abort();
        if (_FT_PathGetString(again, second, sizeof second) != 0) abort();
        if (std::strcmp(form, second) != 0) abort();
        _FT_PathDispose(again);
    }
    _FT_PathDispose(path);
    return 0;
}
