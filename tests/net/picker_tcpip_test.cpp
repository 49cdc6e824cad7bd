// The picker's TCP/IP panel on a dialog of the virtual back end, resolving through a stub
// name service: the kept host text, validity, help, and resolving with its failure alert.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/picker_panel.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_dns.h"
#include "platform/sys_font.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_video.h"
#include "support/core_fixtures.h"
#include "tessera/internal/net.h"
#include "tessera/internal/picker.h"

namespace {

::testing::Environment* const gPlatform = ::testing::AddGlobalTestEnvironment(new tstest::OpenPlatform);

// The dialog's own items are 1 to 9, so the panel's start at 10 and the host field is item 11,
// which is items[10] in the vector.
constexpr int16_t kBase = 9, kHost = kBase + 2;

// Knows one host, with or without its port in the name, and echoes the name as the canonical one
// even when it finds nothing. The address is in network byte order, as inet_addr returns it.
int StubResolve(const char* name, uint32_t* hosts, int, char* canonical, size_t capacity) {
    std::snprintf(canonical, capacity, "%s", name);
    if (std::strcmp(name, "one.example:4000") != 0 && std::strcmp(name, "one.example") != 0) return 0;
    hosts[0] = inet_addr("10.1.1.1");
    return 1;
}
bool StubLookup(uint32_t, char*, size_t) { return false; }
const SysNameService kStub{StubResolve, StubLookup};

// Nine dialog items, then the panel: a caption and the host field.
std::vector<SysDialogItem> PanelItems(const char* host) {
    std::vector<SysDialogItem> items(11);
    items[0] = {kSysButtonItem, Rect{200, 300, 220, 360}, "OK", 0};
    items[1] = {kSysButtonItem, Rect{200, 220, 220, 280}, "Cancel", 0};
    for (size_t i = 2; i < 9; ++i) items[i] = {kSysStaticTextItem, Rect{10, 10, 20, 20}, "", 0};
    items[9] = {kSysStaticTextItem, Rect{40, 120, 56, 200}, "Host:", 0};
    items[10] = {kSysEditTextItem, Rect{40, 210, 56, 380}, host, 0};
    return items;
}

// Reads the host field back as it stands, which shows both restored text and text rewritten in
// normal form.
std::string Field(DialogRef d) {
    unsigned char text[256];
    _GetDialogItemString(d, kHost, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

// Sets the field's text directly, with no key events, so the panel learns of it only when the next
// call reads the field.
void Type(DialogRef d, const std::string& s) { SysSetDialogItemText(d, kHost, s.data(), s.size()); }

// The stub service is in place before any panel call, so no test reaches a real name server.
// Preflight and Postflight bracket each test, and Postflight runs while the dialog still exists.
// Passing null at the end takes the stub out again.
class PickerTCPIP : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NetworkStackLoad(kNetworkStackMaskTCPIP), kTSNoError);
        SysDnsSetService(&kStub);
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        dialog = SysNewDialog(Rect{40, 40, 280, 440}, "Picker", true, 1, false, 0, PanelItems(""));
        ASSERT_TRUE(dialog);
        ASSERT_EQ(_PickerTCPIPAvailable(), 1);
        ASSERT_EQ(_PickerTCPIPPreflight("ignored"), kTSNoError);
    }
    void TearDown() override {
        _PickerTCPIPPostflight();
        SysDisposeDialog(dialog);
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
        SysDnsSetService(nullptr);
    }
    DialogRef dialog = nullptr;
};

