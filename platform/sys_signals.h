// The process-exit handler and the signal handlers.
#pragma once

// Registers a procedure to run at process exit; false when it cannot be registered.
bool SysAtExitRegister(void (*proc)());

// What the library does on the way out of a fatal signal or SIGINT, on the thread that
// took it. Returns true when it ran the quit procedures.
using SysSignalProc = bool (*)(int signal);

// Installs the handlers:
//  - SIGILL, SIGABRT, SIGBUS, SIGSEGV, SIGFPE, SIGSYS call proc, then the default action is
//    restored and the signal raised again, so the process ends of that signal (not in
//    sanitizer builds, whose own handlers report these faults);
//  - SIGINT calls proc, then exits with status 0;
//  - SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGURG, SIGIO, SIGPWR and
//    SIGSTKFLT are ignored (errno kept);
//  - every other signal keeps its default action.
// Returns 0, or the errno of the last installation that failed (a later call tries again).
int SysSignalsInstall(SysSignalProc proc);

// True once a fatal signal or SIGINT is being handled: shut-down code then must not wait
// for another thread, which may be stopped where it holds what the wait needs.
bool SysSignalPathActive();

// Blocks, on the calling thread, the asynchronous signals the library handles (SIGINT and
// the ignored ones), so that they reach the game's threads. Threads the library creates
// call it first.
void SysBlockLibrarySignals();
