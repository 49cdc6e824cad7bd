// File pickers: the console conversation through a pipe on standard input, and the dialog
// pickers through a fake dialog provider (and the desktop provider through a fake program).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tessera/internal/file.h"
#include "file_scratch.h"
#include "platform/sys_dialog.h"

namespace {

// What one picker call gave back.
struct Picked {
    // Starts at a nonzero value, so a helper that never stored the call's answer could not pass
    // for success.
    TSError result = 1;
    std::string folder;  // string form of the returned path, "" without one
    std::string name;
    // Starts at neither 0 nor 1, so a save test that expects 0 proves the picker stored it. The
    // open helpers leave it at 9.
    uint8_t replacing = 9;
    bool registered = false;
    std::string out;  // what the picker wrote on standard output
};

// Fills folder/registered from a returned path and disposes it.
void Take(FT_Path path, Picked* p) {
    // Without a path, folder stays "" and registered stays false, which is what the cancelled and
    // failed cases compare with.
    if (!path) return;
    // The lookup and the string form both need a live path, so they come before the dispose at the
    // end.
    p->registered = _FT_PathLookup(reinterpret_cast<FT_PathID>(path));
    char form[4096];
    if (FT_PathToString(reinterpret_cast<FT_PathID>(path), 0, form, sizeof form) == 0)
        p->folder = form;
    FT_PathDispose(path);
}

// Standard input and output swapped for a pipe and a file while a picker runs.
class Console {
public:
    // Keeps duplicates of descriptors 0 and 1, then points 0 at the pipe and 1 at the scratch
    // file. Restore undoes this through the duplicates, so they must be taken before the first
    // dup2.
    explicit Console(const std::string& scratch) : outPath_(scratch + "/.console-out") {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        reader_ = fds[0];
        writer_ = fds[1];
        savedIn_ = dup(0);
        savedOut_ = dup(1);
        // Text still buffered from the test run must leave through the real output now. Flushed
        // later, it would land in the scratch file and be taken for the picker's.
        std::fflush(stdout);
        // O_TRUNC lets one test run many consoles over the same scratch folder, each starting with
        // an empty file.
        int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(reader_, 0);
        dup2(out, 1);
        close(out);
        // Descriptor 0 is now the read end, so the spare one can go. The write end stays open, and
        // the picker sees the end of input only once that is closed.
        close(reader_);
    }
    ~Console() {
        // Covers a test that leaves early. After an earlier Restore the descriptors are not
        // touched again.
        Restore();
        if (writer_ >= 0) close(writer_);
    }
    // Writes before anybody reads, so the bytes must fit the pipe's buffer or the call would block
    // for good. The longest input here is 3001 bytes.
    void Feed(const std::string& bytes) const {
        if (write(writer_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    }
    // What was fed stays readable, and the end of input follows it. The -1 keeps the destructor
    // from closing a descriptor number that may have been reused by then.
    void End() {
        close(writer_);
        writer_ = -1;
    }
    // Lends the write end to the idle procedure; the console still owns it and closes it.
    int Writer() const { return writer_; }
    // Puts the real descriptors back and gives what was written.
    std::string Restore() {
        if (savedIn_ >= 0) {
            // Pushes what the picker left in the stdout buffer into the file while descriptor 1
            // still points there. Without it the file would lack that text and the terminal would
            // show it.
            std::fflush(stdout);
            dup2(savedIn_, 0);
            dup2(savedOut_, 1);
            close(savedIn_);
            close(savedOut_);
            // Marks the swap as undone, so a second call, such as the destructor's, only reads the
            // file again.
            savedIn_ = savedOut_ = -1;
        }
        std::ifstream in(outPath_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string outPath_;
    int reader_ = -1, writer_ = -1, savedIn_ = -1, savedOut_ = -1;
};

// Gives every test the same small folder as the current path and wraps the console pickers, so
// that a test states only the typed input and compares one Picked.
class Pickers : public fttest::Scratch {
protected:
    void SetUp() override {
        fttest::Scratch::SetUp();
        // Relative answers are resolved from the current path, so the tables can say "a.txt" and
        // mean the scratch folder's file.
        ASSERT_EQ(FT_PathCurrent(ScratchId(), 0), 0);
        Write("a.txt", "a");
        std::filesystem::create_directory(Host("dir"));
        Write("dir/b.txt", "b");
        // Open answers keep blanks while save answers are cut at them, and this file shows the
        // open side.
        Write("with blank.txt", "");
    }

    // Gives the expected folder text through the same FT_PathToString that Take uses, so tests
    // compare like with like. Without rel it is the scratch folder itself.
    std::string Form(const char* rel = nullptr) {
        char form[4096];
        EXPECT_EQ(FT_PathToString(ScratchId(), rel ? Id(rel) : 0, form, sizeof form), 0);
        return form;
    }

    // Queues the whole input and closes the write end before the call. A picker that asks once
    // more than expected then meets the end of input and cancels instead of hanging the test.
    Picked OpenConsole(const std::string& input, bool folder, const char* prompt = nullptr) {
        Picked p;
        Console console(root_);
        console.Feed(input);
        console.End();
        FT_Path path = nullptr;
        // Filled beforehand, so an expected "" shows that the picker cleared the name.
        char name[256] = "junk";
        p.result = FT_FileOpenConsole(prompt, folder, 0, &path, name);
        // The real output has to be back before the caller's expectations run, or their failure
        // messages would go to the scratch file.
        p.out = console.Restore();
        p.name = name;
        Take(path, &p);
        return p;
    }

    // Works like OpenConsole, and also hands over a default name. The expected outputs of the save
    // table contain no trace of it, so the console picker must not show it.
    Picked SaveConsole(const std::string& input, const char* prompt = nullptr) {
        Picked p;
        Console console(root_);
        console.Feed(input);
        console.End();
        FT_Path path = nullptr;
        char name[256] = "junk";
        p.result = FT_FileSaveConsole(prompt, "ignored", &p.replacing, &path, name);
        p.out = console.Restore();
        p.name = name;
        Take(path, &p);
        return p;
    }
};

constexpr const char kFilePrompt[] = "Select a file: ";
constexpr const char kFolderPrompt[] = "Select a folder: ";
constexpr const char kSavePrompt[] = "Enter a file name: ";
// The long form of the question. It is asked first, and again after four short ones in a row.
constexpr const char kReplaceFile[] = "A file with that name already exists. Replace it? [y/N] : ";
constexpr const char kReplaceFolder[] =
    "A folder with that name already exists. Replace it? [y/N] : ";
// Asked after a letter that is neither yes nor no.
constexpr const char kShort[] = "[y/N] : ";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each row compares the complete output, so the number and order of prompts and messages count as
// much as the result. An added blank or a missing empty line fails the row.
TEST_F(Pickers, ConsoleOpenAnswers) {
    // Both forms are worked out before any console swaps the descriptors, so a failed expectation
    // in Form is still printed.
    const std::string here = Form(), dir = Form("dir");
    const std::string absolute = Host("dir/b.txt") + "\n";
    struct Case {
        const char* what;
        std::string input;
        bool folder;
        const char* prompt;
        TSError result;
        std::string folderForm, name, out;
    } cases[] = {
        {"a file here", "a.txt\n", false, nullptr, 0, here, "a.txt", kFilePrompt},
        {"the caller's prompt", "a.txt\n", false, "Pick one:", 0, here, "a.txt", "Pick one: "},
        {"an empty prompt", "a.txt\n", false, "", 0, here, "a.txt", kFilePrompt},
        {"a file below", "dir/b.txt\n", false, nullptr, 0, dir, "b.txt", kFilePrompt},
        {"an absolute answer", absolute, false, nullptr, 0, dir, "b.txt", kFilePrompt},
        {"through ..", "dir/../dir/./b.txt\n", false, nullptr, 0, dir, "b.txt", kFilePrompt},
        {"blanks stay", "with blank.txt\n", false, nullptr, 0, here, "with blank.txt",
         kFilePrompt},
        {"cut at a tab", "a.txt\tmore\n", false, nullptr, 0, here, "a.txt", kFilePrompt},
        {"cut at a return", "a.txt\r\n", false, nullptr, 0, here, "a.txt", kFilePrompt},
        {"a last line without line feed", "a.txt", false, nullptr, 0, here, "a.txt",
         kFilePrompt},
        {"a folder is itself", "dir\n", true, nullptr, 0, dir, "", kFolderPrompt},
        {"the starting folder", ".\n", true, nullptr, 0, here, "", kFolderPrompt},
        {"wrong answers ask again", "~/a.txt\nmissing\ndir\na.txt\n", false, nullptr, 0, here,
         "a.txt",
         std::string(kFilePrompt) + "Use absolute or relative paths\n\n" + kFilePrompt +
             "There is no such file.\n\n" + kFilePrompt + "That is not a file!\n\n" +
             kFilePrompt},
        {"a file is no folder", "a.txt\ndir\n", true, nullptr, 0, dir, "",
         std::string(kFolderPrompt) + "That is not a folder!\n\n" + kFolderPrompt},
        {"an empty answer cancels", "\na.txt\n", false, nullptr, kTSErrCancelled, "", "",
         kFilePrompt},
        {"the end of input cancels", "", false, nullptr, kTSErrCancelled, "", "", kFilePrompt},
        {"the end after a wrong answer", "missing\n", true, nullptr, kTSErrCancelled, "", "",
         std::string(kFolderPrompt) + "There is no such folder.\n\n" + kFolderPrompt},
        // 2047 bytes make one answer, the rest of the line the next.
        {"a long line is two answers", std::string(3000, 'x') + "\n", false, nullptr,
         kTSErrCancelled, "", "",
         Repeat(std::string(kFilePrompt) + "There is no such file.\n\n", 2) + kFilePrompt},
        {"a line that just fits keeps its line feed", std::string(2047, 'x') + "\na.txt\n", false,
         nullptr, 0, here, "a.txt", std::string(kFilePrompt) + "There is no such file.\n\n" +
         kFilePrompt},
    };
    // For the 3000 x's, 2047 answer the first prompt and the other 953 the second. Both get "There
    // is no such file.", and the third prompt meets the end of input. With exactly 2047 x's the
    // line feed is not read as an empty answer: that would cancel, but the row goes on to a.txt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picked p = OpenConsole(c.input, c.folder, c.prompt);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.folder, c.folderForm);
        EXPECT_EQ(p.name, c.name);
        EXPECT_EQ(p.out, c.out);
        // Success must give a path that is in the tool's list, and a cancelled call must give
        // none.
        EXPECT_EQ(p.registered, c.result == 0);
    }
}

// Answers are typed as the disk spells them, while the returned name is escaped: "%" becomes
// "%25", and the ":" that stands for a "/" becomes "%2F". The typed "50%.txt" is therefore not
// unescaped on the way in.
TEST_F(Pickers, ConsoleNamesComeBackEscapedAndWhole) {
    Write("50%.txt", "");
    Write("a:b", "");  // a "/" in the name, as the disk stores it
    // 200 bytes still fit the 256-byte name buffer and must come back without a cut.
    const std::string longName(200, 'n');
    Write(longName, "");
    struct Case {
        std::string answer, name;
    } cases[] = {{"50%.txt", "50%25.txt"}, {"a:b", "a%2Fb"}, {longName, longName}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Picked p = OpenConsole(c.answer + "\n", false);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.name, c.name);
        // Joining the folder and the name designates the file.
        EXPECT_EQ(FT_FileGetFlags(ScratchId(), Id(p.name.c_str()), nullptr, 0), 0);
    }
}

// With dir as the current path, "../a.txt" leads to the scratch folder's file. Resolved from the
// process's working folder it would lead somewhere else.
TEST_F(Pickers, ConsoleAnswersStartFromTheCurrentPathNotTheWorkingFolder) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(FT_PathCurrent(ScratchId(), Id("dir")), 0);
    Picked p = OpenConsole("../a.txt\n", false);
    EXPECT_EQ(p.result, 0);
    // The ".." is resolved away: the folder has the plain form of the scratch folder, not one that
    // goes through dir.
    EXPECT_EQ(p.folder, Form());
    EXPECT_EQ(p.name, "a.txt");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // The picker may not leave the process in another working folder, since other code relies on
    // it for relative host paths.
    EXPECT_STREQ(before, after);
}

// Covers both questions of the save conversation, the name and the replacement. Names are cut at
// the first blank, so "new name.txt" gives "new", while the open picker keeps blanks. "A.TXT"
// finds the existing file and comes back as the disk spells it, "a.txt".
TEST_F(Pickers, ConsoleSaveAnswers) {
    const std::string here = Form(), dir = Form("dir");
    const std::string ask = kSavePrompt;
    struct Case {
        const char* what;
        std::string input;
        TSError result;
        std::string folderForm, name;
        uint8_t replacing;
        std::string out;
    } cases[] = {
        {"a new name", "new.txt\n", 0, here, "new.txt", 0, ask},
        {"cut at a blank", "new name.txt\n", 0, here, "new", 0, ask},
        {"a new name below", "dir/new.txt\n", 0, dir, "new.txt", 0, ask},
        {"a new name without line feed", "new.txt", 0, here, "new.txt", 0, ask},
        {"replace a file", "a.txt\ny\n", 0, here, "a.txt", 1, ask + kReplaceFile},
        {"replace a folder", "dir\nY\n", 0, here, "dir", 1, ask + kReplaceFolder},
        {"a yes without line feed", "a.txt\ny", 0, here, "a.txt", 1, ask + kReplaceFile},
        {"a case variant is replaced", "A.TXT\ny\n", 0, here, "a.txt", 1, ask + kReplaceFile},
        {"no asks for a name again", "a.txt\nn\nnew.txt\n", 0, here, "new.txt", 0,
         ask + kReplaceFile + ask},
        // The rest of a one-letter answer's line is not read as the next (empty) name.
        {"the rest of the line goes", "a.txt\nnope\nnew.txt\n", 0, here, "new.txt", 0,
         ask + kReplaceFile + ask},
        {"x asks again, the line feed says no", "a.txt\nx\nnew.txt\n", 0, here, "new.txt", 0,
         ask + kReplaceFile + kShort + ask},
        {"a blank says no", "a.txt\n \nnew.txt\n", 0, here, "new.txt", 0,
         ask + kReplaceFile + ask},
        {"the long question every fifth time", "a.txt\nxxxxxy\n", 0, here, "a.txt", 1,
         ask + kReplaceFile + Repeat(kShort, 4) + kReplaceFile},
        {"wrong names ask again",
         "~/x\nnofolder/x.txt\na.txt/x\n./\n..\ndir/..\nnew.txt\n", 0, here, "new.txt", 0,
         ask + "Use absolute or relative paths\n\n" + ask + "There is no such folder.\n\n" +
             ask + "There is no such folder.\n\n" + ask + "That is not a file!\n\n" + ask +
             "That is not a file!\n\n" + ask + "That is not a file!\n\n" + ask},
        {"an empty answer cancels", "\n", kTSErrCancelled, "", "", 0, ask},
        {"the end of input cancels", "", kTSErrCancelled, "", "", 0, ask},
        {"the end at the question cancels", "a.txt\n", kTSErrCancelled, "", "", 0,
         ask + kReplaceFile},
        {"the end after x cancels", "a.txt\nx", kTSErrCancelled, "", "", 0,
         ask + kReplaceFile + kShort},
    };
    // For "xxxxxy" the long question takes the first x, four short ones take the next four, and
    // the long question returns to take the y: six letters, six questions. For "x" and a line
    // feed, the x brings the short question and the line feed answers it with no, so the name is
    // asked for again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picked p = SaveConsole(c.input);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.folder, c.folderForm);
        EXPECT_EQ(p.name, c.name);
        // Cancelled rows expect 0 as well. Picked starts at 9, so the picker must clear the flag
        // even when it gives no path.
        EXPECT_EQ(p.replacing, c.replacing);
        EXPECT_EQ(p.out, c.out);
    }
    // A caller's prompt replaces the default one and gets a blank after it.
    Picked p = SaveConsole("new.txt\n", "Save as:");
    EXPECT_EQ(p.out, "Save as: ");
}

// Set by the idle procedure's test; the procedure stays installed for the process.
std::atomic<int> gIdleWriter{-1};
// Counts only the calls made while a write end is set, so idling in other tests does not add to
// it.
std::atomic<int> gIdleCalls{0};

// Does nothing while gIdleWriter is negative. That matters because the procedure remains installed
// after its test and may run during later ones.
void FeedAfterSomeIdling() {
    int fd = gIdleWriter.load();
    if (fd < 0) return;
    // Equality rather than "at least" sends the answer exactly once, on the third call, however
    // often the picker idles afterwards.
    if (++gIdleCalls == 3) {
        static const char answer[] = "a.txt\n";
        // The length leaves out the terminating zero, which would otherwise stay in the pipe as
        // further input.
        if (write(fd, answer, sizeof answer - 1) < 0) std::abort();
    }
}

// Nothing is fed beforehand, so the picker really has to wait. The write end stays open meanwhile;
// closing it would look like a cancel.
TEST_F(Pickers, IdleProceduresRunWhileTheConsoleWaits) {
    ASSERT_EQ(SystemSetIdleProc(FeedAfterSomeIdling), 0);
    Picked p;
    {
        Console console(root_);
        // Reset before the writer is set, because from that moment on each idle call counts.
        gIdleCalls = 0;
        gIdleWriter = console.Writer();
        FT_Path path = nullptr;
        char name[256];
        // The answer only comes from the idle procedure, so the picker must idle to get it.
        // Should it never idle, the watchdog ends the input and the picker says -7007.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> hold(m);
            // The predicate guards against false wakeups and against done being set before the
            // wait starts. The result is false only if done is still unset after 30 seconds.
            if (!cv.wait_for(hold, std::chrono::seconds(30), [&] { return done; }))
                console.End();
        });
        p.result = FT_FileOpenConsole(nullptr, 0, 0, &path, name);
        // Turns the procedure off before the console closes the descriptor, so no later idle call
        // can write to a reused number.
        gIdleWriter = -1;
        {
            // Changing done under the lock keeps the watchdog from checking it, missing the
            // notification and sleeping out the 30 seconds.
            std::lock_guard<std::mutex> hold(m);
            done = true;
        }
        cv.notify_one();
        // Must come before the console is used or destroyed again, since the watchdog may change
        // its writer in End.
        watchdog.join();
        p.out = console.Restore();
        p.name = name;
        Take(path, &p);
    }
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.name, "a.txt");
    EXPECT_GE(gIdleCalls.load(), 3);
    // Exactly one prompt: idling while it waits must not print the question again.
    EXPECT_EQ(p.out, kFilePrompt);
}

