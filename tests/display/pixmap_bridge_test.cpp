// Pixel maps and the temporary image records made over them; surfaces in their shapes.
#include <gtest/gtest.h>

#include "display_fixtures.h"
#include "platform/sys_color_table.h"
#include "platform/sys_device.h"
#include "platform/sys_pixmap.h"
#include "tessera/internal/display.h"

namespace {

// Covers the ways between pixel maps and images: maps made directly at each depth, a map wrapped
// in a temporary image, and a map taken out of an image and then put in a world. The surface test
// looks at the other sharing, where context, image and printer records hang on one handle and go
// with one dispose. Ownership decides the order of the calls, as a wrapped map is still disposed
// by its holder.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

TEST(PixMap, FieldsByDepth) {
    struct Case {
        int32_t depth;
        int32_t width;
        int32_t rowBytes;
        int16_t cmpCount, cmpSize;
        uint32_t seed;  // of the table a direct map makes; 0 for indexed maps
    };
    // Rows round up to 32 bytes from whole bytes: 257 pixels of 1 bit need 33 bytes and get 64,
    // while 7 pixels of 4 bits need 4 and get 32.
    for (const Case& c : {Case{1, 257, 64, 1, 1, 0}, Case{4, 7, 32, 1, 4, 0},
                          Case{8, 40, 64, 1, 8, 0}, Case{16, 3, 32, 3, 5, 15},
                          Case{32, 9, 64, 3, 8, 24}}) {
        SCOPED_TRACE(c.depth);
        // The order is top, left, bottom, right, so this is two rows starting at column 1.
        const Rect bounds = {2, 1, 4, int16_t(1 + c.width)};
        PixMapHandle map = DT_CreateMacPixMap(&bounds, c.depth, nullptr, 0);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->rowBytes, c.rowBytes);
        EXPECT_EQ(map->rowFlags, kSysPixMapMarker);
        EXPECT_EQ(map->pixelSize, c.depth);
        EXPECT_EQ(map->cmpCount, c.cmpCount);
        EXPECT_EQ(map->cmpSize, c.cmpSize);
        EXPECT_EQ(map->hRes, 0x480000u);
        ASSERT_NE(map->pmTable, nullptr);
        if (c.seed) {
            // The expected seed is the number of colour bits: 3 * 5 = 15 and 3 * 8 = 24.
            EXPECT_EQ(map->pmTable->seed, c.seed);
            // The size field holds the last index, not the count: 1 means two entries, and an
            // 8-bit map has 255.
            EXPECT_EQ(map->pmTable->size, 1);
        } else {
            EXPECT_EQ(map->pmTable->size, (1 << c.depth) - 1);
            EXPECT_EQ(map->pmTable->table[0].rgb.red, 0xFFFF);  // white first
        }
        DT_DisposeMacPixMap(map);
    }
    const Rect bounds = {0, 0, 1, 1};
    // 24 is a valid image format, stored in 4 bytes, but it is not a depth for a pixel map.
    EXPECT_EQ(DT_CreateMacPixMap(&bounds, 24, nullptr, 0), nullptr);
    const Rect inverted = {0, 5, 1, 4};
    EXPECT_EQ(DT_CreateMacPixMap(&inverted, 8, nullptr, 0), nullptr);
    DT_DisposeMacPixMap(nullptr);
}

