// The public session calls on the loopback: start, join by address or through the picker,
// traffic both ways, leave; Start and Join failing at each allocation; the callback rule.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/sys_font.h"
#include "platform/sys_keymap.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_memory.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "support/core_fixtures.h"
#include "support/support.h"
#include "tessera/internal/net.h"
#include "tessera/internal/session.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);
// Sessions given no port take this process's own default, not the ports every test would share.
const bool gOwnPorts = (_NT_SessionSetDefaultPort(tstest::FreeUdpPort()), true);

// The address of one of these travels through the session as its refcon integer, so it has to
// outlive the session that reports into it.
struct Events {
    std::vector<std::pair<uint16_t, uint16_t>> seen;  // event, member
};

// Events numbered above kNTEventMemberLeft are dropped, so traffic cannot disturb checks on the
// first or last entry of seen.
void Record(NT_Session*, uintptr_t refcon, uint16_t event, uint16_t member) {
    if (event <= kNTEventMemberLeft) reinterpret_cast<Events*>(refcon)->seen.push_back({event, member});
}

Address Loopback() {
    Address a;
    AddressComposeTCPIP(&a, 0, 0x0100007F);
    return a;
}

// The condition is tested before the clock, so one that already holds succeeds without idling.
// Otherwise it gets ten seconds, with SystemIdle called between tests so that the work it waits
// for can go on. A timeout returns false and leaves the failing to the caller's ASSERT.
template <class F> bool Until(F condition) {
    const uint64_t end = TimerGetMilliseconds() + 10000;
    while (!condition()) {
        if (TimerGetMilliseconds() > end) return false;
        SystemIdle();
    }
    return true;
}

// Until, with the condition read inside the session's bracket (the notifier writes what it reads).
template <class F> bool UntilIn(NT_Session* s, F condition) {
    // The bracket is entered and left again for each test rather than held over the whole wait;
    // held throughout, it would keep out the notifier whose writes the condition is waiting for.
    return Until([&] {
        _NT_SessionEnterCallback(s);
        const bool holds = condition();
        _NT_SessionLeaveCallback(s);
        return holds;
    });
}

class PublicSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        SystemSetIdleProc(NT_Idle);
    }
    // Runs even when a test stops at a failed ASSERT, so a scripted picker never leaks into the
    // next test. Null brings the default dialog back.
    void TearDown() override { _NetAddressPickSetProvider(nullptr); }
};