// The starting folder is checked before the conversation begins. The picker fails without a
// prompt, and the waiting answer is not used.
TEST_F(Pickers, ConsoleFromAPlaceThatIsNoFolder) {
    ASSERT_EQ(FT_PathCurrent(ScratchId(), Id("a.txt")), 0);  // a file, entered as a chunk file
    Picked p = OpenConsole("a.txt\n", false);
    EXPECT_EQ(p.result, kFTErrIO);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.folder, "");
}

// A missing output argument is an error, yet the outputs that were passed are still cleared, so a
// caller who ignores the result does not read leftovers.
TEST_F(Pickers, ArgumentsAndClosedTool) {
    char name[256] = "junk";
    uint8_t replacing = 7;
    EXPECT_EQ(FT_FileOpenConsole(nullptr, 0, 0, nullptr, name), kTSErrParam);
    EXPECT_STREQ(name, "");
    // A pointer that is not null but refers to nothing: only a picker that stores null itself can
    // pass the check below.
    FT_Path path = reinterpret_cast<FT_Path>(1);
    EXPECT_EQ(FT_FileSaveConsole(nullptr, nullptr, &replacing, &path, nullptr), kTSErrParam);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(replacing, 0);
    // From here on the tool is closed, and the picker must answer with the state error instead of
    // opening a dialog.
    FT_Close();
    EXPECT_EQ(FT_FileOpenPicker(nullptr, 0, 0, &path, nullptr), kTSErrState);
    EXPECT_EQ(path, nullptr);
}

