/*
 * Builds the standard colour tables and hands out the seeds that mark their contents.
 * SysColorTableForDepth takes an empty table from SysColorTableNew, sets its last index and fills
 * it entry by entry. Code that later edits the colours has to call SysColorTableChanged to give
 * the table a new seed.
 */
#include "platform/sys_color_table.h"

#include <atomic>

#include "platform/sys_memory.h"

namespace {

std::atomic<uint32_t> gNextSeed{1024};

void SetEntry(SysColorTable* t, int index, uint8_t r, uint8_t g, uint8_t b) {
    t->table[index].value = static_cast<uint16_t>(index);
    // Multiplying by 257 repeats the byte, so CC becomes CCCC and FF the full FFFF.
    t->table[index].rgb = RGBColor{static_cast<uint16_t>(r * 257u), static_cast<uint16_t>(g * 257u),
                                   static_cast<uint16_t>(b * 257u)};
}

void FillCube(SysColorTable* t) {
    static constexpr uint8_t kLevels[6] = {0xFF, 0xCC, 0x99, 0x66, 0x33, 0x00};
    static constexpr uint8_t kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88,
                                          0x77, 0x55, 0x44, 0x22, 0x11};
    // Red changes slowest: entry 50 takes levels 1, 2 and 2, that is CC, 99, 99. The loop stops
    // before the cube's black corner, which goes to entry 255.
    for (int i = 0; i < 215; ++i) SetEntry(t, i, kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]);
    for (int i = 0; i < 10; ++i) {
        SetEntry(t, 215 + i, kRamp[i], 0, 0);
        SetEntry(t, 225 + i, 0, kRamp[i], 0);
        SetEntry(t, 235 + i, 0, 0, kRamp[i]);
        SetEntry(t, 245 + i, kRamp[i], kRamp[i], kRamp[i]);
    }
    SetEntry(t, 255, 0, 0, 0);
}

}  // namespace

SysColorTable* SysColorTableNew() {
    auto* table = static_cast<SysColorTable*>(SysBlockNew(sizeof(SysColorTable), true));
    if (!table) return nullptr;
    table->seed = SysColorTableNewSeed();
    // Zero would mean one entry in use.
    table->size = -1;
    return table;
}

void SysColorTableDispose(SysColorTable* table) { SysBlockDispose(table); }

uint32_t SysColorTableNewSeed() { return gNextSeed.fetch_add(1, std::memory_order_relaxed); }

void SysColorTableChanged(SysColorTable* table) { table->seed = SysColorTableNewSeed(); }

uint32_t SysColorTableCount(const SysColorTable* table) {
    const int32_t n = int32_t(table->size) + 1;
    return n < 0 ? 0 : n > 256 ? 256 : static_cast<uint32_t>(n);
}

SysColorTable* SysColorTableForDepth(int32_t depth) {
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return nullptr;
    SysColorTable* table = SysColorTableNew();
    if (!table) return nullptr;
    const int count = 1 << depth;
    table->size = static_cast<int16_t>(count - 1);
    if (depth == 8) {
        FillCube(table);
    } else {
        for (int i = 0; i < count; ++i) {
            // Two bits give 255, 170, 85 and 0.
            const auto level = static_cast<uint8_t>(255 - i * 255 / (count - 1));
            SetEntry(table, i, level, level, level);
        }
    }
    return table;
}
