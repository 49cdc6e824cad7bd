// The stack-walking aids: the chain of return addresses and the symbol of an address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "tessera/core.h"

namespace {

struct Walk {
    uintptr_t addresses[64];
    int32_t count = -1;
    uintptr_t expected[3];  // return addresses into Level2, Level1 and the test
};

// Each level stores its own return address and does work after its call, so no
// call becomes a tail call.
__attribute__((noinline)) void Level3(Walk* walk, int32_t capacity) {
    walk->expected[0] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    StackCrawler(walk->addresses, capacity, &walk->count);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Level2(Walk* walk, int32_t capacity) {
    walk->expected[1] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    Level3(walk, capacity);
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void Level1(Walk* walk, int32_t capacity) {
    walk->expected[2] = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    Level2(walk, capacity);
    asm volatile("" ::: "memory");
}

}  // namespace

TEST(StackCrawler, ReturnsTheCallersChainInnermostFirst) {
    Walk walk;
    Level1(&walk, 64);
    ASSERT_GE(walk.count, 4);
    // The first address returns into Level3, just after its call.
    const auto level3 = reinterpret_cast<uintptr_t>(&Level3);
    EXPECT_GT(walk.addresses[0], level3);
    EXPECT_LT(walk.addresses[0], level3 + 4096);  // instrumented builds make it longer
    EXPECT_EQ(walk.addresses[1], walk.expected[0]);
    EXPECT_EQ(walk.addresses[2], walk.expected[1]);
    EXPECT_EQ(walk.addresses[3], walk.expected[2]);
}

TEST(StackCrawler, StopsAtTheCapacity) {
    Walk walk;
    std::memset(walk.addresses, 0xAB, sizeof walk.addresses);
    Level1(&walk, 2);
    EXPECT_EQ(walk.count, 2);
    EXPECT_EQ(walk.addresses[1], walk.expected[0]);
    EXPECT_EQ(walk.addresses[2], uintptr_t(0xABABABABABABABABull));

    Level1(&walk, 0);
    EXPECT_EQ(walk.count, 0);
}

TEST(StackCrawler, EndsWithinAThreadsOwnStack) {
    Walk walk;
    // The thread's outer frames come from code without frame pointers: the walk must
    // stop there, inside the stack.
    std::thread([&walk] {
        Level1(&walk, 64);
        asm volatile("" ::: "memory");
    }).join();
    ASSERT_GE(walk.count, 3);
    EXPECT_LT(walk.count, 64);
    EXPECT_EQ(walk.addresses[2], walk.expected[1]);
    EXPECT_EQ(walk.addresses[3], walk.expected[2]);
}

TEST(StackPrinter, NamesTheFunctionHoldingAnAddress) {
    char name[256];
    uintptr_t offset = 99;
    StackPrinter(reinterpret_cast<uintptr_t>(&bsearch) + 5, name, &offset);
    EXPECT_STREQ(name, "bsearch");
    EXPECT_EQ(offset, 5u);
}

TEST(StackPrinter, UnknownAddressGivesEmptyNameAndNoOffset) {
    char name[256] = "junk";
    uintptr_t offset = 99;
    StackPrinter(16, name, &offset);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(offset, 0u);
}
