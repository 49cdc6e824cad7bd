// Functions looked up by name: registered host functions first, then loaded symbols.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys_string.h"
#include "platform/sys_symbols.h"
#include "tessera/core.h"

namespace {

// Lets the test prove that the pointer it looked up reaches HostFullScreen itself.
int gCalls = 0;
void HostFullScreen() { ++gCalls; }

// Owns one system string for the test's duration.
struct Text {
    explicit Text(const char* text) : string(SysStringCreateFromCString(text)) {}
    ~Text() { SysStringRelease(string); }
    SysString* string;
};

}  // namespace

TEST(SystemLoadMachOSymbol, FindsRegisteredFunctionsFirst) {
    // The registry holds plain void pointers, hence the cast; the lookup below must use the same
    // two names.
    SysSymbolRegister("QuickTime.framework", "BeginFullScreen", reinterpret_cast<void*>(&HostFullScreen));
    Text framework("QuickTime.framework"), function("BeginFullScreen");
    SystemProcPtr proc = SystemLoadMachOSymbol(framework.string, function.string);
    ASSERT_NE(proc, nullptr);
    proc();
    EXPECT_EQ(gCalls, 1);
}

TEST(SystemLoadMachOSymbol, FallsBackToLoadedSymbols) {
    // strlen stands for a symbol already loaded in the process. Nothing here registers it, so
    // finding it shows the fallback at work.
    Text framework("System.framework"), function("strlen"), missing("NoSuchFunctionAnywhere");
    auto length = reinterpret_cast<size_t (*)(const char*)>(SystemLoadMachOSymbol(framework.string, function.string));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("abcd"), 4u);
    EXPECT_EQ(SystemLoadMachOSymbol(framework.string, missing.string), nullptr);
    EXPECT_EQ(SystemLoadMachOSymbol(nullptr, function.string), nullptr);
    EXPECT_EQ(SystemLoadMachOSymbol(framework.string, nullptr), nullptr);
}

TEST(SystemLoadMachOSymbol, CodeFragmentLookupsFindNothing) {
    EXPECT_EQ(SystemFindCFMSymbol("InterfaceLib", "strlen"), nullptr);
    EXPECT_EQ(SystemLoadCFMSymbol("InterfaceLib", "strlen"), nullptr);
    // The wrapper is the given pointer itself, so a caller has nothing extra to free.
    int here = 0;
    EXPECT_EQ(SystemCreateMachOWrapper(&here), &here);
}

TEST(SysString, KeepsItsBytesWhileReferenced) {
    // The zero in the middle shows that the length is stored: three bytes are kept, while the
    // C-string view ends after "a".
    const char bytes[] = {'a', 0, 'b'};
    SysString* s = SysStringCreate(bytes, sizeof bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bytes.size(), 3u);
    // The second reference keeps the string alive through the first release, so reading it
    // afterwards is valid. The second release ends it.
    EXPECT_EQ(SysStringRetain(s), s);
    SysStringRelease(s);
    EXPECT_STREQ(SysStringCString(s), "a");
    SysStringRelease(s);
    EXPECT_EQ(SysStringCString(nullptr), nullptr);
}
