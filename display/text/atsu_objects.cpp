// Styles, layouts and the current port as the game makes and disposes them.
#include "platform/sys_port.h"
#include "platform/sys_text_layout.h"
#include "tessera/display.h"

extern "C" {

// Passes port, style and text layout calls on to the platform layer and returns its statuses. The
// dispose functions test their handle first, so a handle that fails the test gives an error status
// and never reaches the release call.
void SetPort(CGrafPtr port) { SysPortSetCurrent(port); }

// A null port pointer is ignored.
void GetPort(CGrafPtr* port) {
    if (port) *port = SysPortCurrent();
}

TSError ATSUCreateStyle(ATSUStyle* out) { return SysTextStyleCreate(out); }

TSError ATSUDisposeStyle(ATSUStyle style) {
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    SysTextStyleRelease(style);
    return 0;
}

TSError ATSUCreateTextLayoutWithTextPtr(const UniChar* text, uint32_t offset, uint32_t length,
                                        uint32_t total, uint32_t runCount,
                                        const uint32_t* runLengths, const ATSUStyle* styles,
                                        ATSUTextLayout* out) {
    return SysTextLayoutCreate(text, offset, length, total, runCount, runLengths, styles, out);
}

TSError ATSUDisposeTextLayout(ATSUTextLayout layout) {
    if (!SysTextLayoutValid(layout)) return kSysTextInvalidLayout;
    SysTextLayoutDispose(layout);
    return 0;
}

TSError ATSUSetRunStyle(ATSUTextLayout layout, ATSUStyle style, uint32_t offset,
                        uint32_t length) {
    // The style is tested before the layout is looked at, so when both are bad the caller gets the
    // style's error. The layout goes on untested and its status comes from the platform call.
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    return SysTextLayoutSetRunStyle(layout, style, offset, length);
}

TSError ATSUSetTransientFontMatching(ATSUTextLayout layout, uint8_t on) {
    return SysTextLayoutSetTransientFontMatching(layout, on != 0);
}

}  // extern "C"
