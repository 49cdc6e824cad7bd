// A new layout over part of another's text, with its runs, breaks and controls.
#include <algorithm>
#include <vector>

#include "platform/sys_text_layout.h"
#include "tessera/display.h"

namespace {

// Copies every value of a control table into the clone's layout or line controls.
TSError CopyControls(const systext::Table* from, ATSUTextLayout clone, bool line,
                     uint32_t lineStart) {
    if (!from) return 0;
    for (const auto& [tag, bytes] : from->Values()) {
        const TSError status =
            line ? SysTextLayoutSetLineControl(clone, lineStart, tag, uint32_t(bytes.size()), bytes.data())
                 : SysTextLayoutSetControl(clone, tag, uint32_t(bytes.size()), bytes.data());
        if (status) return status;
    }
    return 0;
}

// The range widened to whole lines: the end to the first break at or after end - 1, the
// start to the last break at or before it.
void WidenToLines(const std::vector<uint32_t>& breaks, uint32_t rangeStart, uint32_t rangeEnd,
                  uint32_t* start, uint32_t* end) {
    uint32_t newEnd = rangeEnd;
    for (uint32_t b : breaks)
        if (uint64_t(b) + 1 >= *end) {
            newEnd = b;
            break;
        }
    uint32_t newStart = rangeStart;
    for (uint32_t b : breaks) {
        if (b > *start) break;
        newStart = b;
    }
    *start = newStart;
    *end = std::max(newEnd, newStart);
}

// Fills a clone over [start, end) from the source.
TSError Fill(ATSUTextLayout source, ATSUTextLayout clone, uint32_t start, uint32_t end) {
    for (const SysTextRunStyle& run : SysTextLayoutRuns(source)) {
        const uint32_t s = std::max(run.start, start), e = std::min(run.start + run.length, end);
        if (s < e && run.style)
            if (TSError status = SysTextLayoutSetRunStyle(clone, run.style, s, e - s)) return status;
    }
    std::vector<uint32_t> breaks;
    if (TSError status = SysTextLayoutGetSoftBreaks(source, start, end - start, &breaks))
        return status;
    if (TSError status = CopyControls(SysTextLayoutLineControls(source, start), clone, true, start))
        return status;
    for (uint32_t b : breaks) {
        if (b == start) continue;
        if (TSError status = SysTextLayoutSetSoftBreak(clone, b)) return status;
        if (TSError status = CopyControls(SysTextLayoutLineControls(source, b), clone, true, b))
            return status;
    }
    if (TSError status = SysTextLayoutSetTransientFontMatching(
            clone, SysTextLayoutTransientFontMatching(source)))
        return status;
    return CopyControls(SysTextLayoutControls(source), clone, false, 0);
}

}  // namespace

extern "C" {

TSError atsuCloneTextLayout(ATSUTextLayout source, uint32_t start, uint32_t length,
                            uint8_t wholeLines, ATSUTextLayout* out) {
    if (!out) return kSysTextParamErr;
    *out = nullptr;
    SysTextLocation where;
    if (TSError status = SysTextLayoutGetText(source, &where)) return status;
    const uint32_t rangeStart = where.offset, rangeEnd = where.offset + where.length;
    if (start == 0xFFFFFFFFu) start = rangeStart;
    if (length == 0xFFFFFFFFu) length = where.length;
    if (start < rangeStart) {
        const uint32_t before = rangeStart - start;
        length = length > before ? length - before : 0;
        start = rangeStart;
    }
    length = std::min(length, where.length);
    // The end is held to the source's range, wherever the start lies.
    start = std::min(start, rangeEnd);
    uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(start) + length, rangeEnd));
    if (wholeLines) {
        std::vector<uint32_t> breaks;
        if (TSError status = SysTextLayoutGetSoftBreaks(source, rangeStart, where.length, &breaks))
            return status;
        WidenToLines(breaks, rangeStart, rangeEnd, &start, &end);
    }
    if (start == rangeStart && end == rangeEnd) return SysTextLayoutCopy(source, out);
    ATSUTextLayout clone = nullptr;
    if (TSError status = SysTextLayoutCreate(where.text, start, end - start, where.total, 0,
                                             nullptr, nullptr, &clone))
        return status;
    if (TSError status = Fill(source, clone, start, end)) {
        SysTextLayoutDispose(clone);
        return status;
    }
    *out = clone;
    return 0;
}

}  // extern "C"
