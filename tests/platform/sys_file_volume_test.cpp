// The volume table behind its interface (faked ejects, remounts and dates) and
// the special folders.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_scratch.h"
#include "platform/sys_volume.h"

namespace {

// Replaces the host's volume table with a list the tests can edit, then checks how file specs,
// path lookups and opens follow it. A test fills the list with Mount, installs it with
// SysVolumesInstall, and changes entries in place to act out an eject or a remount. The
// SysFileSpecial tests instead steer the special folders through environment variables, which
// their fixture saves and puts back.
class FakeVolumes final : public SysVolumeTable {
public:
    std::vector<SysVolumeInfo> mounted;
    void Mount(int16_t ref, uint32_t created, const char* name, const std::string& root) {
        // Value initialization clears the fields not set here, so a mounted volume is writable
        // until a test sets readOnly.
        SysVolumeInfo info{};
        info.ref = ref;
        info.created = created;
        std::strcpy(info.name, name);
        std::strcpy(info.root, root.c_str());
        mounted.push_back(info);
    }
    // Indexes start at 1, so index 2 is mounted[1]. Zero, negative and too large indexes give
    // false and leave out untouched, which is how a caller finds the end of the list.
    bool ByIndex(int32_t index, SysVolumeInfo* out) override {
        if (index < 1 || size_t(index) > mounted.size()) return false;
        *out = mounted[size_t(index - 1)];
        return true;
    }
    bool ByRef(int16_t ref, SysVolumeInfo* out) override {
        for (const auto& v : mounted)
            if (v.ref == ref) return *out = v, true;
        return false;
    }
};

class SysFileVolume : public FileScratch {
protected:
    // The installed table is a member of this fixture and is destroyed with it, so the real table
    // has to be put back first or later tests would call into a dead object.
    void TearDown() override {
        SysVolumesInstall(nullptr);
        FileScratch::TearDown();
    }
    FakeVolumes fake_;
};

TEST_F(SysFileVolume, RealVolumeIsTheRootFolderWithADateKeptFromOpen) {
    SysVolumeInfo first, again;
    ASSERT_TRUE(SysVolumes()->ByIndex(1, &first));
    EXPECT_FALSE(SysVolumes()->ByIndex(2, &again));
    EXPECT_EQ(first.ref, kSysRootVolumeRef);
    EXPECT_STREQ(first.root, "/");
    EXPECT_STREQ(first.name, kSysRootVolumeName);
    // Opening the volumes a second time must not give the root a new creation date, since that
    // date is how a volume is recognized again.
    SysVolumesOpen();
    ASSERT_TRUE(SysVolumes()->ByRef(kSysRootVolumeRef, &again));
    EXPECT_EQ(again.created, first.created);
    EXPECT_NE(first.created, 0u);
    ASSERT_TRUE(SysVolumeByName("disk", 4, &again));
    EXPECT_EQ(again.ref, kSysRootVolumeRef);
}

TEST_F(SysFileVolume, FakedRemountChangesTheReferenceButKeepsFolders) {
    ASSERT_EQ(mkdir(Path("games").c_str(), 0755), 0);
    fake_.Mount(kSysRootVolumeRef, 1000, "Disk", "/");
    fake_.Mount(-5, 90000, "Card", root_);
    SysVolumesInstall(&fake_);
    SysFileSpec root, games;
    ASSERT_EQ(SysSpecRoot(-5, &root), 0);
    EXPECT_STREQ(root.name, "Card");
    // The name is matched without regard to case, and the spec's folder field holds the host path
    // of the parent, here the root of the card.
    ASSERT_EQ(SysSpecChild(root, U("GAMES"), 5, &games, nullptr), 0);
    EXPECT_STREQ(games.folder, root_.c_str());
    SysFileSpec up;
    ASSERT_EQ(SysSpecParent(games, &up), 0);
    EXPECT_TRUE(SysSpecIsRoot(up));
    EXPECT_EQ(up.volume, -5);
    // The deepest volume holds a path.
    SysVolumeInfo info;
    // Both "/" and the card's root contain this path, and the longer root wins. "/etc" lies under
    // "/" alone.
    ASSERT_TRUE(SysVolumeOfPath(Path("games").c_str(), &info));
    EXPECT_EQ(info.ref, -5);
    ASSERT_TRUE(SysVolumeOfPath("/etc", &info));
    EXPECT_EQ(info.ref, kSysRootVolumeRef);
    ASSERT_TRUE(SysVolumeByName("CARD", 4, &info));

    // Eject and mount again under another reference number, one hour later.
    fake_.mounted[1].ref = -9;
    fake_.mounted[1].created = 90000 + 3600;
    EXPECT_EQ(SysSpecRoot(-5, &root), -35);
    char path[kSysPathMax];
    // A spec made before the remount still carries -5, so it fails with the same error as a fresh
    // lookup of the old reference.
    EXPECT_EQ(SysSpecPath(up, path, sizeof path), -35);
    ASSERT_TRUE(SysVolumes()->ByIndex(2, &info));
    EXPECT_EQ(info.ref, -9);
    EXPECT_EQ(info.created, 90000u + 3600u);
    // The folder field is a host path that the remount did not change, so replacing the volume
    // reference is enough to make the old spec work again.
    games.volume = info.ref;  // what finding the volume again by its date does
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(games, &st), 0);
    EXPECT_TRUE(st.folder);
    fake_.mounted.pop_back();  // ejected
    EXPECT_FALSE(SysVolumes()->ByIndex(2, &info));
}

