// Debug snapshots: the layout of a small session, the truncation at every capacity, passwords
// blanked in every dump, and dumps that leave the elements as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim_session.h"
#include "support/core_fixtures.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// A session record of three slots, built by hand: no network, a stopped clock (Time=1).
struct Record {
    // Created by the constructor and disposed by the destructor; tests reach into it to set up
    // what a dump should show.
    NT_Session* s = nullptr;
    // Queues link to elements inside these blocks. The outer vector may grow, since moving an
    // inner vector keeps its heap buffer and so the element's address.
    std::vector<std::vector<uint8_t>> blocks;  // elements made by the test
    // The checks here are EXPECT, as an ASSERT returns from its function and cannot be used in a
    // constructor. The values set below are the ones kGolden spells out, so a change here needs
    // the same change there.
    Record() {
        EXPECT_EQ(_NT_SessionCreate(&s, 0, nullptr, nullptr), kTSNoError);
        EXPECT_EQ(_NT_SessionCreateMembers(s, 3), kTSNoError);
        std::strcpy(s->kind, "game");
        // The flag names are bit numbers, not masks, hence the shift; this one is bit 0 and gives
        // Flags=0x00000001 in the golden text.
        s->flags = 1u << NT_FLAG_STOPPED;
        s->maxMembers = 3;
        s->memberCount = 2;
        s->self = 1;
        s->leader = 0;
        s->validMask = 0x3;
        s->activeMask = 0x3;
        s->lastPacketID = 7;
        // Distinct values 10 to 19 let the Tolerance line tell which slot each number came from:
        // slots 0 and 1 give pkt=10+11, slot 6 gives tmt=16.
        for (uint32_t i = 0; i < 10; ++i) s->tolerance.slots[i] = 10 + i;
        for (uint16_t m = 0; m < 3; ++m) {
            AddressComposeTCPIP(&s->members[m].address, 0x3582, 0x0100007F + (uint32_t(m) << 24));
            // The third slot stays inactive, in step with validMask and activeMask of 0x3, so that
            // the dump's short form for an inactive slot is covered too.
            s->members[m].state = m < 2 ? kNTStateActive : kNTStateInactive;
        }
        // Must point into the slot named by self; change both together.
        s->selfState = &s->members[1].state;
        s->members[0].lastRecvPacketID = 5;
        s->members[0].heartbeatTime = 0x1234;
        s->members[0].severity[kNTProblemBacklog] = 40;
    }
    ~Record() {
        // These are the queues the tests put elements into. The elements belong to blocks, so they
        // are unlinked before the session is disposed; a test that uses another queue has to add
        // it here.
        for (Queue* q : {&s->packetQueue, &s->sentQueue, &s->receivedQueue, &s->members[0].outgoingRequests})
            while (QueueRemove(q)) {
            }
        _NT_SessionDisposeMembers(s);
        _NT_SessionDispose(s);
    }
    // A datagram element holding an administration message (scrambled when sent is set).
    NetworkQueueElement* Admin(const std::vector<uint8_t>& message, bool scrambled, uint16_t kind = kNTKindPacket) {
        // One zeroed allocation holds the element, its data area of kNTDatagramMax bytes and,
        // right behind that area, the packet info that element.user points to.
        blocks.emplace_back(sizeof(DatagramElement) + kNTDatagramMax + sizeof(NT_PacketInfo));
        auto* d = reinterpret_cast<DatagramElement*>(blocks.back().data());
        d->capacity = kNTDatagramMax;
        auto* info = reinterpret_cast<NT_PacketInfo*>(d->data + kNTDatagramMax);
        d->element.user = reinterpret_cast<uintptr_t>(info);
        // The packet comes out scrambled, with a 16-byte header before the message: the 72 bytes
        // of Hello make a datagram of 88.
        _NT_PacketConstruct(&d->element, 0x10, _NT_PacketKind(kind, kNTKindAdmin, 0, 0), 3, 0, 0, message.data(),
                            uint16_t(message.size()));
        // Mode 0 unscrambles in place and mode 1 scrambles.
        if (!scrambled) _EncryptData(d->data, uint16_t(d->length), 0);
        // The info repeats the kind, id and stamp given to the packet above, and the dump's
        // heading is expected to read "Pkt 3 (ADMIN), Time=0x00000010" for it.
        info->kind = _NT_PacketKind(kind, kNTKindAdmin, 0, 0);
        info->id = 3;
        info->stamp = 0x10;
        info->member = 0;
        info->infoFlags = 1u << kNTInfoMemberValid;
        return &d->element;
    }
    // Takes the dump into a buffer with eight guard bytes behind the capacity. A capacity of 0
    // passes a null pointer, so that case also checks that no buffer is needed. Otherwise the
    // result is read up to its NUL, which the dump must have written.
    std::string Snapshot(uint32_t mask, uint32_t capacity) {
        std::vector<char> text(capacity + 8, '#');
        NT_DebugSnapshot(s, mask, capacity ? text.data() : nullptr, capacity);
        for (size_t i = capacity; i < text.size(); ++i) EXPECT_EQ(text[i], '#') << "written past the capacity";
        return capacity ? std::string(text.data()) : std::string();
    }
};

