// Sessions on the virtual network of the simulation mode, for tests: a group whose members
// all know one another (as after their joins), and a sniffer that sees every datagram a
// session receives before the session does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tessera/internal/session.h"

namespace simtest {

// One received datagram as the sniffer saw it, unscrambled.
struct Seen {
    NT_Session* to;
    Address from;
    std::vector<uint8_t> bytes;  // unscrambled
    std::vector<uint8_t> raw;    // as received
    uint16_t Kind() const { return bytes.size() >= 16 ? uint16_t(bytes[8] << 8 | bytes[9]) : 0; }
    uint16_t Code() const { return bytes.size() >= 18 ? uint16_t(bytes[16] << 8 | bytes[17]) : 0xFFFF; }
    uint32_t Stamp() const {
        return bytes.size() >= 8 ? uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7] : 0;
    }
    uint16_t ThisID() const { return bytes.size() >= 16 ? uint16_t(bytes[10] << 8 | bytes[11]) : 0; }
};

inline std::vector<Seen>* gSeen = nullptr;
inline bool gSwallow = true;  // the sniffer keeps what it sees from the sessions

inline uint8_t Sniff(Endpoint* endpoint, const void* data, uint32_t length, const Address* from) {
    if (!gSeen) return 0;
    NT_Session* to = nullptr;
    for (NT_Session* s = gNT_SessionList; s; s = s->next)
        if (s->endpoint == endpoint) to = s;
    Seen seen{to, *from, {}, {}};
    seen.raw.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    seen.bytes = seen.raw;
    _EncryptData(seen.bytes.data(), uint16_t(seen.bytes.size()), 0);
    gSeen->push_back(seen);
    return gSwallow ? 1 : 0;
}

// A group of n sessions on the virtual network, members 0 to n-1, member 0 the leader.
struct Group {
    std::vector<NT_Session*> s;
    std::vector<Seen> seen;
    explicit Group(int n, uint32_t seed = 1, uint16_t slots = 32) {
        EXPECT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        _NT_SimStart(seed);
        std::vector<Address> addresses(slots);
        for (auto& a : addresses) AddressComposeEmpty(&a);
        for (int i = 0; i < n; ++i) {
            NT_Session* session = nullptr;
            EXPECT_EQ(_NT_SessionCreate(&session, 0, nullptr, nullptr), kTSNoError);
            EXPECT_EQ(_NT_SessionCreateMembers(session, slots), kTSNoError);
            Address local;
            AddressComposeTCPIP(&local, 0, 0x0100007F);
            EXPECT_EQ(_NT_SessionCreateNetwork(session, "sim", &local), kTSNoError);
            _NT_SessionIdle(session);
            _NT_SimAddress(session, &addresses[size_t(i)]);
            s.push_back(session);
        }
        const uint32_t valid = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
        for (int i = 0; i < n; ++i) {
            _NT_SessionStatePreflight(s[size_t(i)], valid, 0, slots, uint16_t(i), 0, kNTStateActive, addresses.data());
            for (int j = 0; j < n; ++j)
                AddressDuplicate(&s[size_t(i)]->members[j].address, &addresses[size_t(j)]);
            for (int j = 0; j < n; ++j) _NT_SessionPreflightMember(s[size_t(i)], uint16_t(j), &addresses[size_t(j)], 0);
            s[size_t(i)]->members[i].state = kNTStateActive;
            s[size_t(i)]->selfState = &s[size_t(i)]->members[i].state;
        }
        gSeen = &seen;
        gMorlixPacketProc = Sniff;
    }
    ~Group() {
        gMorlixPacketProc = nullptr;
        gSeen = nullptr;
        for (NT_Session* session : s) {
            _NT_SessionDisposeNetwork(session, 0);
            _NT_SessionDisposeMembers(session);
            _NT_SessionDispose(session);
        }
        _NT_SimStop();
    }
    // Runs the network until nothing is in flight, up to the given time.
    void Run(uint32_t milliseconds = 20) { _NT_SimAdvance(milliseconds); }
    std::vector<Seen> To(int i) const {
        std::vector<Seen> out;
        for (const Seen& x : seen)
            if (x.to == s[size_t(i)]) out.push_back(x);
        return out;
    }
    // Calls fn inside session i's bracket, as the game's calls and the callbacks run.
    template <class F> void In(int i, F fn) {
        _NT_SessionEnterCallback(s[size_t(i)]);
        fn(s[size_t(i)]);
        _NT_SessionLeaveCallback(s[size_t(i)]);
    }
};

}  // namespace simtest

