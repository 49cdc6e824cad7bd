// Between the files of the TEXTBOX handler: building the text from markup, static text's
// layout and links, and the editable field.
#pragma once
#include <string>

#include "tessera/internal/interface.h"

// The markup's whitespace rules for one piece of text: collapsing (outside PRE, except
// for the pieces that BR, P, LI and their kin contribute) turns every run of blanks, tabs
// and line ends into one blank, and a break at the piece's start adds none after text
// that ended in whitespace; otherwise a tab is four blanks and every line end (CR LF
// included) one CR.
class IT_TextWhitespace {
public:
    // The piece in its target form, UTF-16 units; empty pieces leave the state alone.
    std::u16string Piece(const std::u16string& raw, bool collapse);

private:
    bool afterSpace_ = true;  // the very first piece follows whitespace
};

// The text a node contributes, as UTF-16 units: a text node's text; "\n\n" for P, "\n"
// for BR, DT and DD, "\n\u2022 " for LI (*tag set); nothing for anything else.
std::u16string _IT_TextNodePiece(const PT_ParseTree* node, bool* tag);

// UTF-16 units as Mac Roman (surrogate pairs as one character).
std::string _IT_TextToMacRoman(const std::u16string& units);
// Mac Roman bytes as UTF-16 units.
std::u16string _IT_TextFromMacRoman(const char* bytes, size_t length);

// Builds the whole text from the item's content (both forms). @return 0 or an error.
TSError _IT_TextBuild(IT_TextState* s, CGrafPtr port);

// Static text: the layout over an empty text (CREATED), drawing, replacing the text, and
// freeing what the record holds.
TSError _IT_TextLayoutCreate(IT_TextState* s);
TSError _IT_TextAppendStatic(IT_TextState* s, const std::u16string& piece);
TSError _IT_TextDrawStatic(IT_TextState* s, CGrafPtr port);
TSError _IT_TextSetStatic(IT_TextState* s, CGrafPtr port, Indirect text);
TSError _IT_TextCloseStatic(IT_TextState* s);
// Works out every link's rects over the lines just drawn. @return 0 or a hit test's error.
TSError _IT_TextPlaceLinks(IT_TextState* s);
// Drops every link (and its HREF copy).
void _IT_TextClearLinks(IT_TextState* s);
// Appends a link entry, or lengthens the last one when anchor is its A element and it
// ends at start. @return 0 or -7004.
TSError _IT_TextAddLink(IT_TextState* s, const PT_ParseTree* anchor, const char* href,
                        uint32_t start, uint32_t length);

// The style of the content's first run with text (else the element's own font), link
// flag cleared, made by _IT_TextFormat into out (uncached).
TSError _IT_TextWholeStyle(IT_TextState* s, CGrafPtr port, void* out);

// The editable field: the editor (CREATED), ALLOW, a piece appended, the style given
// after building and after SETDATA, and the field's messages.
void _IT_TextReadAllow(IT_TextState* s, uint8_t unicode);
TSError _IT_TextFieldCreate(IT_TextState* s, WindowRef window, CGrafPtr port);
TSError _IT_TextAppendField(IT_TextState* s, const std::u16string& piece);
TSError _IT_TextFieldStyle(IT_TextState* s, CGrafPtr port);
TSError _IT_TextFieldMessage(IT_TextState* s, WindowRef window, CGrafPtr port,
                             uint32_t message, uintptr_t param, void* result);
void _IT_TextFieldClose(IT_TextState* s);
