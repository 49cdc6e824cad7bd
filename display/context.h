// The context record and what the context files share.
#pragma once
#include "platform/sys_port.h"
#include "tessera/display.h"
#include "tessera/internal/display.h"

// The full context record: the surface's leading fields, then the context's own.
struct ContextState {
    DT_ContextRecord base;        // head, port, window
    uint8_t restoreOnDispose;
    int32_t textAlign;            // -1 left, 0 centred, 1 right
    DT_TextInfo textInfo;
    uint8_t fontName[256];        // length-prefixed
    DT_Region savedClip;          // the clip at creation; always present
    RGBColor savedForeColor, savedBackColor;
    SysPenState savedPenState;
    int16_t savedTextFont, savedTextSize, savedTextFace, savedTextMode;
};

namespace context {

inline ContextState* Of(DT_Context context) {
    return reinterpret_cast<ContextState*>(_DT_ContextGetContext(context));
}
inline SysPort* PortOf(DT_Context context) { return _DT_ContextGetContext(context)->port; }

// Registers the record's size and disposal with the surfaces (once).
void Register();

// Holds the drawing bracket for a scope: error() is the lock's result.
class Lock {
public:
    // An image made without a context shares the handle type: drawing into it is refused.
    explicit Lock(DT_Context context) : record_(_DT_ContextGetContext(context)) {
        error_ = record_ ? _DT_ContextLock(record_) : kTSErrParam;
    }
    ~Lock() {
        if (error_ == 0) _DT_ContextUnlock(record_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    TSError error() const { return error_; }

private:
    DT_ContextRecord* record_;
    TSError error_;
};

// 16-bit colours of a DT_Color and back.
inline RGBColor SysColor(const DT_Color& c) {
    return RGBColor{uint16_t(c.red * 257), uint16_t(c.green * 257), uint16_t(c.blue * 257)};
}
inline DT_Color DTColor(const RGBColor& c) {
    return DT_Color{255, uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8)};
}

// Refreshes textInfo and fontName from the port's text settings.
void RefreshTextInfo(ContextState* state);

}  // namespace context
