/*
 * Runs a test body in a forked child and hands back what it printed and how it ended. The child's
 * output and error go into two pipes, which the parent drains before it waits for the child.
 */
#include "support/support.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tstest {
namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body) {
    // Text still buffered at the fork would be copied into the child and printed twice.
    fflush(stdout);
    fflush(stderr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        int status = body();
        exit(status);
    }
    // The parent's write ends must be closed, or the reads below would never reach end of file.
    close(out[1]);
    close(err[1]);
    ChildResult result;
    // Standard error is small in every test; read output first, then error.
    result.out = ReadAll(out[0]);
    result.err = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

bool CanRunAsNobody() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

ChildResult RunAsNobody(const std::function<int()>& body) {
    // Looked up before the fork. Groups are dropped first and the user last, since a process that
    // has given up root can no longer change its groups.
    const struct passwd* nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 0;
    gid_t gid = nobody ? nobody->pw_gid : 0;
    return RunInChild([&] {
        if (!nobody || setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            std::fprintf(stderr, "could not become nobody\n");
            return 1;
        }
        return body();
    });
}

}  // namespace tstest