// ---- Dialogs ------------------------------------------------------------------

struct FakeDialog {
    // The test sets result, path and replacing before the call as the dialog's answer. The fields
    // from calls on are filled by FakeProvider with what it was asked.
    int32_t result = 0;
    std::string path;
    bool replacing = false;
    int calls = 0;
    SysDialogKind kind = SysDialogKind::kOpenFile;
    // Optional, so that a null pointer in the request can be told from an empty string.
    std::optional<std::string> title, defaultName;
    std::vector<std::string> suffixes;
};
// Global because a provider receives only the request and the reply, with no argument of the
// test's own.
FakeDialog gFake;

// Copies the request's texts into gFake, since tests look at them after the picker has returned,
// then answers with what the test prepared.
int32_t FakeProvider(const SysDialogRequest& request, SysDialogReply* reply) {
    ++gFake.calls;
    gFake.kind = request.kind;
    // Cleared first, so a call without a title does not show the one from the call before.
    gFake.title.reset();
    gFake.defaultName.reset();
    if (request.title) gFake.title = request.title;
    if (request.defaultName) gFake.defaultName = request.defaultName;
    gFake.suffixes.assign(request.suffixes, request.suffixes + request.suffixCount);
    // Limits the copy to the reply's buffer and always ends it with a zero.
    std::snprintf(reply->path, sizeof reply->path, "%s", gFake.path.c_str());
    reply->replacing = gFake.replacing;
    return gFake.result;
}

