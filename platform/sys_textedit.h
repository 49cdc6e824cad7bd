// TextEdit for single-style text fields: Mac Roman text with CR line ends in one font,
// size, face and colour, laid out in a destination rectangle (lines wrap at its width,
// at blanks where they can), shown through a view rectangle, with a selection, a
// blinking caret and a private scrap that moves to and from the clipboard. Drawing
// happens in SysTEUpdate only, through the port's bottleneck procedures; the editing
// calls change the record and mark the view for redrawing. Coordinates are the port's
// local ones. Game thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_port.h"
#include "platform/sys_video.h"

// The most characters a record holds.
constexpr int32_t kSysTEMaxLength = 32767;

// Alignments.
enum : int16_t { kSysTEFlushDefault = 0, kSysTECenter = 1, kSysTEFlushRight = -1, kSysTEFlushLeft = -2 };

struct SysTEStyle {
    int16_t font = 1;
    int16_t size = 12;
    uint8_t face = 0;
    RGBColor color{0, 0, 0};
};

struct SysTextEdit {
    SysPort* port = nullptr;
    Rect destRect{}, viewRect{};
    std::string text;
    int32_t selStart = 0, selEnd = 0;
    int16_t just = kSysTEFlushDefault;
    SysTEStyle style;
    bool active = false;
    bool caretShown = false;
    uint32_t caretTick = 0;
    int32_t scrollH = 0, scrollV = 0;  // how far the text is scrolled within the view
    std::vector<int32_t> lineStarts;   // offset of each line; one entry for an empty text
};

// A record drawing in the port's window; null without memory.
SysTextEdit* SysTENew(SysPort* port, const Rect& dest, const Rect& view);
void SysTEDispose(SysTextEdit* te);
// Replaces the text (cut to kSysTEMaxLength), the caret at its end.
void SysTESetText(SysTextEdit* te, const char* text, size_t length);
void SysTESetSelect(SysTextEdit* te, int32_t start, int32_t end);
// Replaces the selection with the text; false (nothing changed) when the record would
// pass kSysTEMaxLength.
bool SysTEInsert(SysTextEdit* te, const char* text, size_t length);
// Deletes the selection.
void SysTEDelete(SysTextEdit* te);
// A typed character: printable characters and CR replace the selection, backspace (8)
// and forward delete (0x7F) delete, the arrows (0x1C-0x1F) move the caret, Home (1)
// and End (4) go to the start and the end, Page Up (0x0B) and Page Down (0x0C) move it by
// the view's height in lines; other control codes (Help 5 among them) change nothing.
void SysTEKey(SysTextEdit* te, uint8_t c);
// Places the caret at the local point, or extends the selection to it, and follows
// the mouse while the button is held.
void SysTEClick(SysTextEdit* te, Point local, bool extend);
// Offset nearest to a local point, and a character boundary's point (on its line's top).
int32_t SysTEOffsetOf(const SysTextEdit* te, Point local);
Point SysTEPointOf(const SysTextEdit* te, int32_t offset);
// Blinks the caret (about every half second) while active.
void SysTEIdle(SysTextEdit* te);
void SysTEActivate(SysTextEdit* te);
void SysTEDeactivate(SysTextEdit* te);
// Draws the part of the view in r: the text, the selection or the caret.
void SysTEUpdate(SysTextEdit* te, const Rect& r);
// The private scrap: cut and copy fill it, paste inserts it.
void SysTECut(SysTextEdit* te);
void SysTECopy(SysTextEdit* te);
void SysTEPaste(SysTextEdit* te);
// The private scrap to the clipboard and back; false when the clipboard has no text.
bool SysTEToScrap();
bool SysTEFromScrap();
const std::string& SysTEScrap();
// Lays the lines out again (after a change of the rectangles or the style).
void SysTECalText(SysTextEdit* te);
// Scrolls so the selection's start shows in the view.
void SysTEAutoView(SysTextEdit* te);
void SysTESetAlignment(SysTextEdit* te, int16_t just);
void SysTESetStyle(SysTextEdit* te, const SysTEStyle& style);
// Line height of the style.
int16_t SysTELineHeight(const SysTextEdit* te);
