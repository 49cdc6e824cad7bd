// Images: storage sizes and limits, palettes and stamps, nested locks, the colour seed
// check of the first lock, exchanging backing stores, and running out of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "display_fixtures.h"
#include "platform/sys_color_table.h"
#include "platform/sys_memory.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// Follows an image through its life: creation with its limits, palette and stamp, nested locking,
// exchange of storage, a temporary inverse table, and failure at each allocation. Several tests
// change the pixel map or the record directly and then lock, because the first lock is where
// changed colours are read back and a caller's inverse table is dropped. The out-of-memory tests
// arm a global allocation limit and must switch it off again before going on.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

using tstest::Image;

bool SameColor(const DT_Color& a, const DT_Color& b) { return DT_IsColorEqual(&a, &b, 0); }

TEST(Image, RowsAreWholeMultiplesOfThirtyTwoBytesAndZeroed) {
    struct Case {
        int32_t width, format, rowBytes;
    };
    // The pixel bytes are rounded up to 32: 17 pixels of 2 bytes take 34, so the row is 64. A
    // width of 0 gives rows of 0 bytes, not one minimum row.
    for (const Case& c : {Case{3, 32, 32}, Case{9, 8, 32}, Case{33, 8, 64}, Case{16, 16, 32},
                          Case{17, 16, 64}, Case{0, 32, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, format " << c.format);
        // The left edge is negative and the top is 7, so the size has to come from differences:
        // c.width columns and three rows.
        Image image(DT_GetRect(-5, 7, -5 + c.width, 10), c.format);
        ASSERT_NE(image.image, nullptr);
        DT_ImageInfo info;
        ASSERT_EQ(DT_ImageLock(image, nullptr, &info, nullptr), 0);
        EXPECT_EQ(info.rowBytes, c.rowBytes);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info.baseAddress) % 32, 0u);
        const auto* bytes = static_cast<const uint8_t*>(info.baseAddress);
        // The scan covers whole rows, so the padding behind the last pixel must be zero too.
        for (int32_t i = 0; i < c.rowBytes * 3; ++i) ASSERT_EQ(bytes[i], 0) << i;
        DT_ImageUnlock(image, nullptr);
    }
}

TEST(Image, BoundsMustFitSixteenBitsAndThePixelCap) {
    // In the last rectangle both sides fit 16 bits and only the product is too large: 8193 * 8192
    // = 67117056, against a cap of 67108864.
    const DT_Rect refused[] = {
        {0, 0, 32768, 1}, {-32769, 0, 0, 1}, {0, -40000, 1, 0},  // outside 16 bits
        {10, 0, 9, 1},    {0, 1, 1, 0},                          // inverted
        {0, 0, 8193, 8192},                                      // over 2^26 pixels
    };
    for (const DT_Rect& r : refused) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        EXPECT_EQ(DT_ImageCreate(&r, 32, nullptr), nullptr);
    }
    // Empty extents are allowed, and the largest 16-bit bounds are exact.
    Image empty(DT_GetRect(5, 5, 5, 100), 8);
    EXPECT_NE(empty.image, nullptr);
    // This 16 by 16 image touches the greatest right edge and the least top edge that 16 bits can
    // hold.
    Image edge(DT_GetRect(32767 - 16, -32768, 32767, -32768 + 16), 16);
    ASSERT_NE(edge.image, nullptr);
    DT_Rect bounds;
    DT_ImageGetRect(edge, &bounds);
    EXPECT_EQ(bounds.right, 32767);
    // The pixel map below the image is read as well, since its bounds must hold the same extreme
    // without wrapping.
    EXPECT_EQ(DT_PeekAtSysImage(edge)->bounds.top, -32768);
}

