// 'cicn' colour icons: decoding with every size checked, and plotting in a dialog item.
#include <gtest/gtest.h>

#include <vector>

#include "net/picker_dialog.h"
#include "platform/sys_cicn.h"
#include "platform/sys_dialog_window.h"
#include "platform/sys_font.h"
#include "platform/sys_mac_event.h"
#include "platform/sys_resource.h"
#include "platform/sys_video.h"
#include "support/resource_writer.h"
#include "tessera/core.h"
#include "tessera/internal/picker.h"

namespace {

void Add16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Add32(std::vector<uint8_t>& b, uint32_t v) {
    Add16(b, uint16_t(v >> 16));
    Add16(b, uint16_t(v));
}
void AddBitMap(std::vector<uint8_t>& b, uint16_t rowBytes, int16_t height, int16_t width) {
    Add32(b, 0);
    Add16(b, rowBytes);
    for (int16_t v : {int16_t(0), int16_t(0), height, width}) Add16(b, uint16_t(v));
}

// A 4 x 2 icon of 2 bits per pixel: colours 0 to 3 on the first row, 3 to 0 on the second;
// the mask leaves out the last column. The table names values 0, 1 and 3 (2 stays black).
std::vector<uint8_t> Icon(uint16_t pmRowBytes = 1, uint16_t depth = 2) {
    std::vector<uint8_t> b;
    Add32(b, 0);
    Add16(b, uint16_t(0x8000 | pmRowBytes));
    for (int16_t v : {0, 0, 2, 4}) Add16(b, uint16_t(v));
    Add16(b, 0);                     // version
    Add16(b, 0);                     // pack type
    Add32(b, 0);                     // pack size
    Add32(b, 0x00480000);            // resolutions
    Add32(b, 0x00480000);
    Add16(b, 0);                     // indexed
    Add16(b, depth);
    Add16(b, 1);
    Add16(b, depth);
    Add32(b, 0);
    Add32(b, 0);
    Add32(b, 0);
    AddBitMap(b, 2, 2, 4);           // mask
    AddBitMap(b, 2, 2, 4);           // one-bit image
    Add32(b, 0);                     // data handle
    for (int i = 0; i < 2; ++i) Add16(b, 0xE000);  // mask rows
    for (int i = 0; i < 2; ++i) Add16(b, 0xF000);  // one-bit rows
    Add32(b, 0);                     // table seed
    Add16(b, 0);
    Add16(b, 2);                     // three entries
    const uint16_t table[3][4] = {{0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0xFFFF, 0, 0}, {3, 0, 0, 0xFFFF}};
    for (const auto& e : table)
        for (uint16_t v : e) Add16(b, v);
    b.push_back(0x1B);               // 0 1 2 3
    for (uint16_t i = 1; i < pmRowBytes; ++i) b.push_back(0);
    b.push_back(0xE4);               // 3 2 1 0
    for (uint16_t i = 1; i < pmRowBytes; ++i) b.push_back(0);
    return b;
}

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kRed{0xFFFF, 0, 0}, kBlack{0, 0, 0}, kBlue{0, 0, 0xFFFF};

TEST(ColorIcon, DecodesColoursAndMask) {
    const std::vector<uint8_t> bytes = Icon();
    SysColorIcon icon;
    ASSERT_TRUE(SysColorIconDecode(bytes.data(), bytes.size(), &icon));
    ASSERT_EQ(icon.width, 4);
    ASSERT_EQ(icon.height, 2);
    const RGBColor want[8] = {kWhite, kRed, kBlack, kBlue, kBlue, kBlack, kRed, kWhite};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(Same(icon.pixels[i], want[i])) << i;
        EXPECT_EQ(icon.mask[i], i % 4 == 3 ? 0 : 1) << i;
    }
    // Wider rows than the pixels need are skipped over.
    const std::vector<uint8_t> wide = Icon(3);
    ASSERT_TRUE(SysColorIconDecode(wide.data(), wide.size(), &icon));
    EXPECT_TRUE(Same(icon.pixels[4], kBlue));
}

TEST(ColorIcon, RefusesEveryCutAndDisagreement) {
    const std::vector<uint8_t> bytes = Icon();
    SysColorIcon icon;
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        EXPECT_FALSE(SysColorIconDecode(shorter.data(), shorter.size(), &icon)) << cut;
        EXPECT_EQ(icon.width, 0);
        EXPECT_TRUE(icon.pixels.empty());
    }
    struct Damage {
        size_t at;
        uint16_t value;
    } damages[] = {
        {4, 0x8000},   // pixel rows of no bytes
        {32, 3},       // a depth that is not 1, 2, 4 or 8
        {32, 16},      // direct pixels
        {30, 16},      // direct pixel type
        {16, 1},       // packed rows
        {10, 0xFFFF},  // bottom above top
        {54, 0},       // mask rows of no bytes
        {62, 3},       // mask width unlike the icon's
        {82 + 4 + 4 + 6, 0x7FFF},  // colour table of 32768 entries
        {82 + 4 + 4 + 6, 0xFFFE},  // negative table size
        {68, 0x7FFF},  // one-bit rows far past the end
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> bad = bytes;
        tstest::PutBig16(bad, d.at, d.value);
        EXPECT_FALSE(SysColorIconDecode(bad.data(), bad.size(), &icon)) << d.at;
    }
}

