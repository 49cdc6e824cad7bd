// The console pickers: the same conversation as the dialogs, as text on standard output
// and standard input. Answers are on-disk paths, absolute or relative to the starting
// folder; the process's working folder is never changed.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/console_input.h"
#include "file/file_internal.h"
#include "file/picker_internal.h"

namespace {

constexpr size_t kAnswerSize = 2048;

const char* Kind(bool folder) { return folder ? "folder" : "file"; }

// The caller's prompt and a blank, else the picker's own question.
void Ask(const char* prompt, const char* question) {
    if (prompt && *prompt) {
        std::printf("%s ", prompt);
    } else {
        std::fputs(question, stdout);
    }
    std::fflush(stdout);
}

void Say(const char* format, const char* kind) {
    std::printf(format, kind);
    std::fflush(stdout);
}

enum class Asked { kAnswer, kAgain, kStop };

// Asks once and reads the answer, cut at the first of the stop bytes. kStop with -7007 at
// the end of input or for an empty answer; kAgain after a "~" path, which it explains.
Asked AskForPath(ftfile::ConsoleInput& input, const char* prompt, const char* question,
                 const char* stops, char* answer, TSError* error) {
    Ask(prompt, question);
    const bool ended = input.Line(answer, kAnswerSize) < 0;
    if (!ended) answer[std::strcspn(answer, stops)] = 0;
    if (ended || !answer[0]) {
        *error = kTSErrCancelled;
        return Asked::kStop;
    }
    if (std::strchr(answer, '~')) {
        std::puts("Use absolute or relative paths\n");
        std::fflush(stdout);
        return Asked::kAgain;
    }
    return Asked::kAnswer;
}

// The answer as an absolute path: relative answers start from the starting folder.
std::string Absolute(const char* start, const std::string& answer) {
    if (!answer.empty() && answer[0] == '/') return answer;
    std::string path = start;
    if (path.empty() || path.back() != '/') path += '/';
    return path + answer;
}

bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

enum class Replace { kYes, kNo, kEnded };

// The confirmation: the long question first and on every fifth asking, "[y/N] : " between.
// y or Y replaces; n, N, a blank, a carriage return or a line feed does not; any other
// byte asks again. A one-letter answer takes its whole line.
Replace AskReplace(ftfile::ConsoleInput& input, const char* kind) {
    for (uint32_t asked = 0;; ++asked) {
        if (asked % 5 == 0) {
            Say("A %s with that name already exists. Replace it? [y/N] : ", kind);
        } else {
            Say("[y/N] : ", kind);
        }
        int c = input.Byte();
        switch (c) {
        case -1:
            return Replace::kEnded;
        case 'y':
        case 'Y':
            input.DropLine();
            return Replace::kYes;
        case 'n':
        case 'N':
        case ' ':
        case '\r':
            input.DropLine();
            return Replace::kNo;
        case '\n':
            return Replace::kNo;
        default:
            break;
        }
    }
}

}  // namespace

TSError _FT_PathOpenConsole(FT_Path path, const char* prompt, uint8_t folder, OSType type,
                            char* name) {
    (void)type;
    name[0] = 0;
    char start[kSysPathMax];
    TSError e = ftfile::PickerStartFolder(path, start, sizeof start);
    if (e != kTSNoError) return e;
    const char* kind = Kind(folder);
    ftfile::ConsoleInput input;
    char answer[kAnswerSize];
    for (;;) {
        Asked asked = AskForPath(input, prompt, folder ? "Select a folder: " : "Select a file: ",
                                 "\t\r\n", answer, &e);
        if (asked == Asked::kStop) break;
        if (asked == Asked::kAgain) continue;
        std::string absolute = Absolute(start, answer);
        struct stat st;
        if (stat(absolute.c_str(), &st) != 0) {
            Say("There is no such %s.\n\n", kind);
            continue;
        }
        if (bool(S_ISDIR(st.st_mode)) != bool(folder)) {
            Say("That is not a %s!\n\n", kind);
            continue;
        }
        e = folder ? ftfile::PickerPlaceFolder(path, absolute.c_str())
                   : ftfile::PickerPlaceItem(path, absolute.c_str(), name);
        break;
    }
    if (e != kTSNoError) name[0] = 0;
    return e;
}

