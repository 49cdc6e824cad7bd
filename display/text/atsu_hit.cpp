// Layouts over text that grows in place, and hit testing: a point to a character boundary
// and a boundary to its caret.
#include "platform/sys_text_draw.h"
#include "platform/sys_text_layout.h"
#include "tessera/display.h"

extern "C" {

// Creates a layout with no text or runs, to be given its text later through
// ATSUSetTextPointerLocation, and forwards notices of inserted or moved text to it. The two
// hit-testing calls check the layout, then the required pointer, and write their results after the
// system call has succeeded, so a failure leaves the caller's values as they were.
TSError ATSUCreateTextLayout(ATSUTextLayout* out) {
    return SysTextLayoutCreate(nullptr, 0, 0, 0, 0, nullptr, nullptr, out);
}

TSError ATSUSetTextPointerLocation(ATSUTextLayout layout, const UniChar* text, uint32_t offset,
                                   uint32_t length, uint32_t total) {
    return SysTextLayoutSetText(layout, text, offset, length, total);
}

TSError ATSUTextInserted(ATSUTextLayout layout, uint32_t offset, uint32_t length) {
    return SysTextLayoutTextInserted(layout, offset, length);
}

TSError ATSUTextMoved(ATSUTextLayout layout, const UniChar* text) {
    return SysTextLayoutTextMoved(layout, text);
}

TSError ATSUPositionToOffset(ATSUTextLayout layout, Fixed x, Fixed y, uint32_t* primaryOffset,
                             uint8_t* isLeading, uint32_t* secondaryOffset) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!primaryOffset) return kSysTextParamErr;
    uint32_t at = 0;
    bool leading = true;
    // *primaryOffset is input as well as output: it is read here as the line's start, so the
    // caller must set it first.
    if (TSError status = SysTextPositionToOffset(layout, *primaryOffset, x, y, &at, &leading))
        return status;
    *primaryOffset = at;
    if (isLeading) *isLeading = leading ? 1 : 0;
    // Both offsets get the same boundary, so the secondary one carries no further information.
    if (secondaryOffset) *secondaryOffset = at;
    return 0;
}

TSError ATSUOffsetToPosition(ATSUTextLayout layout, uint32_t offset, uint8_t isLeading,
                             ATSUCaret* mainCaret, ATSUCaret* secondCaret, uint8_t* caretIsSplit) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    if (!mainCaret) return kSysTextParamErr;
    SysTextCaret caret;
    if (TSError status = SysTextCaretOf(layout, offset, isLeading != 0, &caret)) return status;
    *mainCaret = ATSUCaret{caret.x, caret.y, caret.deltaX, caret.deltaY};
    // One caret is computed, so the second repeats it and the split flag is 0.
    if (secondCaret) *secondCaret = *mainCaret;
    if (caretIsSplit) *caretIsSplit = 0;
    return 0;
}

}  // extern "C"
