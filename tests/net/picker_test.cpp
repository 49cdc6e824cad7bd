// The address picker run as a game runs it, on the virtual back end with scripted keys, over
// a stub name service: the one-family form, OK dimmed while the text is invalid, a failed
// resolve that keeps the dialog open, cancelling, the name's capacity, and no dialog when no
// one can answer it.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstring>
#include <initializer_list>

#include "net/picker_panel.h"
#include "platform/sys_dns.h"
#include "platform/sys_font.h"
#include "platform/sys_keymap.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "platform/sys_video_virtual.h"
#include "support/core_fixtures.h"
#include "tessera/internal/picker.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// Mac key codes.
constexpr uint32_t kA = 0x00, kB = 0x0B, kReturn = 0x24, kEscape = 0x35, kTab = 0x30, kDelete = 0x33;

int StubResolve(const char* name, uint32_t* hosts, int, char* canonical, size_t capacity) {
    std::snprintf(canonical, capacity, "%s", name);
    if (std::strcmp(name, "ab") != 0) return 0;
    hosts[0] = inet_addr("10.1.1.1");
    return 1;
}
bool StubLookup(uint32_t, char*, size_t) { return false; }
const SysNameService kStub{StubResolve, StubLookup};

void Script(std::initializer_list<uint32_t> keys) {
    for (uint32_t key : keys) {
        SysVideoEvent down;
        down.kind = kSysEventKeyDown;
        down.key = key;
        SysVirtualScript(down);
        SysVideoEvent up = down;
        up.kind = kSysEventKeyUp;
        SysVirtualScript(up);
    }
}

class Picker : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        SysDnsSetService(&kStub);
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        ASSERT_EQ(SysKeymapUseNames("us", nullptr, nullptr), kTSNoError);
        int16_t id;
        TSError error;
        tessera::net::PickerLastAlert(&id, &error);
    }
    void TearDown() override {
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
        SysDnsSetService(nullptr);
    }
    Address address{};
    char name[256] = "stale";
};

TEST_F(Picker, NoUsableFamilyOrNoOneToAnswer) {
    EXPECT_EQ(AddressPicker(nullptr, "Game", 2, &address, name), kTSErrState);  // no AppleTalk here
    EXPECT_STREQ(name, "");
    EXPECT_EQ(_CountPickerList(1), 1u);
    EXPECT_EQ(_CountPickerList(2), 0u);
    if (!SysVideoChosenForNoDisplay()) GTEST_SKIP() << "a display or a named back end";
    EXPECT_EQ(AddressPicker(nullptr, "Game", 1, &address, name), kTSErrUnsupported);
    EXPECT_FALSE(SysWindowFront());  // no dialog was made
}

TEST_F(Picker, TypedHostResolves) {
    Script({kA, kB, kReturn});
    ASSERT_EQ(AddressPicker("Join a game", "Game", 1, &address, name), kTSNoError);
    Address expected;
    AddressComposeTCPIP(&expected, 0, inet_addr("10.1.1.1"));
    EXPECT_TRUE(AddressCompare(&address, &expected));
    EXPECT_STREQ(name, "ab");
    EXPECT_FALSE(SysWindowFront());  // the dialog is gone
}

TEST_F(Picker, OkDimmedWhileInvalidThenFailedResolveKeepsTheDialog) {
    // The host kept from an earlier dialog comes all selected: Delete clears it. Return on the
    // empty field does nothing; "b" does not resolve: the alert, dismissed by Return, the
    // dialog stays, Tab keeps the focus on the one field, then Escape cancels with the name tried.
    Script({kDelete, kReturn, kB, kReturn, kReturn, kTab, kEscape});
    EXPECT_EQ(AddressPicker(nullptr, "Game", 3, &address, name), kTSErrCancelled);
    EXPECT_TRUE(AddressIsEmpty(&address));
    EXPECT_STREQ(name, "b");
    int16_t alert = 0;
    TSError error = 0;
    tessera::net::PickerLastAlert(&alert, &error);
    EXPECT_EQ(alert, 4259);
    EXPECT_EQ(error, kNetErrNotFound);
}

TEST_F(Picker, FailedResolveAlertIsModalUntilItsOk) {
    if (!SysVideoChosenForNoDisplay()) GTEST_SKIP() << "a display or a named back end";
    // The alert has no cancel item: Escape is lost on it, and when the script runs out under
    // the alert no one is left to answer either dialog.
    Script({kDelete, kB, kReturn, kEscape});
    EXPECT_EQ(AddressPicker(nullptr, "Game", 1, &address, name), kTSErrUnsupported);
    EXPECT_FALSE(SysWindowFront());  // the alert and the dialog are gone
    Script({kDelete, kB, kReturn, kEscape, kReturn, kEscape});
    EXPECT_EQ(AddressPicker(nullptr, "Game", 1, &address, name), kTSErrCancelled);
    EXPECT_STREQ(name, "b");
}

TEST_F(Picker, CancelAndTheNameCapacity) {
    Script({kEscape});
    EXPECT_EQ(AddressPicker(nullptr, "Game", 1, &address, name), kTSErrCancelled);
    EXPECT_TRUE(AddressIsEmpty(&address));
    EXPECT_STREQ(name, "");

    char small[4];
    std::memset(small, 'x', sizeof small);
    Script({kA, kB, kReturn});
    ASSERT_EQ(AddressPickerCapacity(nullptr, "Game", 1, &address, small, 2), kTSNoError);
    EXPECT_STREQ(small, "a");
    EXPECT_EQ(small[2], 'x');  // nothing past the capacity
    EXPECT_EQ(AddressPickerCapacity(nullptr, "Game", 1, &address, small, 0), kTSErrParam);
}

TEST_F(Picker, ScriptThatRunsOutEndsTheDialog) {
    if (!SysVideoChosenForNoDisplay()) GTEST_SKIP() << "a display or a named back end";
    Script({kA});
    EXPECT_EQ(AddressPicker(nullptr, "Game", 1, &address, name), kTSErrUnsupported);
}

}  // namespace
