// One-call setters and getters of style attributes, layout controls and line controls,
// and the style bits.
#include "platform/sys_text_layout.h"
#include "tessera/display.h"

namespace {

// Turns typed values into the tag, size and address form of the system text calls, for a style, a
// whole layout, or one line of a layout named by its start offset. The setters pass the address of
// their own parameter, which is good just for the length of the call. The getters report an unset
// tag as success, and the line getter looks to the layout when the line has no value. Two
// functions at the end map a face byte to five one-byte attributes and back.
TSError SetAttribute(ATSUStyle style, uint32_t tag, uint32_t size, const void* value) {
    // The style call takes parallel arrays of tags, sizes and value pointers; with a count of 1,
    // the addresses of the parameters serve as arrays of one element.
    return SysTextStyleSet(style, 1, &tag, &size, &value);
}

TSError SetControl(ATSUTextLayout layout, uint32_t tag, uint32_t size, const void* value) {
    return SysTextLayoutSetControl(layout, tag, size, value);
}

TSError SetLineControl(ATSUTextLayout layout, uint32_t lineStart, uint32_t tag, uint32_t size,
                       const void* value) {
    return SysTextLayoutSetLineControl(layout, lineStart, tag, size, value);
}

// Not set is success for every getter: the value is then the default.
TSError Found(TSError status) { return status == kSysTextNotSet ? 0 : status; }

// The style-bit attributes in bit order of the face byte.
constexpr uint32_t kBitTags[] = {kSysTextBold, kSysTextItalic, kSysTextUnderline,
                                 kSysTextCondense, kSysTextExtend};
// Entry i belongs to kBitTags[i], so both arrays must keep the same order and length, and the
// loops below count to 5. 0x08 and 0x10 have no entry: setting ignores them and getting does not
// report them.
constexpr uint8_t kBits[] = {0x01, 0x02, 0x04, 0x20, 0x40};

}  // namespace

extern "C" {

// Pointers are stored at their full size, so they survive on a 64-bit host.
TSError atsuSetBooleanAttribute(ATSUStyle style, uint8_t value, uint32_t tag) {
    return SetAttribute(style, tag, 1, &value);
}
TSError atsuSetFixedAttribute(ATSUStyle style, Fixed value, uint32_t tag) {
    return SetAttribute(style, tag, 4, &value);
}
// Fract and Fixed are both 4 bytes but scale differently: 1.0 is 0x40000000 as Fract and
// 0x00010000 as Fixed, so the setter has to fit the format the tag expects.
TSError atsuSetFractAttribute(ATSUStyle style, Fract value, uint32_t tag) {
    return SetAttribute(style, tag, 4, &value);
}
TSError atsuSetIntAttribute(ATSUStyle style, int32_t value, uint32_t tag) {
    return SetAttribute(style, tag, 4, &value);
}
TSError atsuSetShortAttribute(ATSUStyle style, int16_t value, uint32_t tag) {
    return SetAttribute(style, tag, 2, &value);
}
TSError atsuSetPtrAttribute(ATSUStyle style, void* value, uint32_t tag) {
    // &value hands over the pointer itself, not the data it points to.
    return SetAttribute(style, tag, sizeof value, &value);
}
TSError atsuSetColor(ATSUStyle style, RGBColor color) {
    return SetAttribute(style, kSysTextColor, sizeof color, &color);
}
TSError atsuSetBaselineClass(ATSUStyle style, uint32_t baselineClass) {
    return SetAttribute(style, kSysTextBaselineClass, 4, &baselineClass);
}
TSError atsuSetPriorityJustOverride(ATSUStyle style, DT_JustPriorityOverride value) {
    // The record goes over as raw bytes, so a changed field or padding stops the build here
    // instead of sending another size.
    static_assert(sizeof value == 80, "the override record is 80 bytes");
    return SetAttribute(style, kSysTextJustOverride, sizeof value, &value);
}

TSError atsuSetBooleanLayoutControl(ATSUTextLayout layout, uint8_t value, uint32_t tag) {
    return SetControl(layout, tag, 1, &value);
}
TSError atsuSetFixedLayoutControl(ATSUTextLayout layout, Fixed value, uint32_t tag) {
    return SetControl(layout, tag, 4, &value);
}
TSError atsuSetFractLayoutControl(ATSUTextLayout layout, Fract value, uint32_t tag) {
    return SetControl(layout, tag, 4, &value);
}
TSError atsuSetShortLayoutControl(ATSUTextLayout layout, int16_t value, uint32_t tag) {
    return SetControl(layout, tag, 2, &value);
}
TSError atsuSetPtrLayoutControl(ATSUTextLayout layout, void* value, uint32_t tag) {
    return SetControl(layout, tag, sizeof value, &value);
}
TSError atsuSetLayoutBaselineValues(ATSUTextLayout layout, DT_BaselineValues values) {
    static_assert(sizeof values == 128, "the baseline record is 128 bytes");
    return SetControl(layout, kSysTextBaselines, sizeof values, &values);
}
TSError atsuSetLayoutOptions(ATSUTextLayout layout, uint32_t options) {
    return SetControl(layout, kSysTextOptions, 4, &options);
}
TSError atsuSetLayoutLineSpan(ATSUTextLayout layout, Fixed ascent, Fixed descent) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    // The descent is tried after the ascent has succeeded; if it then fails, nothing here takes
    // the new ascent back.
    if (TSError status = SetControl(layout, kSysTextLineAscent, 4, &ascent)) return status;
    return SetControl(layout, kSysTextLineDescent, 4, &descent);
}

