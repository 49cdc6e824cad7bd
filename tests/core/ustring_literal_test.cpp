// The literal caches when memory runs out. Each case needs a process in which
// the caches have not been used yet, so they live apart from the other tests.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys_memory.h"
#include "tessera/core.h"
#include "tessera/internal/core.h"

namespace {

std::u16string Text(const UString* s) { return reinterpret_cast<const char16_t*>(s); }

TEST(LiteralCaches, AFailedFirstUseLeavesTheCacheUsable) {
    ASSERT_EQ(_EncodingPreflightMappings(nullptr), kTSNoError);
    // Nothing has used either cache yet: the failing allocation is the one
    // that creates its Hash, and that literal falls back to a rotating buffer.
    SysMemoryFailAfter(1);
    const UString* bytesFallback = C2UStringLiteral("first literal");
    SysMemoryFailAfter(1);
    const UString* wideFallback = WCS2UStringLiteral(L"first wide literal");
    SysMemoryFailAfter(0);
    EXPECT_EQ(Text(bytesFallback), u"first literal");
    EXPECT_EQ(Text(wideFallback), u"first wide literal");

    // Once memory is back, literals are kept for good again: more than the
    // eight rotating buffers' worth of other literals leaves them intact.
    const UString* bytes = C2UStringLiteral("kept literal");
    const UString* wide = WCS2UStringLiteral(L"kept wide literal");
    for (int i = 0; i < 10; ++i) {
        const std::string other = "other literal " + std::to_string(i);
        C2UStringLiteral(other.c_str());
        WCS2UStringLiteral(std::wstring(other.begin(), other.end()).c_str());
    }
    EXPECT_EQ(Text(bytes), u"kept literal");
    EXPECT_EQ(Text(wide), u"kept wide literal");
    EXPECT_EQ(C2UStringLiteral("kept literal"), bytes);
    EXPECT_EQ(WCS2UStringLiteral(L"kept wide literal"), wide);
}

}  // namespace
