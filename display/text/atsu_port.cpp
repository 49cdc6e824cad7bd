// Fonts of family numbers, and styles from a port's text settings.
#include "display/text/atsu_internal.h"
#include "platform/sys_port.h"
#include "platform/sys_script.h"
#include "platform/sys_text_style.h"
#include "tessera/display.h"

extern "C" {

// Finds the font for a family number, and fills a style from the current port's font, face, size
// and colour. The port's settings are read first, the font lookup tells which face bits the font
// has by itself, and the remaining bits are written with the other attributes in one call.
TSError atsuFONDtoFontID(int16_t family, int16_t qdStyle, ATSUFontID* font, int16_t* intrinsic) {
    return SysTextFontOfFamily(family, qdStyle, font, intrinsic);
}

TSError atsuSetStyleFromGrafPtr(ATSUStyle style, CGrafPtr port, uint8_t clearFirst) {
    atsu::PortScope keep(port);
    SysPort* current = SysPortCurrent();
    if (!current) return kSysTextParamErr;
    if (!SysTextStyleValid(style)) return kSysTextInvalidStyle;
    const int16_t family = current->txFont;
    const uint8_t face = current->txFace;
    ATSUFontID font = 0;
    int16_t intrinsic = 0;
    if (TSError status = atsuFONDtoFontID(family, face, &font, &intrinsic)) return status;
    // Bits the font already has are dropped so they are not applied twice: face 3 with intrinsic 1
    // leaves 2, italic alone.
    const uint8_t drawn = uint8_t(face & ~intrinsic);
    int32_t size = current->txSize;
    // A port size of 0 takes the preferred size of the font's script, from the low 16 bits.
    if (size == 0)
        size = int16_t(SysScriptVariable(SysScriptOfFont(family), kSysScriptPreferredSize) & 0xFFFF);
    const Fixed fixedSize = Fixed(uint32_t(size) << 16);
    const RGBColor color = current->fore;
    // Cleared only after the font is found, so a failed lookup leaves the style as it was.
    if (clearFirst)
        if (TSError status = SysTextStyleClear(style)) return status;

    const uint8_t bold = (drawn & 0x01) != 0, italic = (drawn & 0x02) != 0,
                  underline = (drawn & 0x04) != 0, condense = (drawn & 0x20) != 0,
                  extend = (drawn & 0x40) != 0;
    const uint32_t tags[] = {kSysTextFont,     kSysTextSize,      kSysTextBold,
                             kSysTextItalic,   kSysTextUnderline, kSysTextCondense,
                             kSysTextExtend,   kSysTextColor};
    const uint32_t sizes[] = {4, 4, 1, 1, 1, 1, 1, sizeof color};
    const void* values[] = {&font, &fixedSize, &bold, &italic, &underline,
                            &condense, &extend, &color};
    return SysTextStyleSet(style, 8, tags, sizes, values);
}

}  // extern "C"