TSError atsuSetFixedLineControl(ATSUTextLayout layout, uint32_t lineStart, Fixed value,
                                uint32_t tag) {
    return SetLineControl(layout, lineStart, tag, 4, &value);
}
TSError atsuSetFractLineControl(ATSUTextLayout layout, uint32_t lineStart, Fract value,
                                uint32_t tag) {
    return SetLineControl(layout, lineStart, tag, 4, &value);
}
TSError atsuSetLineBaselineValues(ATSUTextLayout layout, uint32_t lineStart,
                                  DT_BaselineValues values) {
    // The size relies on the assertion in atsuSetLayoutBaselineValues, which checks the same type.
    return SetLineControl(layout, lineStart, kSysTextBaselines, sizeof values, &values);
}
TSError atsuSetLineOptions(ATSUTextLayout layout, uint32_t lineStart, uint32_t options) {
    // Line options replace the layout's as a whole when read through atsuGetOneLineControl; the
    // bits of the two are not merged.
    return SetLineControl(layout, lineStart, kSysTextOptions, 4, &options);
}
TSError atsuSetLineSpan(ATSUTextLayout layout, uint32_t lineStart, Fixed ascent, Fixed descent) {
    if (TSError status = SetLineControl(layout, lineStart, kSysTextLineAscent, 4, &ascent))
        return status;
    return SetLineControl(layout, lineStart, kSysTextLineDescent, 4, &descent);
}

// The status does not tell an unset tag from a set one, so a caller that must know has to ask the
// system call itself.
TSError atsuGetOneAttribute(ATSUStyle style, uint32_t tag, uint32_t size, void* value) {
    return Found(SysTextStyleGet(style, tag, size, value));
}

TSError atsuGetOneLayoutControl(ATSUTextLayout layout, uint32_t tag, uint32_t size,
                                void* value) {
    return Found(SysTextLayoutGetControl(layout, tag, size, value));
}

TSError atsuGetOneLineControl(ATSUTextLayout layout, uint32_t lineStart, uint32_t tag,
                              uint32_t size, void* value) {
    const TSError status = SysTextLayoutGetLineControl(layout, lineStart, tag, size, value);
    // Success and real failures both end here; a value missing on the line is what leads on to the
    // layout's control.
    if (status != kSysTextNotSet) return status;
    return Found(SysTextLayoutGetControl(layout, tag, size, value));
}

// Ascent and descent fall back separately: a line with its own ascent but no descent yields its
// ascent and the layout's descent.
TSError atsuGetLineSpan(ATSUTextLayout layout, uint32_t lineStart, Fixed* ascent,
                        Fixed* descent) {
    TSError status = atsuGetOneLineControl(layout, lineStart, kSysTextLineAscent, 4, ascent);
    if (status == 0) status = atsuGetOneLineControl(layout, lineStart, kSysTextLineDescent, 4, descent);
    return status;
}

TSError atsuGetLayoutLineSpan(ATSUTextLayout layout, Fixed* ascent, Fixed* descent) {
    TSError status = atsuGetOneLayoutControl(layout, kSysTextLineAscent, 4, ascent);
    if (status == 0) status = atsuGetOneLayoutControl(layout, kSysTextLineDescent, 4, descent);
    return status;
}

TSError atsuSetQDStyleBits(ATSUStyle style, int16_t qdStyle) {
    uint8_t values[5];
    uint32_t sizes[5];
    const void* pointers[5];
    for (int i = 0; i < 5; ++i) {
        // Clear bits are written as 0, so the call also turns attributes off. For 0x21 the values
        // are 1, 0, 0, 1, 0: bold and condense on, the other three off.
        values[i] = (qdStyle & kBits[i]) ? 1 : 0;
        sizes[i] = 1;
        pointers[i] = &values[i];
    }
    return SysTextStyleSet(style, 5, kBitTags, sizes, pointers);
}

// Collects the bits from zero, so bold and extend alone give 0x01 | 0x40 = 0x41.
TSError atsuGetQDStyleBits(ATSUStyle style, uint8_t* qdStyle) {
    if (!qdStyle) return kSysTextParamErr;
    *qdStyle = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t on = 0;
        const TSError status = SysTextStyleGet(style, kBitTags[i], 1, &on);
        // An attribute that was not set counts as off and does not end the loop.
        if (status == kSysTextNotSet) continue;
        // On a real failure *qdStyle holds just the bits gathered so far, so the status must be
        // checked before the byte is used.
        if (status) return status;
        if (on) *qdStyle |= kBits[i];
    }
    return 0;
}

}  // extern "C"
