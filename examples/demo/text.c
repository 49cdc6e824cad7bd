/* The paragraph of the text box, broken into lines that fit its width. */
#include <string.h>

#include "demo.h"

static const char kParagraph[] =
    "A tessera is one small tile of a mosaic. This toolkit sets a game's pieces the same way: "
    "a runtime core, files and chunk files, images in seven formats, drawing, text, windows, "
    "input, networking, sessions and sound, each a tool of its own, all of them driven from "
    "the game's own loop.";

/* Draws text from the box's top down, each line ending at the last space that still fits. */
TSError DemoDrawParagraph(DT_Context c, const DT_Rect* box, const DT_Color* color) {
    const char* p = kParagraph;
    const int32_t width = box->right - box->left;
    DT_TextInfo info;
    int32_t y;
    TSError error = kTSNoError;

    DT_SetTextAttributes(c, color, "sans", 0, 15, 0, kDTAlignLeft);
    DT_GetTextInfo(c, &info);
    y = box->top + info.ascent;
    while (*p && !error && y + info.descent <= box->bottom) {
        int32_t length = (int32_t)strlen(p), fit = 0, i;
        for (i = 1; i <= length; ++i)
            if ((p[i] == ' ' || p[i] == 0) && DT_GetTextWidth(c, p, i) <= width) fit = i;
        if (!fit) fit = length;
        error = DT_DrawTextAt(c, box->left, y, p, fit);
        p += fit;
        while (*p == ' ') ++p;
        y += info.lineHeight;
    }
    return error;
}
