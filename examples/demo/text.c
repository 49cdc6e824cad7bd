/* The paragraphs of the text box, in two scripts, drawn as UTF-16 through the Unicode text
 * layer, each line ending at the last space that still fits the box's width. */
#include <string.h>

#include "demo.h"

/* UTF-8 here, drawn as UTF-16; the second paragraph says the first in Greek. */
static const char* const kParagraphs[] = {
    "A tessera is one small tile of a mosaic. This toolkit sets a game’s pieces the same way: "
    "files, images, text, windows, networking and sound, each a tool of its own, all of them "
    "driven from the game’s own loop.",
    "Μια ψηφίδα είναι ένα μικρό κομμάτι ενός ψηφιδωτού. Έτσι χτίζει κι αυτή η εργαλειοθήκη "
    "ένα παιχνίδι: αρχεία, εικόνες, κείμενο, παράθυρα, δίκτυο και ήχος, το καθένα στη θέση "
    "του."};

static const char kHeading[] = "Unicode text, two scripts, one box";

/* Draws one paragraph from y down; returns the baseline after its last line. */
static int32_t DrawLines(DT_Context c, const UString* text, const DT_Rect* box, int32_t y,
                         const DT_TextInfo* info, TSError* error) {
    const int32_t width = box->right - box->left;
    const UString* p = text;
    while (*p && !*error && y + info->descent <= box->bottom) {
        int32_t length = 0, fit = 0, i;
        while (p[length]) ++length;
        for (i = 1; i <= length; ++i)
            if ((p[i] == ' ' || p[i] == 0) && DT_GetUnicodeWidth(c, p, i) <= width) fit = i;
        if (!fit) fit = length;
        *error = DT_DrawUnicodeAt(c, box->left, y, p, fit);
        p += fit;
        while (*p == ' ') ++p;
        y += info->lineHeight;
    }
    return y;
}

TSError DemoDrawParagraph(DT_Context c, const DT_Rect* box, const DT_Color* color) {
    UString text[512];
    DT_TextInfo info;
    TSError error = kTSNoError;
    size_t i;
    int32_t y;

    DT_SetTextAttributes(c, &kDemoGold, "sans", 0, 13, 1, kDTAlignLeft);
    DT_GetTextInfo(c, &info);
    y = box->top + info.ascent;
    error = DT_DrawTextAt(c, box->left, y, kHeading, (int32_t)strlen(kHeading));
    DT_SetTextAttributes(c, color, "sans", 0, 14, 0, kDTAlignLeft);
    y += info.descent + 10;
    DT_GetTextInfo(c, &info);
    y += info.ascent;
    for (i = 0; i < sizeof kParagraphs / sizeof kParagraphs[0] && !error; ++i) {
        UTF8_2UStringCopySafe(text, kParagraphs[i], sizeof text, 0xFFFFFFFFu);
        y = DrawLines(c, text, box, y, &info, &error) + info.lineHeight / 2;
    }
    return error;
}
