// Text boxes over a kept layout: lines broken at the box's width and stacked from its
// top (or, turned by -90 degrees, from its right edge), and the records of those lines.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sys_memory.h"
#include "platform/sys_text_draw.h"
#include "tessera/display.h"

namespace {

constexpr Fixed kMinus90 = Fixed(0xFFA60000u);

// How a box lays its lines: the rotation, the breaking width and the text range.
struct BoxPlan {
    bool turned = false;  // -90 degrees
    Fixed width = 0;
    uint32_t start = 0;   // O
    uint32_t end = 0;     // O + L
    bool nearest = false; // a line may end inside a word (options bit 0x100)
};

constexpr uint32_t kBreakToNearestCharacter = 0x100;

// A position as 16.16 fixed point when it can be one. Lines of very large text leave the
// coordinate range after a few lines; the box stops there, as nothing further can be placed.
bool FitsFixed(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// 0 and a plan; 1 for a rotation the box does not draw; else the failure. A width of 0 or
// less is refused before anything is laid out: breaking could not move forward.
TSError Plan(ATSUTextLayout layout, const Rect& box, BoxPlan* plan) {
    SysTextLocation where;
    if (TSError status = SysTextLayoutGetText(layout, &where)) return status;
    plan->start = where.offset;
    plan->end = where.offset + where.length;
    Fixed rotation = 0;
    if (TSError status = atsuGetOneLayoutControl(layout, kSysTextRotation, 4, &rotation))
        return status;
    if (rotation == 0) {
        plan->width = Fixed(uint32_t(int32_t(box.right) - box.left) << 16);
    } else if (rotation == kMinus90) {
        plan->turned = true;
        plan->width = Fixed(uint32_t(int32_t(box.bottom) - box.top) << 16);
    } else {
        return 1;
    }
    Fixed lineWidth = 0;
    if (TSError status = atsuGetOneLayoutControl(layout, kSysTextLineWidth, 4, &lineWidth))
        return status;
    if (lineWidth != 0) plan->width = lineWidth;
    uint32_t options = 0;
    if (TSError status = atsuGetOneLayoutControl(layout, kSysTextOptions, 4, &options)) return status;
    plan->nearest = (options & kBreakToNearestCharacter) != 0;
    return plan->width > 0 ? 0 : kSysTextParamErr;
}

struct BoxLine {
    uint32_t start, end;
    SysTextTrapezoid bounds;
};

// Breaks the whole range into lines with their bounds at the origin. inWordFails: the
// in-word result is a failure.
TSError BreakAll(ATSUTextLayout layout, const BoxPlan& plan, bool inWordFails,
                 std::vector<BoxLine>* lines) {
    for (uint32_t at = plan.start; at < plan.end;) {
        uint32_t end = at;
        const TSError broken = SysTextBreakLine(layout, at, plan.width, &end);
        if (broken && (broken != kSysTextBreakInWord || (inWordFails && !plan.nearest))) return broken;
        BoxLine line{at, end, {}};
        if (TSError status = SysTextGlyphBounds(layout, 0, 0, at, end - at, &line.bounds))
            return status;
        lines->push_back(line);
        at = end;
    }
    return 0;
}

// The box's lines drawn, the running position moved by each line's ascent before and
// descent after; upward for a context's y axis.
TSError DrawBox(ATSUTextLayout layout, const Rect* box, bool composited) {
    if (!box) return 0;
    BoxPlan plan;
    const TSError planned = Plan(layout, *box, &plan);
    if (planned == 1) return 0;
    if (planned) return planned;
    std::vector<BoxLine> lines;
    if (TSError status = BreakAll(layout, plan, !composited, &lines)) return status;
    std::vector<uint32_t> breaks;
    if (TSError status = SysTextLayoutGetSoftBreaks(layout, plan.start, plan.end - plan.start, &breaks))
        return status;
    if (breaks.size() + 1 != lines.size()) return 0;  // the lines are not what was broken
    int64_t x = int64_t(box->right) << 16;
    int64_t y = int64_t(composited ? box->bottom : box->top) << 16;
    for (const BoxLine& line : lines) {
        SysTextTrapezoid b;
        if (TSError status = SysTextGlyphBounds(layout, 0, 0, line.start, line.end - line.start, &b))
            return status;
        TSError drawn = 0;
        if (!FitsFixed(x - b.upperLeft.x) || !FitsFixed(y - b.upperLeft.y) || !FitsFixed(y + b.upperLeft.y)) return 0;
        if (plan.turned) {
            x -= b.upperLeft.x;
            drawn = SysTextDrawLine(layout, line.start, line.end - line.start, Fixed(x), Fixed(box->top) << 16);
            x += b.lowerLeft.x;
        } else if (composited) {
            y -= -b.upperLeft.y;
            drawn = SysTextDrawLine(layout, line.start, line.end - line.start, Fixed(box->left) << 16, Fixed(y));
            y -= b.lowerLeft.y;
        } else {
            y += -b.upperLeft.y;
            drawn = SysTextDrawLine(layout, line.start, line.end - line.start, Fixed(box->left) << 16, Fixed(y));
            y += b.lowerLeft.y;
        }
        if (drawn) return drawn;
    }
    return 0;
}

// The line-record function: each line is broken, measured, recorded into lineInfo and
// drawn at once, while it is the layout's kept line (so it is shaped for drawing once).
TSError RecordAndDraw(ATSUTextLayout layout, const Rect& box, Indirect lineInfo) {
    BoxPlan plan;
    const TSError planned = Plan(layout, box, &plan);
    if (planned == 1) return 0;
    if (planned) return planned;
    Fixed baseline = 0;
    for (uint32_t at = plan.start; at < plan.end;) {
        uint32_t end = at;
        const TSError broken = SysTextBreakLine(layout, at, plan.width, &end);
        if (broken && (broken != kSysTextBreakInWord || !plan.nearest)) return broken;
        SysTextTrapezoid b;
        if (TSError status = SysTextGlyphBounds(layout, 0, 0, at, end - at, &b)) return status;
        const Fixed ascent = plan.turned ? b.upperLeft.x : -b.upperLeft.y;
        const Fixed descent = plan.turned ? -b.lowerLeft.x : b.lowerLeft.y;
        const int64_t next = baseline == 0 ? int64_t(ascent) : int64_t(baseline) + ascent + descent;
        const int64_t origin = plan.turned ? (int64_t(box.right) << 16) - next : (int64_t(box.top) << 16) + next;
        if (!FitsFixed(next) || !FitsFixed(origin)) return 0;
        baseline = Fixed(next);
        const atsuLineInfo record{at, end, ascent, descent, baseline};
        const uint32_t size = SysHandleRecordOf(lineInfo)->size;
        if (!SysHandleSetSize(lineInfo, size + sizeof record)) return kSysTextMemoryErr;
        std::memcpy(*lineInfo + size, &record, sizeof record);
        const TSError drawn =
            plan.turned ? SysTextDrawLine(layout, at, end - at, Fixed(origin), Fixed(box.top) << 16)
                        : SysTextDrawLine(layout, at, end - at, Fixed(box.left) << 16, Fixed(origin));
        if (drawn) return drawn;
        at = end;
    }
    return 0;
}

}  // namespace

extern "C" {

TSError atsuDrawTextInBox(ATSUTextLayout layout, const Rect* box) {
    return DrawBox(layout, box, false);
}

TSError atsuCompositedDrawTextInBox(ATSUTextLayout layout, const Rect* box) {
    return DrawBox(layout, box, true);
}

TSError atsuDrawTextInBoxAndRecordLineInfo(ATSUTextLayout layout, const Rect* box,
                                           Indirect lineInfo) {
    if (!box) return 0;
    Indirect records = lineInfo;
    if (records) {
        if (!SysHandleSetSize(records, 0)) return kSysTextMemoryErr;
    } else {
        records = SysHandleNew(0, false);
        if (!records) return kSysTextMemoryErr;
    }
    const TSError status = RecordAndDraw(layout, *box, records);
    if (status && lineInfo) SysHandleSetSize(lineInfo, 0);
    if (!lineInfo) SysHandleDispose(records);
    return status;
}

}  // extern "C"
