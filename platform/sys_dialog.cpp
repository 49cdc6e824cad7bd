// The desktop's file dialogs: zenity or kdialog, started with an argument vector
// (never through a shell), their answer read from a pipe.
#include "platform/sys_dialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The environment handed on to the spawned program, so it finds the display variables that
// DisplayPresent tested.
extern char** environ;

namespace {

// Null stands for the desktop's provider. Atomic, so a change in one thread is seen whole by a
// SysDialogRun in another.
std::atomic<SysDialogProvider> gProvider{nullptr};

constexpr int32_t kIOError = -36;
constexpr int32_t kNameTooLong = -37;

// A variable that is set but empty counts as no display. Either X11 or Wayland will do.
bool DisplayPresent() {
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// A suffix that is safe inside both programs' filter syntax; others are left out.
bool PlainSuffix(const char* suffix) {
    if (!suffix || !*suffix) return false;
    for (const char* p = suffix; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Blanks, control bytes and bytes from 0x7F up are refused, then the characters with a
        // meaning in a pattern or filter. The cast to unsigned matters: as a signed char, a UTF-8
        // byte would be negative and compare wrongly.
        if (c <= ' ' || c >= 0x7F || std::strchr("|*?[]\\()\"';,", c)) return false;
    }
    return true;
}

// "*.jpg" as a pattern that matches the suffix in any case: "*.[jJ][pP][gG]".
std::string SuffixPattern(const char* suffix) {
    std::string pattern = "*.";
    for (const char* p = suffix; *p; ++p) {
        char c = *p;
        // Case is folded by hand for A-Z only, whatever the locale. A character without case
        // stands alone: "7z" gives "*.7[zZ]".
        char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (lower == upper) {
            pattern += c;
        } else {
            pattern += '[';
            pattern += lower;
            pattern += upper;
            pattern += ']';
        }
    }
    return pattern;
}

// The patterns, blank-separated, and a label naming the suffixes; empty without any.
void FilterParts(const SysDialogRequest& request, std::string* patterns, std::string* label) {
    patterns->clear();
    label->clear();
    // Only opening a file filters; for a folder or a save both strings stay empty and the callers
    // leave the filter argument out.
    if (request.kind != SysDialogKind::kOpenFile) return;
    for (size_t i = 0; i < request.suffixCount; ++i) {
        const char* suffix = request.suffixes[i];
        // A refused suffix is dropped from both strings, so label and patterns name the same
        // suffixes in the same order. If all are refused, no filter is passed and every file
        // shows.
        if (!PlainSuffix(suffix)) continue;
        if (!patterns->empty()) {
            *patterns += ' ';
            *label += ' ';
        }
        *patterns += SuffixPattern(suffix);
        *label += std::string("*.") + suffix;
    }
}

std::vector<std::string> ZenityArguments(const SysDialogRequest& request) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    // Title and name are joined to their option with "=", so a text that starts with "-" cannot be
    // read as another option.
    if (request.title && *request.title) args.push_back(std::string("--title=") + request.title);
    switch (request.kind) {
    case SysDialogKind::kOpenFolder:
        args.push_back("--directory");
        break;
    case SysDialogKind::kSave:
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
        if (request.defaultName && *request.defaultName)
            args.push_back(std::string("--filename=") + request.defaultName);
        break;
    case SysDialogKind::kOpenFile:
        break;
    }
    std::string patterns, label;
    FilterParts(request, &patterns, &label);
    // The label comes first here: jpg and png give "*.jpg *.png | *.[jJ][pP][gG] *.[pP][nN][gG]".
    if (!patterns.empty()) args.push_back("--file-filter=" + label + " | " + patterns);
    return args;
}

std::vector<std::string> KdialogArguments(const SysDialogRequest& request) {
    std::vector<std::string> args = {"kdialog"};
    if (request.title && *request.title) {
        args.push_back("--title");
        args.push_back(request.title);
    }
    std::string patterns, label;
    switch (request.kind) {
    case SysDialogKind::kOpenFolder:
        args.push_back("--getexistingdirectory");
        args.push_back(".");
        break;
    case SysDialogKind::kSave:
        args.push_back("--getsavefilename");
        // This argument is the starting place, so without a proposed name it is the current
        // directory, as in the other two dialogs.
        args.push_back(request.defaultName && *request.defaultName ? request.defaultName : ".");
        break;
    case SysDialogKind::kOpenFile:
        args.push_back("--getopenfilename");
        args.push_back(".");
        FilterParts(request, &patterns, &label);
        // The reverse of zenity's order: patterns first, then the label.
        if (!patterns.empty()) args.push_back(patterns + "|" + label);
        break;
    }
    return args;
}

// Starts the program with its standard output on a pipe; false when it cannot be started.
bool Start(const std::vector<std::string>& args, pid_t* pid, int* output) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of other programs started meanwhile; a stray copy of
    // the write end would keep Finish from seeing the end of the output. The duplicate made below
    // as descriptor 1 does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int e = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading starts, or read would never report the end of
    // the output, even after the program has exited.
    close(fds[1]);
    // pid and output are set for the caller only on success; here the read end is closed as well,
    // so a failed start leaves no descriptor open.
    if (e != 0) {
        close(fds[0]);
        return false;
    }
    *output = fds[0];
    return true;
}

