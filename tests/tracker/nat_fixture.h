// A tracker connection to the double for the NAT and introduction tests: its events,
// the texts the server got, and datagrams sent to the connection as from any host.
#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys_clock.h"
#include "platform/sys_net.h"
#include "tessera/internal/tracker.h"
#include "tracker/tracker_double.h"
#include "tracker/tracker_steps.h"

namespace nattest {

struct Event {
    uint32_t channel, event;
    bool operator==(const Event& o) const { return channel == o.channel && event == o.event; }
};

inline void Record(MorlixConnection*, uintptr_t refCon, uint32_t channel, uint32_t event) {
    reinterpret_cast<std::vector<Event>*>(refCon)->push_back({channel, event});
}

inline Address At(const char* host, uint16_t port) {
    Address a;
    AddressComposeEmpty(&a);
    AddressComposeTCPIP(&a, htons(port), inet_addr(host));
    return a;
}

inline std::string Text(const Address& a) {
    char text[kAddressTextSize];
    AddressTranscribe(&a, text);
    return text;
}

// This machine's own addresses for tests that set them (SysNetSetHooks): two private
// networks, and 127.0.0.1, which the list always ends with.
inline int TwoNetworks(uint32_t* hosts, int max) {
    const uint32_t list[] = {inet_addr("192.168.1.20"), inet_addr("10.20.0.5")};
    for (int i = 0; i < 2 && i < max; ++i) hosts[i] = list[i];
    return 2;
}

// A UDP port nobody uses now (host order).
inline uint16_t FreePort(int type = SOCK_DGRAM) {
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = trackertest::Loopback("0.0.0.0", 0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class NatConnection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_MorlixOpen(), kTSNoError); }
    void TearDown() override {
        if (c) MorlixDispose(c, 0);
        SysClockSetTest(false);
    }
    void Make(trackertest::TrackerDouble& t, bool tcp = false) {
        Address where = t.Where();
        server = where;
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, tcp, "game", "bob", "pw"), kTSNoError);
    }
    bool Connected() {
        return TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; });
    }
    // Waits for the n-th text the server receives and returns it.
    std::string Nth(trackertest::TrackerDouble& t, size_t n) {
        if (!t.WaitFor(n)) return "";
        return t.Received()[n - 1];
    }
    // A plain datagram to the connection, as if it came from source.
    TSError Datagram(const std::string& text, const Address& source) {
        return MorlixRawPacket(c, text.data(), uint32_t(text.size()), &source);
    }
    // The number of events of a kind seen.
    size_t Count(uint32_t event) {
        size_t n = 0;
        for (const Event& e : events) n += e.event == event;
        return n;
    }
    MorlixConnection* c = nullptr;
    Address server;
    std::vector<Event> events;
};

}  // namespace nattest
