// Text boxes from text: a layout made for one call, flushed, justified, turned and with
// fallback fonts as asked, drawn by the box functions.
#include <vector>

#include "platform/sys_script.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "tessera/display.h"

namespace {

// Draws Unicode text in a box with a style and a layout that live for one call. Both entry points
// make a style and give it a font and size, one from the port and the other from its arguments.
// Prepare then makes the layout, sets its controls and, if asked, matches fallback fonts, and the
// result goes to a box drawing function. BoxObjects owns all of these, so an early return at any
// step disposes what has been made by then.
constexpr Fixed kMinus90 = Fixed(0xFFA60000u);
// The fallback style list starts with room for this many and grows by as many.
constexpr size_t kFallbackStep = 10;

// Everything one call makes, disposed with it.
class BoxObjects {
public:
    // The layout goes before the styles that were set on it. After an early return some members
    // may still be null, and the statuses are dropped because a destructor has nobody to give them
    // to.
    ~BoxObjects() {
        ATSUDisposeTextLayout(layout);
        for (ATSUStyle s : fallbacks) ATSUDisposeStyle(s);
        ATSUDisposeStyle(style);
    }
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
    std::vector<ATSUStyle> fallbacks;
};

// Gives the share of a line's free space that goes before the text: 0 is flush left, a half
// centred, one flush right. Code -2 gives 0 whatever the system direction is, while 0 and unlisted
// codes follow that direction.
Fract FlushOf(int16_t justification) {
    switch (justification) {
    case -1: return kSysFractOne;
    case 1: return kSysFractOne / 2;
    case -2: return 0;
    default: return SysScriptSystemDirection() ? kSysFractOne : 0;
    }
}

// The fallback style of font, reused or made as a copy of the base style.
TSError FallbackStyle(BoxObjects* objects, ATSUFontID font, ATSUStyle* out) {
    // One style per substitute font is enough for a call, so a font met again later in the text
    // reuses its style.
    for (ATSUStyle s : objects->fallbacks) {
        ATSUFontID has = 0;
        if (SysTextStyleGet(s, kSysTextFont, 4, &has) == 0 && has == font) {
            *out = s;
            return 0;
        }
    }
    // Room is made before the style is copied, so the push_back below cannot throw and lose a
    // style that nobody owns yet.
    try {
        if (objects->fallbacks.size() == objects->fallbacks.capacity())
            objects->fallbacks.reserve(objects->fallbacks.size() + kFallbackStep);
    } catch (const std::bad_alloc&) {
        return kSysTextMemoryErr;
    }
    ATSUStyle made = nullptr;
    if (TSError status = SysTextStyleCopy(objects->style, &made)) return status;
    // Listed before its font is set, so it is still disposed if setting the font fails.
    objects->fallbacks.push_back(made);
    if (TSError status = atsuSetIntAttribute(made, int32_t(font), kSysTextFont)) return status;
    *out = made;
    return 0;
}

// Walks the text matching fonts: substitutes get fallback styles, characters no font
// has turn transient matching on.
TSError MatchFonts(BoxObjects* objects, uint32_t length) {
    bool transient = false;
    for (uint32_t at = 0; at < length;) {
        ATSUFontID font = 0;
        uint32_t changed = 0, changedLength = 0;
        // Looks from at to the end of the text. The matched and not matched statuses are answers,
        // not failures, and come with the run they apply to.
        const TSError status = SysTextMatchFonts(objects->layout, at, length - at, &font, &changed,
                                                 &changedLength);
        if (status == kSysTextFontsMatched) {
            ATSUStyle fallback = nullptr;
            if (TSError made = FallbackStyle(objects, font, &fallback)) return made;
            if (TSError set = ATSUSetRunStyle(objects->layout, fallback, changed, changedLength))
                return set;
        } else if (status == kSysTextFontsNotMatched) {
            transient = true;
        } else {
            // Zero means the rest of the text needs no substitute, so the walk is over; other
            // statuses end the call.
            if (status) return status;
            break;
        }
        // A match that does not move forward would walk for ever.
        if (changed + changedLength <= at) break;
        // With 10 characters, a run at 3 of length 2 moves at from 0 to 5, and the next search
        // covers the last 5.
        at = changed + changedLength;
    }
    // Set once for the whole layout, after the walk has given the substitutes their runs.
    if (transient) return ATSUSetTransientFontMatching(objects->layout, 1);
    return 0;
}

// The layout's controls for the box, and its fonts.
TSError Prepare(BoxObjects* objects, const UniChar* text, uint32_t length, const Rect& box,
                int16_t justification, Fract justFactor, uint16_t orientation, bool fallback,
                CGContextRef context) {
    if (TSError status = atsuSetFractAttribute(objects->style, 1, kSysTextHangingInhibit))
        return status;
    // A single style run covers the whole text, so length also serves as the array of one run
    // length.
    if (TSError status = ATSUCreateTextLayoutWithTextPtr(text, 0, length, length, 1, &length,
                                                         &objects->style, &objects->layout))
        return status;
    ATSUTextLayout layout = objects->layout;
    if (context)
        if (TSError status = atsuSetPtrLayoutControl(layout, context, kSysTextContext))
            return status;
    const Fract flush = FlushOf(justification);
    if (TSError status = atsuSetLayoutOptions(layout, 1)) return status;
    if (flush != 0 || justFactor != 0) {
        // Vertical text runs down the box, so its line width is the box's height. A box from top
        // 10 to bottom 110 gives 100, or 0x00640000 in 16.16.
        const int32_t side = orientation == 1 ? int32_t(box.bottom) - box.top
                                              : int32_t(box.right) - box.left;
        if (TSError status = atsuSetFixedLayoutControl(layout, Fixed(uint32_t(side) << 16),
                                                       kSysTextLineWidth))
            return status;
        if (TSError status = atsuSetFractLayoutControl(layout, flush, kSysTextFlush)) return status;
        if (TSError status = atsuSetFractLayoutControl(layout, justFactor, kSysTextJustification))
            return status;
        if (TSError status = atsuSetLayoutOptions(layout, kSysTextLastLineNotJustified))
            return status;
    }
    if (orientation == 1) {
        if (TSError status = atsuSetShortAttribute(objects->style, 1, kSysTextVerticalForm))
            return status;
        // The upper half of 0xFFA60000 is -90 as a signed 16-bit number, so this is -90 degrees in
        // 16.16.
        if (TSError status = atsuSetFixedLayoutControl(layout, kMinus90, kSysTextRotation))
            return status;
    }
    // Fonts are matched last because fallback styles are copies of the base style and must carry
    // the hanging and vertical settings made above.
    return fallback ? MatchFonts(objects, length) : 0;
}

}  // namespace