TEST_F(SysFileVolume, ReadOnlyVolumeRefusesWriting) {
    Touch("f");
    fake_.Mount(-3, 1, "Locked", root_);
    // The scratch folder itself can be written, as Touch has just shown. The refusal below
    // therefore comes from this flag and not from the host's permissions.
    fake_.mounted[0].readOnly = true;
    SysVolumesInstall(&fake_);
    SysFileSpec root, f;
    ASSERT_EQ(SysSpecRoot(-3, &root), 0);
    ASSERT_EQ(SysSpecChild(root, U("f"), 1, &f, nullptr), 0);
    SysFileStat st;
    ASSERT_EQ(SysFileGetInfo(f, &st), 0);
    EXPECT_TRUE(st.readOnlyVolume);
    int fd;
    SysFileIdentity identity;
    uint64_t size;
    EXPECT_EQ(SysFileOpen(f, true, &fd, &identity, &size), -7209);
}

// The environment belongs to the whole process, so each variable is saved before a test and
// restored after it. The set flag keeps a variable that was unset apart from one that was empty;
// the first has to be removed again, not set to "".
class SysFileSpecial : public FileScratch {
protected:
    void SetUp() override {
        FileScratch::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR"}) {
            const char* v = getenv(name);
            saved_.push_back({name, v ? v : "", v != nullptr});
        }
    }
    void TearDown() override {
        for (const auto& s : saved_) {
            if (s.set)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
        FileScratch::TearDown();
    }
    // Turns a failure into text such as "error -43", so one comparison covers both paths and error
    // codes.
    std::string Special(int32_t selector) {
        char out[kSysPathMax];
        int32_t error = SysSpecialFolderPath(selector, out, sizeof out);
        return error == 0 ? std::string(out) : "error " + std::to_string(error);
    }
    struct Saved {
        std::string name, value;
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST_F(SysFileSpecial, PreferencesDocumentsAndTheProgram) {
    ASSERT_EQ(mkdir(Path("home").c_str(), 0755), 0);
    setenv("HOME", Path("home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(Special(-7), Path("home/.config"));  // created when missing
    EXPECT_EQ(Special(-4), Path("home/.config"));
    EXPECT_EQ(Special(-3), Path("home/.config"));
    EXPECT_EQ(Special(-6), Path("home"));
    // The variable takes precedence over $HOME/.config. The call below also creates "cfg", which
    // the Touch of user-dirs.dirs needs a few lines on.
    setenv("XDG_CONFIG_HOME", Path("cfg").c_str(), 1);
    EXPECT_EQ(Special(-3), Path("cfg"));
    ASSERT_EQ(mkdir(Path("home/Docs").c_str(), 0755), 0);
    Touch("cfg/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    EXPECT_EQ(Special(-6), Path("home/Docs"));
    // For the documents folder the environment variable comes first, then the entry in
    // user-dirs.dirs, then the home folder itself; the test adds them from the weakest to the
    // strongest.
    setenv("XDG_DOCUMENTS_DIR", root_.c_str(), 1);
    EXPECT_EQ(Special(-6), root_);
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for it. Cutting at the last slash
    // then leaves the folder of the running program.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    *std::strrchr(exe, '/') = 0;
    EXPECT_EQ(Special(-2), exe);
    // -1 and -8 lie just outside the selectors -7 to -2 that are answered here.
    EXPECT_EQ(Special(-1), "error -43");
    EXPECT_EQ(Special(-8), "error -43");
    SysFileSpec spec;
    ASSERT_EQ(SysSpecialFolder(-3, &spec), 0);
    EXPECT_STREQ(spec.folder, root_.c_str());
    EXPECT_STREQ(spec.name, "cfg");
}

TEST_F(SysFileSpecial, TemporaryFolderIsPrivateAndGoesAtClose) {
    setenv("TMPDIR", root_.c_str(), 1);
    std::string temporary = Special(-5);
    // rfind with position 0 can match only at the start, so this checks the prefix; what follows
    // it differs from one open to the next.
    ASSERT_EQ(temporary.rfind(root_ + "/tessera-", 0), 0u) << temporary;
    EXPECT_EQ(Special(-5), temporary);  // one per open
    struct stat s;
    ASSERT_EQ(stat(temporary.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    // Its content goes with it, but never what a link inside points to.
    ASSERT_EQ(mkdir((temporary + "/sub").c_str(), 0755), 0);
    Touch("outside");
    ASSERT_EQ(symlink(Path("outside").c_str(), (temporary + "/sub/link").c_str()), 0);
    // Closing removes the folder and everything in it. The link is deleted as a link, so the file
    // "outside" has to survive.
    SysFileLayerClose();
    EXPECT_NE(stat(temporary.c_str(), &s), 0);
    EXPECT_TRUE(OnDisk("outside"));
    SysFileLayerOpen();
    std::string next = Special(-5);
    EXPECT_NE(next, temporary);
    SysFileLayerClose();
}

}  // namespace
