// Layouts over text that grows in place, and hit testing over the shaped clusters: a
// point to a boundary and a boundary to its caret, on every line of a text box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display_fixtures.h"
#include "display/text/text_fixtures.h"
#include "platform/sys_memory.h"
#include "platform/sys_text_layout.h"

namespace {

const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

class AtsuHit : public tstest::TextCanvas {
protected:
    AtsuHit() : tstest::TextCanvas(DT_GetRect(0, 0, 240, 160), 14) {}
    void SetUp() override {
        tstest::TextCanvas::SetUp();
        ASSERT_EQ(ATSUCreateStyle(&style), 0);
        ASSERT_EQ(atsuSetStyleFromGrafPtr(style, nullptr, 0), 0);
        ASSERT_EQ(ATSUCreateTextLayout(&layout), 0);
    }
    void TearDown() override {
        ATSUDisposeTextLayout(layout);
        ATSUDisposeStyle(style);
        tstest::TextCanvas::TearDown();
    }
    // Puts the layout over text in the one style.
    void Over(const std::u16string& s) {
        text = U(s);
        const uint32_t n = uint32_t(text.size());
        ASSERT_EQ(ATSUSetTextPointerLocation(layout, text.data(), 0, n, n), 0);
        ASSERT_EQ(ATSUSetRunStyle(layout, style, 0, n), 0);
    }
    Fixed Caret(uint32_t offset, uint8_t leading = 1) {
        ATSUCaret c{};
        EXPECT_EQ(ATSUOffsetToPosition(layout, offset, leading, &c, nullptr, nullptr), 0);
        return c.fX;
    }
    uint32_t Hit(Fixed x, uint32_t line = 0, uint8_t* leading = nullptr) {
        uint32_t offset = line;
        EXPECT_EQ(ATSUPositionToOffset(layout, x, 0, &offset, leading, nullptr), 0);
        return offset;
    }
    std::vector<UniChar> text;
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
};

}  // namespace

TEST_F(AtsuHit, APointGoesToTheNearestBoundaryOfItsCluster) {
    Over(u"Wide mill");
    for (uint32_t o = 0; o < 9; ++o) {
        const Fixed a = Caret(o), b = Caret(o + 1);
        ASSERT_LT(a, b) << o;
        uint8_t leading = 0;
        EXPECT_EQ(Hit(a + (b - a) / 4, 0, &leading), o) << "left half of " << o;
        EXPECT_EQ(leading, 1);
        EXPECT_EQ(Hit(b - (b - a) / 4, 0, &leading), o + 1) << "right half of " << o;
        EXPECT_EQ(leading, 0);
    }
    EXPECT_EQ(Hit(-(20 << 16)), 0u);
    EXPECT_EQ(Hit(500 << 16), 9u);
}

TEST_F(AtsuHit, MarksAndSurrogatePairsAreNeverSplit) {
    // e with a combining acute, then a character outside the basic plane.
    Over(u"xe\u0301y\U0001D400z");
    for (Fixed x = 0; x < Caret(7); x += 1 << 14) {
        const uint32_t o = Hit(x);
        EXPECT_NE(o, 2u) << "inside e and its mark";
        EXPECT_NE(o, 5u) << "inside the surrogate pair";
    }
}

TEST_F(AtsuHit, EveryLineOfABoxIsHitOnItsOwn) {
    Over(u"The quick brown fox jumps over the lazy dog and keeps running");
    Indirect lines = IndirectAllocate(0);
    const Rect box{0, 0, 160, 90};
    ASSERT_EQ(atsuDrawTextInBoxAndRecordLineInfo(layout, &box, lines), 0);
    std::vector<atsuLineInfo> info(IndirectGetSize(lines) / sizeof(atsuLineInfo));
    std::memcpy(info.data(), *lines, info.size() * sizeof(atsuLineInfo));
    IndirectDeallocate(lines);
    ASSERT_GE(info.size(), 3u);
    for (const atsuLineInfo& line : info) {
        EXPECT_EQ(Hit(0, line.start), line.start);
        // Far right: the line's end, before a trailing blank's boundary at most.
        const uint32_t end = Hit(200 << 16, line.start);
        EXPECT_LE(end, line.end);
        EXPECT_GE(end + 1, line.end);
        // The boundary between lines: the start of the next line with leading, the end
        // of this one without.
        if (line.end < text.size()) {
            EXPECT_EQ(Caret(line.end, 1), 0);
            EXPECT_GT(Caret(line.end, 0), 0);
        }
    }
}

TEST_F(AtsuHit, TextGrowsInPlaceAndMoves) {
    std::vector<UniChar> grown = U(u"abcdef");
    ASSERT_EQ(ATSUSetTextPointerLocation(layout, grown.data(), 0, 3, 3), 0);
    ASSERT_EQ(ATSUSetRunStyle(layout, style, 0, 3), 0);
    ASSERT_EQ(ATSUTextInserted(layout, 3, 3), 0);
    SysTextLocation where;
    ASSERT_EQ(SysTextLayoutGetText(layout, &where), 0);
    EXPECT_EQ(where.length, 6u);
    EXPECT_EQ(where.total, 6u);
    // The new units took the style of the one before them.
    const auto runs = SysTextLayoutRuns(layout);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].style, style);
    EXPECT_EQ(runs[0].length, 6u);
    std::vector<UniChar> moved = grown;
    ASSERT_EQ(ATSUTextMoved(layout, moved.data()), 0);
    ASSERT_EQ(SysTextLayoutGetText(layout, &where), 0);
    EXPECT_EQ(where.text, moved.data());
    EXPECT_EQ(ATSUTextInserted(layout, 7, 1), kATSUInvalidTextRangeErr);
    EXPECT_EQ(ATSUTextInserted(nullptr, 0, 1), kATSUInvalidTextLayoutErr);
    uint32_t offset = 0;
    EXPECT_EQ(ATSUPositionToOffset(layout, 0, 0, nullptr, nullptr, nullptr), -50);
    offset = 9;
    EXPECT_EQ(ATSUPositionToOffset(layout, 0, 0, &offset, nullptr, nullptr), kATSUInvalidTextRangeErr);
    EXPECT_EQ(ATSUOffsetToPosition(layout, 0, 1, nullptr, nullptr, nullptr), -50);
}