class Dialogs : public Pickers {
protected:
    void SetUp() override {
        Pickers::SetUp();
        // Drops the answers and records of the previous test.
        gFake = FakeDialog();
        SysDialogSetProvider(FakeProvider);
    }
    void TearDown() override {
        // Takes the fake out again, because the DesktopDialog tests need the real provider.
        SysDialogSetProvider(nullptr);
        Pickers::TearDown();
    }

    Picked Open(bool folder, OSType type, const char* prompt = nullptr) {
        Picked p;
        FT_Path path = nullptr;
        char name[256] = "junk";
        p.result = FT_FileOpenPicker(prompt, folder, type, &path, name);
        p.name = name;
        Take(path, &p);
        return p;
    }
    Picked Save(const char* prompt, const char* defaultName) {
        Picked p;
        FT_Path path = nullptr;
        char name[256] = "junk";
        p.result = FT_FileSavePicker(prompt, defaultName, &p.replacing, &path, name);
        p.name = name;
        Take(path, &p);
        return p;
    }
};

// The dialog gives one host path, and the picker splits it into a registered folder and an escaped
// name. The second call passes a type together with the folder flag and still expects no suffixes:
// the filter applies to files only.
TEST_F(Dialogs, OpenGivesTheFolderThatHoldsTheChoice) {
    gFake.path = Host("dir/b.txt");
    Picked p = Open(false, 0, "Open a level");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.folder, Form("dir"));
    EXPECT_EQ(p.name, "b.txt");
    EXPECT_TRUE(p.registered);
    EXPECT_EQ(gFake.kind, SysDialogKind::kOpenFile);
    EXPECT_EQ(gFake.title, "Open a level");
    EXPECT_TRUE(gFake.suffixes.empty());  // type 0: every file

    // A folder comes back as its parent and its name: joined, the same folder as the console's.
    gFake.path = Host("dir") + "/";
    p = Open(true, TS_FOURCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.folder, Form());
    // The trailing "/" is dropped before the split, otherwise the name would be empty.
    EXPECT_EQ(p.name, "dir");
    EXPECT_EQ(gFake.kind, SysDialogKind::kOpenFolder);
    // A null prompt gives the dialog no title; the console's default text is not used here.
    EXPECT_FALSE(gFake.title.has_value());
    EXPECT_TRUE(gFake.suffixes.empty());

    Write("50%.txt", "");
    gFake.path = Host("50%.txt");
    p = Open(false, 0);
    EXPECT_EQ(p.name, "50%25.txt");
}

