// TrafficTaking traffic on the virtual network: a queue that still holds traffic after a take is
// announced again (not from inside the event procedure, where the event follows on its own);
// one request at a time; raw datagrams are taken whether or not the session is up.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_session.h"
#include "support/core_fixtures.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

using simtest::Datagram;
using simtest::Group;
using simtest::Inject;

const uint16_t kUserRequest = _NT_PacketKind(kNTKindRequest, kNTKindUser, 1, 1);
const uint16_t kUserResponse = _NT_PacketKind(kNTKindResponse, kNTKindUser, 1, 1);
const uint16_t kUserPacket = _NT_PacketKind(kNTKindPacket, kNTKindUser, 1, 1);
const uint16_t kRawUser = _NT_PacketKind(kNTKindRaw, kNTKindUser, 1, 1);

using Event = std::pair<uint16_t, uint16_t>;  // event, member

// Member 1 sends to member 0, whose events are recorded; member 0 is up.
struct TrafficTaking : ::testing::Test {
    Group g{2};
    NT_Session* s = g.s[0];
    std::vector<Event> events;
    std::function<void(uint16_t)> onEvent;  // runs inside the event procedure

    static void Record(NT_Session*, uintptr_t refcon, uint16_t event, uint16_t member) {
        auto* self = reinterpret_cast<TrafficTaking*>(refcon);
        if (event < kNTEventPacket || event > kNTEventRaw) return;
        self->events.emplace_back(event, member);
        if (self->onEvent) self->onEvent(event);
    }
    void SetUp() override {
        simtest::gSwallow = false;
        s->eventProc = Record;
        s->refcon = uintptr_t(this);
        AtomicMaskApply(&s->flags, NT_FLAG_UP);
    }
    void TearDown() override { simtest::gSwallow = true; }
    void Send(const std::vector<uint8_t>& bytes) {
        Inject(g, 1, 0, bytes);
        g.Run();
    }
    size_t Count(uint16_t event) const {
        size_t n = 0;
        for (const Event& e : events) n += e.first == event;
        return n;
    }
};

// Three of a kind waiting; the game takes them one by one.
struct Kind {
    const char* name;
    uint16_t event;
    std::function<void(TrafficTaking&)> fill;
    std::function<uint8_t(NT_Session*, std::string*)> take;
};

void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

uint8_t TakePacket(NT_Session* s, std::string* text) {
    char buffer[32];
    uint16_t member = 9, length = 0;
    const uint8_t taken = NT_RecvPacket(s, &member, buffer, sizeof buffer, &length);
    *text = std::string(buffer, length);
    return taken && member == 1 ? taken : 0;
}

uint8_t TakeResponse(NT_Session* s, std::string* text) {
    char buffer[32];
    uint16_t member = 9, length = 0;
    const uint8_t taken = NT_RecvResponse(s, &member, buffer, sizeof buffer, &length);
    *text = std::string(buffer, length);
    return taken && member == 1 ? taken : 0;
}

uint8_t TakeRaw(NT_Session* s, std::string* text) {
    char buffer[32];
    uint16_t length = 0;
    Address from;
    const uint8_t taken = NT_RecvRawPacket(s, &from, buffer, sizeof buffer, &length);
    *text = std::string(buffer, length);
    return taken && !AddressIsEmpty(&from) ? taken : 0;
}

const Kind kKinds[] = {
    {"Packets", kNTEventPacket,
     [](TrafficTaking& t) {
         for (uint32_t id = 1; id <= 3; ++id) t.Send(Datagram(kUserPacket, 0, id, 0, 0, "p" + std::to_string(id)));
     },
     TakePacket},
    {"Responses", kNTEventResponse,
     [](TrafficTaking& t) {
         t.g.In(0, [](NT_Session* s0) {
             for (int i = 0; i < 3; ++i) _NT_SessionSendRequest(s0, 1, nullptr, "q", 1, 1);
         });
         t.g.Run();
         for (uint32_t id = 1; id <= 3; ++id) t.Send(Datagram(kUserResponse, 1, id, 0, 0, "p" + std::to_string(id)));
     },
     TakeResponse},
    {"RawDatagrams", kNTEventRaw,
     [](TrafficTaking& t) {
         for (uint32_t id = 1; id <= 3; ++id) t.Send(Datagram(kRawUser, 0, 0, 0, 0, "p" + std::to_string(id)));
     },
     TakeRaw},
};

class Announcing : public TrafficTaking, public ::testing::WithParamInterface<Kind> {};

TEST_P(Announcing, AgainAfterEachTakeWhileSomethingIsLeft) {
    const Kind& kind = GetParam();
    kind.fill(*this);
    EXPECT_EQ(events, (std::vector<Event>{{kind.event, 1}}));  // announced once, for its sender
    for (int i = 1; i <= 3; ++i) {
        std::string text;
        ASSERT_EQ(kind.take(s, &text), 1) << i;
        EXPECT_EQ(text, "p" + std::to_string(i));
        EXPECT_EQ(Count(kind.event), i < 3 ? size_t(i + 1) : 3u) << i;
    }
    std::string text;
    EXPECT_EQ(kind.take(s, &text), 0);
    EXPECT_EQ(Count(kind.event), 3u);
}

