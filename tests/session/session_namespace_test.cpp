// Sessions across real links: each member a process in a network namespace of its own, linked
// by veth pairs to a middle namespace that forwards between them, loses datagrams on purpose
// (nftables numgen) or hides its inside behind a NAT (nftables masquerade). As root only;
// nothing is sent outside the namespaces the test makes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/net_namespace.h"
#include "tessera/internal/session.h"

namespace {

using tstest::NamespaceNode;
using tstest::NodeLine;

constexpr int kSkip = tstest::kNamespaceSkip;
constexpr uint16_t kPort = 33333;  // the namespaces are the test's own
constexpr uint32_t kWindow = 8;    // requests under way at once

uint32_t Host(const char* text) { return inet_addr(text); }

// Heavy loss on purpose: without a problem procedure a member that loses this much is dropped.
void KeepEveryone(NT_Session*, uintptr_t, uint16_t, uint16_t, uint16_t, uint8_t*, uint8_t*) {}

// What one member does: host (no host address) or join, then ask `count` requests of member
// `target`, answering every request that reaches it (with the same bytes) all along.
struct Script {
    const char* host = nullptr;  // the host's address, or null to host
    uint16_t target = 0;
    uint32_t count = 0;
    const char* seenFrom = nullptr;  // the host checks that every joiner comes from this address
};

// One member's side of the game: requests answered in the order they came, per member.
struct Member {
    NT_Session* s = nullptr;
    uint32_t next[kNTMaxMembers] = {};
    bool ordered = true;

