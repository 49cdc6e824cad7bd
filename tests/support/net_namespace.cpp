/*
 * Sets up linked network namespaces for tests and shapes the traffic between them. A node is a
 * forked child that steps through its setup with its maker over two pipes: it sends 'u' once it
 * has its own namespace, the maker then creates the link and sends 'g', and the child configures
 * its end and runs the body. The firewall helpers run nft through the shell and act on the
 * namespace of the calling process.
 */
#include "support/net_namespace.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace tstest {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

void NodeLine::Tell(char c) const {
    if (write(out_, &c, 1) != 1) std::fprintf(stderr, "node line: could not tell '%c'\n", c);
}

bool NodeLine::Await(char c, int seconds) const {
    pollfd wait{in_, POLLIN, 0};
    char got = 0;
    // The poll bounds the wait, and a closed pipe also wakes it, in which case the read returns 0
    // and the answer is false.
    if (poll(&wait, 1, seconds * 1000) != 1 || read(in_, &got, 1) != 1) return false;
    return got == c;
}

NamespaceNode::NamespaceNode(const std::string& link, const std::string& subnet,
                             const std::function<int(const NodeLine&)>& body)
    : subnet_(subnet) {
    if (pipe(toNode_) != 0 || pipe(fromNode_) != 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
        close(toNode_[1]);
        close(fromNode_[0]);
        const NodeLine line(toNode_[0], fromNode_[1]);
        // A failed unshare leaves the skip status. Once it has worked the status is 1, so a failed
        // link setup counts as a failure and not as a skip.
        int status = kNamespaceSkip;
        if (unshare(CLONE_NEWNET) == 0) {
            line.Tell('u');
            status = 1;
            const std::string end = link + "1";
            if (line.Await('g') && Shell("ip link set lo up && ip addr add " + subnet + ".2/24 dev " + end +
                                         " && ip link set " + end + " up && ip route add default via " + subnet +
                                         ".1"))
                status = body(line);
        }
        // _exit does not flush stdio, so buffered messages would be lost without this.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    // With this copy of the child's write end closed, a child that quits early ends the wait for
    // 'u' at once.
    close(toNode_[0]);
    close(fromNode_[1]);
    line_ = NodeLine(fromNode_[0], toNode_[1]);
    const std::string end = link + "0";
    // The link is made after 'u' because until then the child's process number still names the
    // maker's own namespace. On failure the child stays recorded in pid_, so Wait or the
    // destructor still reaps it.
    if (!line_.Await('u') ||
        !Shell("ip link add " + end + " type veth peer name " + link + "1 netns " + std::to_string(pid_) +
               " && ip addr add " + subnet + ".1/24 dev " + end + " && ip link set " + end + " up"))
        return;
    line_.Tell('g');
    started_ = true;
}

int NamespaceNode::Wait(int seconds) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    // Forgetting the number keeps the destructor from signalling a process that has already been
    // reaped. After a timeout done is still 0, which gives -1 below.
    pid_ = -1;
    return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

NamespaceNode::~NamespaceNode() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {toNode_[1], fromNode_[0]})
        if (fd >= 0) close(fd);
}

bool EnableForwarding() { return Shell("echo 1 > /proc/sys/net/ipv4/ip_forward"); }

bool ForwardLoss(int percent) {
    if (!Shell("nft add table inet tsloss && nft add chain inet tsloss drops '{ type filter hook forward "
               "priority 0; }' && nft flush chain inet tsloss drops"))
        return false;
    // The draw runs from 0 to 99, so 30 drops the values 0 to 29. The flush above removed any
    // earlier rule, so rates replace each other and the drop count restarts.
    return percent <= 0 || Shell("nft add rule inet tsloss drops meta l4proto udp numgen random mod 100 lt " +
                                 std::to_string(percent) + " counter drop");
}

uint64_t ForwardLossDropped() {
    FILE* out = popen("nft list chain inet tsloss drops 2>/dev/null", "r");
    if (!out) return 0;
    char line[512];
    uint64_t packets = 0;
    while (std::fgets(line, sizeof line, out)) {
        const char* at = std::strstr(line, "counter packets ");
        // Skips the 16 characters of the searched text to reach the number.
        if (at) packets += std::strtoull(at + 16, nullptr, 10);
    }
    pclose(out);
    return packets;
}

bool Masquerade(const std::string& link) {
    // Rules are tried in order, so the accept for answers must come before the drop.
    return Shell("nft add table ip tsnat && nft add chain ip tsnat outward '{ type nat hook postrouting priority 100; }' "
                 "&& nft add rule ip tsnat outward oifname " + link + " masquerade && "
                 "nft add chain ip tsnat inward '{ type filter hook forward priority 0; }' && "
                 "nft add rule ip tsnat inward iifname " + link + " ct state established,related accept && "
                 "nft add rule ip tsnat inward iifname " + link + " drop");
}

}  // namespace tstest