INSTANTIATE_TEST_SUITE_P(TrafficTaking, Announcing, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST_F(TrafficTaking, TakesInsideTheEventProcedureAreNotAnnouncedTwice) {
    // The procedure takes one packet for each event 6: the next event follows once it returns,
    // and the take inside it adds no announcement of its own.
    std::vector<std::string> taken;
    onEvent = [&](uint16_t event) {
        std::string text;
        if (event == kNTEventPacket && TakePacket(s, &text)) taken.push_back(text);
    };
    kKinds[0].fill(*this);  // each arrival is taken at once
    EXPECT_EQ(taken, (std::vector<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(Count(kNTEventPacket), 3u);

    // Three waiting before the procedure takes anything: one take per event, three events.
    onEvent = nullptr;
    events.clear();
    for (uint32_t id = 4; id <= 6; ++id) Send(Datagram(kUserPacket, 0, id, 0, 0, "p" + std::to_string(id)));
    ASSERT_EQ(Count(kNTEventPacket), 1u);
    taken.clear();
    onEvent = [&](uint16_t event) {
        std::string text;
        if (event == kNTEventPacket && TakePacket(s, &text)) taken.push_back(text);
    };
    std::string text;
    ASSERT_EQ(TakePacket(s, &text), 1);  // outside: announces p5, whose procedure takes it, then p6
    EXPECT_EQ(text, "p4");
    EXPECT_EQ(taken, (std::vector<std::string>{"p5", "p6"}));
    EXPECT_EQ(Count(kNTEventPacket), 3u);
    EXPECT_TRUE(QueueIsEmpty(&s->packetQueue));
}

TEST_F(TrafficTaking, OneRequestAtATimeAndTheNextAnnouncedAfterTheAnswer) {
    for (uint32_t id = 1; id <= 2; ++id) Send(Datagram(kUserRequest, 1, id, 0, 0, "r" + std::to_string(id)));
    EXPECT_EQ(events, (std::vector<Event>{{kNTEventRequest, 1}}));
    char buffer[8];
    uint16_t member = 9, length = 0;
    ASSERT_EQ(NT_RecvRequest(s, &member, buffer, sizeof buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, length), "r1");
    EXPECT_EQ(member, 1);
    EXPECT_EQ(Count(kNTEventRequest), 1u);  // the game holds one: nothing announced yet
    EXPECT_EQ(NT_RecvRequest(s, &member, buffer, sizeof buffer, &length), 0);
    NT_SendResponse(s, "a1", 2);
    EXPECT_EQ(Count(kNTEventRequest), 2u);
    ASSERT_EQ(NT_RecvRequest(s, &member, buffer, sizeof buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, length), "r2");
    NT_SendResponse(s, "a2", 2);
    EXPECT_EQ(Count(kNTEventRequest), 2u);  // none left
    EXPECT_EQ(NT_RecvRequest(s, &member, buffer, sizeof buffer, &length), 0);
    EXPECT_FALSE(AtomicMaskTest(&s->flags, NT_FLAG_REQUESTTAKEN));
}

TEST_F(TrafficTaking, RawDatagramsAreTakenWhetherOrNotTheSessionIsUp) {
    AtomicMaskClear(&s->flags, NT_FLAG_UP);
    Send({'h', 'e', 'l', 'l', 'o'});                       // from nobody: the whole datagram
    Send(Datagram(kRawUser, 0, 0, 0, 0, "payload"));       // from the member: what follows the header
    Send(Datagram(kUserPacket, 0, 1, 0, 0, "dropped"));    // user traffic waits for the session
    EXPECT_EQ(events, (std::vector<Event>{{kNTEventRaw, 0}}));
    EXPECT_TRUE(QueueIsEmpty(&s->packetQueue));
    char buffer[32];
    uint16_t length = 0;
    Address from, member1;
    _NT_SimAddress(g.s[1], &member1);
    ASSERT_EQ(NT_RecvRawPacket(s, &from, buffer, sizeof buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, length), "hello");
    EXPECT_TRUE(AddressCompare(&from, &member1));
    EXPECT_EQ(Count(kNTEventRaw), 2u);
    ASSERT_EQ(NT_RecvRawPacket(s, &from, buffer, 3, &length), 1);
    EXPECT_EQ(std::string(buffer, length), "pay");  // cut at the capacity
    EXPECT_EQ(Count(kNTEventRaw), 2u);
    EXPECT_EQ(NT_RecvRawPacket(s, &from, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(AddressIsEmpty(&from));

    // Packets that arrived while up stay for the game, but are not handed out while down.
    AtomicMaskApply(&s->flags, NT_FLAG_UP);
    Send(Datagram(kUserPacket, 0, 2, 0, 0, "kept"));
    AtomicMaskClear(&s->flags, NT_FLAG_UP);
    uint16_t sender = 9;
    EXPECT_EQ(NT_RecvPacket(s, &sender, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(sender, 0);
    EXPECT_EQ(QueueGetCount(&s->packetQueue), 1u);
    AtomicMaskApply(&s->flags, NT_FLAG_UP);
    ASSERT_EQ(NT_RecvPacket(s, &sender, buffer, sizeof buffer, &length), 1);
    EXPECT_EQ(std::string(buffer, length), "kept");
}

}  // namespace
