/* The paragraphs of the text box, in two scripts: each is laid out by the Unicode text layer
 * in the port's text settings and broken into lines that fit the box, with the lines it made
 * recorded so that the next paragraph starts below them. */
#include <string.h>

#include "demo.h"

static const char kHeading[] = "Unicode text, two scripts, one box";

/* UTF-8 here, drawn as UTF-16; the second paragraph says the first in Greek. */
static const char* const kParagraphs[] = {
    "A tessera is one small tile of a mosaic. This toolkit sets a game’s pieces the same way: "
    "files, images, text, windows, networking and sound, each a tool of its own, all of them "
    "driven from the game’s own loop.",
    "Μια ψηφίδα είναι ένα μικρό κομμάτι ενός ψηφιδωτού. Έτσι χτίζει κι αυτή η εργαλειοθήκη "
    "ένα παιχνίδι: αρχεία, εικόνες, κείμενο, παράθυρα, δίκτυο και ήχος, το καθένα στη θέση "
    "του."};

#define kFixedOne 0x10000

/* The UTF-16 units of a string, its terminator left out. */
static uint32_t Units(const UString* s) {
    uint32_t n = 0;
    while (s[n]) ++n;
    return n;
}

/* Lays out length units of text in the port's text settings, characters its font lacks in a
 * font that has them, and draws them in box, flush left; *height receives the height the
 * lines took. */
static TSError DrawBox(CGrafPtr port, const UString* text, uint32_t length, const Rect* box,
                       int32_t* height) {
    ATSUStyle style = NULL;
    ATSUTextLayout layout = NULL;
    Indirect lines = IndirectAllocate(0);
    CGrafPtr previous = NULL;
    TSError error = lines ? ATSUCreateStyle(&style) : kTSErrMemory;

    *height = 0;
    if (!error) error = atsuSetStyleFromGrafPtr(style, port, 1);
    if (!error)
        error = ATSUCreateTextLayoutWithTextPtr(text, 0, length, length, 1, &length, &style, &layout);
    if (!error) error = ATSUSetTransientFontMatching(layout, 1);
    if (!error) {
        GetPort(&previous);
        SetPort(port);
        error = atsuDrawTextInBoxAndRecordLineInfo(layout, box, lines);
        SetPort(previous);
    }
    if (!error && IndirectGetSize(lines) >= sizeof(atsuLineInfo)) {
        const atsuLineInfo* last =
            (const atsuLineInfo*)*lines + IndirectGetSize(lines) / sizeof(atsuLineInfo) - 1;
        *height = (last->baseline + last->descent + kFixedOne - 1) / kFixedOne;
    }
    if (layout) ATSUDisposeTextLayout(layout);
    if (style) ATSUDisposeStyle(style);
    IndirectDeallocate(lines);
    return error;
}

TSError DemoDrawParagraph(DT_Context c, const DT_Rect* box, const DT_Color* color) {
    UString text[512];
    DT_TextInfo info;
    Rect lines;
    TSError error;
    size_t i;
    int32_t height;

    DT_SetTextAttributes(c, &kDemoGold, "sans", 0, 13, 1, kDTAlignLeft);
    DT_GetTextInfo(c, &info);
    error = DT_DrawTextAt(c, box->left, box->top + info.ascent, kHeading, (int32_t)strlen(kHeading));
    lines = DT_2SysRect(box);
    lines.top = (int16_t)(box->top + info.lineHeight + 8);
    DT_SetTextAttributes(c, color, "sans", 0, 14, 0, kDTAlignLeft);
    for (i = 0; i < sizeof kParagraphs / sizeof kParagraphs[0] && !error; ++i) {
        UTF8_2UStringCopySafe(text, kParagraphs[i], sizeof text, 0xFFFFFFFFu);
        error = DrawBox(DT_PeekAtSysContext(c), text, Units(text), &lines, &height);
        lines.top = (int16_t)(lines.top + height + 8);
    }
    return error;
}
