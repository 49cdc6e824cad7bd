// The small drawing context: pixels, a port over them, text position and state stack.
#include "platform/sys_text_cg.h"

#include <new>
#include <vector>

namespace {
constexpr uint32_t kContextMagic = 0x43476331;  // "CGc1"
constexpr int32_t kMaxSide = 16384;
}  // namespace

// The port is built over the address of the pixels' storage, so that vector must keep its size and
// buffer for as long as the context lives.
struct SysCGContext {
    uint32_t magic = kContextMagic;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    SysPort port;
    float textX = 0, textY = 0;
    RGBColor fill{};
    std::vector<RGBColor> saved;
};

SysCGContext* SysCGContextCreate(int32_t width, int32_t height) {
    // Bounding the sides first keeps the later arithmetic in range: at 16384 x 16384 a row takes
    // 65536 bytes and the whole image 1 GiB.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto* context = new (std::nothrow) SysCGContext;
    if (!context) return nullptr;
    // The vector reports exhausted memory by throwing; here that becomes the same null result as
    // every other failure.
    try {
        context->pixels.assign(size_t(width) * size_t(height), 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        delete context;
        return nullptr;
    }
    context->width = width;
    context->height = height;
    const SysPixels view = SysPixelsDirect(reinterpret_cast<uint8_t*>(context->pixels.data()),
                                           width * 4, 32, SysBox{0, 0, width, height});
    // On failure only the context is deleted; SysPortDispose is kept for ports whose setup
    // succeeded.
    if (!SysPortInit(&context->port, view)) {
        delete context;
        return nullptr;
    }
    return context;
}

void SysCGContextRelease(SysCGContext* context) {
    if (!SysCGContextValid(context)) return;
    // The port goes first, while the pixels it views still exist; deleting the context then frees
    // them.
    SysPortDispose(&context->port);
    context->magic = 0;
    delete context;
}

bool SysCGContextValid(const SysCGContext* context) {
    return context && context->magic == kContextMagic;
}

int32_t SysCGContextWidth(const SysCGContext* context) { return context->width; }
int32_t SysCGContextHeight(const SysCGContext* context) { return context->height; }
SysPort* SysCGContextPort(SysCGContext* context) { return &context->port; }

uint32_t SysCGContextPixel(const SysCGContext* context, int32_t x, int32_t y) {
    // Outside points give 0, which is also what a black pixel gives, so callers that must tell
    // them apart check the bounds themselves.
    if (x < 0 || y < 0 || x >= context->width || y >= context->height) return 0;
    // Storage runs from the top row down: with height 100, y = 0 reads row 99 and y = 99 reads row
    // 0. The mask then drops alpha.
    const size_t row = size_t(context->height - 1 - y);
    return context->pixels[row * size_t(context->width) + size_t(x)] & 0xFFFFFF;
}

void SysCGContextSetTextPosition(SysCGContext* context, float x, float y) {
    context->textX = x;
    context->textY = y;
}

void SysCGContextGetTextPosition(const SysCGContext* context, float* x, float* y) {
    if (x) *x = context->textX;
    if (y) *y = context->textY;
}

void SysCGContextSetFillColor(SysCGContext* context, const RGBColor& color) { context->fill = color; }
RGBColor SysCGContextFillColor(const SysCGContext* context) { return context->fill; }

void SysCGContextSaveGState(SysCGContext* context) {
    try {
        context->saved.push_back(context->fill);
    } catch (const std::bad_alloc&) {
        // A state that cannot be saved is not restored either: the depth tells.
    }
}

// Only the fill colour comes back; a text position set since the save stays as it is.
void SysCGContextRestoreGState(SysCGContext* context) {
    if (context->saved.empty()) return;
    context->fill = context->saved.back();
    context->saved.pop_back();
}

int32_t SysCGContextStateDepth(const SysCGContext* context) {
    return int32_t(context->saved.size());
}
