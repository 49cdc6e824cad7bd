// Displays, modes, palettes, full screen and gamma on virtual displays set up per test.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display_fixtures.h"
#include "platform/sys_device.h"
#include "platform/sys_display.h"
#include "platform/sys_display_virtual.h"
#include "platform/sys_symbols.h"
#include "platform/sys_full_screen.h"
#include "platform/sys_video.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"
#include "tessera/system.h"

namespace {

// The initialiser runs before main, so googletest has the environment before any test starts and
// calls its SetUp first. The framework takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

// Gives left, top, right, bottom, while the window bounds in these tests are a Rect, written top,
// left, bottom, right. A vector lets EXPECT_EQ compare four numbers at once and print them when
// they differ.
std::vector<int32_t> Of(const DT_Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// One reading of a screen's transfer tables. Only n has a starting value; the arrays hold whatever
// getGamma writes into them.
struct Gamma {
    float r[256], g[256], b[256];
    uint32_t n = 0;
};

// Asks the virtual screen directly instead of going through the display tool, so a test sees what
// really reached the screen. The capacity of 256 must match the array size in Gamma.
Gamma ReadGamma(uint32_t id) {
    Gamma out;
    SysDisplaysVirtual()->getGamma(id, 256, out.r, out.g, out.b, &out.n);
    return out;
}

// Two sizes, each at 8 and 32 bits, with mode ids 1 to 4 at indices 0 to 3. Many tests rely on
// that offset: DT_DisplaySetMode takes the id, while current is an index, so current = 0 means
// mode id 1, 640 x 480 at 8 bits.
SysVirtualDisplayConfig EightBit() {
    SysVirtualDisplayConfig c;
    c.modes = {SysVirtualMode(640, 480, 8, 60, 1), SysVirtualMode(640, 480, 32, 60, 2),
               SysVirtualMode(800, 600, 8, 60, 3), SysVirtualMode(800, 600, 32, 60, 4)};
    c.current = 0;
    return c;
}

// The screens, the record list and the full-screen state are global, so a test picks its own
// screens at the start and the fixture puts the defaults back afterwards.
class Displays : public ::testing::Test {
protected:
    // The order matters: full screen is left while the screens it captured still exist, then the
    // default screen replaces them, and the reload makes the records match. Without the reload the
    // next test could start with records of screens that are gone.
    void TearDown() override {
        _DT_FullscreenLeave();
        SysVirtualDisplaysSet({});
        ASSERT_EQ(_DT_DisplayLoadDisplays(), kTSNoError);
    }
    // Replaces the whole set of screens with one, so a test may call it again midway to go on with
    // a different screen. The id it returns belongs to the new screen.
    uint32_t Main(const SysVirtualDisplayConfig& c) {
        ids = SysVirtualDisplaysSet({c});
        return ids[0];
    }
    std::vector<uint32_t> ids;
};

TEST_F(Displays, MainScreenIsDescribed) {
    // An empty list still yields one screen, the default 1024 x 768 at 32 bits, which is why
    // element 0 can be read here.
    const uint32_t id = SysVirtualDisplaysSet({})[0];
    EXPECT_EQ(DT_DisplayList(nullptr, nullptr), 1u);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(Of(info.bounds), (std::vector<int32_t>{0, 0, 1024, 768}));
    EXPECT_EQ(info.bitsPerPixel, 32u);
    // Refresh rates are 16.16 fixed point: 60 Hz is 60 * 65536 = 3932160.
    EXPECT_EQ(info.refresh, 60u << 16);
    EXPECT_EQ(info.device, SysDeviceMain());
    EXPECT_EQ(info.flags & (kDTDisplayMain | kDTDisplayGamma), uint32_t(kDTDisplayMain | kDTDisplayGamma));
    EXPECT_EQ(info.palette.count, 0u);
    // The record, its device and its id all name it.
    DT_DisplayInfo again;
    for (DT_DisplayRef ref : {DT_DisplayRef(info.display), DT_DisplayRef(info.device), DT_DisplayRef(id)}) {
        ASSERT_EQ(DT_DisplayGetInfo(ref, &again), kTSNoError);
        EXPECT_EQ(again.display, info.display);
    }
    // Elsewhere -1 addresses all screens together, as in DT_DisplayFade; a description needs a
    // single screen, so here it is not found.
    EXPECT_EQ(DT_DisplayGetInfo(DT_DisplayRef(-1), &again), kTSErrNotFound);
    EXPECT_EQ(DT_DisplayGetSysScreen(0), SysDeviceMain());
}

// The return value counts the screens present, 17, while the record list and the caller's arrays
// are filled only up to 16. Callers must therefore not use the returned count as the number of
// entries written.
TEST_F(Displays, SeventeenScreensFillSixteen) {
    std::vector<SysVirtualDisplayConfig> many(17, SysVirtualDefaultDisplay());
    // Places the screens side by side without overlap, the last one starting at 16 * 1024 = 16384.
    for (size_t i = 0; i < many.size(); ++i) many[i].left = int32_t(i) * 1024;
    SysVirtualDisplaysSet(many);
    DT_Display* records[17] = {};
    DT_DisplayInfo infos[17] = {};
    // A marker that is only compared, never followed. It shows that a write past the sixteenth
    // slot did not happen.
    records[16] = reinterpret_cast<DT_Display*>(uintptr_t(0x1234));
    EXPECT_EQ(DT_DisplayList(records, infos), 17u);
    EXPECT_EQ(records[16], reinterpret_cast<DT_Display*>(uintptr_t(0x1234)));  // untouched
    int32_t listed = 0;
    for (DT_Display* d = gDT_DisplayList; d; d = d->next) ++listed;
    EXPECT_EQ(listed, 16);
    for (int i = 0; i < 16; ++i) EXPECT_NE(records[i], nullptr);
}

// No reload is called between plugging and listing, so the listing itself has to notice the
// change. After removal the old id must stop resolving instead of naming a leftover record.
TEST_F(Displays, HotPlugAddsAndRemovesRecords) {
    Main(SysVirtualDefaultDisplay());
    SysVirtualDisplayConfig second = SysVirtualDefaultDisplay();
    second.left = 1024;
    const uint32_t id = SysVirtualDisplayAdd(second);
    EXPECT_EQ(DT_DisplayList(nullptr, nullptr), 2u);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(id, &info), kTSNoError);
    EXPECT_EQ(Of(info.bounds), (std::vector<int32_t>{1024, 0, 2048, 768}));
    EXPECT_EQ(info.flags & kDTDisplayMain, 0u);
    SysVirtualDisplayRemove(id);
    EXPECT_EQ(DT_DisplayList(nullptr, nullptr), 1u);
    EXPECT_EQ(DT_DisplayGetInfo(id, &info), kTSErrNotFound);
}

TEST_F(Displays, ModesMergeDepthsAndAreNamed) {
    // The four entries merge into two modes, since entries that differ only in depth share one
    // record. With the two added below, six entries give four modes.
    SysVirtualDisplayConfig c = EightBit();
    // A refresh of 0 means no rate is known, so the name ends after the size.
    c.modes.push_back(SysVirtualMode(1280, 1024, 32, 0, 5));
    // The name drops the fraction, 120.9 becoming 120. The text that fits is 31 characters plus
    // the terminating zero, which cuts the last word to "Stretch".
    c.modes.push_back(SysVirtualMode(10000, 10000, 32, 120.9, 6, kSysModeStretched));
    Main(c);
    EXPECT_EQ(DT_DisplayCountModes(0), 4u);
    DT_DisplayMode modes[8];
    // Starts at a value no call here returns, so a count that was never written would show.
    uint32_t count = 99;
    ASSERT_EQ(DT_DisplayGetModes(0, 8, modes, &count), kTSNoError);
    ASSERT_EQ(count, 4u);
    // Depths are a mask in which the bit's value is the depth itself: 8 | 32 = 40.
    EXPECT_EQ(modes[0].depths, 40u);
    EXPECT_STREQ(modes[0].name, "640 x 480, 60 Hz");
    EXPECT_EQ(modes[0].refresh, 60u << 16);
    EXPECT_STREQ(modes[2].name, "1280 x 1024");
    EXPECT_STREQ(modes[3].name, "10000 x 10000, 120 Hz - Stretch");  // cut to 32 bytes
    EXPECT_EQ(modes[3].flags, uint32_t(kDTModeStretched));
    DT_DisplayMode one;
    // The index runs over merged modes, not raw entries: index 1 is 800 x 600, although the second
    // raw entry is 640 x 480 at 32 bits. Valid indices are thus 0 to 3, and 4 is not found.
    ASSERT_EQ(DT_DisplayGetModeByIndex(0, 1, &one), kTSNoError);
    EXPECT_EQ(one.width, 800u);
    EXPECT_EQ(one.depths, 40u);
    EXPECT_EQ(DT_DisplayGetModeByIndex(0, 4, &one), kTSErrNotFound);
    ASSERT_EQ(DT_DisplayGetModes(0, 1, modes, &count), kTSNoError);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0].depths, 40u);  // later equal modes still merge into the stored one
}

