// How path ids resolve, the string form, special ids and validation after a remount.
#include <cstring>
#include <string>

#include "file/file_internal.h"
#include "file_scratch.h"

namespace {

class PathId : public fttest::Scratch {
protected:
    void SetUp() override {
        Scratch::SetUp();
        std::filesystem::create_directories(Host("a/b"));
        Write("a/b/level.dat", "data");
    }

    std::string Form(FT_PathID base, FT_PathID rel = 0) {
        char out[2048];
        TSError e = FT_PathToString(base, rel, out, sizeof out);
        return e == 0 ? std::string(out) : "error " + std::to_string(e);
    }

    // The form of the path that base and rel resolve to (a rel string is resolved too).
    std::string Resolved(FT_PathID base, FT_PathID rel) {
        FT_Path path;
        TSError e = FT_PathCreate(base, rel, &path);
        if (e != 0) return "error " + std::to_string(e);
        std::string form = Form(reinterpret_cast<FT_PathID>(path));
        FT_PathDispose(path);
        return form;
    }

    std::string scratchForm() { return Form(ScratchId()); }
};

TEST_F(PathId, ResolutionTable) {
    FT_Path registered;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("a"), &registered), 0);
    FT_PathID reg = reinterpret_cast<FT_PathID>(registered);
    ASSERT_EQ(FT_PathCurrent(ScratchId(), Id("a/b")), 0);
    const std::string s = scratchForm();
    const std::string volume = std::string("/") + kSysRootVolumeName;
    struct Case {
        FT_PathID base, rel;
        std::string form;
    } cases[] = {
        {0, 0, s + "/a/b"},                              // the current path
        {reg, 0, s + "/a"},                              // a registered path
        {reg, kFTPathParent, s},                         // its parent
        {0, kFTPathParent, s + "/a"},
        {0, Id("level.dat"), s + "/a/b/level.dat"},      // a string, relative to the base
        {0, Id("level.dat/x/y"), s + "/a/b/level.dat/x/y"},  // chunk names after a file
        {Id("level.dat/x/y"), kFTPathParent, s + "/a/b/level.dat/x"},
        {ScratchId(), Id("a//b/"), s + "/a/b"},          // empty components are skipped
        {ScratchId(), Id("/"), s},                       // a lone "/" changes nothing
        {1, 0, std::string(kSysRootVolumeName)},         // volume 1: the root
        {0, 1, std::string(kSysRootVolumeName)},
        {Id(volume.c_str()), 0, std::string(kSysRootVolumeName)},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolved(c.base, c.rel), c.form) << c.form;

    // Failures leave the path where it was.
    struct Failure {
        FT_PathID base, rel;
        TSError error;
    } failures[] = {
        {1, kFTPathParent, kFTErrBadPath},     // no parent at a volume root
        {2, 0, kFTErrNotFound},                // no second volume
        {0, Id("missing"), kFTErrNotFound},
        {0, Id("/NoSuchVolume"), kFTErrNotFound},
        {0, Id("a:b"), kFTErrBadName},
        {-8, 0, kFTErrBadPath},                // no address lies below -7
        {0, 0x1234, kFTErrBadPath},            // nor in the first 64 KiB
    };
    for (const Failure& f : failures) {
        FT_Path out = reinterpret_cast<FT_Path>(1);
        EXPECT_EQ(FT_PathCreate(f.base, f.rel, &out), f.error) << f.base << " " << f.rel;
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(FT_PathCurrent(0, Id("missing")), kFTErrNotFound);
    EXPECT_EQ(Form(0), s + "/a/b");
    FT_PathDispose(registered);
    EXPECT_FALSE(_FT_PathLookup(reg));
}

TEST_F(PathId, SpecialIdsComeBackUnregistered) {
    FT_Path out;
    ASSERT_EQ(FT_PathCreate(kFTPathApplication, 0, &out), 0);
    EXPECT_EQ(reinterpret_cast<FT_PathID>(out), kFTPathApplication);
    ASSERT_EQ(FT_PathCreate(kFTPathPreferences, Id(""), &out), 0);
    EXPECT_EQ(reinterpret_cast<FT_PathID>(out), kFTPathPreferences);
    EXPECT_FALSE(_FT_PathLookup(kFTPathPreferences));
    // Disposing any special id or volume index does nothing, -7 and -6 included.
    for (FT_PathID id : {-7, -6, -5, -2, 0, 1, 100}) _FT_PathDispose(reinterpret_cast<FT_Path>(id));
    FT_PathDispose(out);
    // -2 is the folder of the running program; -5 is a private folder.
    EXPECT_EQ(FT_FileGetFlags(kFTPathApplication, 0, nullptr, 0), 0);
    FT_FileInfo info;
    ASSERT_EQ(FT_FileGetFlags(kFTPathTemporary, 0, &info, 0), 0);
    EXPECT_TRUE(info.folder);
}

