// The host pieces the input and interface tools stand on: key codes, the
// preferred languages, clipboard text, the URL opener and cursor resources.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/sys_clipboard_text.h"
#include "platform/sys_cursor.h"
#include "platform/sys_keycodes.h"
#include "platform/sys_languages.h"
#include "platform/sys_url.h"
#include "tessera/core.h"

namespace {

// Pins down small host conversions with fixed inputs: evdev codes and scancodes to Mac key codes
// and back, language names from the environment, clipboard text between UTF-8 and Mac Roman, URL
// opening through a replaceable provider, and cursor decoding from bytes. The language and URL
// tests change environment variables and the provider for the whole process, so each sets or
// clears what it depends on before it calls the code under test.
TEST(SysKeycodes, InputLayerAndScancodes) {
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_A), 0x00);
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_Q), 0x0C);
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_ENTER), 0x24);
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_RIGHTMETA), 0x37);  // reads as command
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_INSERT), 0x72);     // the help key's place
    EXPECT_EQ(SysMacKeyFromEvdev(KEY_MUTE), kSysNoKey);
    EXPECT_EQ(SysMacKeyFromEvdev(100000), kSysNoKey);
    EXPECT_EQ(SysEvdevFromMacKey(0x37), uint32_t(KEY_LEFTMETA));
    EXPECT_EQ(SysEvdevFromMacKey(0x72), uint32_t(KEY_HELP));
    EXPECT_EQ(SysEvdevFromMacKey(0x34), 0u);
    EXPECT_EQ(SysMacKeyFromScancode(4), 0x00);   // A
    EXPECT_EQ(SysMacKeyFromScancode(41), 0x35);  // Escape
    EXPECT_EQ(SysMacKeyFromScancode(229), 0x3C);  // right shift
    // A result of 0 means no evdev code, as for 0x34, and is skipped. Only this direction
    // round-trips: KEY_RIGHTMETA gives 0x37, but 0x37 gives back KEY_LEFTMETA.
    for (uint32_t mac = 0; mac < 0x7F; ++mac)
        if (uint32_t evdev = SysEvdevFromMacKey(uint8_t(mac))) EXPECT_EQ(SysMacKeyFromEvdev(evdev), mac);
}

std::vector<std::string> Languages() {
    char names[8][256];
    uint32_t n = SysPreferredLanguages(names, 8);
    return std::vector<std::string>(names, names + n);
}

TEST(SysLanguages, SettingsInOrder) {
    using V = std::vector<std::string>;
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // The empty entry and the second fr_FR are dropped, and LANG comes last with its codeset cut
    // off.
    setenv("LANGUAGE", "fr_FR:de::fr_FR", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(Languages(), (V{"fr_FR", "de", "en_US"}));
    unsetenv("LANGUAGE");
    setenv("LC_MESSAGES", "sv_SE.ISO-8859-1@euro", 1);
    EXPECT_EQ(Languages(), (V{"sv_SE"}));
    // C stands for no language, and LC_ALL outranks LC_MESSAGES, so the sv_SE still set there does
    // not appear.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Languages(), V{});
    setenv("LC_ALL", "POSIX", 1);
    unsetenv("LANG");
    EXPECT_EQ(Languages(), V{});
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(Languages(), V{});
    setenv("LANGUAGE", "a:b:c", 1);
    char two[2][256];
    EXPECT_EQ(SysPreferredLanguages(two, 2), 2u);
}

TEST(SysClipboardText, LineEndsAndCharacters) {
    ASSERT_EQ(PlatformOpen(), kTSNoError);
    const std::string desktop = "caf\xC3\xA9\nline\r\nend \xE2\x82\xAC";
    const std::string mac = SysClipboardFromDesktop(desktop.data(), desktop.size());
    EXPECT_EQ(mac, "caf\x8E\rline\rend \xDB");
    EXPECT_EQ(SysClipboardToDesktop(mac.data(), mac.size()), "caf\xC3\xA9\nline\nend \xE2\x82\xAC");
    // Bad or cut UTF-8, and characters Mac Roman lacks, become the substitute.
    const std::string bad = "a\xFF\xC3 \xE2\x82";
    // Each bad byte gives one substitute: FF, then C3, whose missing partner leaves the space
    // intact, then E2 and 82 of the cut sequence.
    EXPECT_EQ(SysClipboardFromDesktop(bad.data(), bad.size()), "a\x1A\x1A \x1A\x1A");
    EXPECT_EQ(SysClipboardFromDesktop("\xE4\xB8\xAD", 3), "\x1A");
    PlatformClose();
}

std::vector<std::string> gOpened;

int32_t Recording(const char* url) {
    gOpened.push_back(url);
    return 0;
}

TEST(SysUrl, RefusalsNeverReachTheOpener) {
    SysUrlSetProvider(Recording);
    EXPECT_EQ(SysUrlOpen("https://example.org/a%20b"), 0);
    EXPECT_EQ(SysUrlOpen("--help"), -7001);
    EXPECT_EQ(SysUrlOpen("http://x/\nrm"), -7001);
    EXPECT_EQ(SysUrlOpen("http://x/\x7F"), -7001);
    EXPECT_EQ(SysUrlOpen(""), -7001);
    EXPECT_EQ(SysUrlOpen(nullptr), -7001);
    EXPECT_EQ(gOpened, std::vector<std::string>{"https://example.org/a%20b"});
    // Back to the built-in opener; with Recording still set the call below would return 0.
    SysUrlSetProvider(nullptr);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(SysUrlOpen("https://example.org/"), -7003);  // no display: nothing started
}

TEST(SysCursor, Resources) {
    uint8_t bytes[68] = {};
    bytes[0] = 0x80;          // top-left pixel black
    // The mask follows 16 data rows of two bytes, high byte first, so byte 63 is the low half of
    // mask row 15.
    bytes[32 + 31] = 0x01;    // bottom-right pixel opaque
    bytes[65] = 3;            // hot spot row 3
    bytes[67] = 15;           // column 15
    SysCursorImage image;
    ASSERT_TRUE(SysCursorDecode(bytes, sizeof bytes, &image));
    EXPECT_EQ(image.data[0], 0x8000);
    EXPECT_EQ(image.mask[15], 0x0001);
    EXPECT_EQ(image.hotV, 3);
    EXPECT_EQ(image.hotH, 15);
    EXPECT_FALSE(SysCursorDecode(bytes, 67, &image));
    // Hot spot columns run from 0 to 15.
    bytes[67] = 16;
    EXPECT_FALSE(SysCursorDecode(bytes, sizeof bytes, &image));
}

}  // namespace
