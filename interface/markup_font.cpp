// The font of a text node: face, size, style bits, colour and link from the elements and
// attributes around it.
#include "interface/markup_node.h"

namespace {

// Face and link texts of UTF-16 trees, valid until the next call (event thread only).
char gFontBuffer[256];
// Separate from the face buffer, so that one call can return both texts.
char gUrlBuffer[256];

// An 8-bit value is returned as a pointer to the attribute itself, with no copy. A UTF-16 value is
// narrowed into buffer, which must hold 256 bytes, and the next use of that buffer overwrites it.
const char* Narrow(const void* value, bool wide, char* buffer) {
    if (!wide) return static_cast<const char*>(value);
    U2CStringCopySafe(buffer, static_cast<const UString*>(value), 256, kUnicodeNoLimit);
    return buffer;
}

}  // namespace

// Each output pointer may be null, and its lookup is then skipped. The others are cleared first,
// except color, which keeps the caller's value when no FGCOLOR is found.
extern "C" void _IT_ParseTreeGetFontAttributes(PT_ParseTree* tree, PT_ParseTree* node,
                                               const char** face, int32_t* size, uint32_t* style,
                                               DT_Color* color, const char** link) {
    const bool wide = tree && tree->unicode;
    if (face) *face = nullptr;
    if (size) *size = 0;
    if (style) *style = 0;
    if (link) *link = nullptr;
    if (face) {
        const void* value = _IT_ParseTreeFindAttribute(tree, node, nullptr, "FACE", 1);
        if (value) *face = Narrow(value, wide, gFontBuffer);
    }
    if (size) {
        const void* value = _IT_ParseTreeFindAttribute(tree, node, nullptr, "SIZE", 1);
        if (value) *size = _IT_ParseAttributeGetNumber(wide, value);
    }
    if (style) {
        auto inside = [&](const char* a, const char* b) {
            return _IT_ParseTreeFindParentTag(tree, node, a) ||
                   (b && _IT_ParseTreeFindParentTag(tree, node, b));
        };
        if (inside("B", "STRONG")) *style |= IT_FONT_BOLD;
        if (inside("I", "EM")) *style |= IT_FONT_ITALIC;
        if (inside("U", nullptr)) *style |= IT_FONT_UNDERLINE;
        if (inside("TT", nullptr)) *style |= IT_FONT_TT;
        if (inside("PRE", nullptr)) *style |= IT_FONT_PRE;
    }
    if (color) {
        const void* value = _IT_ParseTreeFindAttribute(tree, node, nullptr, "FGCOLOR", 1);
        if (value) {
            *color = _IT_ParseAttributeGetColor(wide, value);
            // This bit is how a caller learns that color was filled in, so it must pass style as
            // well to tell a found colour from its own default.
            if (style) *style |= IT_FONT_COLOR;
        }
    }
    if (style || link) {
        // One lookup serves both outputs: the style bit is set even when the caller did not ask
        // for the link text.
        const void* value = _IT_ParseTreeFindAttribute(tree, node, "A", "HREF", 1);
        if (value) {
            if (style) *style |= IT_FONT_LINK;
            if (link) *link = Narrow(value, wide, gUrlBuffer);
        }
    }
}