// The mapping table turns a type into the suffixes a dialog offers. "LEVEL" comes back as "leve",
// in lower case and cut, and stands before "lvl" because it was added later.
TEST_F(Dialogs, TypeFilterIsTheMappingsSuffixes) {
    gFake.path = Host("a.txt");
    const OSType level = TS_FOURCC('L', 'V', 'L', 'x'), game = TS_FOURCC('G', 'A', 'M', 'E');
    ASSERT_EQ(FT_FileAddMapping(level, "lvl", game, 0), 0);
    ASSERT_EQ(FT_FileAddMapping(level, "LEVEL", game, 0), 0);
    EXPECT_EQ(Open(false, level).result, 0);
    // Rows in table order (added rows first, newest first); suffixes are packed to 4 bytes.
    EXPECT_EQ(gFake.suffixes, (std::vector<std::string>{"leve", "lvl"}));
    EXPECT_EQ(Open(false, TS_FOURCC('T', 'E', 'X', 'T')).result, 0);
    // Checked before the two indexes below. More suffixes may follow, so only the first two are
    // fixed.
    ASSERT_GE(gFake.suffixes.size(), 2u);
    EXPECT_EQ(gFake.suffixes[0], "txt");
    EXPECT_EQ(gFake.suffixes[1], "text");
    // A type no row has: no filter.
    EXPECT_EQ(Open(false, TS_FOURCC('n', 'o', 'n', 'e')).result, 0);
    EXPECT_TRUE(gFake.suffixes.empty());
}