class ColorIconItem : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatformOpen(), kTSNoError);
        ASSERT_TRUE(SysVideoOpen());
        SysFontUseFake({"Geneva"});
        std::vector<SysDialogItem> items(1);
        items[0] = {kSysUserItem, Rect{10, 10, 14, 18}, "", 0};  // twice the icon's width
        dialog = SysNewDialog(Rect{40, 40, 100, 140}, "Icon", true, 1, false, 0, items);
        ASSERT_TRUE(dialog);
    }
    void TearDown() override {
        SysDisposeDialog(dialog);
        SysVideoClose();
        SysFlushMacEvents();
        SysFontUseBackend(nullptr);
        PlatformClose();
    }
    SysDialog* dialog = nullptr;
};

TEST_F(ColorIconItem, PlotsStretchedThroughTheMaskOrFramesTheMissingIcon) {
    std::vector<uint8_t> broken = Icon();
    broken.pop_back();
    const std::vector<uint8_t> fork = tstest::WriteResourceFork(
        {{0x6369636E, 4250, Icon()}, {0x6369636E, 4251, broken}});
    const int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    SysColorIcon icon;
    EXPECT_EQ(SysGetColorIcon(4251, &icon), kTSErrMemory);  // malformed: as if missing
    EXPECT_EQ(SysGetColorIcon(4252, &icon), kTSErrMemory);
    EXPECT_EQ(SysGetColorIcon(4250, &icon), 0);

    SysPort* port = &dialog->window->port;
    const RGBColor green{0, 0xFFFF, 0};
    for (int16_t v = 10; v < 14; ++v)
        for (int16_t h = 10; h < 18; ++h) SysPortSetPixel(port, h, v, green);
    _DrawItemIconID(dialog, 1, 4250);
    // Row 0 of the icon fills rows 10 and 11, each icon pixel two port pixels wide.
    EXPECT_TRUE(Same(SysPortGetPixel(port, 10, 10), kWhite));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 13, 11), kRed));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 14, 10), kBlack));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 10, 12), kBlue));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 16, 13), green));  // masked out: untouched
    EXPECT_TRUE(Same(SysPortGetPixel(port, 17, 10), green));

    _DrawItemIconID(dialog, 1, 4251);  // the frame and an erased inside
    EXPECT_TRUE(Same(SysPortGetPixel(port, 10, 10), kBlack));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 12, 12), kWhite));
    SysResClose(ref);
}

TEST_F(ColorIconItem, PickerFamilyShowsItsIconOrAFrame) {
    const std::vector<uint8_t> fork = tstest::WriteResourceFork({{0x6369636E, 4250, Icon()}});
    const int16_t ref = SysResOpenBytes(fork.data(), fork.size());
    ASSERT_GT(ref, 0);
    SysPort* port = &dialog->window->port;
    tessera::net::PickerFamilyRecord record;
    record.icon = 4250;
    record.name[0] = 1;
    record.name[1] = 'T';
    // An area of 60 x 48 with a fake font: the 32 x 32 icon sits centred at the left 14.
    const Rect area{0, 0, 48, 60};
    tessera::net::PickerDrawFamily(dialog, area, record);
    int16_t top = -1;
    for (int16_t v = 0; v < 48 && top < 0; ++v)
        if (!Same(SysPortGetPixel(port, 14, v), kWhite) || Same(SysPortGetPixel(port, 22, v), kRed)) top = v;
    ASSERT_GE(top, 0);
    EXPECT_TRUE(Same(SysPortGetPixel(port, 22, top), kRed));  // icon column 1 at 8 pixels each
    EXPECT_TRUE(Same(SysPortGetPixel(port, 30, top), kBlack));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 14, top + 16), kBlue));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 40, top + 16), kWhite));  // masked: the erased area

    record.icon = 4251;  // none: the icon's place is framed in black
    tessera::net::PickerDrawFamily(dialog, area, record);
    EXPECT_TRUE(Same(SysPortGetPixel(port, 14, top), kBlack));
    EXPECT_TRUE(Same(SysPortGetPixel(port, 22, top + 1), kWhite));
    SysResClose(ref);
}

}  // namespace
