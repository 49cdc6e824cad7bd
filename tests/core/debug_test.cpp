// The Debug line printer: its two line forms, labels and assertion exits.
#include <gtest/gtest.h>

#include "support/support.h"
#include "tessera/core.h"

namespace {

// Runs Debug once for each table row, in a child process because an assertion ends the process.
// The parent compares the exit status and the exact error output, and requires that nothing went
// to standard output.
struct DebugCase {
    const char* message;
    int32_t code;
    uint8_t isThrow;
    uint8_t isAssert;
    const char* line;
    int status;  // 0 when Debug returns
};

// An assertion exits with its code, or with 1 when the code is 0. A zero code is also left out of
// the line.
const DebugCase kCases[] = {
    {nullptr, 0, 0, 0, "Trace @ f:12\r\n", 0},
    {"", 0, 1, 0, "Throw @ f:12\r\n", 0},
    {nullptr, -43, 1, 0, "Throw : -43 @ f:12\r\n", 0},
    {"disk gone", 7, 1, 1, "disk gone : 7 @ f:12\r\n", 7},
    {nullptr, 3, 0, 1, "Assert : 3 @ f:12\r\n", 3},
    {nullptr, 0, 1, 1, "Assert @ f:12\r\n", 1},
};

}  // namespace

class DebugLine : public testing::TestWithParam<DebugCase> {};

TEST_P(DebugLine, PrintsOneLineAndExitsOnAssert) {
    const DebugCase c = GetParam();
    auto r = tstest::RunInChild([&c] {
        Debug(c.message, c.code, "f", "12", c.isThrow, c.isAssert);
        return 0;
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Debug, DebugLine, testing::ValuesIn(kCases));