TEST(Image, PalettesAndStamps) {
    EXPECT_TRUE(SameColor(gDT_DefaultPalette.colors[0], gDT_ColorWhite));
    EXPECT_EQ(DT_GetColorARGB(gDT_DefaultPalette.colors[1]), 0xFFFFFFCCu);
    EXPECT_EQ(DT_GetColorARGB(gDT_DefaultPalette.colors[215]), 0xFFEE0000u);
    EXPECT_EQ(DT_GetColorARGB(gDT_DefaultPalette.colors[216]), 0xFFDD0000u);
    EXPECT_EQ(DT_GetColorARGB(gDT_DefaultPalette.colors[244]), 0xFF000011u);
    EXPECT_TRUE(SameColor(gDT_DefaultPalette.colors[255], gDT_ColorBlack));
    EXPECT_TRUE(SameColor(gDT_AlphaPalette.colors[0], gDT_ColorWhite));
    EXPECT_TRUE(SameColor(gDT_AlphaPalette.colors[255], gDT_ColorBlack));

    const DT_Rect r = DT_GetRect(0, 0, 2, 2);
    Image a(r, 8), b(r, 8), mask(r, 8, &gDT_AlphaPalette);
    DT_Palette p;
    ASSERT_EQ(DT_ImageGetPalette(a, &p), &p);
    EXPECT_EQ(std::memcmp(&p, &gDT_DefaultPalette, sizeof p), 0);
    // Equal palettes do not mean equal stamps: both images use the default colours, yet each gets
    // its own counter value. The alpha palette is the exception with its fixed 0x8889.
    EXPECT_NE(DT_ImageGetStamp(a), DT_ImageGetStamp(b));
    EXPECT_GE(DT_ImageGetStamp(a), 0x888Au);
    EXPECT_EQ(DT_ImageGetStamp(mask), 0x8889u);

    // Given alpha values survive the trip through the colour table.
    DT_Palette given = {};
    given.count = 2;
    given.colors[0] = DT_GetColor(0x10, 1, 2, 3);
    given.colors[1] = DT_GetColor(0x20, 4, 5, 6);
    Image c(r, 8, &given);
    DT_ImageGetPalette(c, &p);
    EXPECT_EQ(p.count, 2u);
    EXPECT_EQ(DT_GetColorARGB(p.colors[1]), 0x20040506u);

    // A palette passed for a direct format has no effect: the image reports none and keeps the
    // stamp of its format.
    Image direct(r, 32, &gDT_AlphaPalette);
    // The fill pattern makes the clearing visible: on a null return the count and the colours must
    // have been written as zero.
    std::memset(&p, 0xAB, sizeof p);
    EXPECT_EQ(DT_ImageGetPalette(direct, &p), nullptr);
    EXPECT_EQ(p.count, 0u);
    EXPECT_EQ(p.colors[100].red, 0);
    EXPECT_EQ(DT_ImageGetStamp(direct), 0x8888u);
}

TEST(Image, LocksNestAndReachTheMask) {
    const DT_Rect r = DT_GetRect(0, 0, 8, 8);
    Image image(r, 32), mask(r, 8, &gDT_AlphaPalette);
    DT_ImageInfo info;
    // The result tells whether the image is locked. While it is not, the base address is withheld,
    // although the image's other fields are filled in.
    EXPECT_EQ(DT_ImageGetInfo(image, nullptr, &info), 0);
    EXPECT_EQ(info.baseAddress, nullptr);
    EXPECT_EQ(info.image, image.image);
    EXPECT_EQ(info.context, nullptr);

    // Starting at 7 shows that the lock writes the flag even when nothing was rebuilt.
    uint8_t rebuilt = 7;
    ASSERT_EQ(DT_ImageLock(image, mask, &info, &rebuilt), 0);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_NE(info.baseAddress, nullptr);
    EXPECT_NE(info.maskBaseAddress, nullptr);
    EXPECT_EQ(info.maskRowBytes, 32);
    // The second lock takes the image alone, so the image now needs two unlocks and the mask one.
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    DT_ImageUnlock(image, mask);
    EXPECT_FALSE(DT_ImageIsLocked(mask));
    // One lock on the image is left, so its address is still given; the mask's is null because the
    // mask itself is no longer locked.
    EXPECT_EQ(DT_ImageGetInfo(image, mask, &info), 1);
    EXPECT_NE(info.baseAddress, nullptr);
    EXPECT_EQ(info.maskBaseAddress, nullptr);
    DT_ImageUnlock(image, nullptr);
    EXPECT_EQ(DT_ImageGetInfo(image, nullptr, &info), 0);
    EXPECT_EQ(info.baseAddress, nullptr);
    DT_ImageUnlock(image, nullptr);  // one unlock too many leaves it unlocked
    EXPECT_FALSE(DT_ImageIsLocked(image));
    // A single lock must be enough after the surplus unlock, which would fail if the count had
    // gone below zero.
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(DT_ImageIsLocked(image));
    DT_ImageUnlock(image, nullptr);
}

TEST(Image, ChangedColoursAreReadBackAtTheFirstLock) {
    Image image(DT_GetRect(0, 0, 1, 1), 8);
    PixMapHandle map = DT_PeekAtSysImage(image);
    // Colour table channels have 16 bits and the palette keeps the high byte, so 0x3400 is read
    // back as 0x34.
    map->pmTable->table[3].rgb = RGBColor{0x1200, 0x3400, 0x5600};
    // The edit goes straight into the table, so this call has to follow it: the first lock looks
    // at the colour seed to learn of a change.
    SysColorTableChanged(map->pmTable);
    uint8_t rebuilt = 0;
    DT_ImageInfo info;
    ASSERT_EQ(DT_ImageLock(image, nullptr, &info, &rebuilt), 0);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(info.palette->colors[3].green, 0x34);
    // The index takes the top four bits of each channel: 0x12, 0x34 and 0x56 give 1, 3 and 5,
    // hence 0x135.
    EXPECT_EQ(info.inverse[0x135], 3);  // the cell of (0x12, 0x34, 0x56)
    DT_ImageUnlock(image, nullptr);
    // The flag still holds 1 from the first lock, so reading 0 shows that unchanged colours are
    // not rebuilt again.
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, &rebuilt), 0);
    EXPECT_EQ(rebuilt, 0);
    DT_ImageUnlock(image, nullptr);
}