TEST_F(PublicSession, StartJoinTrafficLeave) {
    Events hostEvents, joinEvents;
    NT_Session* host = nullptr;
    Address local = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&host, Record, nullptr, uintptr_t(&hostEvents), &local, 4, "game", nullptr),
              kTSNoError);
    uint16_t port = 0;
    AddressDecomposeTCPIP(&local, &port, nullptr);
    EXPECT_NE(port, 0);  // the port actually used comes back
    // Nothing idles between the start and this check, so the event must have been delivered before
    // the call returned.
    ASSERT_EQ(hostEvents.seen.size(), 1u);
    EXPECT_EQ(hostEvents.seen[0], std::make_pair(uint16_t(kNTEventStarted), uint16_t(0)));

    NT_Session* joiner = nullptr;
    // hostAddress is copied only after the start has filled in local's port; copied earlier, it
    // would still hold port 0.
    Address joinLocal = Loopback(), hostAddress = local;
    // The host was started without a password, and a joiner that offers one is still let in.
    ASSERT_EQ(NT_SessionJoinParam(&joiner, Record, nullptr, uintptr_t(&joinEvents), &joinLocal, &hostAddress, "game",
                                  "any"),
              kTSNoError);
    ASSERT_NE(joiner, nullptr);
    // Only the first and last events are fixed: the host arrives as member 0, and the joiner's own
    // number, 1, closes the join. Others may lie between them.
    ASSERT_GE(joinEvents.seen.size(), 2u);
    EXPECT_EQ(joinEvents.seen[0], std::make_pair(uint16_t(kNTEventMemberArrived), uint16_t(0)));
    EXPECT_EQ(joinEvents.seen.back(), std::make_pair(uint16_t(kNTEventJoined), uint16_t(1)));
    // 3 is bits 0 and 1, host and joiner. The join returning on one side does not mean the host
    // has marked the new member active, hence the wait.
    ASSERT_TRUE(UntilIn(host, [&] { return host->activeMask == 3u; }));

    // The target here is a mask, bit 0 for member 0, while NT_SendRequest below takes the plain
    // member number 0.
    EXPECT_EQ(NT_SendPacket(joiner, 0x1, "hello", 5), kTSNoError);
    // 9 is no member of this session, so a receive that failed to write the sender would show.
    uint16_t member = 9, length = 0;
    char buffer[16] = {};
    ASSERT_TRUE(Until([&] { return NT_RecvPacket(host, &member, buffer, sizeof buffer, &length) == 1; }));
    EXPECT_EQ(member, 1);
    EXPECT_EQ(std::string(buffer, length), "hello");

    EXPECT_EQ(NT_SendRequest(joiner, 0, "q?", 2), kTSNoError);
    ASSERT_TRUE(Until([&] { return NT_RecvRequest(host, &member, buffer, sizeof buffer, &length) == 1; }));
    EXPECT_EQ(std::string(buffer, length), "q?");
    EXPECT_EQ(NT_RecvRequest(host, &member, buffer, sizeof buffer, &length), 0);  // one at a time
    // No member is named: the response goes to the sender of the request the host has taken and
    // not yet answered.
    NT_SendResponse(host, "a!", 2);
    ASSERT_TRUE(Until([&] { return NT_RecvResponse(joiner, &member, buffer, sizeof buffer, &length) == 1; }));
    EXPECT_EQ(member, 0);
    EXPECT_EQ(std::string(buffer, length), "a!");

    // Leaving waits while in a callback context: refused there.
    SystemEnterCallback(1);
    EXPECT_EQ(NT_SessionLeave(joiner), kTSErrState);
    SystemLeaveCallback(1);

    // Cleared so that the last entry can only come from the leave itself, not from the join.
    joinEvents.seen.clear();
    EXPECT_EQ(NT_SessionLeave(joiner), kTSNoError);
    ASSERT_FALSE(joinEvents.seen.empty());
    EXPECT_EQ(joinEvents.seen.back(), std::make_pair(uint16_t(kNTEventLeft), uint16_t(1)));
    ASSERT_TRUE(UntilIn(host, [&] { return host->activeMask == 1u; }));
    EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
    EXPECT_EQ(gNT_SessionList, nullptr);
}

TSError Cancel(const char*, const char*, uint32_t, Address*, char*, uint32_t) { return kTSErrCancelled; }

Address gPicked;
// Stands in for a user choosing a host: it answers at once with whatever gPicked holds, so a test
// must fill that in before it joins.
TSError Pick(const char*, const char*, uint32_t, Address* address, char* name, uint32_t capacity) {
    EXPECT_EQ(capacity, 256u);
    *address = gPicked;
    StringCopySafe(name, "host", capacity);
    return kTSNoError;
}

// The picker dialog on the virtual screen, cancelled by a scripted Escape.
TSError JoinCancelledInThePicker(NT_Session** joiner) {
    EXPECT_TRUE(SysVideoOpen());
    SysFontUseFake({"Geneva"});
    EXPECT_EQ(SysKeymapUseNames("us", nullptr, nullptr), kTSNoError);
    SysVideoEvent escape;
    escape.kind = kSysEventKeyDown;
    escape.key = 0x35;
    // Both key events are queued before the join, because NT_SessionJoin does not return until the
    // dialog has ended and nothing could be scripted from here meanwhile.
    SysVirtualScript(escape);
    escape.kind = kSysEventKeyUp;
    SysVirtualScript(escape);
    const TSError result = NT_SessionJoin(joiner, "game", nullptr);
    SysVideoClose();
    // Drops events the dialog left unread, which a later test could otherwise receive.
    SysFlushMacEvents();
    SysFontUseBackend(nullptr);
    return result;
}