// Reads the program's answer and waits for it to end.
int32_t Finish(pid_t pid, int output, const SysDialogRequest& request, SysDialogReply* reply) {
    std::string text;
    char buffer[1024];
    bool tooLong = false;
    for (;;) {
        ssize_t n = read(output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The limit leaves room for the path and its newline. Once it is passed, the loop goes on
        // reading and discards the rest, so the program cannot block on a full pipe and the wait
        // below can end.
        if (text.size() + size_t(n) > kSysPathMax + 1) tooLong = true;
        if (!tooLong) text.append(buffer, size_t(n));
    }
    close(output);
    int status = 0;
    // Waiting after the output has ended collects the exit status and leaves no zombie. A signal
    // that interrupts the wait only repeats it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return kIOError;
    }
    if (!WIFEXITED(status)) return kIOError;
    // Both programs exit with 1 when the user cancels. The status is judged before the text, so
    // output from a cancelled or failed dialog is ignored.
    if (WEXITSTATUS(status) == 1) return kSysDialogCancelled;
    if (WEXITSTATUS(status) != 0) return kIOError;
    if (tooLong) return kNameTooLong;
    // Only the one newline the program adds is removed; a name may itself end in one.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return kSysDialogCancelled;
    // The path must be absolute, fit with its terminating null, and hold no null inside, which
    // would make C callers see a shorter path than the one chosen.
    if (text[0] != '/' || text.size() >= kSysPathMax || text.find('\0') != std::string::npos)
        return kIOError;
    std::memcpy(reply->path, text.c_str(), text.size() + 1);
    struct stat st;
    // The kind is tested first, so the open dialogs report false without looking at the disk.
    reply->replacing = request.kind == SysDialogKind::kSave && stat(reply->path, &st) == 0;
    return 0;
}

}  // namespace

int32_t SysDialogDesktop(const SysDialogRequest& request, SysDialogReply* reply) {
    if (!DisplayPresent()) return kSysDialogUnavailable;
    // In order of preference. The second is tried only when the first cannot be started; once a
    // program runs, its answer is final, even a cancel or a failure, so the user never sees two
    // dialogs for one request.
    const std::vector<std::string> programs[] = {ZenityArguments(request),
                                                 KdialogArguments(request)};
    for (const std::vector<std::string>& args : programs) {
        pid_t pid;
        int output;
        if (Start(args, &pid, &output)) return Finish(pid, output, request, reply);
    }
    return kSysDialogUnavailable;
}

int32_t SysDialogRun(const SysDialogRequest& request, SysDialogReply* reply) {
    // Cleared before the provider runs, so one that fails without writing leaves an empty path and
    // replacing false.
    std::memset(reply, 0, sizeof *reply);
    // Loaded once, so the test and the call use the same pointer even if the provider is changed
    // in between.
    SysDialogProvider provider = gProvider.load();
    return provider ? provider(request, reply) : SysDialogDesktop(request, reply);
}

void SysDialogSetProvider(SysDialogProvider provider) { gProvider.store(provider); }