TEST(Image, ReplaceExchangesStorageWithPaletteAndInverse) {
    const DT_Rect small = DT_GetRect(0, 0, 2, 2), large = DT_GetRect(0, 0, 40, 3);
    Image indexed(small, 8), direct(large, 32);
    // Stamp and map are noted before the exchange, so that both can be found again behind the
    // other image afterwards.
    const uint32_t stamp = DT_ImageGetStamp(indexed);
    PixMapHandle indexedMap = DT_PeekAtSysImage(indexed);
    _DT_ImageReplace(indexed, direct);
    EXPECT_TRUE(DT_ImageIsDirect(indexed));
    EXPECT_EQ(DT_PeekAtSysImage(direct), indexedMap);
    EXPECT_EQ(DT_ImageGetStamp(direct), stamp);
    DT_Palette p;
    ASSERT_EQ(DT_ImageGetPalette(direct, &p), &p);
    EXPECT_TRUE(SameColor(p.colors[255], gDT_ColorBlack));
    EXPECT_EQ(_DT_ImageGetImage(direct)->inverse[0], 255);  // black's cell
    EXPECT_EQ(DT_ImageGetPalette(indexed, &p), nullptr);
    DT_Rect bounds;
    // Bounds travel with the storage: the image created 2 wide now reports 40.
    EXPECT_EQ(DT_ImageGetRect(indexed, &bounds)->right, 40);
    EXPECT_EQ(_DT_ImageGetImage(indexed)->head.surface, indexed.image);  // heads stay
}

TEST(Image, CallerInverseGivesWayAtTheNextLock) {
    Image image(DT_GetRect(0, 0, 1, 1), 8);
    DT_ImageRecord* r = _DT_ImageGetImage(image);
    const uint8_t own = r->inverse[0xFFF];  // white's cell
    DT_Palette black = {};
    black.count = 1;
    black.colors[0] = gDT_ColorBlack;
    ASSERT_EQ(_DT_ImageUseCallerInverse(r, &black), 0);
    // The table kept aside must stay the one from before the first call; saving the caller's table
    // over it would leave the lock nothing of the image's own to restore.
    ASSERT_EQ(_DT_ImageUseCallerInverse(r, &black), 0);  // a second one keeps the own table
    EXPECT_EQ(r->inverse[0xFFF], 0);
    // The constant is a bit number, not a mask, hence the shift. The bit marks that a kept table
    // is waiting to be put back.
    EXPECT_TRUE(r->flags & (1u << kDTImageCallerInverse));
    ASSERT_EQ(DT_ImageLock(image, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(r->inverse[0xFFF], own);
    EXPECT_FALSE(r->flags & (1u << kDTImageCallerInverse));
    DT_ImageUnlock(image, nullptr);
    // A limit of 1 makes the very next allocation fail, and 0 removes the limit. The failed call
    // must leave the inverse table as it was.
    SysMemoryFailAfter(1);
    EXPECT_EQ(_DT_ImageUseCallerInverse(r, &black), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(r->inverse[0xFFF], own);
    // Disposing while a caller's table is in place frees the kept one.
    ASSERT_EQ(_DT_ImageUseCallerInverse(r, &black), 0);
}

TEST(Image, CreationFailsCleanlyAtEveryAllocation) {
    // Surface, colour table, pixel map record and pixels run out in turn (a direct image
    // makes its two-entry table after the record); leaks show under the sanitizer build.
    const DT_Rect r = DT_GetRect(0, 0, 16, 16);
    for (int32_t format : {8, 32}) {
        uint32_t firstSuccess = 0;
        // Each turn lets n - 1 allocations through and fails the next. The loop ends at the first
        // success, and the bound of 8 stops it if creation never succeeds.
        for (uint32_t n = 1; n <= 8 && !firstSuccess; ++n) {
            SysMemoryFailAfter(n);
            DT_Image image = DT_ImageCreate(&r, format, nullptr);
            SysMemoryFailAfter(0);
            if (image) firstSuccess = n;
            // Failed attempts pass null here, which dispose must accept.
            DT_ImageDispose(image);
        }
        // Four allocations are needed for either format, so limits 1 to 4 each hit one of them and
        // 5 is the first that hits none. A new allocation in creation changes this number.
        EXPECT_EQ(firstSuccess, 5u) << "format " << format;
    }
}

}  // namespace