// Builds a zero-filled message with its code in the first two bytes, high byte first: 18 becomes
// 00 12. The size must be at least 2.
std::vector<uint8_t> Message(uint16_t code, uint32_t size) {
    std::vector<uint8_t> m(size, 0);
    m[0] = uint8_t(code >> 8);
    m[1] = uint8_t(code);
    return m;
}

// A Hello has code 0, the kind text at byte 8 and the password at byte 40. The 31 letters Q leave
// the last byte as the NUL; Q is 0x51, which is what the tests look for in the hex columns.
std::vector<uint8_t> Hello() {
    auto m = Message(0, 72);
    std::memcpy(m.data() + 8, "game", 4);
    std::memset(m.data() + 40, 'Q', 31);
    return m;
}

// A Relay (code 18) carrying a Relay carrying a Pass (code 10) with the password.
std::vector<uint8_t> RelayedPass() {
    // One scratch element serves both levels, because each finished datagram is copied out before
    // the next is built.
    std::vector<uint8_t> block(sizeof(DatagramElement) + kNTDatagramMax);
    auto* d = reinterpret_cast<DatagramElement*>(block.data());
    d->capacity = kNTDatagramMax;
    auto pass = Message(10, 40);
    std::memset(pass.data() + 8, 'Q', 31);
    std::vector<uint8_t> inner = pass;
    // Each round puts a 16-byte header and 12 Relay bytes in front of what it wraps, so the
    // password moves from byte 8 to 36 and then to 64. A dump has to follow both levels to find
    // it.
    for (int level = 0; level < 2; ++level) {
        _NT_PacketConstruct(&d->element, 0, _NT_PacketKind(kNTKindPacket, kNTKindAdmin, 0, 0), 1, 0, 0, inner.data(),
                            uint16_t(inner.size()));
        // The carried datagram lies in the Relay unscrambled; only the outermost packet is
        // scrambled, or left plain, by Admin.
        _EncryptData(d->data, uint16_t(d->length), 0);
        std::vector<uint8_t> relay = Message(18, 12);
        relay.insert(relay.end(), d->data, d->data + d->length);
        inner = relay;
    }
    return inner;
}