TEST_F(Displays, ModeLackingAKeyIsRefused) {
    SysVirtualDisplayConfig c = EightBit();
    // Clears only the presence bit; the refresh value stays in the entry. It is the missing key
    // that makes the entry unreadable, not a value of 0, which is accepted.
    c.modes[1].present &= ~kSysModeRefreshRate;
    Main(c);
    DT_DisplayMode mode;
    // Reaching index 1 means reading past the broken second entry, so the caller gets a system
    // error rather than "not found".
    EXPECT_EQ(DT_DisplayGetModeByIndex(0, 1, &mode), kDTErrSystem);
    EXPECT_EQ(DT_DisplayCountModes(0), 1u);  // the unreadable entry ends the count
    // The last argument marks the mode as not safe for the hardware. The parser is called directly
    // on a local entry, so no screen has to offer such a mode.
    SysDisplayMode unsafe = SysVirtualMode(1, 1, 8, 0, 1, 0, false);
    ASSERT_EQ(ParseModeDictionary(&unsafe, &mode), kTSNoError);
    EXPECT_EQ(mode.flags, uint32_t(kDTModeUnsafe));
}

// Builds a candidate mode for the table below. Whole hertz become 16.16 fixed point, depths is a
// mask such as 8 | 32, and the fields not set stay zero, the mode id included.
DT_DisplayMode M(uint32_t w, uint32_t h, uint32_t hz, uint32_t depths, uint32_t flags = 0) {
    DT_DisplayMode m{};
    m.width = w;
    m.height = h;
    m.refresh = hz << 16;
    m.depths = depths;
    m.flags = flags;
    return m;
}