// A provider that succeeds with an empty path counts as cancelled. A code that is neither
// cancelled nor unavailable, such as -36, becomes kFTErrIO, and so does a choice whose folder does
// not exist.
TEST_F(Dialogs, CancelAndFailures) {
    struct Case {
        const char* what;
        int32_t result;
        std::string path;
        TSError expected;
    } cases[] = {
        {"cancelled", kSysDialogCancelled, "", kTSErrCancelled},
        {"no selection", 0, "", kTSErrCancelled},
        {"no dialog", kSysDialogUnavailable, "", kTSErrUnsupported},
        {"a failed dialog", -36, "", kFTErrIO},
        {"a folder that is gone", 0, "/no/such/folder/x.txt", kFTErrIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gFake.result = c.result;
        gFake.path = c.path;
        Picked p = Open(false, 0);
        EXPECT_EQ(p.result, c.expected);
        EXPECT_EQ(p.name, "");
        EXPECT_EQ(p.folder, "");
        // The save picker must map the same answers to the same errors, and clear replacing as
        // well.
        p = Save(nullptr, nullptr);
        EXPECT_EQ(p.result, c.expected);
        EXPECT_EQ(p.name, "");
        EXPECT_EQ(p.replacing, 0);
        EXPECT_EQ(p.folder, "");
    }
    // Nothing was left registered.
    EXPECT_EQ(gFT_PathList, scratch_);
}

// The file need not exist, only its folder must. The ":" in the chosen name returns as "%2F", as
// with the console pickers.
TEST_F(Dialogs, SaveGivesTheChosenFolderAndTypedName) {
    gFake.path = Host("dir/new:one.txt");
    Picked p = Save("Save the game", "Saved game");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.folder, Form("dir"));
    EXPECT_EQ(p.name, "new%2Fone.txt");
    EXPECT_EQ(p.replacing, 0);
    EXPECT_EQ(gFake.kind, SysDialogKind::kSave);
    EXPECT_EQ(gFake.title, "Save the game");
    EXPECT_EQ(gFake.defaultName, "Saved game");

    gFake.path = Host("a.txt");
    // Here the flag comes straight from the provider's reply.
    gFake.replacing = true;
    // Mac Roman text reaches the dialog as UTF-8; a "/" in the default name as ":" on disk.
    p = Save("Caf\x8E", "a/b");
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.replacing, 1);
    EXPECT_EQ(p.name, "a.txt");
    // The byte 8E is an e with an acute accent in Mac Roman, which UTF-8 writes as C3 A9.
    EXPECT_EQ(gFake.title, "Caf\xC3\xA9");
    EXPECT_EQ(gFake.defaultName, "a:b");
}

