// The text service's layouts: a range of the caller's UTF-16 text (read in place, never
// copied), style runs over it, layout controls, line controls per line start, soft line
// breaks and the transient font matching switch.
//
// The text's range is [offset, offset + length) of text[0, total). Style runs are kept
// sorted and merged where neighbours share a style; a stretch no run covers draws in the
// default style. Soft breaks are offsets strictly inside the range, kept sorted. A line's
// controls are keyed by the offset the line starts at; reading one the line does not set
// answers kSysTextNotSet with the default (the caller may then read the layout's).
//
// Text changed in place must be reported (SysTextLayoutSetText or SysTextLayoutTextMoved)
// before the layout is used again. One thread at a time per layout.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sys_text_style.h"

struct SysTextLayout;

// "To the end" for lengths and "from the start" for offsets.
constexpr uint32_t kSysTextToEnd = 0xFFFFFFFFu;

// A style run of a layout.
struct SysTextRunStyle {
    uint32_t start = 0;
    uint32_t length = 0;
    SysTextStyle* style = nullptr;  // null: the default style
};

// A new layout over text[offset, offset + length) of a text of total units, with runs
// of runLengths[i] units in styles[i] from offset on (a length of kSysTextToEnd runs to
// the range's end). kSysTextParamErr for a null out, null text with a non-empty range,
// or runs past the range; kSysTextInvalidRange when the range leaves the text;
// kSysTextInvalidStyle for a run's style that is not one.
int32_t SysTextLayoutCreate(const uint16_t* text, uint32_t offset, uint32_t length,
                            uint32_t total, uint32_t runCount, const uint32_t* runLengths,
                            SysTextStyle* const* styles, SysTextLayout** out);
// A copy of everything the layout holds (over the same text).
int32_t SysTextLayoutCopy(const SysTextLayout* source, SysTextLayout** out);
void SysTextLayoutDispose(SysTextLayout* layout);
bool SysTextLayoutValid(const SysTextLayout* layout);

// Where the layout's text is.
struct SysTextLocation {
    const uint16_t* text = nullptr;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t total = 0;
};
int32_t SysTextLayoutGetText(const SysTextLayout* layout, SysTextLocation* out);
// Puts the layout over new text: one run in the style of the old first run, no soft
// breaks, no line controls; the layout controls stay.
int32_t SysTextLayoutSetText(SysTextLayout* layout, const uint16_t* text, uint32_t offset,
                             uint32_t length, uint32_t total);
// The same text now lives at text (moved, not changed).
int32_t SysTextLayoutTextMoved(SysTextLayout* layout, const uint16_t* text);

// Applies style (null: the default) to [start, start + length) of the range
// (kSysTextToEnd: to the range's end); kSysTextInvalidRange outside the range.
int32_t SysTextLayoutSetRunStyle(SysTextLayout* layout, SysTextStyle* style, uint32_t start,
                                 uint32_t length);
// The run that holds offset (the last run for the range's end); kSysTextInvalidRange
// outside the range.
int32_t SysTextLayoutGetRunStyle(const SysTextLayout* layout, uint32_t offset,
                                 SysTextRunStyle* out);
// Every run, stretches without a style included, covering the range in order.
std::vector<SysTextRunStyle> SysTextLayoutRuns(const SysTextLayout* layout);

// Layout controls: as the style attributes, keyed by control tags.
int32_t SysTextLayoutSetControl(SysTextLayout* layout, uint32_t tag, uint32_t size,
                                const void* value);
int32_t SysTextLayoutGetControl(const SysTextLayout* layout, uint32_t tag, uint32_t size,
                                void* value);
const systext::Table* SysTextLayoutControls(const SysTextLayout* layout);
// Line controls of the line that starts at lineStart (an offset within the range).
int32_t SysTextLayoutSetLineControl(SysTextLayout* layout, uint32_t lineStart, uint32_t tag,
                                    uint32_t size, const void* value);
int32_t SysTextLayoutGetLineControl(const SysTextLayout* layout, uint32_t lineStart,
                                    uint32_t tag, uint32_t size, void* value);
// The line controls set at lineStart (null when none).
const systext::Table* SysTextLayoutLineControls(const SysTextLayout* layout, uint32_t lineStart);

// Soft breaks: set adds one (an offset strictly inside the range; the ends are
// kSysTextInvalidRange), clear removes those in [start, start + length), and get lists
// those in [start, start + length) in order (kSysTextToEnd: to the range's end).
int32_t SysTextLayoutSetSoftBreak(SysTextLayout* layout, uint32_t offset);
int32_t SysTextLayoutClearSoftBreaks(SysTextLayout* layout, uint32_t start, uint32_t length);
int32_t SysTextLayoutGetSoftBreaks(const SysTextLayout* layout, uint32_t start,
                                   uint32_t length, std::vector<uint32_t>* out);

// Transient font matching: characters the run's font lacks draw in a font that has them.
int32_t SysTextLayoutSetTransientFontMatching(SysTextLayout* layout, bool on);
bool SysTextLayoutTransientFontMatching(const SysTextLayout* layout);

// The caller's text grew by length units at offset (within the range or at its end): the
// range and the total grow, the inserted units take the style of the character before
// them (the first run's at the range's start), later runs and line controls move along,
// and the soft breaks are dropped (the lines must be broken again).
int32_t SysTextLayoutTextInserted(SysTextLayout* layout, uint32_t offset, uint32_t length);