// The candidates come from the table, while the screen supplies the current mode, so the size,
// depth and rate set up here decide the "current is sticky" case.
TEST_F(Displays, FindModeTable) {
    Main(SysVirtualDefaultDisplay());  // current 1024 x 768 at 32 bits, 60 Hz
    DT_DisplayModeCriteria any{};
    // The limits left at zero do not restrict: an 800 x 600 mode passes although maxWidth is 0.
    any.depths = 8 | 16 | 32;
    DT_DisplayModeCriteria larger = any;
    larger.preferLarger = 1;
    DT_DisplayModeCriteria unsafeAsked = larger;
    unsafeAsked.requiredFlags = kDTModeUnsafe;
    DT_DisplayModeCriteria narrow = any;
    narrow.minWidth = 700;
    narrow.maxWidth = 900;
    struct Case {
        const char* what;
        DT_DisplayModeCriteria criteria;
        std::vector<DT_DisplayMode> modes;
        uint8_t found;
        uint32_t index;
    };
    // Most cases hold two candidates that are equal but for one property. On a full tie the later
    // one wins, so an expected index of 0 proves that the property under test held the second
    // candidate back. In the last case 40 & 16 is 0: the mode offers 8 and 32 bits, and no common
    // depth means no match.
    const std::vector<Case> cases = {
        {"smaller preferred", any, {M(800, 600, 60, 32), M(640, 480, 60, 32)}, 1, 1},
        {"larger preferred", larger, {M(640, 480, 60, 32), M(800, 600, 60, 32)}, 1, 1},
        {"equal: the later", larger, {M(800, 600, 60, 32), M(800, 600, 60, 32)}, 1, 1},
        {"current is sticky", larger, {M(1024, 768, 60, 32), M(1024, 768, 60, 8)}, 1, 0},
        {"lower refresh passed over", larger, {M(800, 600, 75, 32), M(800, 600, 60, 32)}, 1, 0},
        {"unsafe avoided", larger, {M(800, 600, 60, 32), M(800, 600, 60, 32, kDTModeUnsafe)}, 1, 0},
        {"unsafe when asked", unsafeAsked, {M(800, 600, 60, 32), M(800, 600, 60, 32, kDTModeUnsafe)}, 1, 1},
        {"stretched avoided", larger, {M(800, 600, 60, 32), M(800, 600, 60, 32, kDTModeStretched)}, 1, 0},
        {"refresh 0 passes any range", narrow, {M(800, 600, 0, 32)}, 1, 0},
        {"width range", narrow, {M(640, 480, 60, 32), M(1024, 768, 60, 32)}, 0, 0},
        {"depth must meet", DT_DisplayModeCriteria{0, 0, 0, 0, 0, 0, 16, 0, 0, 0}, {M(640, 480, 60, 40)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 99 must be overwritten even when nothing is found, since those cases expect an index
        // of 0 along with the result 0.
        uint32_t index = 99;
        EXPECT_EQ(DT_DisplayFindMode(0, &c.criteria, c.modes.data(), uint32_t(c.modes.size()), &index), c.found);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(Displays, SetModeSwitchesAndTheDeviceFollows) {
    const uint32_t id = Main(EightBit());
    // Asking for the mode already in use succeeds without touching the hardware, as the switch
    // count of 0 confirms.
    EXPECT_EQ(DT_DisplaySetMode(0, 1, 1, 0, 0), kTSNoError);  // the current mode: nothing
    EXPECT_EQ(SysVirtualDisplaySwitches(id), 0);
    EXPECT_EQ(DT_DisplaySetMode(0, 77, 1, 0, 0), kTSErrNotFound);
    // Mode 3 is 800 x 600 at 8 bits, but the depth argument asks for 32, so the entry of the same
    // size at that depth, id 4, is chosen instead.
    ASSERT_EQ(DT_DisplaySetMode(0, 3, 1, 32, 1), kTSNoError);
    EXPECT_EQ(SysVirtualDisplaySwitches(id), 1);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.modeID, 4u);  // the 32-bit entry of that size
    EXPECT_EQ(info.bitsPerPixel, 32u);
    EXPECT_EQ(Of(info.bounds), (std::vector<int32_t>{0, 0, 800, 600}));
    EXPECT_EQ(SysDeviceMain()->rect.right, 800);
    EXPECT_EQ(SysDeviceMain()->depth, 32);
    EXPECT_EQ(DT_DisplaySetMode(0, 0, 0, 16, 1), kTSErrNotFound);  // no 16-bit mode of that size
    SysVirtualDisplayConfig refusing = EightBit();
    refusing.refuseSwitch = true;
    // The same modes again, on a screen that turns down the switch: mode 2 exists, so the result
    // is a system error and not "not found".
    Main(refusing);
    EXPECT_EQ(DT_DisplaySetMode(0, 2, 1, 0, 0), kDTErrSystem);
}

TEST_F(Displays, PaletteRoundTripAndCycling) {
    Main(EightBit());
    DT_Palette p{};
    p.count = 256;
    // The fields run alpha, red, green, blue. Red equals the index, so after cycling an entry's
    // red tells where it came from.
    for (uint32_t i = 0; i < 256; ++i) p.colors[i] = DT_Color{255, uint8_t(i), uint8_t(255 - i), 255};
    ASSERT_EQ(DT_DisplaySetColors(0, &p), kTSNoError);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.flags & kDTDisplayPalette, uint32_t(kDTDisplayPalette));
    ASSERT_EQ(info.palette.count, 256u);
    // Steps of 51 land on both ends, 0 and 255, as well as on points between.
    for (uint32_t i = 0; i < 256; i += 51) {
        EXPECT_EQ(info.palette.colors[i].red, i);
        EXPECT_EQ(info.palette.colors[i].blue, 255);  // full intensity reads back as 255
    }
    // Moves entries 10 to 13 up by one place and wraps the last to the front: 10 gets 13, 11 gets
    // 10, and 14 lies outside the range and keeps its colour.
    ASSERT_EQ(DT_DisplayCycleColors(0, 10, 4, 1), kTSNoError);
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.palette.colors[10].red, 13);
    EXPECT_EQ(info.palette.colors[11].red, 10);
    EXPECT_EQ(info.palette.colors[13].red, 12);
    EXPECT_EQ(info.palette.colors[14].red, 14);
    // One step back undoes the step above, and four steps in a range of four change nothing, so
    // the loop below must find the original order.
    ASSERT_EQ(DT_DisplayCycleColors(0, 10, 4, -1), kTSNoError);
    ASSERT_EQ(DT_DisplayCycleColors(0, 10, 4, 4), kTSNoError);  // a whole turn
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    for (uint32_t i = 9; i < 15; ++i) EXPECT_EQ(info.palette.colors[i].red, i);
    // The range may end exactly at the palette's end, 250 + 6 = 256; one entry more makes 257 and
    // is refused.
    EXPECT_EQ(DT_DisplayCycleColors(0, 250, 6, 1), kTSNoError);
    EXPECT_EQ(DT_DisplayCycleColors(0, 250, 7, 1), kTSErrParam);  // past the palette
    ASSERT_EQ(DT_DisplaySetColors(0, nullptr), kTSNoError);      // the system's palette
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.palette.colors[0].red, 255);
    Main(SysVirtualDefaultDisplay());  // 32 bits: no hardware palette
    EXPECT_EQ(DT_DisplaySetColors(0, &p), kDTErrSystem);
    EXPECT_EQ(DT_DisplayCycleColors(0, 0, 4, 1), kDTErrSystem);
}