TEST_F(PickerTCPIP, ValidityHelpAndTheTextKeptAcrossLoads) {
    ASSERT_EQ(_PickerTCPIPLoad(dialog, kBase, 4250), kTSNoError);
    EXPECT_EQ(_PickerTCPIPValidate(dialog, kBase), 0);  // blank: OK stays dimmed
    Type(dialog, "  one.example , 4000");
    EXPECT_EQ(_PickerTCPIPValidate(dialog, kBase), 1);
    // 70000 is above 65535, the highest port, so the text is invalid although the host is known.
    Type(dialog, "one.example:70000");
    EXPECT_EQ(_PickerTCPIPValidate(dialog, kBase), 0);
    unsigned char help[256] = {0};
    _PickerTCPIPDesc(dialog, kBase, help, kHost);
    EXPECT_GT(help[0], 0);
    // Resetting the length byte shows that the caption, item 10, writes no help: the 0 must still
    // be there afterwards.
    help[0] = 0;
    _PickerTCPIPDesc(dialog, kBase, help, kBase + 1);
    EXPECT_EQ(help[0], 0);
    EXPECT_EQ(_PickerTCPIPEvent(dialog, kBase, nullptr, nullptr), 0);

    // Switching away and back (a fresh panel) keeps what was typed; a blank field keeps it too.
    Type(dialog, "one.example:4000");
    _PickerTCPIPUnload(dialog, kBase);
    // The field is blanked after the unload, so the text seen after the next load can only come
    // from what the panel kept.
    Type(dialog, "");
    ASSERT_EQ(_PickerTCPIPLoad(dialog, kBase, 4250), kTSNoError);
    EXPECT_EQ(Field(dialog), "one.example:4000");
    // This time the field is blank during the unload. The kept text must not be replaced by the
    // empty one.
    Type(dialog, "");
    _PickerTCPIPUnload(dialog, kBase);
    ASSERT_EQ(_PickerTCPIPLoad(dialog, kBase, 4250), kTSNoError);
    EXPECT_EQ(Field(dialog), "one.example:4000");
}

TEST_F(PickerTCPIP, ResolveFindsTheHostOrAlertsAndKeepsTheName) {
    ASSERT_EQ(_PickerTCPIPLoad(dialog, kBase, 4250), kTSNoError);
    Address address, expected;
    char name[256];
    int16_t alert = 0;
    TSError error = 0;
    // The values read here are not checked. The later check for alert 0 needs no alert from an
    // earlier test to be still held.
    tessera::net::PickerLastAlert(&alert, &error);

    Type(dialog, " one.example , 4000 ");
    EXPECT_EQ(_PickerTCPIPResolve(dialog, kBase, &address, name), 1);
    // Port and address both go in network byte order, hence htons beside inet_addr.
    AddressComposeTCPIP(&expected, htons(4000), inet_addr("10.1.1.1"));
    EXPECT_TRUE(AddressCompare(&address, &expected));
    EXPECT_STREQ(name, "one.example:4000");
    tessera::net::PickerLastAlert(&alert, &error);
    EXPECT_EQ(alert, 0);

    // Valid text that the stub table does not resolve: -7108, the dialog stays, the name kept.
    Type(dialog, "nowhere.example:4000");
    // The address still holds the host found above, so finding it empty proves that a failed
    // resolve resets it.
    EXPECT_EQ(_PickerTCPIPResolve(dialog, kBase, &address, name), 0);
    EXPECT_TRUE(AddressIsEmpty(&address));
    EXPECT_STREQ(name, "nowhere.example:4000");
    EXPECT_EQ(Field(dialog), "nowhere.example:4000");
    tessera::net::PickerLastAlert(&alert, &error);
    EXPECT_EQ(alert, 4259);
    EXPECT_EQ(error, kNetErrNotFound);

    // Invalid text: not asked of the resolver at all.
    Type(dialog, "one.example:99999");
    // 99999 is no valid port. The error is the same as for an unknown host; what differs is the
    // name, which comes back empty here and is kept for valid text.
    EXPECT_EQ(_PickerTCPIPResolve(dialog, kBase, &address, name), 0);
    EXPECT_STREQ(name, "");
    tessera::net::PickerLastAlert(&alert, &error);
    EXPECT_EQ(error, kNetErrNotFound);
}

}  // namespace