TEST_F(PublicSession, JoinWithoutHostAddressGoesToThePicker) {
    // Starts as a non-null value that is no session, so the null checks prove that a failed join
    // clears the handle.
    NT_Session* joiner = reinterpret_cast<NT_Session*>(uintptr_t(1));
    EXPECT_EQ(JoinCancelledInThePicker(&joiner), kTSErrCancelled);  // the default provider: the dialog
    EXPECT_EQ(joiner, nullptr);
    EXPECT_EQ(gNT_SessionList, nullptr);
    _NetAddressPickSetProvider(Cancel);
    EXPECT_EQ(NT_SessionJoin(&joiner, "game", nullptr), kTSErrCancelled);
    EXPECT_EQ(joiner, nullptr);
    EXPECT_EQ(gNT_SessionList, nullptr);

    NT_Session* host = nullptr;
    gPicked = Loopback();
    // The start writes its port into gPicked, which makes it the complete address that Pick then
    // hands to the joiner.
    ASSERT_EQ(NT_SessionStartParam(&host, nullptr, nullptr, 0, &gPicked, 2, "game", "pw"), kTSNoError);
    _NetAddressPickSetProvider(Pick);
    // The host has two places, its own and one more, so the successful join that follows also
    // shows that the refused one did not use up a place.
    EXPECT_EQ(NT_SessionJoin(&joiner, "game", "wrong"), kNTErrPassword);
    EXPECT_EQ(joiner, nullptr);
    ASSERT_EQ(NT_SessionJoin(&joiner, "game", "pw"), kTSNoError);
    EXPECT_EQ(joiner->self, 1);
    EXPECT_EQ(NT_SessionLeave(joiner), kTSNoError);
    EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
}

// Every allocation of a Start failing in turn: -7004, no handle, the session list as it was.
TEST_F(PublicSession, StartFailsCleanlyAtEachAllocation) {
    // n rises until a start succeeds, which means it has passed the last allocation. If a start
    // made 5, rounds 1 to 5 would fail and round 6 would end the loop. The bound of 10000 stops a
    // start that never succeeds from looping forever.
    for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 10000u);
        NT_Session* s = reinterpret_cast<NT_Session*>(uintptr_t(1));
        Address local = Loopback();
        SysMemoryFailAfter(n);
        const TSError error = NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 3, "game", nullptr);
        // Disarmed before anything else runs, so that the checks and the leave below do not meet
        // the failure meant for the start.
        SysMemoryFailAfter(0);
        if (error == kTSNoError) {
            EXPECT_EQ(NT_SessionLeave(s), kTSNoError);
            break;
        }
        EXPECT_EQ(error, kTSErrMemory) << n;
        EXPECT_EQ(s, nullptr) << n;
        EXPECT_EQ(gNT_SessionList, nullptr) << n;
    }
    EXPECT_EQ(gNT_SessionList, nullptr);
}

TEST_F(PublicSession, JoinFailsCleanlyAtEachAllocation) {
    NT_Session* host = nullptr;
    Address hostAddress = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&host, nullptr, nullptr, 0, &hostAddress, 2, "game", nullptr), kTSNoError);
    for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 10000u);
        NT_Session* s = reinterpret_cast<NT_Session*>(uintptr_t(1));
        // Both addresses are made afresh each round, since the join gets pointers it may write
        // through and a failed round must not affect the next.
        Address local = Loopback(), to = hostAddress;
        SysMemoryFailAfter(n);
        const TSError error = NT_SessionJoinParam(&s, nullptr, nullptr, 0, &local, &to, "game", nullptr);
        SysMemoryFailAfter(0);
        if (error == kTSNoError) {
            EXPECT_EQ(NT_SessionLeave(s), kTSNoError);
            break;
        }
        // Before the handshake the join reports the shortage; once it runs, a failed
        // allocation may show as another failure. Either way nothing of the join remains.
        EXPECT_EQ(s, nullptr) << n;
        // The host as head of the list with no next entry means that the failed join left no
        // record of its own behind.
        EXPECT_EQ(gNT_SessionList, host) << n;
        EXPECT_EQ(host->next, nullptr) << n;
    }
    EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
}

