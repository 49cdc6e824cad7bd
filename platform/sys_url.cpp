/*
 * Checks a URL, then hands it to the installed provider or, without one, to xdg-open as a child
 * process. The child is waited for on a detached thread, so the caller gets its answer once the
 * handler has started, not when it ends.
 */
#include "platform/sys_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/sys_signals.h"

extern char** environ;

namespace {

std::atomic<SysUrlProvider> gProvider{nullptr};

bool DisplayPresent() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

bool Acceptable(const char* url) {
    if (!url || !*url || *url == '-') return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they would be
    // negative and fail the control test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

}  // namespace

int32_t SysUrlOpen(const char* url) {
    if (!Acceptable(url)) return -7001;
    // Loaded once, so the test and the call use the same pointer even if another thread swaps the
    // provider.
    SysUrlProvider provider = gProvider.load();
    return provider ? provider(url) : SysUrlDesktop(url);
}

void SysUrlSetProvider(SysUrlProvider provider) { gProvider.store(provider); }

int32_t SysUrlDesktop(const char* url) {
    if (!DisplayPresent()) return -7003;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    // Returns the error number itself, not -1 with errno.
    int e = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) return -7003;
    // The handler may stay until the browser exits: wait for it off the game's thread.
    std::thread([pid] {
        SysBlockLibrarySignals();
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
