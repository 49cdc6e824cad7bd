/*
 * Checks how virtual key codes are mapped, named and turned into characters. The table and name
 * tests read global tables or a caller's handle without opening the platform, while tests on the
 * KeyTranslation fixture open it and load a US Mac layout first, because translation depends on
 * the current layout. Translation also carries state from one call to the next: a dead key is
 * remembered until a following key uses it up. The last test opens and closes the input tool and
 * watches its global flag and callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys_keymap.h"
#include "tessera/input.h"

namespace {

constexpr VirtKey kA = 0x0B, kE = 0x03, kReturn = 0x91, kRightShift = 0x89, kRightCommand = 0x8C,
                  kCommand = 0x84, kKeypadEquals = 0x50;

// 0x7F marks a virtual code without a system key, and a zero in the reverse table marks a system
// code without a virtual one. Both command keys map to 0x37, whose single reverse entry can name
// just one of them, kCommand.
TEST(InputTables, InverseButForRightCommand) {
    for (int v = 0; v < 256; ++v) {
        const uint8_t sys = gIT_VirtKey2SysKey[v];
        if (sys == 0x7F) continue;
        EXPECT_EQ(gIT_SysKey2VirtKey[sys], v == kRightCommand ? kCommand : v) << v;
    }
    for (int s = 0; s < 256; ++s) {
        const uint8_t v = gIT_SysKey2VirtKey[s];
        if (v) EXPECT_EQ(gIT_VirtKey2SysKey[v], s) << s;
    }
    EXPECT_EQ(gIT_SysKey2VirtKey[0x00], kA);
    EXPECT_EQ(gIT_SysKey2VirtKey[0x0C], 0x01);  // Q
    EXPECT_EQ(gIT_SysKey2VirtKey[0x3C], kRightShift);
    EXPECT_EQ(gIT_SysKey2VirtKey[0x51], kKeypadEquals);
    EXPECT_EQ(gIT_VirtKey2SysKey[kRightCommand], 0x37);
    EXPECT_EQ(gIT_VirtKey2SysKey[0], 0x7F);
}

// A name table: 256 offsets, then the names.
Indirect NameTable(VirtKey key, const std::string& name, uint32_t size = 1024) {
    Indirect h = IndirectAllocateClear(size);
    // Taken before the append, so it is where the name will start: 1024 for a full table.
    uint32_t offset = IndirectGetSize(h);
    IndirectAppendData(h, name.data(), uint32_t(name.size()));
    if (size >= 1024) std::memcpy(*h + key * 4, &offset, 4);
    return h;
}

TEST(KeyGetName, TableRules) {
    char name[256];
    // Without the explicit length of 9 the string would end at its inner zero, and no bytes would
    // follow the name.
    Indirect t = NameTable(kA, std::string("Jump\0rest", 9));
    EXPECT_STREQ(KeyGetName(kA, name, t), "Jump");
    EXPECT_STREQ(KeyGetName(kE, name, t), "<Unknown>");  // offset 0
    IndirectDeallocate(t);
    t = NameTable(kA, std::string(300, 'n'));  // no terminator: cut to 255
    EXPECT_EQ(std::string(KeyGetName(kA, name, t)), std::string(255, 'n'));
    IndirectDeallocate(t);
    // 1020 bytes are 255 offsets, one short of a full table. NameTable stores no offset then, so
    // the entry for kA stays zero.
    t = NameTable(kA, "Jump", 1020);
    EXPECT_STREQ(KeyGetName(kA, name, t), "<Unknown>");
    IndirectDeallocate(t);
    EXPECT_STREQ(KeyGetName(kA, name, nullptr), "<Unknown>");
    t = NameTable(kA, "x");
    // The handle is 1024 + 1 = 1025 bytes long, so this offset lies past its end.
    uint32_t outside = 5000;
    std::memcpy(*t + kA * 4, &outside, 4);
    EXPECT_STREQ(KeyGetName(kA, name, t), "<Unknown>");
    IndirectDeallocate(t);
}

class KeyTranslation : public ::testing::Test {
protected:
    // A Mac-like layout: Option is level 3, and Option-e a dead acute.
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);  // the Mac Roman tables
        ASSERT_EQ(SysKeymapUseNames("us", "mac", nullptr), kTSNoError);
    }
    void TearDown() override { PlatformClose(); }
};

TEST_F(KeyTranslation, LettersShiftAndControl) {
    EXPECT_EQ(KeyToAscii(kA, 0), 'a');
    EXPECT_EQ(KeyToAscii(kA, kInputShift), 'A');
    EXPECT_EQ(KeyToAscii(kA, kInputCapsLock), 'A');
    EXPECT_EQ(KeyToAscii(kA, kInputControl), 0x01);
    EXPECT_EQ(KeyToUnicode(kA, kInputShift), 'A');
    EXPECT_EQ(KeyToAscii(0x35, 0), '5');  // keypad 5, whatever the num lock
    EXPECT_EQ(KeyToAscii(kRightShift, 0), 0);
    EXPECT_EQ(KeyToAscii(0, 0), 0);
}

TEST_F(KeyTranslation, SpecialKeysGiveTheClassicControlCodes) {
    const struct {
        VirtKey key;
        int32_t code;
    } table[] = {{kReturn, 0x0D}, {0x95, 0x03}, {0x93, 0x08}, {0x92, 0x09}, {0xA0, 0x1B},
                 {0x9C, 0x1C},    {0x9E, 0x1D}, {0x9F, 0x1E}, {0x9D, 0x1F}, {0x98, 0x01},
                 {0x99, 0x04},    {0x9A, 0x0B}, {0x9B, 0x0C}, {0x96, 0x05}, {0x97, 0x7F}};
    for (const auto& row : table) EXPECT_EQ(KeyToAscii(row.key, 0), row.code) << int(row.key);
}

TEST_F(KeyTranslation, DeadKeysWaitForTheNextKeyUntilTheLayoutChanges) {
    EXPECT_EQ(KeyToAscii(kE, kInputOption), 0);
    EXPECT_EQ(KeyToAscii(kE, 0), int32_t(int8_t(0x8E)));  // é in Mac Roman, sign-extended
    EXPECT_EQ(KeyToAscii(kE, 0), 'e');
    EXPECT_EQ(KeyToAscii(0x25, kInputOption), int32_t(int8_t(0xB0)));  // Option-5: infinity
    EXPECT_EQ(KeyToAscii(0x05, kInputOption), int32_t(int8_t(0xA0)));  // Option-t: dagger

    EXPECT_EQ(KeyToAscii(kE, kInputOption), 0);
    // Loading a layout, even the same one, drops the accent that is waiting; otherwise the next
    // key would give 0x8E again.
    ASSERT_EQ(SysKeymapUseNames("us", "mac", nullptr), kTSNoError);
    EXPECT_EQ(KeyToAscii(kE, 0), 'e');
}

TEST(InputTool, OpenAndClose) {
    static int calls = 0;
    InputEventProc proc = [] { ++calls; };
    ASSERT_EQ(InputTool_Open(proc), kTSNoError);
    EXPECT_TRUE(gInputTool_Open);
    EXPECT_EQ(gIT_EventProc, proc);
    InputTool_Close();
    EXPECT_FALSE(gInputTool_Open);
    EXPECT_EQ(gIT_EventProc, nullptr);
    EXPECT_EQ(calls, 0);
    PlatformClose();
}

}  // namespace
