// Layout objects: text location, style runs, controls and soft breaks.
#include "platform/sys_text_layout.h"

#include <algorithm>
#include <map>
#include <new>

#include "platform/sys_text_layout_internal.h"

namespace {

// Holds the state of a layout: where the caller's text is, the style runs that tile its range, the
// controls, a control table per line start and the sorted soft breaks. Create and Copy build a
// layout, and the setters edit it in place once its magic has been checked. A run with a style
// owns one reference to it, taken by Retain or at creation and given back by Release or Merge, so
// code that moves runs between lists must keep that count. Run edits end in Merge, which restores
// the joined form. Text changes go through SetText, TextMoved or TextInserted, which differ in how
// much of the offset-based state they keep.
constexpr uint32_t kLayoutMagic = 0x4C617931;  // "Lay1"

// The 32-bit sum cannot wrap, because every path that sets the range first checks it against the
// total in 64 bits or bounds the total's growth.
uint32_t RangeEnd(const SysTextLayout* layout) { return layout->offset + layout->length; }

// Resolves kSysTextToEnd and checks [start, start + length) against the range.
bool ClipRange(const SysTextLayout* layout, uint32_t start, uint32_t* length) {
    const uint32_t end = RangeEnd(layout);
    // A start equal to the end passes and gives an empty range.
    if (start < layout->offset || start > end) return false;
    if (*length == kSysTextToEnd) *length = end - start;
    // The sum is taken in 64 bits: start 10 with length 0xFFFFFFF8 would wrap to 2 and pass as a
    // short range.
    return uint64_t(start) + *length <= end;
}

void Retain(std::vector<SysTextRunStyle>& runs) {
    for (SysTextRunStyle& run : runs) SysTextStyleRetain(run.style);
}

// The list is emptied along with the references, so a later Release of the same list gives nothing
// back twice.
void Release(std::vector<SysTextRunStyle>& runs) {
    for (SysTextRunStyle& run : runs) SysTextStyleRelease(run.style);
    runs.clear();
}

// Joins neighbours that share a style and drops empty runs.
void Merge(std::vector<SysTextRunStyle>& runs) {
    // Survivors carry their reference over, while a dropped or joined run gives its own back. Runs
    // {0,3,A}, {3,0,B}, {3,2,A} become {0,5,A}, releasing B once and A once.
    std::vector<SysTextRunStyle> out;
    // This is the only allocation, made before any reference is released, so a failure here leaves
    // the list as it was.
    out.reserve(runs.size());
    for (SysTextRunStyle& run : runs) {
        // Empty runs go before the comparison, so the runs on either side of one can still join.
        if (run.length == 0) {
            SysTextStyleRelease(run.style);
            continue;
        }
        if (!out.empty() && out.back().style == run.style) {
            out.back().length += run.length;
            SysTextStyleRelease(run.style);
            continue;
        }
        out.push_back(run);
    }
    runs.swap(out);
}

}  // namespace

SysTextLayout::SysTextLayout() : magic(kLayoutMagic) {}

SysTextLayout::~SysTextLayout() {
    // Runs added so far give their styles back here, which lets the error paths of Create and Copy
    // simply delete a half-built layout.
    Release(runs);
    magic = 0;
}

// Null is answered before the magic is read, so callers can pass their argument in unchecked.
bool SysTextLayoutValid(const SysTextLayout* layout) {
    return layout && layout->magic == kLayoutMagic;
}