TEST_F(PublicSession, StartDefaultsAndErrors) {
    NT_Session* s = nullptr;
    Address local = Loopback();
    EXPECT_EQ(NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 0, "game", nullptr), kTSErrParam);
    EXPECT_EQ(NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 33, "game", nullptr), kTSErrParam);
    EXPECT_EQ(NT_SessionStartATalk(&s, 2, "game", nullptr), kNetErrUnavailable);
    EXPECT_EQ(s, nullptr);
    // Restart keeps the record and its address.
    ASSERT_EQ(NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 2, "old", "pw"), kTSNoError);
    // Kept to show that the restart works in place: the list still holds this same record, so
    // pointers to it stay good while kind and member limit change.
    NT_Session* const record = s;
    ASSERT_EQ(NT_SessionRestart(s, 5, "new", nullptr), kTSNoError);
    EXPECT_EQ(gNT_SessionList, record);
    EXPECT_STREQ(record->kind, "new");
    EXPECT_EQ(record->maxMembers, 5);
    EXPECT_EQ(NT_SessionLeave(record), kTSNoError);
}

// Password, lock and bans reach the other member; a member that never answers gives -7008.
TEST_F(PublicSession, PasswordLockAndBans) {
    NT_Session* host = nullptr;
    NT_Session* joiner = nullptr;
    Address hostAddress = Loopback(), local = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&host, nullptr, nullptr, 0, &hostAddress, 3, "game", nullptr), kTSNoError);
    ASSERT_EQ(NT_SessionJoinParam(&joiner, nullptr, nullptr, 0, &local, &hostAddress, "game", nullptr), kTSNoError);
    ASSERT_TRUE(UntilIn(host, [&] { return host->activeMask == 3u; }));
    EXPECT_EQ(NT_SetSessionPassword(host, "new"), kTSNoError);
    EXPECT_STREQ(host->password, "new");
    // The host's own copy is checked directly above, but the joiner's is written by its notifier,
    // so it is read inside the bracket and waited for.
    ASSERT_TRUE(UntilIn(joiner, [&] { return std::strcmp(joiner->password, "new") == 0; }));
    EXPECT_EQ(NT_SetSessionPassword(host, "new"), kTSNoError);  // the same again: nothing sent
    // Set from the joiner this time, which shows that a change also travels from an ordinary
    // member to the host.
    EXPECT_EQ(NT_SetSessionLock(joiner, 1), kTSNoError);
    ASSERT_TRUE(UntilIn(host, [&] { return host->locked == 1; }));
    Address banned;
    AddressComposeTCPIP(&banned, 0, 0x0100000A);
    EXPECT_EQ(NT_SessionBan(host, &banned, 0, "cheating"), kTSNoError);
    // An empty address marks a free ban entry, so the first entry filling and emptying again tells
    // when the ban and its removal have arrived.
    ASSERT_TRUE(UntilIn(joiner, [&] { return !AddressIsEmpty(&joiner->bans[0].address); }));
    EXPECT_STREQ(joiner->bans[0].reason, "cheating");
    EXPECT_EQ(NT_SessionUnban(host, &banned), kTSNoError);
    ASSERT_TRUE(UntilIn(joiner, [&] { return AddressIsEmpty(&joiner->bans[0].address); }));
    EXPECT_EQ(NT_SessionUnban(host, &banned), kTSErrNotFound);

    // A member that never answers (a socket nobody reads): the change is made and sent,
    // and reported late.
    const int mute = socket(AF_INET, SOCK_DGRAM, 0);
    // sin_port stays 0, so the system picks a free port at bind and getsockname reads it back.
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(getsockname(mute, reinterpret_cast<sockaddr*>(&bound), &size), 0);
    // Forges a third member in the last of the host's three places. State and both masks have to
    // agree, so they change together inside the bracket; 4 is the bit of member 2.
    _NT_SessionEnterCallback(host);
    // bound.sin_port goes in unconverted because it is already in network order, like the IP
    // address beside it.
    AddressComposeTCPIP(&host->members[2].address, bound.sin_port, 0x0100007F);
    host->members[2].state = kNTStateActive;
    host->validMask |= 4u;
    host->activeMask |= 4u;
    _NT_SessionLeaveCallback(host);
    EXPECT_EQ(NT_SetSessionPassword(host, "later"), kTSErrTimeout);
    EXPECT_STREQ(host->password, "later");
    close(mute);
    // The forged member is taken out again before anyone leaves, so that the leave does not have
    // to deal with a member that cannot answer. The masks go from 7 back to 3.
    _NT_SessionEnterCallback(host);
    host->validMask &= ~4u;
    host->activeMask &= ~4u;
    host->members[2].state = kNTStateInactive;
    _NT_SessionLeaveCallback(host);
    EXPECT_EQ(NT_SessionLeave(joiner), kTSNoError);
    EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
}

