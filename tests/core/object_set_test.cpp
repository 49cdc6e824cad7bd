/*
 * Drives the ObjectManager hash set through its stages: empty, a single slot inside the record, a
 * 997-slot table and larger ones. Preflight makes room or rebuilds the table and is called before
 * an insert; insert itself reports nothing. Slots holding 0 are empty and slots holding 0xFFFFFFFF
 * were removed, which decides where a search may stop. The flag field serves both as the single
 * slot and as the request for a rebuild.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/sys_memory.h"
#include "tessera/core.h"

namespace {

// A zeroed record whose table is freed at the end.
class ObjectSetTest : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&set, 0, sizeof set); }
    // In the single-slot stage the table points into the record itself, so only a table from the
    // heap may be freed.
    void TearDown() override {
        if (set.table != &set.flag) MemoryDeallocate(set.table);
    }

    void Add(uint32_t value) {
        ASSERT_EQ(ObjectManagerPreflight(&set), 0);
        ObjectManagerInsert(&set, value);
    }

    uint32_t RemovedSlots() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < set.capacity; ++i) n += set.table[i] == 0xFFFFFFFFu;
        return n;
    }

    ObjectManager set;
};

// The sizes follow 997 * 4 + 3 = 3991 and 3991 * 4 + 3 = 15967. With 250 values the count has
// passed 997 / 4 = 249, so the next preflight grows the table.
TEST_F(ObjectSetTest, GrowsFromNothingTo997ThenTimesFourPlusThree) {
    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    EXPECT_EQ(set.capacity, 997u);
    for (uint32_t v = 1; v <= 250; ++v) ObjectManagerInsert(&set, v * 7919);
    EXPECT_EQ(set.count, 250u);
    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    EXPECT_EQ(set.capacity, 3991u);
    for (uint32_t v = 251; v <= 1000; ++v) Add(v * 7919);
    EXPECT_EQ(set.capacity, 15967u);  // grew once the count reached 3991 / 4
    for (uint32_t v = 1; v <= 1000; ++v) ASSERT_TRUE(ObjectManagerLookup(&set, v * 7919)) << v;
    EXPECT_FALSE(ObjectManagerLookup(&set, 1001 * 7919));
    EXPECT_EQ(set.count, 1000u);
}

TEST_F(ObjectSetTest, SingleSlotStageKeepsItsValueThroughTheRebuild) {
    // The first table can't be allocated. Preflight reports that, yet leaves a usable set whose
    // one slot is the flag field.
    SysMemoryFailAfter(1);
    EXPECT_EQ(ObjectManagerPreflight(&set), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(set.capacity, 1u);
    EXPECT_EQ(set.table, &set.flag);
    ObjectManagerInsert(&set, 42);
    EXPECT_TRUE(ObjectManagerLookup(&set, 42));
    EXPECT_FALSE(ObjectManagerLookup(&set, 43));
    EXPECT_FALSE(ObjectManagerRemove(&set, 42));  // a single slot removes nothing
    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    EXPECT_EQ(set.capacity, 997u);
    // The flag has to be 0 again once the value has moved to the real table, since it now means a
    // rebuild request.
    EXPECT_EQ(set.flag, 0u);
    EXPECT_TRUE(ObjectManagerLookup(&set, 42));

    // A failed growth leaves the set as it was.
    for (uint32_t v = 1; v < 249; ++v) ObjectManagerInsert(&set, v);
    // 42 is inserted a second time by the loop, so the count is 1 + 248 = 249, just enough to ask
    // for growth. The old table must survive the failed allocation.
    uint32_t* before = set.table;
    SysMemoryFailAfter(1);
    EXPECT_EQ(ObjectManagerPreflight(&set), kTSErrMemory);
    SysMemoryFailAfter(0);
    EXPECT_EQ(set.table, before);
    EXPECT_EQ(set.capacity, 997u);
    EXPECT_TRUE(ObjectManagerLookup(&set, 42));
}

TEST_F(ObjectSetTest, DuplicatesAreCountedAndRemovedOneAtATime) {
    Add(5);
    Add(5);
    // 5 + 997 = 1002, and 1002 modulo 997 is 5 again.
    Add(5 + 997);  // collides with 5
    EXPECT_EQ(set.count, 3u);
    EXPECT_TRUE(ObjectManagerRemove(&set, 5));
    EXPECT_TRUE(ObjectManagerLookup(&set, 5));
    EXPECT_TRUE(ObjectManagerRemove(&set, 5));
    EXPECT_FALSE(ObjectManagerLookup(&set, 5));
    EXPECT_FALSE(ObjectManagerRemove(&set, 5));
    EXPECT_TRUE(ObjectManagerLookup(&set, 5 + 997));  // found past the removed slots
    EXPECT_EQ(set.count, 1u);
}

TEST_F(ObjectSetTest, TheTwoMarkerValuesAreNeverStored) {
    // Both values mark slot states, so storing one would make a used slot look empty or removed.
    // Insert drops them without counting.
    Add(0);
    Add(0xFFFFFFFFu);
    EXPECT_EQ(set.count, 0u);
    EXPECT_FALSE(ObjectManagerLookup(&set, 0));
    EXPECT_FALSE(ObjectManagerLookup(&set, 0xFFFFFFFFu));
    EXPECT_FALSE(ObjectManagerRemove(&set, 0));
    EXPECT_FALSE(ObjectManagerRemove(&set, 0xFFFFFFFFu));
    EXPECT_FALSE(ObjectManagerLookup(nullptr, 1));
    EXPECT_EQ(ObjectManagerPreflight(nullptr), kTSErrParam);
}

// Inserting and removing one value per slot leaves no empty slot behind.
TEST_F(ObjectSetTest, LookupEndsWhenEverySlotWasRemoved) {
    // The values 1 to 997 have different remainders modulo 997, so each uses up its own slot. The
    // count is back at 0 after each removal, which keeps preflight from growing the table.
    for (uint32_t v = 1; v <= 997; ++v) {
        Add(v);
        ASSERT_TRUE(ObjectManagerRemove(&set, v));
    }
    ASSERT_EQ(set.capacity, 997u);
    ASSERT_EQ(RemovedSlots(), 997u);
    EXPECT_EQ(set.flag, 0u);
    // No empty slot is left to end the search, so it has to stop by itself after going through the
    // table.
    EXPECT_FALSE(ObjectManagerLookup(&set, 12345));
    EXPECT_FALSE(ObjectManagerRemove(&set, 500));
    EXPECT_EQ(set.flag & 0xFFu, 1u);  // the long search asks for a rebuild

    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    EXPECT_EQ(set.capacity, 997u);  // same size, removed slots dropped
    EXPECT_EQ(RemovedSlots(), 0u);
    EXPECT_EQ(set.flag, 0u);
    Add(12345);
    EXPECT_TRUE(ObjectManagerLookup(&set, 12345));
}

TEST_F(ObjectSetTest, LongProbesTriggerARebuildThatKeepsEveryValue) {
    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    std::multiset<uint32_t> held;
    // 3 + 997 * k always leaves 3, so each insert has to probe further than the one before. 18
    // values are far below the growth limit of 249, so the new table can only come from the
    // rebuild request.
    for (uint32_t k = 1; k <= 18; ++k) {  // all land on slot 3
        ObjectManagerInsert(&set, 3 + 997 * k);
        held.insert(3 + 997 * k);
    }
    EXPECT_EQ(set.flag & 0xFFu, 1u);
    uint32_t* before = set.table;
    ASSERT_EQ(ObjectManagerPreflight(&set), 0);
    EXPECT_EQ(set.capacity, 997u);
    EXPECT_NE(set.table, before);
    EXPECT_EQ(set.flag, 0u);
    for (uint32_t v : held) EXPECT_TRUE(ObjectManagerLookup(&set, v)) << v;
    EXPECT_EQ(set.count, 18u);
}

}  // namespace