// The percentage is the brightness that remains: 0 is black and 100 is the table the screen had
// before fading. Later fades work from that saved table, so a return to 100 must give back the
// base values.
TEST_F(Displays, FadeTable) {
    const uint32_t id = Main(SysVirtualDefaultDisplay());
    const Gamma base = ReadGamma(id);
    ASSERT_EQ(DT_DisplayFade(0, 0, 0, 0), kTSNoError);
    Gamma g = ReadGamma(id);
    for (int i = 0; i < 256; i += 15) EXPECT_EQ(g.r[i], 0.0f);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    // The display pointer leads to the live record, not a copy, so the checks further down see its
    // changes without another DT_DisplayGetInfo.
    EXPECT_EQ(info.display->faded, 1);
    ASSERT_EQ(DT_DisplayFade(0, 100, 0, 0), kTSNoError);
    g = ReadGamma(id);
    for (int i = 0; i < 256; i += 15) EXPECT_FLOAT_EQ(g.g[i], base.g[i]);
    EXPECT_EQ(info.display->faded, 0);
    // Without the linear flag the fade is eased: halfway is squared, 0.5 * 0.5 = 0.25, so the
    // brightest entry falls from 1 to 0.75. The linear fade below gives 0.5 for the same
    // percentage.
    ASSERT_EQ(DT_DisplayFade(0, 50, 0, 0), kTSNoError);  // curved: a quarter of the way
    EXPECT_NEAR(ReadGamma(id).b[255], 0.75f, 1e-5);
    ASSERT_EQ(DT_DisplayFade(0, 100, 0, 0), kTSNoError);
    ASSERT_EQ(DT_DisplayFade(0, 50, 20, 1), kTSNoError);  // linear: half
    EXPECT_NEAR(ReadGamma(id).b[255], 0.5f, 1e-5);
    ASSERT_EQ(DT_DisplayFade(0, 100, 0, 0), kTSNoError);
    const DT_Color red{255, 255, 0, 0};
    // A hue scales the original table channel by channel: full red keeps the red curve, and zero
    // green and blue turn those curves black.
    ASSERT_EQ(DT_DisplayFadeToHue(0, &red, 100, 0, 1), kTSNoError);
    g = ReadGamma(id);
    EXPECT_FLOAT_EQ(g.r[200], base.r[200]);
    EXPECT_EQ(g.g[200], 0.0f);
    EXPECT_EQ(g.b[200], 0.0f);
    // Unlike the hue, a colour replaces the curve: at full strength even entry 0, normally black,
    // takes the colour's red, 255 / 256.
    ASSERT_EQ(DT_DisplayFadeToColor(0, &red, 250, 0, 1), kTSNoError);  // percent clamped to 100
    g = ReadGamma(id);
    EXPECT_FLOAT_EQ(g.r[0], 255 / 256.0f);
    EXPECT_EQ(info.display->startGamma, nullptr);  // fade tables freed
}