TEST_F(PathId, StringForms) {
    EXPECT_EQ(Form(1), kSysRootVolumeName);
    // A literal rel string is written as it is after the base's form.
    EXPECT_EQ(Form(ScratchId(), Id("not/there")), scratchForm() + "/not/there");
    // A form that does not fit gives -7201 and "", never a cut one.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(FT_PathToString(ScratchId(), 0, small, sizeof small), kFTErrBadName);
    EXPECT_STREQ(small, "");
    // A name with a slash and a percent sign comes back escaped and reads back the same.
    FT_FileInfo request = {};
    std::strcpy(request.name, "50%25%2F50");
    request.writable = 1;
    ASSERT_EQ(FT_FileCreate(ScratchId(), &request), 0);
    std::string form = Form(ScratchId(), 0) + "/50%25%2F50";
    FT_Path item;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("50%25%2F50"), &item), 0);
    EXPECT_EQ(Form(reinterpret_cast<FT_PathID>(item)), form);
    FT_Path again;
    ASSERT_EQ(FT_PathCreate(0, Id(("/" + form).c_str()), &again), 0);
    EXPECT_EQ(Form(reinterpret_cast<FT_PathID>(again)), form);
}

// A path string may carry any number of chunk names after a file. Finding the end of the
// list again for each name made half a million of them take minutes, past the test limit.
TEST_F(PathId, ManyChunkNamesAfterAFile) {
    const size_t count = 500000;
    std::string tail;
    tail.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) tail += "/x";
    FT_Path path;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id(("a/b/level.dat" + tail).c_str()), &path), 0);
    FT_PathID id = reinterpret_cast<FT_PathID>(path);
    std::string expected = scratchForm() + "/a/b/level.dat" + tail;
    std::string form(expected.size() + 1, '\0');
    ASSERT_EQ(FT_PathToString(id, 0, form.data(), int32_t(form.size())), 0);
    EXPECT_EQ(form.c_str(), expected);
    ASSERT_EQ(_FT_PathModify(path, kFTPathParent, nullptr), 0);
    ASSERT_EQ(FT_PathToString(id, 0, form.data(), int32_t(form.size())), 0);
    EXPECT_EQ(form.c_str(), expected.substr(0, expected.size() - 2));
    FT_PathDispose(path);
}

TEST_F(PathId, SpecRecordsRoundTrip) {
    FSSpec spec;
    ASSERT_EQ(FT_PathToMacFSSpec(ScratchId(), Id("a/b/level.dat"), &spec), 0);
    EXPECT_EQ(std::string(spec.parent), Host("a/b"));
    EXPECT_STREQ(spec.name, "level.dat");
    FT_Path folder;
    char name[256];
    ASSERT_EQ(FT_PathCreateFromMacFSSpec(&spec, &folder, name), 0);
    EXPECT_STREQ(name, "level.dat");
    EXPECT_EQ(Form(reinterpret_cast<FT_PathID>(folder)), scratchForm() + "/a/b");
    EXPECT_EQ(FT_PathToMacFSSpec(ScratchId(), Id("a/b/level.dat/chunk"), &spec), kFTErrNotFile);
    EXPECT_STREQ(spec.name, "level.dat");  // names the chunk file
    // A folder's 32-bit id leads back to it.
    FT_Path a;
    ASSERT_EQ(FT_PathCreate(ScratchId(), Id("a"), &a), 0);
    int16_t volume = 0;
    uint32_t id = 0;
    ASSERT_EQ(_FT_PathGetMacFSStub(a, &volume, &id), 0);
    ASSERT_EQ(_FT_PathGoToMacFSStub(folder, volume, id), 0);
    EXPECT_EQ(Form(reinterpret_cast<FT_PathID>(folder)), scratchForm() + "/a");
    std::strcpy(spec.name, "gone");
    EXPECT_EQ(FT_PathCreateFromMacFSSpec(&spec, &folder, name), kFTErrNotFound);
    EXPECT_EQ(folder, nullptr);
}

// A volume table whose one volume can be ejected, remounted under a new reference number and
// re-dated, standing in for the real one.
class FakeVolumes : public SysVolumeTable {
public:
    explicit FakeVolumes(const SysVolumeInfo& real) : volume_(real) {}
    bool ByIndex(int32_t index, SysVolumeInfo* out) override {
        if (index != 1 || !mounted_) return false;
        *out = volume_;
        return true;
    }
    bool ByRef(int16_t ref, SysVolumeInfo* out) override {
        if (!mounted_ || ref != volume_.ref) return false;
        *out = volume_;
        return true;
    }
    void Remount(int16_t ref, int64_t dateShift) {
        volume_.ref = ref;
        volume_.created = uint32_t(int64_t(volume_.created) + dateShift);
    }
    SysVolumeInfo volume_;
    bool mounted_ = true;
};

TEST_F(PathId, ValidationAfterRemount) {
    SysVolumeInfo real;
    ASSERT_TRUE(SysVolumes()->ByIndex(1, &real));
    FakeVolumes fake(real);
    SysVolumesInstall(&fake);
    const uint32_t date = real.created;
    struct Case {
        int64_t shift;
        TSError error;
    } cases[] = {{3600, 0}, {-3600, 0}, {85500, 0}, {3601, kFTErrBadPath}, {86400, kFTErrBadPath}};
    for (const Case& c : cases) {
        fake.volume_.created = date;
        fake.Remount(int16_t(-10 - (&c - cases)), c.shift);
        EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id("a/b/level.dat"), nullptr, 0), c.error)
            << c.shift;
    }
    fake.mounted_ = false;
    EXPECT_EQ(FT_FileGetFlags(ScratchId(), 0, nullptr, 0), kFTErrBadPath);
    SysVolumesInstall(nullptr);
    fake.mounted_ = true;
}

}  // namespace