TEST(PixMap, StuffedImageDescribesTheMapAndStripKeepsIt) {
    const Rect bounds = {0, 0, 3, 5};
    PixMapHandle map = DT_CreateMacPixMap(&bounds, 16, nullptr, 0);
    ASSERT_NE(map, nullptr);
    // The temporary image is built in this block, so it is not disposed and must not be used after
    // the block is filled again below.
    DT_StuffedImage block;
    DT_Image stuffed = _DT_StuffMacPixMap(map, &block);
    ASSERT_NE(stuffed, nullptr);
    // A 16-bit map counts as having no alpha, stamp 0x555, whereas image format 16 has one alpha
    // bit and stamp 0x1555.
    EXPECT_EQ(DT_ImageGetStamp(stuffed), 0x555u);
    DT_ImageInfo info;
    ASSERT_EQ(DT_ImageLock(stuffed, nullptr, &info, nullptr), 0);
    // The same address shows that the pixels are shared with the map, not copied.
    EXPECT_EQ(info.baseAddress, map->baseAddr);
    EXPECT_EQ(info.bounds.right, 5);
    DT_ImageUnlock(stuffed, nullptr);

    // An image's pixel map outlives its surface once stripped.
    const DT_Rect r = DT_GetRect(0, 0, 4, 4);
    DT_Image image = DT_ImageCreate(&r, 8, nullptr);
    ASSERT_NE(image, nullptr);
    // From here the map belongs to the caller, and the image handle is not used again.
    PixMapHandle own = _DT_StripMacPixMap(image);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->pmTable->table[255].rgb.red, 0);
    DT_Image again = _DT_StuffMacPixMap(own, &block);
    DT_Palette p;
    ASSERT_EQ(DT_ImageGetPalette(again, &p), &p);
    EXPECT_EQ(p.count, 256u);
    EXPECT_EQ(p.colors[0].alpha, 0);  // a stuffed palette carries no alpha
    GWorldPtr world = _DT_MacPixMapToMacGWorld(own);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(GetGWorldPixMap(world), own);
    DisposeGWorld(world);
    DT_DisposeMacPixMap(own);
    DT_DisposeMacPixMap(map);
}

TEST(PixMap, DeepestScreenMeetsTheRectangle) {
    GDHandle main = DT_FindDeepestScreen(nullptr);
    ASSERT_NE(main, nullptr);
    const DT_Rect inside = DT_GetRect(10, 10, 20, 20), beyond = DT_GetRect(5000, 0, 6000, 10);
    EXPECT_EQ(DT_FindDeepestScreen(&inside), main);
    EXPECT_EQ(DT_FindDeepestScreen(&beyond), nullptr);
    // Each call returns the previous setting, so the pair also leaves temporary memory switched
    // off.
    EXPECT_EQ(DT_MacUseTempMem(1), 0);
    EXPECT_EQ(DT_MacUseTempMem(0), 1);
}

int gContextsDisposed = 0;
void CountContextDispose(DT_ContextRecord*) { ++gContextsDisposed; }

TEST(Surface, ShapesShareOneHandle) {
    DT_ContextRecord* context = nullptr;
    DT_ImageRecord* image = nullptr;
    DT_PrinterRecord* printer = nullptr;
    const DT_SurfaceRoles saved = gDT_SurfaceRoles;
    // The counting hook replaces the real one because the port set below is not a real port and
    // must not reach code that would release it.
    gDT_SurfaceRoles.contextDispose = CountContextDispose;
    DT_Surface surface = _DT_SurfaceCreate(&context, nullptr, &image);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(context->head.surface, surface);
    EXPECT_EQ(image->head.owner, surface);
    EXPECT_EQ(_DT_SurfaceGetImage(surface), image);
    EXPECT_EQ(_DT_ContextGetContext(surface), context);
    EXPECT_EQ(_DT_SurfaceGetPrinter(surface), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % alignof(max_align_t), 0u);
    context->port = reinterpret_cast<CGrafPtr>(context);  // any non-null port
    EXPECT_EQ(DT_PeekAtSysContext(surface), context->port);
    // Creating a context and an image together marks the image as one that is drawn to through a
    // port.
    EXPECT_TRUE(image->flags & (1u << kDTImagePortDrawing));
    // Disposing through the image call also ends the context, which the counter shows.
    EXPECT_EQ(DT_ImageDispose(surface), 0);
    EXPECT_EQ(gContextsDisposed, 1);

    DT_Surface alone = _DT_SurfaceCreate(nullptr, &printer, nullptr);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(printer->head.surfaceAgain, alone);
    // Image queries on a surface without an image answer false and 0.
    EXPECT_FALSE(DT_ImageIsLocked(alone));
    EXPECT_EQ(DT_ImageGetStamp(alone), 0u);
    EXPECT_EQ(DT_SurfaceDispose(alone), 0);
    gDT_SurfaceRoles = saved;
}

}  // namespace
