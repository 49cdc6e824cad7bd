/*
 * Exercises the Indirect buffer calls through their results and the bytes they leave behind. The
 * editing tests start from a fresh Buffer, change it and compare its text, which checks size and
 * contents together. Switches for failing or moving memory are global, as is gIndirectBusy, so a
 * test that sets one puts it back before it ends. EditingCalls supplies one table of resizing
 * calls to two tests, one for locked buffers and one for exhausted memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys_memory.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

// Takes the length from the buffer and not from a terminator, so zero bytes would count too. The
// data address is read through the handle on each call, because a resize may have moved the bytes.
std::string Text(Indirect h) { return std::string(*h, IndirectGetSize(h)); }

Indirect Make(const std::string& s) { return IndirectInitialize(s.data(), uint32_t(s.size())); }

// A buffer freed at the end of the test.
struct Buffer {
    // The destructor frees h, so a Buffer must not be copied: both copies would free the same
    // handle.
    explicit Buffer(const std::string& s) : h(Make(s)) {}
    ~Buffer() { IndirectDeallocate(h); }
    Indirect h;
};

TEST(IndirectLife, AllocationsHoldWhatTheySay) {
    Indirect plain = IndirectAllocate(10);
    Indirect clear = IndirectAllocateClear(300);
    Indirect temp = IndirectAllocateTempMem(5);
    Indirect empty = IndirectAllocate(0);
    Indirect copy = Make("hello");
    Indirect twin = IndirectDuplicate(copy);
    ASSERT_TRUE(plain && clear && temp && empty && copy && twin);
    EXPECT_EQ(IndirectGetSize(plain), 10u);
    EXPECT_EQ(std::string(*clear, 300), std::string(300, '\0'));
    EXPECT_EQ(IndirectGetSize(temp), 5u);
    EXPECT_EQ(IndirectGetSize(empty), 0u);
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(Text(twin), "hello");
    EXPECT_NE(*twin, *copy);
    EXPECT_EQ(IndirectDuplicate(nullptr), nullptr);
    for (Indirect h : {plain, clear, temp, empty, copy, twin}) IndirectDeallocate(h);
    IndirectDeallocate(nullptr);
    EXPECT_EQ(IndirectPreflight(0), 0);
    EXPECT_EQ(IndirectPreflight(1000), 0);
}

TEST(IndirectLife, AllocationsFailWithNullWhenMemoryRunsOut) {
    Buffer source("abc");
    std::vector<std::function<Indirect()>> calls = {
        [] { return IndirectAllocate(4); },      [] { return IndirectAllocateClear(4); },
        [] { return IndirectAllocateTempMem(4); }, [] { return IndirectInitialize("ab", 2); },
        [&] { return IndirectDuplicate(source.h); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        // Armed anew for each call, so that every one meets the failure itself and not only the
        // first. Passing 0 after the loop turns the failure off for later tests.
        SysMemoryFailAfter(1);
        EXPECT_EQ(calls[i](), nullptr) << i;
    }
    SysMemoryFailAfter(0);
}

Indirect gKept = nullptr;
uint8_t KeepOne(Indirect h) { return h == gKept; }

TEST(IndirectLife, DeallocateSparesABusyBuffer) {
    Indirect kept = Make("busy");
    Indirect other = Make("free");
    gKept = kept;
    gIndirectBusy = KeepOne;
    IndirectDeallocate(kept);
    IndirectDeallocate(other);  // not busy: freed (ASan would flag a leak otherwise)
    // The hook has to go before the last deallocation, or KeepOne would spare kept once more and
    // it would leak.
    gIndirectBusy = nullptr;
    EXPECT_EQ(Text(kept), "busy");
    IndirectDeallocate(kept);
}

TEST(IndirectState, LockIsAFlagAndSetLockReturnsThePreviousState) {
    Buffer b("x");
    EXPECT_EQ(IndirectGetLock(b.h), 0);
    EXPECT_EQ(IndirectSetLock(b.h, 5), 0);
    EXPECT_EQ(IndirectGetLock(b.h), 1);
    EXPECT_EQ(IndirectSetLock(b.h, 1), 1);
    EXPECT_EQ(IndirectSetLock(b.h, 0), 1);
    EXPECT_EQ(IndirectGetLock(b.h), 0);
    EXPECT_EQ(IndirectGetLock(nullptr), 0);
    EXPECT_EQ(_IndirectValidate(b.h), 0);
}

TEST(IndirectState, SetSizeKeepsTheLeadingBytes) {
    Buffer b("abcdef");
    ASSERT_EQ(IndirectSetSize(b.h, 100000), 0);
    EXPECT_EQ(std::string(*b.h, 6), "abcdef");
    ASSERT_EQ(IndirectSetSize(b.h, 3), 0);
    EXPECT_EQ(Text(b.h), "abc");
    ASSERT_EQ(IndirectSetSize(b.h, 0), 0);
    EXPECT_EQ(IndirectGetSize(b.h), 0u);
}

TEST(IndirectEdit, AppendReplaceInsert) {
    Buffer b("middle");
    Buffer front("<<");
    Buffer empty("");
    // Traced: "middle" becomes "middle>>", then "<<middle>>", then "[<<middle>>". Appending an
    // empty buffer, or a null pointer with length 0, succeeds and changes nothing.
    EXPECT_EQ(IndirectAppendData(b.h, ">>", 2), 0);
    EXPECT_EQ(IndirectInsert(b.h, front.h), 0);
    EXPECT_EQ(IndirectInsertData(b.h, "[", 1), 0);
    EXPECT_EQ(IndirectAppend(b.h, empty.h), 0);
    EXPECT_EQ(IndirectAppendData(b.h, nullptr, 0), 0);
    EXPECT_EQ(Text(b.h), "[<<middle>>");
    EXPECT_EQ(IndirectReplace(b.h, front.h), 0);
    EXPECT_EQ(Text(b.h), "<<");
    EXPECT_EQ(IndirectReplaceData(b.h, "longer text", 11), 0);
    EXPECT_EQ(Text(b.h), "longer text");
    EXPECT_EQ(IndirectReplaceData(b.h, nullptr, 0), 0);
    EXPECT_EQ(IndirectGetSize(b.h), 0u);
}

// The source's bytes live in the buffer being edited; they move when it grows.
TEST(IndirectEdit, SourceMayBeTheBufferItself) {
    // Forces a resize to change the address, so a source pointer taken before the growth would
    // point at released bytes. The checks below use EXPECT and not ASSERT, so a failure still
    // reaches the line that turns the switch off.
    SysMemoryMoveOnResize(true);
    Buffer b("abc");
    EXPECT_EQ(IndirectAppend(b.h, b.h), 0);
    EXPECT_EQ(Text(b.h), "abcabc");
    EXPECT_EQ(IndirectInsert(b.h, b.h), 0);
    EXPECT_EQ(Text(b.h), "abcabcabcabc");
    EXPECT_EQ(IndirectReplaceData(b.h, "0123", 4), 0);
    // The source counts as it was before the edit: "0", then all of "0123", then the remaining "3"
    // give "001233".
    EXPECT_EQ(IndirectSplice(b.h, 1, 2, b.h), 0);
    EXPECT_EQ(Text(b.h), "001233");
    EXPECT_EQ(IndirectAppendData(b.h, *b.h + 1, 4), 0);
    EXPECT_EQ(Text(b.h), "0012330123");
    EXPECT_EQ(IndirectReplace(b.h, b.h), 0);
    EXPECT_EQ(Text(b.h), "0012330123");
    SysMemoryMoveOnResize(false);
}

TEST(IndirectEdit, AppendLoopBuildsTheWholeText) {
    Buffer b("");
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(IndirectAppendData(b.h, piece.data(), uint32_t(piece.size())), 0);
        expected += piece;
    }
    EXPECT_EQ(Text(b.h), expected);
}

// One splice on "abcdefgh": length bytes at offset give way to data, whose size is taken with
// strlen. after is the whole expected text, equal to the input when result is an error.
struct SpliceCase {
    uint32_t offset, length;
    const char* data;
    TSError result;
    const char* after;
};

TEST(IndirectEdit, SpliceReplacesTheRange) {
    // A range is valid when offset + length is at most 8, computed without wrapping. In the last
    // row 4 + 0xFFFFFFFF would wrap to 3 in 32 bits and pass for a range inside the buffer.
    const SpliceCase cases[] = {
        {2, 3, "XY", 0, "abXYfgh"},        // shrinks
        {2, 1, "XYZW", 0, "abXYZWdefgh"},  // grows
        {0, 8, "", 0, ""},                 // whole range removed
        {8, 0, "++", 0, "abcdefgh++"},     // offset + length at the size appends
        {6, 2, "!", 0, "abcdef!"},         // range ending at the size
        {7, 2, "!", kTSErrState, "abcdefgh"},
        {9, 0, "!", kTSErrState, "abcdefgh"},
        {0xFFFFFFF0u, 0x20, "!", kTSErrState, "abcdefgh"},  // offset + length wraps in 32 bits
        {4, 0xFFFFFFFFu, "", kTSErrState, "abcdefgh"},
    };
    for (const auto& c : cases) {
        Buffer b("abcdefgh");
        EXPECT_EQ(IndirectSpliceData(b.h, c.offset, c.length, c.data, uint32_t(strlen(c.data))), c.result)
            << c.offset << "+" << c.length;
        EXPECT_EQ(Text(b.h), c.after) << c.offset << "+" << c.length;
    }
    Buffer b("abcdefgh");
    Buffer source("123");
    EXPECT_EQ(IndirectSplice(b.h, 1, 6, source.h), 0);
    EXPECT_EQ(Text(b.h), "a123h");
}

// Sizes past 32 bits are refused before any byte is read.
TEST(IndirectEdit, SizesBeyond32BitsAreRefused) {
    Buffer b("abcdefgh");
    const char one = '1';
    // The new sizes would wrap to small numbers: 8 + 0xFFFFFFF9 gives 1, 8 + 0xFFFFFFFF gives 7,
    // and the splice gives 8 - 1 + 0xFFFFFFFA = 1. Only one source byte exists, so copying the
    // stated length would read far past it.
    EXPECT_EQ(IndirectAppendData(b.h, &one, 0xFFFFFFF9u), kTSErrMemory);
    EXPECT_EQ(IndirectInsertData(b.h, &one, 0xFFFFFFFFu), kTSErrMemory);
    EXPECT_EQ(IndirectSpliceData(b.h, 2, 1, &one, 0xFFFFFFFAu), kTSErrMemory);
    EXPECT_EQ(Text(b.h), "abcdefgh");
}

// a and b are the lengths of two ranges that touch: the first starts at offset, the second at
// offset + a. With offset 1 and lengths 1 and 1, "b" and "c" of "abcde" trade places and give
// "acbde".
struct ShuffleCase {
    uint32_t offset, a, b;
    TSError result;
    const char* after;
};

TEST(IndirectEdit, ShuffleSwapsAdjacentRanges) {
    const ShuffleCase cases[] = {
        {0, 2, 3, 0, "cdeab"},
        {0, 3, 2, 0, "deabc"},
        {1, 1, 1, 0, "acbde"},
        {2, 3, 0, 0, "abcde"},
        {3, 2, 1, kTSErrState, "abcde"},
        {0xFFFFFFF0u, 0x20, 0, kTSErrState, "abcde"},
        {1, 0xFFFFFFFFu, 0xFFFFFFFFu, kTSErrState, "abcde"},
    };
    for (const auto& c : cases) {
        Buffer b("abcde");
        IndirectSetLock(b.h, 1);  // shuffling does not resize
        EXPECT_EQ(IndirectShuffle(b.h, c.offset, c.a, c.b), c.result) << c.offset << " " << c.a << " " << c.b;
        EXPECT_EQ(Text(b.h), c.after);
    }
}

// Both ranges larger than the stack scratch, either one the smaller.
TEST(IndirectEdit, ShuffleOfLargeRanges) {
    std::string a(1000, 'a'), b(3000, 'b');
    for (bool aFirstSmaller : {true, false}) {
        std::string x = aFirstSmaller ? a : b, y = aFirstSmaller ? b : a;
        Buffer buffer("<" + x + y + ">");
        ASSERT_EQ(IndirectShuffle(buffer.h, 1, uint32_t(x.size()), uint32_t(y.size())), 0);
        EXPECT_EQ(Text(buffer.h), "<" + y + x + ">");
        // The swap back needs scratch memory as well. When that fails, the text must be as the
        // first swap left it, with no half-moved range.
        SysMemoryFailAfter(1);
        EXPECT_EQ(IndirectShuffle(buffer.h, 1, uint32_t(y.size()), uint32_t(x.size())), kTSErrMemory);
        SysMemoryFailAfter(0);
        EXPECT_EQ(Text(buffer.h), "<" + y + x + ">");
    }
}

// Every call that can resize, as (buffer, source) -> result.
const std::vector<std::pair<const char*, std::function<TSError(Indirect, Indirect)>>>& EditingCalls() {
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Calls that need no source ignore the second argument.
    static const std::vector<std::pair<const char*, std::function<TSError(Indirect, Indirect)>>> calls = {
        {"SetSize", [](Indirect h, Indirect) { return IndirectSetSize(h, 100); }},
        {"SetSize shrink", [](Indirect h, Indirect) { return IndirectSetSize(h, 1); }},
        {"Append", [](Indirect h, Indirect s) { return IndirectAppend(h, s); }},
        {"AppendData", [](Indirect h, Indirect s) { return IndirectAppendData(h, *s, IndirectGetSize(s)); }},
        {"Replace", [](Indirect h, Indirect s) { return IndirectReplace(h, s); }},
        {"ReplaceData", [](Indirect h, Indirect s) { return IndirectReplaceData(h, *s, IndirectGetSize(s)); }},
        {"Insert", [](Indirect h, Indirect s) { return IndirectInsert(h, s); }},
        {"InsertData", [](Indirect h, Indirect s) { return IndirectInsertData(h, *s, IndirectGetSize(s)); }},
        {"Splice", [](Indirect h, Indirect s) { return IndirectSplice(h, 1, 1, s); }},
        {"SpliceData", [](Indirect h, Indirect s) { return IndirectSpliceData(h, 1, 1, *s, IndirectGetSize(s)); }},
        {"Compress", [](Indirect h, Indirect) { return IndirectCompress(h, kCompressZlib, nullptr); }},
        {"Decompress", [](Indirect h, Indirect) { return IndirectDecompress(h, kCompressPack, nullptr); }},
    };
    return calls;
}

TEST(IndirectEdit, LockedBufferRefusesEveryResizingCall) {
    for (const auto& [name, call] : EditingCalls()) {
        Buffer b("locked contents");
        Buffer source("a longer source than the buffer holds");
        // Comparing the data address as well as the text shows that a refused call did not even
        // reallocate.
        char* bytes = *b.h;
        IndirectSetLock(b.h, 1);
        EXPECT_EQ(call(b.h, source.h), kTSErrState) << name;
        EXPECT_EQ(*b.h, bytes) << name;
        EXPECT_EQ(Text(b.h), "locked contents") << name;
        EXPECT_EQ(IndirectGetLock(b.h), 1) << name;
    }
}

TEST(IndirectEdit, GrowingCallsOutOfMemoryLeaveTheContents) {
    for (const auto& [name, call] : EditingCalls()) {
        // name is a const char*, so it is turned into a string to compare the text and not the
        // addresses. Setting the size to 1 shrinks the buffer and need not ask for memory.
        if (std::string(name) == "SetSize shrink" || std::string(name) == "Decompress") continue;
        Buffer b("some contents");
        // 37 bytes against the 13 in b, so even the replacing calls have to grow.
        Buffer source("a longer source than the buffer holds");
        SysMemoryFailAfter(1);
        EXPECT_EQ(call(b.h, source.h), kTSErrMemory) << name;
        SysMemoryFailAfter(0);
        EXPECT_EQ(Text(b.h), "some contents") << name;
    }
}

TEST(IndirectEdit, NullBufferIsABadParameter) {
    EXPECT_EQ(IndirectSetSize(nullptr, 1), kTSErrParam);
    EXPECT_EQ(IndirectAppendData(nullptr, "a", 1), kTSErrParam);
    EXPECT_EQ(IndirectShuffle(nullptr, 0, 0, 0), kTSErrParam);
    Buffer b("abc");
    // A null pointer is refused when the length is not zero; AppendReplaceInsert passes null with
    // 0 and succeeds.
    EXPECT_EQ(IndirectAppendData(b.h, nullptr, 1), kTSErrParam);
    EXPECT_EQ(IndirectGetSize(nullptr), 0u);
}

}  // namespace
