// Special folders and the layer's life: preferences, documents, the private
// temporary folder and the program's folder.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sys_file.h"
#include "platform/sys_file_internal.h"
#include "platform/sys_listing.h"

namespace {

// Turns a numeric selector into the real path of a preferences, documents, temporary or program
// folder, taking each from the environment first where one applies and from the system otherwise.
// SysSpecialFolderPath picks the helper, and a helper reports failure as an empty string, which
// becomes -43. The temporary folder is made on first request and kept in gTemporary under
// gTemporaryMutex. SysFileLayerClose removes that folder with its contents, so paths inside it do
// not outlast the layer.
std::mutex gTemporaryMutex;
std::string gTemporary;  // the private temporary folder, "" until made

bool IsAbsolute(const char* s) { return s && s[0] == '/'; }

// Uses stat, so a symbolic link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

std::string Home() {
    const char* home = getenv("HOME");
    // A relative HOME is passed over like an unset one, and the password database answers instead.
    if (IsAbsolute(home)) return home;
    char buffer[4096];
    passwd pw, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "";
}

std::string ConfigHome() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config)) return config;
    std::string home = Home();
    return home.empty() ? "" : home + "/.config";
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode) {
    if (IsFolder(path)) return true;
    // Starting at 1 keeps the leading slash from yielding an empty part: "/a/b" makes "/a" at i =
    // 2, then "/a/b" at i = 4. Each missing parent gets the same mode as the last folder.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        // EEXIST is also what a plain file in the way gives; the final IsFolder turns that case
        // into false.
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(path);
}

// The documents folder the user's folder settings name, or "".
std::string DocumentsFolder() {
    std::string home = Home();
    const char* env = getenv("XDG_DOCUMENTS_DIR");
    if (IsAbsolute(env) && IsFolder(env)) return env;
    std::string config = ConfigHome();
    if (config.empty()) return "";
    FILE* file = std::fopen((config + "/user-dirs.dirs").c_str(), "r");
    if (!file) return "";
    // The settings file is a few lines; more than this is not one.
    std::string text;
    char block[4096];
    size_t n;
    // The limit is tested before each read, so the text can pass it by less than one block.
    while (text.size() < kSysUserDirsMaxBytes && (n = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, n);
    std::fclose(file);
    std::string value = SysUserDirsValue(text.data(), text.size(), "XDG_DOCUMENTS_DIR", home);
    return IsAbsolute(value.c_str()) && IsFolder(value) ? value : "";
}

std::string ProgramFolder() {
    char exe[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    char* slash = std::strrchr(exe, '/');
    if (!slash) return "";
    // A program directly in the root would otherwise be cut to an empty string, which means
    // failure here.
    if (slash == exe) return "/";
    *slash = 0;
    return exe;
}

std::string TemporaryFolder() {
    std::lock_guard<std::mutex> hold(gTemporaryMutex);
    // The folder is looked for again each time, so one deleted meanwhile is replaced by a new one.
    // Holding the lock throughout gives concurrent first callers the same folder.
    if (!gTemporary.empty() && IsFolder(gTemporary)) return gTemporary;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(IsAbsolute(base) ? base : "/tmp") + "/tessera-XXXXXX";
    std::string buffer = pattern;
    if (!mkdtemp(buffer.data())) return "";  // mkdtemp makes it 0700
    gTemporary = buffer;
    return gTemporary;
}

// Removes name in dirfd and everything below it, never following a link.
void RemoveTree(int parent, const char* name) {
    // O_NOFOLLOW with O_DIRECTORY makes the open fail for links and plain files, which are then
    // unlinked by name, leaving a link's target alone.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlinkat(parent, name, 0);
        return;
    }
    // After fdopendir succeeds the stream owns fd and closedir closes it; only the failure branch
    // closes it directly.
    if (DIR* dir = fdopendir(fd)) {
        while (dirent* d = readdir(dir)) {
            const char* n = d->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            RemoveTree(dirfd(dir), n);
        }
        closedir(dir);
    } else {
        close(fd);
    }
    // Succeeds only once the folder is empty, hence after the loop; errors are ignored.
    unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

// On failure out holds "" if it has any room, since the path is copied only after the last check.
int32_t SysSpecialFolderPath(int32_t selector, char* out, size_t capacity) {
    if (capacity) out[0] = 0;
    std::string path;
    switch (selector) {
        case -7:
        case -4:
        case -3:
            path = ConfigHome();
            if (path.empty() || !MakeFolders(path, 0700)) return -43;
            break;
        case -6:
            path = DocumentsFolder();
            if (path.empty()) path = Home();
            break;
        case -5: path = TemporaryFolder(); break;
        case -2: path = ProgramFolder(); break;
        default: return -43;
    }
    if (path.empty()) return -43;
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return SysFileLastError();
    size_t n = std::strlen(real);
    // The terminator needs a byte too: a path of 9 bytes needs a capacity of 10.
    if (n >= capacity) return -37;
    std::memcpy(out, real, n + 1);
    return 0;
}

int32_t SysSpecialFolder(int32_t selector, SysFileSpec* out) {
    char path[kSysPathMax];
    int32_t error = SysSpecialFolderPath(selector, path, sizeof path);
    if (error != 0) return error;
    return SysSpecFromPath(path, out);
}

void SysFileLayerOpen() { SysVolumesOpen(); }

void SysFileLayerClose() {
    std::string temporary;
    {
        // Taking the name out under the lock lets the slow removal run without it, and a later
        // request makes a fresh folder.
        std::lock_guard<std::mutex> hold(gTemporaryMutex);
        temporary.swap(gTemporary);
    }
    if (!temporary.empty()) RemoveTree(AT_FDCWD, temporary.c_str());
    SysListingForgetAll();
}

// Scans line by line for key=" after optional blanks and returns the text up to the next quote.
// With home "/home/u", the value $HOME/Papers becomes "/home/u/Papers"; backslash escapes are not
// interpreted.
std::string SysUserDirsValue(const char* text, size_t size, const char* key,
                             const std::string& home) {
    const std::string prefix = std::string(key) + "=\"";
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') ++end;
        size_t p = at;
        while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (end - p >= prefix.size() && std::memcmp(text + p, prefix.data(), prefix.size()) == 0) {
            p += prefix.size();
            size_t close = p;
            while (close < end && text[close] != '"') ++close;
            if (close == end) return "";  // the first setting of the key decides
            std::string value(text + p, close - p);
            // A zero byte would cut the path short once it is used as a C string.
            if (value.find('\0') != std::string::npos) return "";
            if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
            return value;
        }
        at = end + 1;
    }
    return "";
}