    void Serve() {
        uint32_t value = 0;
        uint16_t from = 0, length = 0;
        if (!NT_RecvRequest(s, &from, &value, sizeof value, &length)) return;
        if (length != sizeof value || from >= kNTMaxMembers || value != next[from]) {
            std::fprintf(stderr, "member %u: request %u from %u, expected %u\n", s->self, value, from, next[from]);
            ordered = false;
        }
        next[from < kNTMaxMembers ? from : 0] = value + 1;
        NT_SendResponse(s, &value, sizeof value);
    }
    // Serves and idles until the maker says c.
    bool ServeUntil(const NodeLine& line, char c) {
        for (int i = 0; i < 60000; ++i) {
            if (line.Await(c, 0)) return true;
            Serve();
            SystemWait(1);
        }
        return false;
    }
    TSError Begin(const Script& script) {
        Address local, at;
        AddressComposeTCPIP(&local, script.host ? 0 : htons(kPort), 0);
        if (!script.host) return NT_SessionStartParam(&s, nullptr, KeepEveryone, 0, &local, 8, "game", nullptr);
        AddressComposeTCPIP(&at, htons(kPort), Host(script.host));
        TSError error = kTSErrFailed;
        for (int attempt = 0; attempt < 3 && error; ++attempt)
            error = NT_SessionJoinParam(&s, nullptr, KeepEveryone, 0, &local, &at, "game", nullptr);
        return error;
    }
    // Asks the requests, a few under way at once; true when every answer came back.
    bool Ask(const Script& script) {
        uint32_t sent = 0, answered = 0;
        std::vector<bool> seen(script.count);
        for (int i = 0; i < 60000 && answered < script.count; ++i) {
            while (sent < script.count && sent - answered < kWindow &&
                   NT_SendRequest(s, script.target, &sent, sizeof sent) == kTSNoError)
                ++sent;
            uint32_t value = 0;
            uint16_t from = 0, length = 0;
            while (NT_RecvResponse(s, &from, &value, sizeof value, &length)) {
                if (from != script.target || length != sizeof value || value >= script.count || seen[value]) {
                    std::fprintf(stderr, "member %u: answer %u (%u bytes) from %u, %u answered\n", s->self, value,
                                 length, from, answered);
                    return false;
                }
                seen[value] = true;
                ++answered;
            }
            Serve();
            SystemWait(1);
        }
        return answered == script.count;
    }
    bool JoinersFrom(const char* text) {
        _NT_SessionEnterCallback(s);
        bool all = true;
        for (uint16_t m = 1; m < s->maxMembers; ++m) {
            if (!(s->validMask & (1u << m))) continue;
            uint32_t host = 0;
            AddressDecomposeTCPIP(&s->members[m].address, nullptr, &host);
            all = all && host == Host(text);
        }
        _NT_SessionLeaveCallback(s);
        return all;
    }
};

// A member's process: up ('u'), on 'g' its requests, done ('d'), on 'q' it leaves.
int Play(const NodeLine& line, const Script& script) {
    alarm(90);  // a member that hangs ends, and the test fails
    TS_CHILD_CHECK(NT_Open() == kTSNoError);
    Member member;
    if (script.host) TS_CHILD_CHECK(line.Await('h'));
    const TSError began = member.Begin(script);
    if (began) std::fprintf(stderr, "could not %s: %d\n", script.host ? "join" : "host", int(began));
    TS_CHILD_CHECK(began == kTSNoError);
    line.Tell('u');
    TS_CHILD_CHECK(member.ServeUntil(line, 'g'));
    if (script.seenFrom) TS_CHILD_CHECK(member.JoinersFrom(script.seenFrom));  // all are in by now
    TS_CHILD_CHECK(member.Ask(script));
    line.Tell('d');
    TS_CHILD_CHECK(member.ServeUntil(line, 'q'));
    TS_CHILD_CHECK(member.ordered);
    TS_CHILD_CHECK(NT_SessionLeave(member.s) == kTSNoError);
    return 0;
}

// Runs the middle namespace: forwarding on, then the body's nodes.
void InTheMiddle(const std::function<int()>& body) {
    tstest::RunInNamespace([&] {
        if (!tstest::Shell("command -v nft >/dev/null && command -v ip >/dev/null")) return kSkip;
        TS_CHILD_CHECK(tstest::Shell("ip link set lo up") && tstest::EnableForwarding());
        return body();
    });
}

// Steps the members through the game: host up, then the joiners one by one; `ready` runs
// before their requests start; all done, they leave, the host last.
int RunGame(std::vector<NamespaceNode*> nodes, const std::function<bool()>& ready) {
    for (NamespaceNode* node : nodes) TS_CHILD_CHECK(node->Started());
    TS_CHILD_CHECK(nodes[0]->Line().Await('u'));
    for (size_t i = 1; i < nodes.size(); ++i) {
        nodes[i]->Line().Tell('h');
        TS_CHILD_CHECK(nodes[i]->Line().Await('u', 60));
    }
    TS_CHILD_CHECK(ready());
    for (NamespaceNode* node : nodes) node->Line().Tell('g');
    for (NamespaceNode* node : nodes) TS_CHILD_CHECK(node->Line().Await('d', 60));
    return 0;
}

int EndGame(std::vector<NamespaceNode*> nodes) {
    for (size_t i = nodes.size(); i-- > 0;) {
        nodes[i]->Line().Tell('q');
        TS_CHILD_CHECK(nodes[i]->Wait(30) == 0);
    }
    return 0;
}

class SessionNamespaceLoss : public ::testing::TestWithParam<int> {};

// Requests under loss both ways: every one reaches the host once and in order, every answer
// comes back.
TEST_P(SessionNamespaceLoss, RequestsAllArriveInOrder) {
    const int percent = GetParam();
    InTheMiddle([percent] {
        NamespaceNode host("h", "10.1.0", [](const NodeLine& line) { return Play(line, Script{}); });
        NamespaceNode joiner("j", "10.2.0", [](const NodeLine& line) {
            return Play(line, Script{"10.1.0.2", 0, 40, nullptr});
        });
        const int played = RunGame({&host, &joiner}, [percent] { return tstest::ForwardLoss(percent); });
        const uint64_t dropped = tstest::ForwardLossDropped();
        TS_CHILD_CHECK(tstest::ForwardLoss(0));
        TS_CHILD_CHECK(played == 0);
        TS_CHILD_CHECK(percent < 10 || dropped > 0);  // the loss really happened (a few may escape 5 %)
        return EndGame({&host, &joiner});
    });
}

INSTANTIATE_TEST_SUITE_P(SessionNamespace, SessionNamespaceLoss, ::testing::Values(5, 20),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Percent" + std::to_string(info.param);
                         });

// Two members behind one NAT that lets in only answers: the host sees both at the NAT's
// address, and each gets all ten of its requests to the other answered.
TEST(SessionNamespace, TwoJoinersBehindANat) {
    InTheMiddle([] {
        TS_CHILD_CHECK(tstest::Masquerade("h0"));
        NamespaceNode host("h", "10.1.0", [](const NodeLine& line) {
            return Play(line, Script{nullptr, 0, 0, "10.1.0.1"});
        });
        NamespaceNode first("j", "10.2.0", [](const NodeLine& line) {
            return Play(line, Script{"10.1.0.2", 2, 10, nullptr});
        });
        NamespaceNode second("k", "10.3.0", [](const NodeLine& line) {
            return Play(line, Script{"10.1.0.2", 1, 10, nullptr});
        });
        TS_CHILD_CHECK(RunGame({&host, &first, &second}, [] { return true; }) == 0);
        return EndGame({&host, &first, &second});
    });
}

}  // namespace