// Claims that the introduction was made without contacting anyone, which leaves the rejoin waiting
// for a peer that never comes.
uint8_t Introduced(Endpoint*, const Address*, const Address*) { return 1; }

// Counts the calling thread only, so work on other threads does not distort the comparison with
// elapsed time.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Rejoining: to a live host; to a silent peer (the old session comes back, joinResult says
// why); through a tracker introduction that nobody follows (-8104, the old kind and password).
TEST_F(PublicSession, Rejoin) {
    NT_Session* host = nullptr;
    NT_Session* s = nullptr;
    Address hostAddress = Loopback(), local = Loopback();
    ASSERT_EQ(NT_SessionStartParam(&host, nullptr, nullptr, 0, &hostAddress, 4, "game", nullptr), kTSNoError);
    ASSERT_EQ(NT_SessionStartParam(&s, nullptr, nullptr, 0, &local, 4, "mine", "secret"), kTSNoError);
    // Preset to a value other than 0, so the check below proves that the call wrote its success.
    int32_t joinResult = 1;
    ASSERT_EQ(NT_SessionRejoin(s, &hostAddress, "game", nullptr, &joinResult), kTSNoError);
    EXPECT_EQ(joinResult, 0);
    EXPECT_EQ(s->self, 1);
    EXPECT_EQ(gNT_SessionList != nullptr, true);

    const int mute = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof bound;
    ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(getsockname(mute, reinterpret_cast<sockaddr*>(&bound), &size), 0);
    Address silent;
    AddressComposeTCPIP(&silent, bound.sin_port, 0x0100007F);
    // The seconds of waiting for an answer leave the processor to others.
    const double cpuBefore = ThreadCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    // The return value and joinResult answer different questions: the call succeeds because s is
    // left with a working session, while joinResult carries the reason the join failed.
    ASSERT_EQ(NT_SessionRejoin(s, &silent, "other", nullptr, &joinResult), kTSNoError);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // A wait of 4 seconds, for example, may use less than 2 seconds of processor time; a busy loop
    // would use nearly all 4.
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, wall / 2) << "the join's wait spins";
    EXPECT_EQ(joinResult, kNTErrNoAnswer);
    EXPECT_EQ(s->self, 0);  // leading a session of its own again
    // The kind is "game" and not "mine", because the earlier successful rejoin had already
    // replaced the one s started with.
    EXPECT_STREQ(s->kind, "game");

    // Gives the session a password to lose, since the rejoin below passes none and has to put this
    // one back when it fails.
    std::strcpy(s->password, "pw");
    gMorlixPrejoinProc = Introduced;
    // Preset to the success value, so the error expected below must have been written by this call
    // and not left over from the one before.
    joinResult = 0;
    // EXPECT and not ASSERT, so that a failure here still reaches the next line and clears the
    // global hook for later tests.
    EXPECT_EQ(NT_SessionRejoin(s, &silent, "third", nullptr, &joinResult), kTSNoError);
    gMorlixPrejoinProc = nullptr;
    EXPECT_EQ(joinResult, kNTErrNoAnswer);  // nobody came: not a success
    EXPECT_STREQ(s->kind, "game");
    EXPECT_STREQ(s->password, "pw");
    close(mute);
    EXPECT_EQ(NT_SessionLeave(s), kTSNoError);
    EXPECT_EQ(NT_SessionLeave(host), kTSNoError);
}

}  // namespace