int32_t SysTextLayoutCreate(const uint16_t* text, uint32_t offset, uint32_t length,
                            uint32_t total, uint32_t runCount, const uint32_t* runLengths,
                            SysTextStyle* const* styles, SysTextLayout** out) {
    if (!out) return kSysTextParamErr;
    *out = nullptr;
    // For an offset the marker means the start of the text, not its end. *out is already null, so
    // an error return below leaves the caller without a layout.
    if (offset == kSysTextToEnd) offset = 0;
    // This must precede the subtraction below, which would wrap for an offset past the total.
    if (offset > total) return kSysTextInvalidRange;
    if (length == kSysTextToEnd) length = total - offset;
    if (uint64_t(offset) + length > total) return kSysTextInvalidRange;
    // The test is on the total, not the length: null text is refused even for an empty range when
    // the total is not 0.
    if (!text && total) return kSysTextParamErr;
    if (runCount && (!runLengths || !styles)) return kSysTextParamErr;
    auto* layout = new (std::nothrow) SysTextLayout;
    if (!layout) return kSysTextMemoryErr;
    layout->text = text;
    layout->offset = offset;
    layout->length = length;
    layout->total = total;
    try {
        uint32_t at = offset;
        for (uint32_t i = 0; i < runCount; ++i) {
            if (!SysTextStyleValid(styles[i])) {
                delete layout;
                return kSysTextInvalidStyle;
            }
            uint32_t n = runLengths[i];
            // With offset 10, length 20 and run lengths 5 and kSysTextToEnd, the runs are {10,5}
            // and {15,15}. After a run to the end, only empty runs still fit.
            if (n == kSysTextToEnd) n = RangeEnd(layout) - at;
            if (uint64_t(at) + n > RangeEnd(layout)) {
                delete layout;
                return kSysTextParamErr;
            }
            SysTextStyleRetain(styles[i]);
            layout->runs.push_back(SysTextRunStyle{at, n, styles[i]});
            at += n;
        }
        // Units left over by the given runs get one run in the default style, so the runs cover
        // the whole range. An empty range ends up with no runs at all.
        if (at < RangeEnd(layout))
            layout->runs.push_back(SysTextRunStyle{at, RangeEnd(layout) - at, nullptr});
        Merge(layout->runs);
    } catch (const std::bad_alloc&) {
        delete layout;
        return kSysTextMemoryErr;
    }
    *out = layout;
    return 0;
}

int32_t SysTextLayoutCopy(const SysTextLayout* source, SysTextLayout** out) {
    if (!out) return kSysTextParamErr;
    *out = nullptr;
    if (!SysTextLayoutValid(source)) return kSysTextInvalidLayout;
    auto* layout = new (std::nothrow) SysTextLayout;
    if (!layout) return kSysTextMemoryErr;
    try {
        layout->text = source->text;
        layout->offset = source->offset;
        layout->length = source->length;
        layout->total = source->total;
        layout->runs = source->runs;
        // The assignment copied bare pointers, so the copy takes its own references at once,
        // before a later step can throw and the destructor releases them.
        Retain(layout->runs);
        layout->controls = source->controls;
        layout->lines = source->lines;
        layout->breaks = source->breaks;
        layout->transientMatching = source->transientMatching;
    } catch (const std::bad_alloc&) {
        delete layout;
        return kSysTextMemoryErr;
    }
    *out = layout;
    return 0;
}

void SysTextLayoutDispose(SysTextLayout* layout) {
    if (SysTextLayoutValid(layout)) delete layout;
}

int32_t SysTextLayoutGetText(const SysTextLayout* layout, SysTextLocation* out) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!out) return kSysTextParamErr;
    *out = SysTextLocation{layout->text, layout->offset, layout->length, layout->total};
    return 0;
}

int32_t SysTextLayoutSetText(SysTextLayout* layout, const uint16_t* text, uint32_t offset,
                             uint32_t length, uint32_t total) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (offset == kSysTextToEnd) offset = 0;
    if (offset > total) return kSysTextInvalidRange;
    if (length == kSysTextToEnd) length = total - offset;
    if (uint64_t(offset) + length > total) return kSysTextInvalidRange;
    if (!text && total) return kSysTextParamErr;
    // The style is retained before the old runs are released, since theirs may be the last
    // reference to it. That reference then passes to the new run.
    SysTextStyle* first = layout->runs.empty() ? nullptr : layout->runs.front().style;
    SysTextStyleRetain(first);
    Release(layout->runs);
    layout->text = text;
    layout->offset = offset;
    layout->length = length;
    layout->total = total;
    layout->runs.push_back(SysTextRunStyle{offset, length, first});
    // For an empty range this drops the new run and its reference, so the old style is not
    // remembered for text set later.
    Merge(layout->runs);
    // Line controls and breaks are keyed by offsets into the old text and mean nothing in the new
    // one.
    layout->lines.clear();
    layout->breaks.clear();
    return 0;
}

int32_t SysTextLayoutTextMoved(SysTextLayout* layout, const uint16_t* text) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!text && layout->total) return kSysTextParamErr;
    // Only the pointer changes. Runs, breaks and line controls stay, which is right only if the
    // units are the same at the same offsets.
    layout->text = text;
    return 0;
}