// The expected start of the dump, up to the first line of the third slot. It is an array and not a
// pointer so that sizeof gives its length. Lines end in CR LF, and an empty line is a space before
// them.
const char kGolden[] =
    "*** Start Session Log ***\r\n"
    "  Kind='game'  Pass=''\r\n"
    "  Members=2/3, Self=1, Auth=0\r\n"
    "  Valid=0x00000003, Active=0x00000003, Recent=0x00000000\r\n"
    "  State=Active, Flags=0x00000001, Time=0x00000001\r\n"
    "  Last Sent Packet ID=7, Current Request Member=0\r\n"
    "  Link Layer  : min=0, avg=0, p80=0, max=0\r\n"
    "  Transaction : min=0, avg=0, p80=0, max=0\r\n"
    "  Bandwidth   : snd=0/0, rcv=0/0, try=0, err=0\r\n"
    "  Tolerance   : pkt=10+11, blg=12, stl=1000, tmt=16\r\n"
    "                lcy=13-15, flr=17, err=18\r\n"
    " \r\n"
    "  --- Queue: Incoming Packets, Count: 0\r\n"
    "  --- Queue: Incoming Requests, Count: 0\r\n"
    "  --- Queue: Incoming Responses, Count: 0\r\n"
    "  --- Queue: Incoming Raw Packets, Count: 0\r\n"
    "  --- Queue: Pending Sends, Count: 0\r\n"
    "  --- Queue: Pending Recvs, Count: 0\r\n"
    "***  End Session Log  ***\r\n"
    " \r\n"
    "*** Start Member #0 ***\r\n"
    "  Addr=127.0.0.1:33333\r\n"
    "  State=Active,  Heartbeat=0x00001234,  Changes=0x00000000\r\n"
    "  Last Recv Packet ID=5\r\n"
    "  Last Sent Request ID=0,  Last Recv Response ID=0\r\n"
    "  Last Recv Request ID=0,  Last Acked Response ID=0\r\n"
    "  Link Layer  : min=0, avg=0, p80=0, max=0\r\n"
    "  Transaction : min=0, avg=0, p80=0, max=0\r\n"
    "  Bandwidth   : snd=0/0, rcv=0/0, try=0, err=0\r\n"
    "  Tolerance: blg=40%, tmt=0%, stl=0%, lcy=0%, flr=0%, err=0%\r\n"
    " \r\n"
    "  --- Queue: Incoming Requests, Count: 0\r\n"
    "  --- Queue: Incoming Responses, Count: 0\r\n"
    "  --- Queue: Outgoing Requests, Count: 0\r\n"
    "  --- Queue: Outgoing Response, Count: 0\r\n"
    "***  End Member #0  ***\r\n"
    " \r\n"
    "*** Start Member #1 (SELF) ***\r\n"
    "  Addr=127.0.0.2:33333\r\n"
    "  State=Active\r\n"
    " \r\n"
    "  --- Queue: Outgoing Requests, Count: 0\r\n"
    "***  End Member #1  ***\r\n"
    " \r\n"
    "*** Start Member #2 (INACTIVE) ***\r\n"
    "  State=Inactive,  Heartbeat=0x00000001,  Changes=0x00000000\r\n";

// All mask bits are set although the session has three slots, so the dump itself must stop at
// maxMembers.
TEST(DebugSnapshot, GoldenThreeSlots) {
    Record r;
    const std::string text = r.Snapshot(0xFFFFFFFF, 1 << 16);
    // The minus one drops the literal's NUL from the length compared.
    ASSERT_EQ(text.substr(0, sizeof kGolden - 1), kGolden);
    EXPECT_NE(text.find("***  End Member #2  ***\r\n \r\n"), std::string::npos);
    EXPECT_EQ(text.find("#3"), std::string::npos);  // slots past maxMembers are not written
}