// The desktop provider, with a stand-in dialog program on an otherwise empty PATH.
class DesktopDialog : public Pickers {
protected:
    void SetUp() override {
        Pickers::SetUp();
        // The order must match the names array in TearDown, which pairs values and names by
        // position.
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* v = getenv(name);
            // Remembers an unset variable as nullopt, so TearDown unsets it instead of setting it
            // to "".
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        bin_ = Host("bin");
        std::filesystem::create_directory(bin_);
        // With only this folder on PATH, a zenity or kdialog installed on the machine cannot be
        // started by the tests. The script still runs, as it names /bin/sh in full.
        setenv("PATH", bin_.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("DISPLAY", ":77", 1);
    }
    void TearDown() override {
        const char* names[] = {"PATH", "DISPLAY", "WAYLAND_DISPLAY"};
        for (size_t i = 0; i < 3; ++i) {
            if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
            else unsetenv(names[i]);
        }
        Pickers::TearDown();
    }
    // A program that records its arguments, one a line, prints answer and exits with code.
    void Program(const char* name, const std::string& answer, int code) {
        std::string path = bin_ + "/" + name;
        // The answer sits between single quotes in the script, so it must not contain one itself.
        // The ">" starts the args file afresh, so it shows the latest run only.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Host("args")
                            << "'\nprintf '%s' '" << answer << "'\nexit " << code << "\n";
        // Without the execute bits the provider could not start the script.
        chmod(path.c_str(), 0755);
    }
    std::string Args() { return Read("args"); }

    std::string bin_;
    std::vector<std::optional<std::string>> saved_;
};

// The title holds quotes and "$HOME" and must arrive unchanged, which shows that no shell reads
// the command line in between.
TEST_F(DesktopDialog, ZenityGetsAnArgumentVector) {
    Program("zenity", Host("dir/b.txt") + "\n", 0);
    FT_Path path = nullptr;
    char name[256];
    const OSType text = TS_FOURCC('T', 'E', 'X', 'T');
    ASSERT_EQ(FT_FileOpenPicker("Pick 'it' $HOME", 0, text, &path, name), 0);
    EXPECT_STREQ(name, "b.txt");
    FT_PathDispose(path);
    std::string args = Args();
    const std::string head =
        "--file-selection\n--title=Pick 'it' $HOME\n--file-filter=*.txt *.text ";
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The type may have more suffixes after these two.
    EXPECT_EQ(args.rfind(head, 0), 0u) << args;
    // The pattern part matches either case by giving both forms of each letter, so "txt" becomes
    // "*.[tT][xX][tT]".
    EXPECT_NE(args.find(" | *.[tT][xX][tT] *.[tT][eE][xX][tT]"), std::string::npos) << args;

    Program("zenity", Host("dir") + "\n", 0);
    uint8_t replacing = 9;
    ASSERT_EQ(FT_FileSavePicker(nullptr, "x.dat", &replacing, &path, name), 0);
    EXPECT_STREQ(name, "dir");
    EXPECT_EQ(replacing, 1);  // an existing item the dialog agreed to replace
    FT_PathDispose(path);
    EXPECT_EQ(Args(), "--file-selection\n--save\n--confirm-overwrite\n--filename=x.dat\n");

    // Exit code 1 without output is how the program reports that the user cancelled.
    Program("zenity", "", 1);
    EXPECT_EQ(FT_FileOpenPicker(nullptr, 1, 0, &path, name), kTSErrCancelled);
    EXPECT_EQ(Args(), "--file-selection\n--directory\n");
}

// Only kdialog is in the folder, so the provider has to go on to it after not finding zenity. Its
// title, mode, starting folder and filter are separate arguments.
TEST_F(DesktopDialog, KdialogWhenZenityIsMissing) {
    Program("kdialog", Host("a.txt") + "\n", 0);
    FT_Path path = nullptr;
    char name[256];
    ASSERT_EQ(FT_FileOpenPicker("T", 0, TS_FOURCC('T', 'E', 'X', 'T'), &path, name), 0);
    EXPECT_STREQ(name, "a.txt");
    FT_PathDispose(path);
    std::string args = Args();
    EXPECT_EQ(args.rfind("--title\nT\n--getopenfilename\n.\n*.[tT][xX][tT] ", 0), 0u) << args;
}

// Takes away one requirement at a time: first the program, then the display. The last call shows
// that WAYLAND_DISPLAY alone is enough.
TEST_F(DesktopDialog, NoDisplayOrNoProgramIsUnavailable) {
    FT_Path path = nullptr;
    char name[256];
    EXPECT_EQ(FT_FileOpenPicker(nullptr, 0, 0, &path, name), kTSErrUnsupported);  // no program
    Program("zenity", Host("a.txt") + "\n", 0);
    unsetenv("DISPLAY");
    EXPECT_EQ(FT_FileOpenPicker(nullptr, 0, 0, &path, name), kTSErrUnsupported);
    EXPECT_FALSE(std::filesystem::exists(Host("args")));  // never started
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_EQ(FT_FileOpenPicker(nullptr, 0, 0, &path, name), 0);
    FT_PathDispose(path);
}

}  // namespace