// A table of 128 samples is stretched to 256 entries: entry 2k takes sample k, and the odd entries
// between take the mean of their neighbours. Entry 20 is sample 10, and entry 21 lies midway
// between samples 10 and 11.
TEST_F(Displays, TransferTablesAreResampled) {
    SysVirtualDisplayConfig c = SysVirtualDefaultDisplay();
    c.gammaSamples = 128;
    Main(c);
    // The internal lookup below works on the record list, so the records are rebuilt for the new
    // screen first.
    ASSERT_EQ(_DT_DisplayLoadDisplays(), kTSNoError);
    DT_GammaTable* t = _DT_GammaGetTable(_DT_DisplayLookup(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 256u);
    const auto sample = [](int k) { return float(k) / 127.0f; };
    EXPECT_FLOAT_EQ(t->red[20], sample(10));
    EXPECT_NEAR(t->red[21], (sample(10) + sample(11)) / 2, 1e-6);
    EXPECT_FLOAT_EQ(t->red[254], sample(127));
    // Entry 255 has no sample after it to average with, so it repeats the last one, 127.
    EXPECT_FLOAT_EQ(t->red[255], sample(127));
    // The caller owns the table it was given and has to release it.
    _DT_GammaDisposeTable(t);
    c.gammaSamples = 0;  // a table of no samples is refused
    Main(c);
    ASSERT_EQ(_DT_DisplayLoadDisplays(), kTSNoError);
    EXPECT_EQ(_DT_GammaGetTable(_DT_DisplayLookup(0)), nullptr);
    // With no table to start from, the fade cannot begin and reports a memory error.
    EXPECT_EQ(DT_DisplayFade(0, 0, 0, 0), kTSErrMemory);
}

TEST_F(Displays, FullScreenEnterSuspendResumeLeave) {
    const uint32_t id = Main(EightBit());
    // A Rect lists top, left, bottom, right, so this window is 200 wide and 100 high.
    const Rect bounds{50, 50, 150, 250};
    WindowRef game = SYS_WindowCreate(&bounds, "game");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(DT_IsMenuBarVisible(), 1);
    WindowRef blanking = nullptr;
    const DT_Color blue{255, 0, 0, 255};
    ASSERT_EQ(DT_FullscreenEnter(0, &blanking, &blue), kTSNoError);
    ASSERT_NE(blanking, nullptr);
    EXPECT_EQ(gDT_Fullscreen, 1);
    EXPECT_EQ(DT_IsMenuBarVisible(), 0);
    EXPECT_EQ(blanking->level, kSysLevelFullScreen);
    EXPECT_EQ(blanking->frame.right - blanking->frame.left, 640);
    EXPECT_EQ(blanking->buffer[0], 0xFF0000FFu);
    EXPECT_EQ(SYS_FrontWindow(), game);  // behind the game's windows
    EXPECT_TRUE(SysRegionIsEmpty(blanking->update));

    ASSERT_EQ(DT_DisplaySetMode(0, 3, 1, 0, 0), kTSNoError);  // the game's full-screen mode
    EXPECT_EQ(blanking->frame.right - blanking->frame.left, 800);
    // If this second entry saved the state anew, it would record mode 3 as the windowed mode, and
    // the suspend below would not return to mode 1.
    ASSERT_EQ(DT_FullscreenEnter(0, nullptr, nullptr), kTSNoError);  // again: keeps the first state
    ASSERT_EQ(DT_FullscreenSuspend(), kTSNoError);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.modeID, 1u);
    EXPECT_EQ(DT_IsMenuBarVisible(), 1);
    EXPECT_FALSE(blanking->visible);
    // By now the screen is back in mode 1. Saving again would overwrite the suspended mode 3 and
    // leave the resume with nothing to return to, hence the check that it still says 3.
    EXPECT_EQ(DT_FullscreenSuspend(), kTSNoError);  // a second suspend changes nothing
    EXPECT_EQ(info.display->savedSuspended.modeID, 3u);
    ASSERT_EQ(DT_FullscreenResume(), kTSNoError);
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.modeID, 3u);
    EXPECT_TRUE(blanking->visible);
    EXPECT_EQ(DT_IsMenuBarVisible(), 0);
    EXPECT_EQ(info.display->savedSuspended.palette, nullptr);  // freed after use
    EXPECT_EQ(DT_FullscreenResume(), kTSNoError);  // not suspended: nothing

    // Leaving disposes of the blanking window, so from here on the test's pointer may only be
    // handed to the liveness check and not be followed.
    ASSERT_EQ(DT_FullscreenLeave(), kTSNoError);
    EXPECT_FALSE(SysWindowIsLive(blanking));
    EXPECT_EQ(gDT_BlankingWindow, nullptr);
    EXPECT_EQ(gDT_Fullscreen, 0);
    EXPECT_EQ(DT_IsMenuBarVisible(), 1);
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.modeID, 1u);
    EXPECT_EQ(info.display->captured, 0);
    EXPECT_EQ(info.display->savedWindowed.palette, nullptr);
    EXPECT_GE(SysVirtualDisplaySwitches(id), 3);
    SYS_WindowDispose(game);
}

