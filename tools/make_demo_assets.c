/* Packs the demo's assets into one chunk file, written through the file tool: each source
 * file becomes a chunk of an in-memory volume, and the volume's bytes are saved as the chunk
 * file. Formats the source folder holds no file of are made here by the toolkit's own
 * encoders: the JPEG from the sunset, the PICT from the rosette and the pixel pattern from
 * the weave.
 *
 *     make_demo_assets OUTPUT.chunks SOURCE...
 *
 * Sources are absolute paths; each chunk takes the file's own name. Exits with 1 at the
 * first failure, saying what failed. */
#include <stdio.h>
#include <string.h>

#include "tessera/core.h"
#include "tessera/display.h"
#include "tessera/file.h"

static int Fail(const char* what, const char* name, TSError error) {
    fprintf(stderr, "make_demo_assets: %s %s failed (%d)\n", what, name, (int)error);
    return 1;
}

/* Registers the host folder that holds the file at the absolute path, and gives the file's
 * name. The volume is the root folder's. */
static TSError HostFolder(const char* path, FT_Path* folder, const char** name) {
    const char* slash = strrchr(path, '/');
    const char* up;
    size_t length;
    FSSpec spec;
    TSError error;

    *folder = NULL;
    *name = slash ? slash + 1 : path;
    if (!slash || slash == path) return FT_PathCreate(kFTPathFirstVolume, 0, folder);
    error = FT_PathToMacFSSpec(kFTPathFirstVolume, 0, &spec);
    if (error) return error;
    for (up = slash - 1; up > path && *up != '/'; --up) {
    }
    length = (size_t)(up - path);
    if (length >= sizeof spec.parent || (size_t)(slash - up - 1) >= sizeof spec.name)
        return kTSErrParam;
    memset(spec.parent, 0, sizeof spec.parent);
    memset(spec.name, 0, sizeof spec.name);
    memcpy(spec.parent, path, length ? length : 1);
    memcpy(spec.name, up + 1, (size_t)(slash - up - 1));
    return FT_PathCreateFromMacFolder(&spec, folder);
}

/* Loads the whole host file at path. */
static TSError LoadHost(const char* path, Indirect* out) {
    FT_Path folder = NULL;
    const char* name;
    TSError error = HostFolder(path, &folder, &name);
    *out = NULL;
    if (!error) error = FT_FileLoad((FT_PathID)folder, (FT_PathID)name, 0xFFFFFFFFu, 0, out);
    FT_PathDispose(folder);
    return error;
}

/* Saves data as the host file at path, replacing it. */
static TSError SaveHost(const char* path, Indirect data) {
    FT_Path folder = NULL;
    const char* name;
    TSError error = HostFolder(path, &folder, &name);
    if (!error) error = FT_FileSave((FT_PathID)folder, (FT_PathID)name, 1, 0, 0, data);
    FT_PathDispose(folder);
    return error;
}

/* Decodes an image file and encodes it again in format, at the given compression. */
static TSError Reencode(Indirect file, uint32_t format, uint8_t compression, Indirect* out) {
    DT_Image image = NULL;
    DT_FileInfo info;
    TSError error = DT_ImageFileLoad(file, &image, NULL, NULL, NULL);
    *out = NULL;
    if (error) return error;
    DT_FileInfoDefaults(&info);
    info.format = format;
    info.compression = compression;
    error = DT_ImageFileSave(image, NULL, NULL, &info, out);
    DT_ImageDispose(image);
    return error;
}

/* The files the encoders make, each from one source. */
static const struct {
    const char* source;
    const char* made;
    uint32_t format;
    uint8_t compression; /* JPEG only: 25 is quality 90 */
} kMade[] = {
    {"sunset.png", "sunset.jpg", kDTFileJPEG, 25},
    {"rosette.png", "rosette.pict", kDTFilePICT, 0},
    {"weave.png", "weave.ppat", kDTFilePPAT, 0},
};

/* Stores one source file in the volume, and what the encoders make from it. */
static int AddSource(FT_Path root, const char* path) {
    const char* name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
    Indirect data = NULL, made = NULL;
    size_t i;
    TSError error = LoadHost(path, &data);
    if (error) return Fail("loading", path, error);
    error = FT_FileSave((FT_PathID)root, (FT_PathID)name, 1, 0, 0, data);
    if (error) {
        IndirectDeallocate(data);
        return Fail("storing", name, error);
    }
    for (i = 0; !error && i < sizeof kMade / sizeof kMade[0]; ++i) {
        if (strcmp(name, kMade[i].source) != 0) continue;
        error = Reencode(data, kMade[i].format, kMade[i].compression, &made);
        if (!error) error = FT_FileSave((FT_PathID)root, (FT_PathID)kMade[i].made, 1, 0, 0, made);
        if (error) Fail("making", kMade[i].made, error);
        IndirectDeallocate(made);
        made = NULL;
    }
    IndirectDeallocate(data);
    return error ? 1 : 0;
}

int main(int argc, char** argv) {
    Indirect volume = NULL;
    FT_Path root = NULL;
    TSError error;
    int failures = 0, i;

    if (argc < 3) {
        fprintf(stderr, "usage: make_demo_assets OUTPUT.chunks SOURCE...\n");
        return 2;
    }
    error = FT_Open();
    if (!error) error = DT_Open();
    if (error) return Fail("opening", "the tools", error);
    volume = IndirectAllocate(0);
    error = volume ? FT_VirtualPathMount(volume, 1, &root) : kTSErrMemory;
    if (error) return Fail("mounting", "the volume", error);
    for (i = 2; i < argc && !failures; ++i) failures += AddSource(root, argv[i]);
    FT_PathDispose(root);
    if (!failures && (error = SaveHost(argv[1], volume)) != 0)
        failures += Fail("saving", argv[1], error);
    IndirectDeallocate(volume);
    PlatformClose();
    return failures ? 1 : 0;
}