int32_t SysTextLayoutSetRunStyle(SysTextLayout* layout, SysTextStyle* style, uint32_t start,
                                 uint32_t length) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (style && !SysTextStyleValid(style)) return kSysTextInvalidStyle;
    if (start == kSysTextToEnd) start = layout->offset;
    // This also replaces kSysTextToEnd with the real length, so the sum below cannot wrap.
    if (!ClipRange(layout, start, &length)) return kSysTextInvalidRange;
    if (length == 0) return 0;
    const uint32_t end = start + length;
    try {
        // The list is rebuilt beside the old one, cutting the runs that overlap the range. Style B
        // at 3 for 4 units over {0,10,A} gives {0,3,A}, {3,4,B}, {7,3,A}.
        std::vector<SysTextRunStyle> next;
        // Two extra places are enough: the worst case is one run split into three.
        next.reserve(layout->runs.size() + 2);
        bool placed = false;
        for (const SysTextRunStyle& run : layout->runs) {
            const uint32_t runEnd = run.start + run.length;
            if (runEnd <= start || run.start >= end) {
                // No earlier run overlapped the range, so the new run goes in before this later
                // one to keep the list sorted.
                if (run.start >= end && !placed) {
                    next.push_back(SysTextRunStyle{start, length, style});
                    placed = true;
                }
                next.push_back(run);
                continue;
            }
            if (run.start < start) next.push_back(SysTextRunStyle{run.start, start - run.start, run.style});
            if (!placed) {
                next.push_back(SysTextRunStyle{start, length, style});
                placed = true;
            }
            if (runEnd > end) next.push_back(SysTextRunStyle{end, runEnd - end, run.style});
        }
        // This covers a list without runs, or one whose runs all end before the range.
        if (!placed) next.push_back(SysTextRunStyle{start, length, style});
        // The new list takes its references before the old one gives its up, otherwise a style
        // found in both could lose its last one in between.
        Retain(next);
        Release(layout->runs);
        layout->runs.swap(next);
        Merge(layout->runs);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

int32_t SysTextLayoutGetRunStyle(const SysTextLayout* layout, uint32_t offset,
                                 SysTextRunStyle* out) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!out) return kSysTextParamErr;
    if (offset < layout->offset || offset > RangeEnd(layout)) return kSysTextInvalidRange;
    // The first run that ends past offset holds it, so a boundary belongs to the later run. The
    // caller gets the style pointer without a reference of its own.
    for (const SysTextRunStyle& run : layout->runs)
        if (offset < run.start + run.length || &run == &layout->runs.back()) {
            *out = run;
            return 0;
        }
    *out = SysTextRunStyle{layout->offset, 0, nullptr};
    return 0;
}

std::vector<SysTextRunStyle> SysTextLayoutRuns(const SysTextLayout* layout) {
    // The copied runs hold no references, so their styles are sure to live only as long as
    // something else, such as this layout, retains them.
    return SysTextLayoutValid(layout) ? layout->runs : std::vector<SysTextRunStyle>{};
}

int32_t SysTextLayoutSetControl(SysTextLayout* layout, uint32_t tag, uint32_t size,
                                const void* value) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    return layout->controls.Set(tag, size, value);
}

int32_t SysTextLayoutGetControl(const SysTextLayout* layout, uint32_t tag, uint32_t size,
                                void* value) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    return layout->controls.Get(tag, size, value);
}

const systext::Table* SysTextLayoutControls(const SysTextLayout* layout) {
    // The pointer leads into the layout itself and ends with it.
    return SysTextLayoutValid(layout) ? &layout->controls : nullptr;
}

int32_t SysTextLayoutSetLineControl(SysTextLayout* layout, uint32_t lineStart, uint32_t tag,
                                    uint32_t size, const void* value) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    // The start is not compared with the soft breaks, so controls can be set for a line before it
    // is broken there.
    if (lineStart < layout->offset || lineStart > RangeEnd(layout)) return kSysTextInvalidRange;
    try {
        auto found = layout->lines.find(lineStart);
        if (found == layout->lines.end())
            found = layout->lines.emplace(lineStart, systext::Table(systext::Kind::control)).first;
        return found->second.Set(tag, size, value);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
}

int32_t SysTextLayoutGetLineControl(const SysTextLayout* layout, uint32_t lineStart,
                                    uint32_t tag, uint32_t size, void* value) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (lineStart < layout->offset || lineStart > RangeEnd(layout)) return kSysTextInvalidRange;
    auto found = layout->lines.find(lineStart);
    if (found != layout->lines.end()) return found->second.Get(tag, size, value);
    // A line without a table is answered by an empty one, so the caller gets the same result as
    // for a tag that a table lacks.
    static const systext::Table empty(systext::Kind::control);
    return empty.Get(tag, size, value);
}