// The checks use the second screen, so restoring the main screen alone would not pass. Both its
// mode and its transfer table have been changed before the clean-up runs.
TEST_F(Displays, QuitProcedureRestoresModesAndGamma) {
    SysVirtualDisplayConfig second = EightBit();
    second.left = 640;
    ids = SysVirtualDisplaysSet({EightBit(), second});
    const Gamma base = ReadGamma(ids[1]);
    ASSERT_EQ(DT_FullscreenEnter(DT_DisplayRef(-1), nullptr, nullptr), kTSNoError);  // every screen
    for (DT_Display* d = gDT_DisplayList; d; d = d->next) EXPECT_EQ(d->captured, 1);
    ASSERT_EQ(DT_DisplaySetMode(ids[1], 4, 1, 0, 0), kTSNoError);
    ASSERT_EQ(DT_DisplayFade(DT_DisplayRef(-1), 0, 0, 0), kTSNoError);
    EXPECT_EQ(ReadGamma(ids[1]).g[100], 0.0f);
    // Called directly in place of a real quit. The fixture's TearDown leaves full screen once more
    // afterwards, so leaving twice must do no harm.
    _DT_DisplayCleanup();
    EXPECT_EQ(gDT_Fullscreen, 0);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(ids[1], &info), kTSNoError);
    EXPECT_EQ(info.modeID, 1u);
    EXPECT_FLOAT_EQ(ReadGamma(ids[1]).g[100], base.g[100]);
}

