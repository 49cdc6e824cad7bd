/*
 * Selects the host font back end first, then narrows it to the folders a test names.
 */
#include "support/fonts.h"

#include "platform/sys_font.h"

namespace tstest {

void PinHostFonts() {
    SysFontUseBackend(nullptr);
    SysFontUseDirectories({kDejaVuFolder});
}

void PinHostFontsWithFallback() {
    SysFontUseBackend(nullptr);
    SysFontUseDirectories({kDejaVuFolder, kWenQuanYiFolder});
}

}  // namespace tstest
