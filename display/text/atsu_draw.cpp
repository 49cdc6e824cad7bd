// Drawing and measuring a run of UTF-16 text in the current port's text settings, into
// the port or a context.
#include "display/text/atsu_internal.h"
#include "platform/sys_port.h"
#include "platform/sys_text_cg.h"
#include "platform/sys_text_draw.h"
#include "platform/sys_text_layout.h"
#include "tessera/display.h"

namespace {

// The style and layout of the calls without a context, kept per thread: the style is set
// from the port again on every call (a value set again changes nothing) and the layout is
// put over the call's text, so the same text drawn again in the same settings finds its
// line already laid out.
struct Kept {
    ATSUStyle style = nullptr;
    ATSUTextLayout layout = nullptr;
    bool busy = false;
    ~Kept() {
        ATSUDisposeTextLayout(layout);
        ATSUDisposeStyle(style);
    }
};

Kept& KeptOfThread() {
    thread_local Kept kept;
    return kept;
}

// The style and layout of one call: a temporary pair disposed with it, or the thread's
// kept pair.
class RunLayout {
public:
    ~RunLayout() {
        if (kept_) {
            kept_->busy = false;
            return;
        }
        ATSUDisposeTextLayout(layout_);
        ATSUDisposeStyle(style_);
    }
    // A style from the current port and a layout of one run over text[offset, offset +
    // length); transient matching is on (its failure matters only without a context).
    TSError Make(const UniChar* text, uint32_t offset, uint32_t length, bool context) {
        if (uint64_t(offset) + length > 0xFFFFFFFFu) return kSysTextParamErr;
        if (!context && length > 0 && !KeptOfThread().busy) return MakeKept(text, offset, length);
        if (TSError status = ATSUCreateStyle(&style_)) return status;
        if (TSError status = Describe(style_)) return status;
        if (TSError status = ATSUCreateTextLayoutWithTextPtr(text, offset, length, offset + length,
                                                             1, &length, &style_, &layout_))
            return status;
        const TSError status = ATSUSetTransientFontMatching(layout_, 1);
        return context ? 0 : status;
    }
    ATSUTextLayout layout() const { return layout_; }

private:
    static TSError Describe(ATSUStyle style) {
        if (TSError status = atsuSetStyleFromGrafPtr(style, nullptr, 0)) return status;
        return atsuSetBooleanAttribute(style, 1, kSysTextNoCaretAngle);
    }
    // The kept pair over the text; its one run keeps the kept style.
    TSError MakeKept(const UniChar* text, uint32_t offset, uint32_t length) {
        Kept& kept = KeptOfThread();
        if (!kept.style)
            if (TSError status = ATSUCreateStyle(&kept.style)) return status;
        if (TSError status = Describe(kept.style)) return status;
        if (kept.layout) {
            if (TSError status = SysTextLayoutSetText(kept.layout, text, offset, length, offset + length))
                return status;
        } else {
            if (TSError status = ATSUCreateTextLayoutWithTextPtr(text, offset, length, offset + length,
                                                                 1, &length, &kept.style, &kept.layout))
                return status;
            if (TSError status = ATSUSetTransientFontMatching(kept.layout, 1)) {
                ATSUDisposeTextLayout(kept.layout);
                kept.layout = nullptr;
                return status;
            }
        }
        kept.busy = true;
        kept_ = &kept;
        layout_ = kept.layout;
        return 0;
    }

    Kept* kept_ = nullptr;
    ATSUStyle style_ = nullptr;
    ATSUTextLayout layout_ = nullptr;
};

// Saves the context's graphics state for the scope and points the layout at it.
class ContextState {
public:
    explicit ContextState(CGContextRef context) : context_(context) {
        if (context_) SysCGContextSaveGState(context_);
    }
    ~ContextState() {
        if (context_) SysCGContextRestoreGState(context_);
    }
    ContextState(const ContextState&) = delete;
    ContextState& operator=(const ContextState&) = delete;

private:
    CGContextRef context_;
};

TSError CheckContext(CGContextRef context) {
    return !context || SysCGContextValid(context) ? 0 : kSysTextParamErr;
}

}  // namespace

namespace atsu {

TSError CaretAfter(ATSUTextLayout layout, uint32_t offset, uint32_t length, Fixed* x, Fixed* y) {
    uint8_t rightToLeft = 0;
    if (TSError status = atsuGetOneLayoutControl(layout, kSysTextDirection, 1, &rightToLeft))
        return status;
    return SysTextOffsetToPosition(layout, rightToLeft ? offset : offset + length, x, y);
}

}  // namespace atsu

extern "C" {

TSError atsuDrawText_CGContext(const UniChar* text, uint32_t offset, uint32_t length,
                               CGContextRef context) {
    if (TSError status = CheckContext(context)) return status;
    RunLayout run;
    if (TSError status = run.Make(text, offset, length, context != nullptr)) return status;
    ContextState state(context);
    float textX = 0, textY = 0;
    if (context) {
        if (TSError status = atsuSetPtrLayoutControl(run.layout(), context, kSysTextContext))
            return status;
        SysCGContextGetTextPosition(context, &textX, &textY);
    }
    SysPort* port = SysPortCurrent();
    const Point pen = port->pen.location;
    Fixed caretX = 0, caretY = 0;
    if (TSError status = atsu::CaretAfter(run.layout(), offset, length, &caretX, &caretY))
        return status;
    const TSError drawn =
        context ? SysTextDrawLine(run.layout(), offset, length, Fixed(textX * 65536.0f),
                                  Fixed(textY * 65536.0f))
                : SysTextDrawLine(run.layout(), offset, length, kSysTextAtPen, kSysTextAtPen);
    if (drawn) return drawn;
    SysPortMoveTo(port, int16_t(pen.h + SFix32_To_SInt32(caretX)),
                  int16_t(pen.v + SFix32_To_SInt32(caretY)));
    if (context)
        SysCGContextSetTextPosition(context, textX + float(caretX) / 65536.0f,
                                    textY + float(caretY) / 65536.0f);
    return 0;
}

TSError atsuDrawText(const UniChar* text, uint32_t offset, uint32_t length) {
    return atsuDrawText_CGContext(text, offset, length, nullptr);
}

TSError atsuTextWidth_CGContext(const UniChar* text, uint32_t offset, uint32_t length,
                                CGContextRef context, float* width) {
    if (width) *width = 0;
    if (TSError status = CheckContext(context)) return status;
    RunLayout run;
    if (TSError status = run.Make(text, offset, length, context != nullptr)) return status;
    ContextState state(context);
    if (context)
        if (TSError status = atsuSetPtrLayoutControl(run.layout(), context, kSysTextContext))
            return status;
    Fixed caretX = 0, caretY = 0;
    if (TSError status = atsu::CaretAfter(run.layout(), offset, length, &caretX, &caretY))
        return status;
    int32_t pixels = SFix32_To_SInt32(caretX);
    if (pixels > 32767) pixels = 32767;
    if (width) *width = float(pixels);
    return 0;
}

TSError atsuTextWidth(const UniChar* text, uint32_t offset, uint32_t length, float* width) {
    return atsuTextWidth_CGContext(text, offset, length, nullptr, width);
}

}  // extern "C"
