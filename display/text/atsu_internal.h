// Between the files of the Unicode text layer.
#pragma once
#include "platform/sys_port.h"
#include "platform/sys_text_layout.h"
#include "tessera/display.h"

namespace atsu {

// Makes a port current for the scope (null: leaves the current one) and puts the one
// that was current back at its end.
class PortScope {
public:
    explicit PortScope(SysPort* port) : saved_(SysPortCurrent()) {
        if (port) SysPortSetCurrent(port);
    }
    ~PortScope() { SysPortSetCurrent(saved_); }
    PortScope(const PortScope&) = delete;
    PortScope& operator=(const PortScope&) = delete;

private:
    SysPort* saved_;
};

// The caret position after [offset, offset + length) of the layout's text: from its end
// for left-to-right text, from its start for right-to-left text (layout control 3).
TSError CaretAfter(ATSUTextLayout layout, uint32_t offset, uint32_t length, Fixed* x, Fixed* y);

}  // namespace atsu