TEST_F(Displays, FixedScreensAreNeitherCapturedNorFaded) {
    SysVirtualDisplayConfig fixed = SysVirtualDefaultDisplay();
    // A fixed screen reports no gamma support. A fade addressed to all screens skips it and
    // succeeds, while one that names it is an error, because the request cannot be carried out.
    fixed.fixed = true;
    const uint32_t id = Main(fixed);
    DT_DisplayInfo info;
    ASSERT_EQ(DT_DisplayGetInfo(0, &info), kTSNoError);
    EXPECT_EQ(info.flags & kDTDisplayGamma, 0u);
    EXPECT_EQ(DT_DisplayFade(DT_DisplayRef(-1), 0, 0, 0), kTSNoError);  // no screen concerned
    EXPECT_EQ(DT_DisplayFade(id, 0, 0, 0), kDTErrSystem);               // named: refused
    EXPECT_EQ(info.display->startGamma, nullptr);
}

TEST_F(Displays, ScreenshotShowsWindowsAndMenuBar) {
    const uint32_t id = Main(SysVirtualDefaultDisplay());
    // Top 100, left 200, bottom 140, right 260: 60 wide and 40 high, which is the pixel count the
    // fill loop uses.
    const Rect bounds{100, 200, 140, 260};
    WindowRef w = SYS_WindowCreate(&bounds, "shot");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 60 * 40; ++i) w->buffer[i] = 0xFF00FF00u;
    const std::string path = ::testing::TempDir() + "display_shot.png";
    ASSERT_TRUE(SysVirtualDisplayScreenshot(id, path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The format has to be set between the two libpng calls: the first reads the header, and
    // PNG_IMAGE_SIZE depends on the format for its bytes per pixel, 3 here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng pack the rows without gaps, which the pixel lookup below
    // counts on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(image.width, 1024u);
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * 1024 + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(210, 110), 0x00FF00u);
    EXPECT_EQ(at(500, 10), 0xEEEEEEu);  // the menu bar
    // Below the menu bar and outside the window, so the bare black desktop shows.
    EXPECT_EQ(at(500, 30), 0x000000u);
    std::remove(path.c_str());
    SYS_WindowDispose(w);
}

TEST_F(Displays, MissingFullScreenServiceFailsTheSetUp) {
    // The set-up looks up its services once and remembers success in this flag. Clearing it forces
    // a new lookup, which then meets the null entry registered next.
    gDT_Preflighted = 0;
    SysSymbolRegister("QuickTime.framework", "BeginFullScreen", nullptr);
    EXPECT_EQ(DT_DisplayList(nullptr, nullptr), 0u);
    DT_DisplayInfo info;
    EXPECT_EQ(DT_DisplayGetInfo(0, &info), kTSErrMemory);
    // With the set-up failed, the queries still give usable answers: no screens, a visible menu
    // bar and a null device.
    EXPECT_EQ(DT_IsMenuBarVisible(), 1);
    EXPECT_EQ(DT_DisplayGetSysScreen(0), nullptr);
    // Puts the service back for the tests that follow. The flag is not cleared again, so the next
    // call shows that a failed set-up is retried rather than remembered.
    SysFullScreenRegister();
    EXPECT_EQ(DT_DisplayList(nullptr, nullptr), 1u);
}

}  // namespace

