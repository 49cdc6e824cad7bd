// Helpers shared by the tests.
#pragma once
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

}  // namespace tstest
