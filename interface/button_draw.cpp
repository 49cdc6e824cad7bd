// Drawing an image button: its picture from the view's image cache, or the placeholder
// that shows where a picture is missing.
#include "interface/button_internal.h"
#include "tessera/internal/parsetree.h"

namespace {

// Picks one entry of the image table by group and state, fetches its picture and mask through the
// item callback and draws it into the rect. No table, an index beyond its end or a missing file
// leads to the placeholder, while other errors go back to the caller. A context passed in stays
// the caller's; one made here is disposed here.
constexpr TSError kFileMissing = -7203;

TSError DrawPlaceholder(DT_Context c, const DT_Rect* rect, uint32_t state) {
    const DT_Color red{255, 192, 0, 0}, white{255, 255, 255, 255}, black{255, 0, 0, 0};
    TSError err = DT_SetFillAttributes(c, &red, &white, &gDT_PatternLtGray);
    TSError e = DT_PaintRect(c, rect);
    // The first error is the one returned, but the later steps still run, so the attributes are
    // reset even after a failed paint.
    if (!err) err = e;
    e = DT_SetLineAttributes(c, &black, &white, &gDT_PatternBlack, 1);
    if (!err) err = e;
    e = DT_FrameRect(c, rect);
    if (!err) err = e;
    if (state != 0) {
        e = DT_InvertRect(c, rect);
        if (!err) err = e;
    }
    e = DT_ResetAttributes(c, 1, 1, 0, 0, 0);
    return err ? err : e;
}

}  // namespace

TSError _IT_ButtonDraw(CGrafPtr port, DT_Context context, const DT_Rect* rect, Indirect images,
                       uint32_t group, uint32_t state) {
    DT_Context c = context;
    if (!c && !(c = DT_ContextCreateRaw(port, 0))) return kTSErrMemory;
    DT_Image image = nullptr, mask = nullptr;
    DT_AlphaInfo alpha{};
    TSError err = 0;
    // Group 2 in state 1 is entry 7, so the table must hold at least 8. The 64-bit product keeps a
    // huge group from wrapping round to a valid entry.
    const uint64_t index = uint64_t{group} * 3 + state;
    if (images && IndirectGetSize(images) / sizeof(IT_ButtonImage) > index) {
        const IT_ButtonImage* entry = reinterpret_cast<const IT_ButtonImage*>(*images) + index;
        // A name that would leave the view's folder is taken as a missing file.
        err = _PT_PathCheck(entry->name) ? kFileMissing : IT_ItemCallbackGetImage(entry->name, &image, &mask, &alpha);
        if (err == kFileMissing) err = 0, image = nullptr;
        if (!err && image) {
            DT_Rect source = entry->source;
            // An empty or reversed source, as when no rect attribute was given, means the whole
            // picture.
            if (source.right <= source.left || source.bottom <= source.top) DT_ImageGetRect(image, &source);
            err = DT_DrawImage(c, rect, image, mask, &alpha, &source);
        }
    }
    if (!err && !image) err = DrawPlaceholder(c, rect, state);
    if (!context) DT_ContextDispose(c);
    return err;
}
