// The Roman-only script system and its pinned variables.
#include <gtest/gtest.h>

#include "platform/sys_script.h"

namespace {

// Pins fixed answers: each font number tried, even -3, belongs to Roman, and script 1 gives 0 for
// selectors 14 and 86, which are 1 and 12 under script 0. Selector 15 gives 0 too.
TEST(SysScript, RomanIsTheOnlyScriptAndItsVariablesArePinned) {
    for (int16_t font : {int16_t(0), int16_t(1), int16_t(4), int16_t(2048), int16_t(-3)})
        EXPECT_EQ(SysScriptOfFont(font), kSysScriptRoman) << font;
    struct Case {
        int16_t script, selector;
        int32_t value;
    } cases[] = {
        {0, 14, 1}, {0, 28, 0}, {0, 40, 0}, {0, 80, 12}, {0, 86, 12},
        {0, 15, 0}, {1, 14, 0}, {1, 86, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysScriptVariable(c.script, c.selector), c.value) << c.script << "/" << c.selector;
    EXPECT_EQ(SysScriptSystemDirection(), 0);
}

}  // namespace