namespace {

// One answer of the save conversation. kAgain asks for a name again; otherwise *item is
// the chosen item and *exists tells whether something has that name (in any case).
enum class Answer { kChosen, kAgain, kFailed };

Answer Examine(const char* start, const char* answer, SysFileSpec* item, bool* exists,
               bool* isFolder, TSError* error) {
    std::string text = answer;
    size_t slash = text.rfind('/');
    std::string leaf = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folderPart = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        Say("That is not a %s!\n\n", "file");
        return Answer::kAgain;
    }
    char folder[PATH_MAX];
    struct stat st;
    if (!realpath(Absolute(start, folderPart).c_str(), folder)) {
        if (NothingThere(errno)) {
            Say("There is no such %s.\n\n", "folder");
            return Answer::kAgain;
        }
        *error = kFTErrIO;
        return Answer::kFailed;
    }
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        Say("There is no such %s.\n\n", "folder");
        return Answer::kAgain;
    }
    std::string joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += leaf;
    *error = ftfile::HostError(SysSpecFromPath(joined.c_str(), item));
    if (*error != kTSNoError) return Answer::kFailed;
    if (stat(joined.c_str(), &st) == 0) {
        *exists = true;
        *isFolder = S_ISDIR(st.st_mode);
        return Answer::kChosen;
    }
    if (!NothingThere(errno)) {
        *error = kFTErrIO;
        return Answer::kFailed;
    }
    // The file tool matches names in any case: a case variant is the item being replaced.
    SysFileSpec folderSpec;
    *error = ftfile::HostError(SysSpecFromPath(folder, &folderSpec));
    uint8_t mac[256];
    size_t length = 0;
    if (*error == kTSNoError) *error = ftfile::HostError(SysSpecMacName(*item, mac, &length));
    if (*error != kTSNoError) return Answer::kFailed;
    SysFileStat found;
    SysFileSpec variant;
    int32_t child = SysSpecChild(folderSpec, mac, length, &variant, &found);
    if (child == 0) {
        *item = variant;
        *exists = true;
        *isFolder = found.folder;
        return Answer::kChosen;
    }
    if (child != -43) {
        *error = ftfile::HostError(child);
        return Answer::kFailed;
    }
    *exists = false;
    *isFolder = false;
    return Answer::kChosen;
}

}  // namespace

TSError _FT_PathSaveConsole(FT_Path path, const char* prompt, const char* defaultName,
                            uint8_t* replacing, char* name) {
    (void)defaultName;
    name[0] = 0;
    *replacing = 0;
    char start[kSysPathMax];
    TSError e = ftfile::PickerStartFolder(path, start, sizeof start);
    if (e != kTSNoError) return e;
    ftfile::ConsoleInput input;
    char answer[kAnswerSize];
    for (;;) {
        Asked asked = AskForPath(input, prompt, "Enter a file name: ", " \t\r\n", answer, &e);
        if (asked == Asked::kStop) break;
        if (asked == Asked::kAgain) continue;
        SysFileSpec item;
        bool exists = false, isFolder = false;
        Answer a = Examine(start, answer, &item, &exists, &isFolder, &e);
        if (a == Answer::kAgain) continue;
        if (a == Answer::kFailed) break;
        if (exists) {
            Replace r = AskReplace(input, Kind(isFolder));
            if (r == Replace::kEnded) {
                e = kTSErrCancelled;
                break;
            }
            if (r == Replace::kNo) continue;
        }
        e = ftfile::PickerPlaceSpec(path, item, name);
        if (e == kTSNoError) *replacing = exists ? 1 : 0;
        break;
    }
    if (e != kTSNoError) {
        name[0] = 0;
        *replacing = 0;
    }
    return e;
}