namespace {

// Surfaces follow their screens: a mode switch resizes a screen surface that follows the
// screen, and a window moved to another screen gets a store made for that screen.
TEST_F(Displays, SurfacesFollowTheirScreens) {
    SysVirtualDisplayConfig right = EightBit();
    right.left = 640;
    right.current = 1;  // 640 x 480 at 32 bits
    ids = SysVirtualDisplaysSet({EightBit(), right});
    DT_Surface screen = DT_SurfaceCreateFromScreen(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(_DT_SurfaceGetImage(screen)->depth, 8);
    ASSERT_EQ(DT_DisplaySetMode(ids[0], 3, 1, 0, 0), kTSNoError);  // 800 x 600
    uint8_t changed = 0;
    ASSERT_EQ(DT_SurfaceCheck(screen, &changed), kTSNoError);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Of(_DT_SurfaceGetImage(screen)->bounds), (std::vector<int32_t>{0, 0, 800, 600}));
    DT_SurfaceDispose(screen);
    // Makes the main screen 640 wide again, so that x = 700, where the window moves next, lies
    // beyond its right edge.
    ASSERT_EQ(DT_DisplaySetMode(ids[0], 1, 1, 0, 0), kTSNoError);

    const Rect bounds{10, 10, 50, 70};
    WindowRef w = SYS_WindowCreate(&bounds, "mover");
    ASSERT_NE(w, nullptr);
    // The draw method is a global that is changed just for this one creation and put back at once,
    // so other surfaces do not pick it up.
    const int32_t saved = gDrawMethod;
    gDrawMethod = 0;
    DT_Surface surface = DT_SurfaceCreateFromWindow(w);
    gDrawMethod = saved;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(_DT_SurfaceGetImage(surface)->depth, 8);
    SysWindowMove(w, 700, 10);
    DT_ImageInfo info;
    uint8_t rebuilt = 0;
    // Nothing told the surface about the move. The lock itself notices that the window is on
    // another screen and replaces the 8-bit store with a 32-bit one, reporting this through
    // rebuilt; a caller must then drop pointers from earlier locks.
    ASSERT_EQ(DT_ImageLock(surface, nullptr, &info, &rebuilt), kTSNoError);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(info.depth, 32);
    DT_ImageUnlock(surface, nullptr);
    EXPECT_EQ(DT_PeekAtSysScreen(surface), DT_DisplayGetSysScreen(ids[1]));
    DT_SurfaceDispose(surface);
    SYS_WindowDispose(w);
}

}  // namespace

namespace {

// Fails without writing to its outputs. The pointer travels as void*, so the compiler cannot check
// it, and the parameters must match what the caller expects.
int32_t RefuseFullScreen(void**, GDHandle, int16_t*, int16_t*, WindowRef*, RGBColor*, int32_t) { return -108; }

TEST_F(Displays, FullScreenWithoutABlankingWindow) {
    Main(EightBit());
    // Passing no window pointer means none is made, and suspend, resume and leave must then cope
    // with a null gDT_BlankingWindow.
    ASSERT_EQ(DT_FullscreenEnter(0, nullptr, nullptr), kTSNoError);
    EXPECT_EQ(gDT_BlankingWindow, nullptr);
    EXPECT_EQ(DT_FullscreenSuspend(), kTSNoError);
    EXPECT_EQ(DT_FullscreenResume(), kTSNoError);
    EXPECT_EQ(DT_FullscreenLeave(), kTSNoError);

    // A full-screen service that refuses: -7300, the screen stays captured until left.
    SysSymbolRegister("QuickTime.framework", "BeginFullScreen", reinterpret_cast<void*>(RefuseFullScreen));
    gDT_Preflighted = 0;
    // A non-null marker, to show that a failed entry writes null rather than leaving the caller's
    // variable as it was.
    WindowRef blanking = reinterpret_cast<WindowRef>(uintptr_t(1));
    EXPECT_EQ(DT_FullscreenEnter(0, &blanking, nullptr), kDTErrSystem);
    EXPECT_EQ(blanking, nullptr);
    EXPECT_EQ(_DT_DisplayLookup(0)->captured, 1);
    // The failed entry does not undo itself: full screen still counts as active, so the caller has
    // to leave it to release the screen.
    EXPECT_EQ(gDT_Fullscreen, 1);
    EXPECT_EQ(DT_FullscreenLeave(), kTSNoError);
    EXPECT_EQ(_DT_DisplayLookup(0)->captured, 0);
    // The symbol table and the flag outlive this test. Clearing the flag makes the next set-up
    // look up the restored service instead of keeping the refusing one.
    SysFullScreenRegister();
    gDT_Preflighted = 0;
}

}  // namespace
