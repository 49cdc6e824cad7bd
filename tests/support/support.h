// Helpers shared by the tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tstest {

// How a child process ended: its exit status, or the signal that killed it.
struct ChildResult {
    bool exited = false;
    int status = -1;   // exit status when exited
    int signal = 0;    // terminating signal otherwise
    std::string out;   // what it wrote to standard output
    std::string err;   // what it wrote to standard error
};

// Runs body in a forked child (process-wide state can't be reset between tests);
// the child exits with body's result unless body exits or dies itself.
ChildResult RunInChild(const std::function<int()>& body);

// Whether RunAsNobody can run here: the process is root and the system has a user "nobody".
bool CanRunAsNobody();
// Runs body in a forked child that has given up root for the user "nobody" (its group and
// no supplementary groups), for what an unprivileged user meets.
ChildResult RunAsNobody(const std::function<int()>& body);

// For RunInChild bodies: a failed condition is reported on standard error and the
// child ends with status 1 (gtest assertions in a child do not reach the parent).
#define TS_CHILD_CHECK(condition)                                                        \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            return 1;                                                                    \
        }                                                                                \
    } while (0)

// A UDP port on the loopback that no socket holds right now (the kernel's choice), for tests
// that must name ports yet run beside other test processes.
uint16_t FreeUdpPort();

}  // namespace tstest
