// Surfaces: one block holding the header and up to three records (context, printer,
// image), each record led by the same three words.
#include <cstddef>

#include "tessera/core.h"
#include "tessera/internal/display.h"

extern "C" {

// Filled in by the context, printer and window code when they register. While an entry is zero,
// the base record size is used and the matching dispose call is skipped.
DT_SurfaceRoles gDT_SurfaceRoles = {};

}  // extern "C"

namespace {

// Rounds up to the strictest alignment, which is a power of two. With 16, a size of 40 gives 55,
// masked to 48, while 48 stays 48.
constexpr size_t Align(size_t n) { return (n + alignof(max_align_t) - 1) & ~(alignof(max_align_t) - 1); }

// The registered size covers a larger private record that begins with the public one. It never
// falls below the public record, even before registration.
size_t ContextSize() {
    const size_t n = gDT_SurfaceRoles.contextSize;
    return Align(n > sizeof(DT_ContextRecord) ? n : sizeof(DT_ContextRecord));
}

size_t PrinterSize() {
    const size_t n = gDT_SurfaceRoles.printerSize;
    return Align(n > sizeof(DT_PrinterRecord) ? n : sizeof(DT_PrinterRecord));
}

// The three words all name the owning surface. Disposal clears them before a record is torn down.
void SetHead(DT_RecordHead* head, DT_Surface surface) {
    head->surface = surface;
    head->surfaceAgain = surface;
    head->owner = surface;
}

}  // namespace

extern "C" {

// A null argument means that role is not wanted. Each offset is taken before its own size is
// added: with a 64-byte header and a 128-byte context, the context starts at 64 and the printer at
// 192.
DT_Surface _DT_SurfaceCreate(DT_ContextRecord** context, DT_PrinterRecord** printer,
                             DT_ImageRecord** image) {
    size_t size = Align(sizeof(DT_SurfaceHeader));
    const size_t contextAt = size;
    if (context) size += ContextSize();
    const size_t printerAt = size;
    if (printer) size += PrinterSize();
    const size_t imageAt = size;
    if (image) size += Align(sizeof(DT_ImageRecord));

    // The block must come cleared. Roles not asked for keep null pointers in the header, which
    // disposal tests, and record code relies on zeroed fields.
    auto* bytes = static_cast<char*>(MemoryAllocateClear(static_cast<uint32_t>(size)));
    if (!bytes) return nullptr;
    auto* surface = reinterpret_cast<DT_SurfaceHeader*>(bytes);
    if (context) {
        surface->contextOwner = surface;
        surface->context = reinterpret_cast<DT_ContextRecord*>(bytes + contextAt);
        SetHead(&surface->context->head, surface);
        *context = surface->context;
    }
    if (printer) {
        surface->printerOwner = surface;
        surface->printer = reinterpret_cast<DT_PrinterRecord*>(bytes + printerAt);
        SetHead(&surface->printer->head, surface);
        *printer = surface->printer;
    }
    if (image) {
        surface->imageOwner = surface;
        surface->image = reinterpret_cast<DT_ImageRecord*>(bytes + imageAt);
        SetHead(&surface->image->head, surface);
        *image = surface->image;
    }
    return surface;
}

// Tears down context, printer, then image. The result comes from the printer alone, so a surface
// without one returns 0.
int32_t _DT_SurfaceDispose(DT_Surface surface) {
    if (!surface) return 0;
    int32_t status = 0;
    if (DT_ContextRecord* context = surface->context) {
        // Cleared before the role's dispose function runs, so that function cannot reach the
        // surface through the head.
        context->head = DT_RecordHead{};
        // A context that never got a port is skipped. This happens when printer creation fails
        // before the context is made.
        if (context->port && gDT_SurfaceRoles.contextDispose) {
            gDT_SurfaceRoles.contextDispose(context);
        }
    }
    if (DT_PrinterRecord* printer = surface->printer) {
        printer->head = DT_RecordHead{};
        // Called even for a half-made printer, unlike the context, so the printer's dispose must
        // cope with any stage.
        if (gDT_SurfaceRoles.printerDispose) status = gDT_SurfaceRoles.printerDispose(printer);
    }
    if (DT_ImageRecord* image = surface->image) {
        image->head = DT_RecordHead{};
        _DT_ImageDispose(image);
    }
    *surface = DT_SurfaceHeader{};
    // The records lie inside this block, so the one call frees them all and any record pointer
    // still held becomes invalid.
    MemoryDeallocate(surface);
    return status;
}

int32_t DT_SurfaceDispose(DT_Surface surface) { return _DT_SurfaceDispose(surface); }
// Disposes the whole surface, including a context or printer that shares the block with the image.
int32_t DT_ImageDispose(DT_Surface surface) { return _DT_SurfaceDispose(surface); }

// These getters need a non-null surface and return null when it lacks the role. The two alpha
// getters below also accept a null mask.
DT_ContextRecord* _DT_SurfaceGetContext(DT_Surface surface) { return surface->context; }
DT_ImageRecord* _DT_SurfaceGetImage(DT_Surface surface) { return surface->image; }
DT_PrinterRecord* _DT_SurfaceGetPrinter(DT_Surface surface) { return surface->printer; }
DT_ContextRecord* _DT_ContextGetContext(DT_Context context) { return context->context; }
DT_ImageRecord* _DT_ImageGetImage(DT_Image image) { return image->image; }
DT_PrinterRecord* _DT_PrinterGetPrinter(DT_Printer printer) { return printer->printer; }
DT_ImageRecord* _DT_SurfaceGetAlpha(DT_Image mask) { return mask ? mask->image : nullptr; }
DT_ImageRecord* _DT_ImageGetAlpha(DT_Image mask) { return mask ? mask->image : nullptr; }

// Whoever holds the port can draw through it, so the image is switched from direct access to port
// drawing before the port is handed out.
CGrafPtr DT_PeekAtSysContext(DT_Context context) {
    if (DT_ImageRecord* image = context->image) {
        image->flags = (image->flags & ~(1u << kDTImageDirectAccess)) | (1u << kDTImagePortDrawing);
    }
    return context->context ? context->context->port : nullptr;
}

WindowRef DT_FindContextWindow(DT_Context context) {
    return context->context ? context->context->window : nullptr;
}

}  // extern "C"

