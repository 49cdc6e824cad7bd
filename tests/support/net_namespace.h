// Runs a test body in a network namespace of its own: as root, in a child that unshares its
// network, so that nothing the body sets up (links, addresses, routes, firewall rules) or
// sends reaches the machine's own network. Skipped without root or namespaces; a body
// returns kNamespaceSkip when a tool it needs is missing.
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <functional>

#include "support/support.h"

namespace tstest {

constexpr int kNamespaceSkip = 77;

inline void RunInNamespace(const std::function<int()>& body) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    ChildResult r = RunInChild([&] {
        if (unshare(CLONE_NEWNET) != 0) return kNamespaceSkip;
        return body();
    });
    if (r.exited && r.status == kNamespaceSkip) GTEST_SKIP() << "no network namespace or tool here: " << r.err;
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

}  // namespace tstest