extern "C" {

TSError atsuTextBox(const UniChar* text, uint32_t length, const Rect* box, int16_t justification,
                    Fract justFactor, uint16_t orientation, uint8_t fontFallback) {
    // Without a box there is nothing to draw, and that counts as success.
    if (!box) return 0;
    BoxObjects objects;
    if (TSError status = ATSUCreateStyle(&objects.style)) return status;
    if (TSError status = atsuSetStyleFromGrafPtr(objects.style, nullptr, 0)) return status;
    if (TSError status = Prepare(&objects, text, length, *box, justification, justFactor,
                                 orientation, fontFallback != 0, nullptr))
        return status;
    return atsuDrawTextInBox(objects.layout, box);
}

TSError atsuCompositedTextBox(const UniChar* text, uint32_t length, const Rect* box,
                              int16_t justification, Fract justFactor, uint16_t orientation,
                              uint8_t fontFallback, CGContextRef context, ATSUFontID font,
                              Fixed size) {
    if (!box) return 0;
    // The context is optional. One that is given is tested before anything is made.
    if (context && !SysCGContextValid(context)) return kSysTextParamErr;
    BoxObjects objects;
    if (TSError status = ATSUCreateStyle(&objects.style)) return status;
    if (TSError status = atsuSetIntAttribute(objects.style, int32_t(font), kSysTextFont)) return status;
    if (TSError status = atsuSetFixedAttribute(objects.style, size, kSysTextSize)) return status;
    if (TSError status = Prepare(&objects, text, length, *box, justification, justFactor,
                                 orientation, fontFallback != 0, context))
        return status;
    return atsuCompositedDrawTextInBox(objects.layout, box);
}

}  // extern "C"
