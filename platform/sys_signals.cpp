#include "platform/sys_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kFatalSignals[] = {SIGILL, SIGABRT, SIGBUS, SIGSEGV, SIGFPE, SIGSYS};
constexpr int kIgnoredSignals[] = {SIGHUP,  SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2,  SIGXCPU,
                                   SIGXFSZ, SIGURG,  SIGIO,   SIGPWR,  SIGSTKFLT};

std::atomic<SysSignalProc> gSignalProc{nullptr};
std::atomic<bool> gSignalPath{false};

void IgnoreSignal(int) {
    const int saved = errno;
    errno = saved;
}

[[maybe_unused]] void FatalSignal(int signal) {  // not installed in sanitizer builds
    gSignalPath.store(true);
    if (SysSignalProc proc = gSignalProc.load()) proc(signal);
    // Die of the signal itself, so the exit status and a core dump show what happened.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void InterruptSignal(int signal) {
    gSignalPath.store(true);
    SysSignalProc proc = gSignalProc.load();
    const bool quitRan = proc && proc(signal);
    // Without the quit run another thread holds the lock for good; exit handlers and
    // stream flushing could wait on it too.
    if (quitRan) exit(0);
    _exit(0);
}

// The fatal and SIGINT paths hold each other off: one way out of the process at a time.
void AddExitSignals(sigset_t* set) {
    sigaddset(set, SIGINT);
    for (int signal : kFatalSignals) sigaddset(set, signal);
}

bool Install(int signal, void (*handler)(int), int flags, int* error) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    if (handler != IgnoreSignal) AddExitSignals(&action.sa_mask);
    if (sigaction(signal, &action, nullptr) == 0) return true;
    *error = errno;
    return false;
}

}  // namespace

bool SysAtExitRegister(void (*proc)()) { return atexit(proc) == 0; }

int SysSignalsInstall(SysSignalProc proc) {
    gSignalProc.store(proc);
    int error = 0;
#ifndef TESSERA_SANITIZED
    for (int signal : kFatalSignals) Install(signal, FatalSignal, 0, &error);
#else
    (void)kFatalSignals;
#endif
    Install(SIGINT, InterruptSignal, 0, &error);
    for (int signal : kIgnoredSignals) Install(signal, IgnoreSignal, SA_RESTART, &error);
    return error;
}

bool SysSignalPathActive() { return gSignalPath.load(); }

void SysBlockLibrarySignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    for (int signal : kIgnoredSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
