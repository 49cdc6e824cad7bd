// Runs a test body in a network namespace of its own: as root, in a child that unshares its
// network, so that nothing the body sets up (links, addresses, routes, firewall rules) or
// sends reaches the machine's own network. Skipped without root or namespaces; a body
// returns kNamespaceSkip when a tool it needs is missing.
#pragma once
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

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

// Runs a command through the shell; true when it exits with status 0.
bool Shell(const std::string& command);

// One end of the line between a namespace node and the process that made it: single
// characters each way, to step both through a test together.
class NodeLine {
public:
    NodeLine(int in, int out) : in_(in), out_(out) {}
    void Tell(char c) const;
    // Whether c arrived within the given seconds (anything else, an end or the time is false).
    bool Await(char c, int seconds = 30) const;

private:
    int in_, out_;
};

// A child process in a network namespace of its own, linked to the namespace of the process
// that makes it (inside RunInNamespace) by a veth pair: the maker's end "<link>0" has
// <subnet>.1/24, the node's end "<link>1" <subnet>.2/24 with its default route through .1.
// The body runs once both ends are up, and the node ends with its result (by _exit: no quit
// procedures run). Its standard error is the maker's.
class NamespaceNode {
public:
    NamespaceNode(const std::string& link, const std::string& subnet,
                  const std::function<int(const NodeLine&)>& body);
    ~NamespaceNode();  // a node still running is killed
    NamespaceNode(const NamespaceNode&) = delete;
    NamespaceNode& operator=(const NamespaceNode&) = delete;
    bool Started() const { return started_; }
    std::string Address() const { return subnet_ + ".2"; }  // the node's own
    const NodeLine& Line() const { return line_; }
    // The node's exit status, or -1 when it died of a signal or was still running after the
    // given seconds (it is killed then).
    int Wait(int seconds = 30);

private:
    std::string subnet_;
    int pid_ = -1;
    bool started_ = false;
    int toNode_[2] = {-1, -1};
    int fromNode_[2] = {-1, -1};
    NodeLine line_{-1, -1};
};

// Lets this namespace forward between its links.
bool EnableForwarding();
// Drops about percent % of the UDP datagrams this namespace forwards, in each direction alike
// (nftables numgen); 0 takes the loss away again.
bool ForwardLoss(int percent);
// How many datagrams that loss has dropped so far.
uint64_t ForwardLossDropped();
// A NAT on the way out through the link: what leaves by it takes the link's own address
// (nftables masquerade), and only answers to what went out come back in through it.
bool Masquerade(const std::string& link);

}  // namespace tstest
