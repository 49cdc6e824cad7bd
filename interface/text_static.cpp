// Static text: the layout over the record's UTF-16 text, pieces appended to it, drawing
// with the line records kept for hit testing, and replacing the text.
#include <cstring>

#include "interface/text_internal.h"
#include "platform/sys_port.h"

namespace {

constexpr uint32_t kUseDeviceMetrics = 0x1000000;
// A word wider than the item is broken where it must rather than not drawn at all.
constexpr uint32_t kBreakToNearestCharacter = 0x100;
// Fract is 2.30 fixed point, so 0x40000000 is 1.0 and 0x20000000 is 0.5.
constexpr Fract kHalf = 0x20000000, kOne = 0x40000000;

const UniChar* Units(Indirect text) { return reinterpret_cast<const UniChar*>(*text); }

// Tells the layout where the text's units are now.
TSError Follow(IT_TextState* s) {
    // The layout holds a raw pointer into the block, so it must hear when growing moved it;
    // textPtr remembers the address it was last given.
    const UniChar* now = Units(s->text);
    if (now == s->textPtr) return 0;
    s->textPtr = now;
    return ATSUTextMoved(s->layout, now);
}

}  // namespace

// A failure leaves whatever was already made in the record; _IT_TextCloseStatic tests each
// pointer, so it can free a half-built one.
TSError _IT_TextLayoutCreate(IT_TextState* s) {
    if (ATSUCreateTextLayout(&s->layout) || !(s->text = IndirectAllocate(0)) ||
        !(s->lines = IndirectAllocate(0)))
        return kTSErrMemory;
    // The layout reads its units straight from this block, so it stays locked except while its
    // size changes.
    IndirectSetLock(s->text, 1);
    s->textPtr = Units(s->text);
    if (TSError err = ATSUSetTextPointerLocation(s->layout, s->textPtr, 0, 0, 0)) return err;
    ATSUSetTransientFontMatching(s->layout, 1);
    atsuSetLayoutOptions(s->layout, kUseDeviceMetrics | kBreakToNearestCharacter);
    // The sign of align picks the flush factor: 0 centres with 0.5, a positive value flushes right
    // with 1.0 and a negative one left with 0.
    if (s->alignGiven)
        atsuSetFractLayoutControl(s->layout, s->align == 0 ? kHalf : s->align > 0 ? kOne : 0,
                                  kATSULineFlushFactorTag);
    return 0;
}

TSError _IT_TextAppendStatic(IT_TextState* s, const std::u16string& piece) {
    const uint32_t old = IndirectGetSize(s->text) / 2;
    const uint64_t bytes = uint64_t(piece.size()) * 2;
    // The sum is taken in 64 bits so it cannot wrap: 0x3FFFFFFF units fill 0x7FFFFFFE bytes and
    // pass, one unit more makes 0x80000000 and is refused.
    if (uint64_t(old) * 2 + bytes > 0x7FFFFFFFu) return kTSErrMemory;
    IndirectSetLock(s->text, 0);
    TSError err = IndirectAppendData(s->text, piece.data(), static_cast<uint32_t>(bytes));
    // Locked again before the error is looked at, so both outcomes leave the block locked.
    IndirectSetLock(s->text, 1);
    if (err) return err;
    // The address comes first, then the insertion at old: the layout must not look for the new
    // units in a block that has moved.
    if ((err = Follow(s))) return err;
    return ATSUTextInserted(s->layout, old, static_cast<uint32_t>(piece.size()));
}

TSError _IT_TextDrawStatic(IT_TextState* s, CGrafPtr port) {
    if (!s->layout || !port) return 0;
    // The port is lent: its colours are put back at the end, which is why errors below are carried
    // in err rather than returned at once.
    const RGBColor fore = port->fore, back = port->back;
    if (s->fgSet) port->fore = DT_2SysColor(&s->fg);
    if (s->bgSet) port->back = DT_2SysColor(&s->bg);
    // Lines flush within the item's width, which they are broken at.
    if (s->alignGiven)
        atsuSetFixedLayoutControl(s->layout, static_cast<Fixed>(static_cast<uint32_t>(s->rect.right - s->rect.left) << 16),
                                  kATSULineWidthTag);
    Rect box;
    box.top = static_cast<int16_t>(s->rect.top);
    box.left = static_cast<int16_t>(s->rect.left);
    box.bottom = static_cast<int16_t>(s->rect.bottom);
    box.right = static_cast<int16_t>(s->rect.right);
    TSError err = atsuDrawTextInBoxAndRecordLineInfo(s->layout, &box, s->lines);
    atsuGetOneLayoutControl(s->layout, kATSULineRotationTag, sizeof s->rotation, &s->rotation);
    // Link rects are worked out from the line records the draw has just filled, so a failed draw
    // leaves them as they were.
    if (!err) err = _IT_TextPlaceLinks(s);
    port->fore = fore;
    port->back = back;
    return err;
}

TSError _IT_TextSetStatic(IT_TextState* s, CGrafPtr port, Indirect param) {
    if (!s->layout || !param) return kTSErrParam;
    Indirect converted = nullptr;
    Indirect source = param;
    if (!IndirectIsNormalizedUnicode(param)) {
        const std::u16string units = _IT_TextFromMacRoman(*param, IndirectGetSize(param));
        if (!(converted = IndirectInitialize(units.data(), static_cast<uint32_t>(units.size() * 2))))
            return kTSErrMemory;
        source = converted;
    }
    // Unlocked just for the replacement, which may need a block of another size.
    IndirectSetLock(s->text, 0);
    TSError err = IndirectReplace(s->text, source);
    IndirectSetLock(s->text, 1);
    if (converted) IndirectDeallocate(converted);
    if (err) return err;
    // The links were built for the markup's text.
    _IT_TextClearLinks(s);
    // Set directly, not through Follow, which tells the layout nothing when the address is
    // unchanged, although the text and its length are new.
    s->textPtr = Units(s->text);
    const uint32_t length = IndirectGetSize(s->text) / 2;
    if ((err = ATSUSetTextPointerLocation(s->layout, s->textPtr, 0, length, length))) return err;
    // The records describe lines of the old text; the next draw fills them again.
    IndirectSetSize(s->lines, 0);
    ATSUStyle style = nullptr;
    if ((err = _IT_TextWholeStyle(s, port, &style))) return err;
    // An empty text has no run to style, so the call is skipped and 0 returned.
    return length && ATSUSetRunStyle(s->layout, style, 0, length) ? kITErrSystem : 0;
}

TSError _IT_TextCloseStatic(IT_TextState* s) {
    TSError status = 0;
    _IT_TextClearLinks(s);
    if (s->links) IndirectDeallocate(s->links);
    s->links = nullptr;
    // The layout goes before the text it points into and the styles its runs use.
    if (s->layout) ATSUDisposeTextLayout(s->layout);
    s->layout = nullptr;
    if (s->text) {
        IndirectSetLock(s->text, 0);
        IndirectDeallocate(s->text);
    }
    s->text = nullptr;
    s->textPtr = nullptr;
    if (s->lines) IndirectDeallocate(s->lines);
    s->lines = nullptr;
    while (IT_TextStyleEntry* e = s->styles) {
        s->styles = e->next;
        // A failed disposal is remembered but does not stop the loop, so the remaining entries are
        // still freed.
        if (TSError err = ATSUDisposeStyle(e->style)) status = err;
        delete e;
    }
    return status;
}