namespace simtest {

// The bytes of a session datagram as a member would send them (scrambled).
inline std::vector<uint8_t> Datagram(uint16_t kind, uint32_t stamp, uint32_t thisID, uint32_t recvID, uint32_t doneID,
                                     const std::string& payload = "x") {
    std::vector<uint8_t> block(sizeof(DatagramElement) + kNTDatagramMax);
    auto* d = reinterpret_cast<DatagramElement*>(block.data());
    d->capacity = kNTDatagramMax;
    _NT_PacketConstruct(&d->element, stamp, kind, thisID, recvID, doneID, payload.data(), uint16_t(payload.size()));
    return std::vector<uint8_t>(d->data, d->data + d->length);
}

// Puts bytes on the network from member `from` of the group to member `to`.
inline void Inject(Group& g, int from, int to, const std::vector<uint8_t>& bytes) {
    Address a, b;
    _NT_SimAddress(g.s[size_t(from)], &a);
    _NT_SimAddress(g.s[size_t(to)], &b);
    _NT_SimInject(&a, &b, bytes.data(), uint32_t(bytes.size()));
}

inline std::vector<uint32_t> Ids(Queue* q) {
    std::vector<uint32_t> ids;
    for (QueueElement* e = q->head; e; e = e->next) ids.push_back(_NT_ElementInfo(reinterpret_cast<NetworkQueueElement*>(e))->id);
    return ids;
}

inline uint32_t Total(NT_LatencyCounter& c) {
    uint32_t total = 0;
    _NT_LatencyCountPoll(&c, 1, nullptr, nullptr, &total);
    return total;
}

}  // namespace simtest

namespace simtest {

// Sessions on the virtual network that start and join as the public calls would.
struct Lobby {
    std::vector<NT_Session*> s;
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> events;
    explicit Lobby(int n, uint32_t seed = 1) : events(size_t(n)) {
        EXPECT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        _NT_SimStart(seed);
        SystemSetIdleProc(NT_Idle);
        // Joins wait in whole elapsed seconds: start just past a second, so that a wait and
        // the 5001 ms of a change meet the same way in every run.
        const uint32_t second = TimerGetElapsedSeconds();
        while (TimerGetElapsedSeconds() == second) _NT_SimAdvance(5);
        for (int i = 0; i < n; ++i) {
            NT_Session* session = nullptr;
            EXPECT_EQ(_NT_SessionCreate(&session, uintptr_t(&events[size_t(i)]), Record, nullptr), kTSNoError);
            EXPECT_EQ(_NT_SessionCreateMembers(session, 32), kTSNoError);
            Address local;
            AddressComposeTCPIP(&local, 0, 0x0100007F);
            EXPECT_EQ(_NT_SessionCreateNetwork(session, "sim", &local), kTSNoError);
            std::strcpy(session->kind, "sim");
            s.push_back(session);
        }
    }
    ~Lobby() {
        for (NT_Session* session : s) {
            _NT_SessionDisposeNetwork(session, 0);
            _NT_SessionDisposeMembers(session);
            _NT_SessionDispose(session);
        }
        _NT_SimStop();
    }
    static void Record(NT_Session*, uintptr_t refcon, uint16_t event, uint16_t member) {
        reinterpret_cast<std::vector<std::pair<uint16_t, uint16_t>>*>(refcon)->emplace_back(event, member);
    }
    Address At(int i) {
        Address a;
        _NT_SimAddress(s[size_t(i)], &a);
        return a;
    }
    void Start(int i) {
        NT_Session* session = s[size_t(i)];
        _NT_SessionStatePreflight(session, 1, 0, 32, 0, 0, kNTStateActive, nullptr);
        session->members[0].address = At(i);
        session->memberCount = 1;
        _NT_SessionUniqueID(session);
        TimerPrime(&session->timer, 50);
        _NT_SessionEventCallback(session, 0, kNTEventStarted);
    }
    TSError Join(int i, int through) {
        NT_Session* session = s[size_t(i)];
        session->members[0].address = At(through);
        session->members[1].address = At(i);
        _NT_SessionStatePreflight(session, 3, 0, 32, 1, 0, kNTStateJoining, nullptr);
        TimerPrime(&session->timer, 50);
        AtomicMaskApply(&session->flags, NT_FLAG_BUSY);
        const TSError error = _NT_SessionJoin(session);
        AtomicMaskClear(&session->flags, NT_FLAG_BUSY);
        if (!error) _NT_SessionEventCallback(session, session->self, kNTEventJoined);
        return error;
    }
    void Run(uint32_t milliseconds) { _NT_SimAdvance(milliseconds); }
    uint16_t State(int i) { return *s[size_t(i)]->selfState; }
};

}  // namespace simtest