const systext::Table* SysTextLayoutLineControls(const SysTextLayout* layout, uint32_t lineStart) {
    if (!SysTextLayoutValid(layout)) return nullptr;
    auto found = layout->lines.find(lineStart);
    // The pointer leads into the layout's map, and SysTextLayoutSetText and
    // SysTextLayoutTextInserted both discard the tables it may point to.
    return found == layout->lines.end() ? nullptr : &found->second;
}

int32_t SysTextLayoutSetSoftBreak(SysTextLayout* layout, uint32_t offset) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    // A break at either end would make an empty line.
    if (offset <= layout->offset || offset >= RangeEnd(layout)) return kSysTextInvalidRange;
    try {
        // The insertion keeps the list sorted and free of duplicates, which the binary searches
        // here and the line lookup in hit testing rely on: adding 6 to {4,9} gives {4,6,9}.
        auto at = std::lower_bound(layout->breaks.begin(), layout->breaks.end(), offset);
        if (at == layout->breaks.end() || *at != offset) layout->breaks.insert(at, offset);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

int32_t SysTextLayoutClearSoftBreaks(SysTextLayout* layout, uint32_t start, uint32_t length) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (start == kSysTextToEnd) start = layout->offset;
    if (!ClipRange(layout, start, &length)) return kSysTextInvalidRange;
    auto& b = layout->breaks;
    // The end is exclusive: with breaks {4,8,12}, start 4 and length 8 remove 4 and 8 but keep 12.
    b.erase(std::lower_bound(b.begin(), b.end(), start),
            std::lower_bound(b.begin(), b.end(), start + length));
    return 0;
}

int32_t SysTextLayoutGetSoftBreaks(const SysTextLayout* layout, uint32_t start,
                                   uint32_t length, std::vector<uint32_t>* out) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!out) return kSysTextParamErr;
    // Emptied before the range check, so a refused range leaves no old entries behind.
    out->clear();
    if (start == kSysTextToEnd) start = layout->offset;
    if (!ClipRange(layout, start, &length)) return kSysTextInvalidRange;
    const auto& b = layout->breaks;
    try {
        out->assign(std::lower_bound(b.begin(), b.end(), start),
                    std::lower_bound(b.begin(), b.end(), start + length));
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    return 0;
}

int32_t SysTextLayoutSetTransientFontMatching(SysTextLayout* layout, bool on) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    layout->transientMatching = on;
    return 0;
}

bool SysTextLayoutTransientFontMatching(const SysTextLayout* layout) {
    return SysTextLayoutValid(layout) && layout->transientMatching;
}

int32_t SysTextLayoutTextInserted(SysTextLayout* layout, uint32_t offset, uint32_t length) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (offset < layout->offset || offset > RangeEnd(layout)) return kSysTextInvalidRange;
    // The total stays below kSysTextToEnd, so no offset in the grown text can be mistaken for the
    // marker.
    if (uint64_t(layout->total) + length > 0xFFFFFFFEu) return kSysTextInvalidRange;
    if (length == 0) return 0;
    try {
        // The run that takes the units: the one holding the character before offset.
        size_t grow = layout->runs.size();
        for (size_t i = 0; i < layout->runs.size(); ++i) {
            const SysTextRunStyle& run = layout->runs[i];
            // The run's end counts as inside and its start does not, so text typed at a boundary
            // extends the earlier run. Inserting 2 units at 5 into {0,5,A}, {5,3,B} gives {0,7,A},
            // {7,3,B}.
            if (offset > run.start && offset <= run.start + run.length) {
                grow = i;
                break;
            }
        }
        // Nothing precedes the range's start, so the first run grows instead.
        if (grow == layout->runs.size() && !layout->runs.empty() && offset == layout->offset) grow = 0;
        if (grow == layout->runs.size()) {
            // An empty range has no run to extend, so the new units start one in the default
            // style.
            layout->runs.insert(layout->runs.begin(), SysTextRunStyle{offset, length, nullptr});
        } else {
            layout->runs[grow].length += length;
            for (size_t i = grow + 1; i < layout->runs.size(); ++i) layout->runs[i].start += length;
        }
        // Map keys cannot be changed in place, so the map is rebuilt. A line starting exactly at
        // offset keeps its key, and its controls then apply to the line that begins with the
        // inserted text.
        std::map<uint32_t, systext::Table> lines;
        for (auto& [start, table] : layout->lines) lines.emplace(start > offset ? start + length : start, table);
        layout->lines.swap(lines);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    // The text pointer is left alone, so a caller whose buffer moved while growing must also call
    // SysTextLayoutTextMoved.
    layout->length += length;
    layout->total += length;
    layout->breaks.clear();
    return 0;
}