// The six letters of the password come out as eight stars, so the stars do not show its length;
// the golden text has the empty password as nothing between the quotes.
TEST(DebugSnapshot, PasswordIsMaskedAndEventLineShown) {
    Record r;
    std::strcpy(r.s->password, "secret");
    // The Event line appears with this flag set; the golden text, made without it, has no such
    // line.
    r.s->flags |= 1u << NT_FLAG_INEVENT;
    r.s->currentEvent = 3;
    r.s->currentMember = 2;
    const std::string text = r.Snapshot(0, 4096);
    EXPECT_NE(text.find("  Kind='game'  Pass='********'\r\n"), std::string::npos);
    EXPECT_NE(text.find("  Event=3  Member=2  Joins=0x00000000  Leaves=0x00000000\r\n"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// Every capacity gives a NUL-terminated prefix of the whole text, line by line, with the
// last line cut to fit and still ending in CR LF; nothing is written past the capacity.
TEST(DebugSnapshot, EveryCapacity) {
    Record r;
    // The queued request adds element lines to the dump, so the cuts also fall inside headings and
    // hex rows.
    QueueInsert(&r.s->members[0].outgoingRequests, &r.Admin(Hello(), true, kNTKindRequest)->header);
    const std::string full = r.Snapshot(0x7, 1 << 16);
    // Runs to one past the text's length, the first capacity that holds the whole text and its
    // NUL.
    for (uint32_t capacity = 0; capacity <= full.size() + 1; ++capacity) {
        const std::string text = r.Snapshot(0x7, capacity);
        // The shortest line that can be written is one character, CR, LF and NUL, which takes four
        // bytes; below that the text stays empty.
        if (capacity < 4) {
            EXPECT_TRUE(text.empty()) << capacity;
            continue;
        }
        ASSERT_LT(text.size(), capacity);
        if (capacity == full.size() + 1) {
            EXPECT_EQ(text, full);
            continue;
        }
        ASSERT_GE(text.size(), 2u) << capacity;
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << capacity;
        // Looks for the line end before the final one by starting ahead of the last CR LF. In
        // "ab\r\ncd\r\n" the search starts at 5 and finds 2, so the last line starts at 4.
        const size_t cut = text.rfind("\r\n", text.size() - 3);
        const size_t lastStart = cut == std::string::npos ? 0 : cut + 2;
        ASSERT_EQ(full.compare(0, lastStart, text, 0, lastStart), 0) << capacity;
        // Lines before the last must match in full. The last may be cut, so it is compared without
        // its CR LF and only as far as it goes.
        const std::string last = text.substr(lastStart, text.size() - 2 - lastStart);
        ASSERT_EQ(full.compare(lastStart, last.size(), last), 0) << capacity;
    }
}

// Three states of a datagram lie in three queues, with the password at a different depth or behind
// the scrambling, and one dump must hide it in all of them.
TEST(DebugSnapshot, PasswordsBlankedInEveryDump) {
    Record r;
    NetworkQueueElement* hello = r.Admin(Hello(), true);                  // sent form, scrambled
    NetworkQueueElement* relay = r.Admin(RelayedPass(), false);           // received, plain
    NetworkQueueElement* pending = r.Admin(Hello(), true);                // received, still scrambled
    QueueInsert(&r.s->sentQueue, &hello->header);
    QueueInsert(&r.s->packetQueue, &relay->header);
    QueueInsert(&r.s->receivedQueue, &pending->header);
    // Copied after the inserts, which write links into the elements, and before the dump. The
    // later comparison covers header, data and packet info.
    std::vector<std::vector<uint8_t>> before;
    for (auto& b : r.blocks) before.push_back(b);
    const std::string text = r.Snapshot(0, 1 << 16);
    EXPECT_NE(text.find("  --- Queue: Pending Sends, Count: 1\r\n \r\n    Send 88 bytes to member 0 - Pkt 3 (ADMIN), "
                        "Time=0x00000010\r\n    | "),
              std::string::npos)
        << text;
    // The stars here are not a masked password: they are the character column's sign for zero
    // bytes. The row is message bytes 0 to 15, that is eight zeros, "game" and four zeros.
    EXPECT_NE(text.find("| ********game****"), std::string::npos) << "the sent Hello is shown unscrambled";
    EXPECT_EQ(text.find("QQQQ"), std::string::npos) << text;
    EXPECT_EQ(text.find("51515151"), std::string::npos) << text;
    for (size_t i = 0; i < r.blocks.size(); ++i) EXPECT_EQ(r.blocks[i], before[i]) << "element " << i << " changed";
    // The pending one is shown scrambled as it came, but made from the Hello with its
    // password bytes zero.
    auto* d = reinterpret_cast<DatagramElement*>(pending);
    // Repeats on a copy what the dump should have done: unscramble, zero the password, scramble
    // again. Byte 56 is the 16-byte header plus the password's place at 40 in the Hello, and the
    // 32 bytes run to the end at 88.
    std::vector<uint8_t> expected(d->data, d->data + d->length);
    _EncryptData(expected.data(), uint16_t(expected.size()), 0);
    std::memset(expected.data() + 56, 0, 32);
    _EncryptData(expected.data(), uint16_t(expected.size()), 1);
    // The rows at 48, 64 and 80 are those that hold password bytes; the last one is only half
    // full.
    for (uint32_t offset = 48; offset < 88; offset += 16) {
        char hex[40], characters[20];
        StringFromBytes(expected.data(), uint32_t(expected.size()), offset, hex, characters);
        EXPECT_NE(text.find(std::string("    | ") + hex + "| " + characters), std::string::npos) << offset;
    }
    // The dump walks the queues and must not take elements out of them.
    EXPECT_EQ(QueueGetCount(&r.s->sentQueue), 1u);
    EXPECT_EQ(QueueGetCount(&r.s->receivedQueue), 1u);
}

// On the virtual network: a request waiting for its answer is dumped in plain text from the
// member's outgoing queue, and the stored (scrambled) datagram stays as it was.
TEST(DebugSnapshot, OutgoingRequestOnTheNetwork) {
    simtest::Group g(2);
    _NT_SimIsolate(g.s[1], 1);  // the request stays unanswered
    g.In(0, [](NT_Session* s) {
        EXPECT_EQ(_NT_SessionSendRequest(s, 1, nullptr, "question-for-one", 16, 1), kTSNoError);
    });
    g.Run();
    // A request is kept in the sender's record of the receiver, so it is slot 1 of session 0 that
    // holds it.
    Queue* outgoing = &g.s[0]->members[1].outgoingRequests;
    ASSERT_EQ(QueueGetCount(outgoing), 1u);
    auto* d = reinterpret_cast<DatagramElement*>(outgoing->head);
    // Copied before the dump, which has to unscramble the request to show it and must do so away
    // from the stored bytes.
    const std::vector<uint8_t> stored(d->data, d->data + d->length);
    std::vector<char> text(1 << 16);
    // Bit n of the mask selects slot n, so 0x2 asks for member 1.
    NT_DebugSnapshot(g.s[0], 0x2, text.data(), uint32_t(text.size()));
    const std::string s(text.data());
    EXPECT_NE(s.find("*** Start Member #1 ***\r\n  Addr="), std::string::npos) << s;
    EXPECT_NE(s.find("  --- Queue: Outgoing Requests, Count: 1\r\n \r\n    Send 32 bytes to member 1 - Req "),
              std::string::npos)
        << s;
    // The 16-byte header fills the first row, so the 16 characters of the request stand alone in
    // the second.
    EXPECT_NE(s.find("| question-for-one"), std::string::npos) << s;
    EXPECT_EQ(std::vector<uint8_t>(d->data, d->data + d->length), stored);
    EXPECT_EQ(QueueGetCount(outgoing), 1u);
}

TEST(DebugSnapshot, TextPrimitives) {
    // Eleven bytes hold "0x", eight digits and the NUL.
    char hex[11];
    EXPECT_STREQ(_NT_SessionHexString(0xABCDEF01u, hex), "0xABCDEF01");
    EXPECT_STREQ(_NT_SessionStateName(4), "Leaving");
    EXPECT_STREQ(_NT_SessionStateName(9), "Unknown");
    char text[8] = "zzzzzzz";
    char* cursor = text;
    uint32_t room = 8;
    EXPECT_EQ(_NT_SessionDebugText("", &cursor, &room, 1), 0);  // an empty text writes nothing
    EXPECT_EQ(room, 8u);
    // With room for 8, three bytes are kept for CR, LF and NUL, so five letters fit. Cursor and
    // room advance by the seven characters written, and the one byte left is the NUL's.
    EXPECT_EQ(_NT_SessionDebugText("abcdefgh", &cursor, &room, 1), 0);
    EXPECT_STREQ(text, "abcde\r\n");  // cut at room - 3
    EXPECT_EQ(room, 1u);
    // The remaining byte can hold only the NUL, and the call returns 1 where the earlier ones
    // returned 0.
    EXPECT_EQ(_NT_SessionDebugText("x", &cursor, &room, 0), 1);
    EXPECT_EQ(_NT_SessionPacketTrace(0, nullptr, 0, 1), 0);
    // A null session still clears the caller's text.
    NT_DebugSnapshot(nullptr, 0, text, sizeof text);
    EXPECT_STREQ(text, "");
}

}  // namespace
