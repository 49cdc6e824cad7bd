// Image copy and tiling: a request (two images, rectangles, an optional mask and
// transparency, whether the destination's alpha is replaced) becomes exactly one
// blitter call, after the kind and alpha mode are derived, both rectangles are
// clipped with the scale between them carried across, and the images are locked.
#include <algorithm>
#include <cstdint>

#include "display/blit.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"
#include "platform/sys_pixel_format.h"

namespace {

bool HasAlpha(const DT_ImageRecord* image) { return image->bits[kSysAlpha] != 0; }

// The kind, or kDTBlitKinds when nothing is to be drawn (a level of 0).
uint32_t DeriveKind(const DT_ImageRecord* source, bool mask, const DT_AlphaInfo* alpha, bool tiling) {
    if (alpha) {
        if (alpha->mode == kDTAlphaUniform || alpha->mode == kDTAlphaCombined) {
            if (alpha->level == 0) return kDTBlitKinds;
            if (alpha->level == 255) return alpha->mode == kDTAlphaUniform ? kDTBlitIgnore : kDTBlitBitmap;
        }
        return alpha->mode;
    }
    if (mask) return kDTBlitBitmap;
    return HasAlpha(source) && !tiling ? kDTBlitInline : kDTBlitIgnore;
}

DT_BlitMode DeriveMode(const DT_ImageRecord* destination, const DT_ImageRecord* source, bool copyAlpha,
                       bool mask, const DT_AlphaInfo* alpha, bool tiling) {
    if (!copyAlpha) return HasAlpha(destination) ? kDTBlitSave : kDTBlitNone;
    if (mask) return kDTBlitCopy;
    if (tiling) return kDTBlitNone;
    if (alpha) return alpha->mode == kDTAlphaIgnore || alpha->mode == kDTAlphaInline ? kDTBlitCopy : kDTBlitNone;
    return HasAlpha(source) ? kDTBlitCopy : kDTBlitNone;
}

// The blitter's value argument: the level, or the key in the source's own terms.
uint32_t BlitValue(uint32_t kind, const DT_ImageRecord* source, const DT_AlphaInfo* alpha) {
    if (!alpha) return 0;
    if (kind == kDTBlitUniform || kind == kDTBlitCombined) return alpha->level;
    if (kind != kDTBlitColorKey) return 0;
    if (source->bytesPerPixel == 1) return alpha->level;
    return SysReduceChannel(alpha->keyRed, source->bits[kSysRed], source->shifts[kSysRed]) |
           SysReduceChannel(alpha->keyGreen, source->bits[kSysGreen], source->shifts[kSysGreen]) |
           SysReduceChannel(alpha->keyBlue, source->bits[kSysBlue], source->shifts[kSysBlue]);
}

bool NeedsMask(uint32_t kind) { return kind == kDTBlitBitmap || kind == kDTBlitCombined; }

// A mask the kind reads must cover the source: it is addressed with the source's coordinates.
bool MaskCovers(const DT_ImageRecord* mask, const DT_ImageRecord* source) {
    if (!mask || mask->bytesPerPixel != 1) return false;
    return int64_t(mask->bounds.right) - mask->bounds.left >= int64_t(source->bounds.right) - source->bounds.left &&
           int64_t(mask->bounds.bottom) - mask->bounds.top >= int64_t(source->bounds.bottom) - source->bounds.top;
}

// Locks the destination, then the source with its mask; on failure nothing stays locked.
TSError LockAll(DT_Image destination, DT_Image source, DT_Image mask) {
    TSError err = DT_ImageLock(destination, nullptr, nullptr, nullptr);
    if (err != kTSNoError) return err;
    err = DT_ImageLock(source, mask, nullptr, nullptr);
    if (err != kTSNoError) DT_ImageUnlock(destination, nullptr);
    return err;
}

void UnlockAll(DT_Image destination, DT_Image source, DT_Image mask) {
    DT_ImageUnlock(destination, nullptr);
    DT_ImageUnlock(source, mask);
}

void SetColours(DT_BlitParams& p) {
    p.dstColors = p.destination->bytesPerPixel == 1 ? p.destination->palette.colors : nullptr;
    p.dstInverse = p.destination->inverse;
    p.srcColors = p.source->bytesPerPixel == 1 ? p.source->palette.colors : nullptr;
}

uint8_t* PixelAt(const DT_ImageRecord* image, int64_t x, int64_t y) {
    return image->baseAddress + (y - image->bounds.top) * image->rowBytes +
           (x - image->bounds.left) * image->bytesPerPixel;
}

const uint8_t* MaskAt(const DT_ImageRecord* mask, const DT_ImageRecord* source, int64_t x, int64_t y) {
    return mask ? mask->baseAddress + (y - source->bounds.top) * mask->rowBytes + (x - source->bounds.left)
                : nullptr;
}

DT_Blitter CopyMember(uint32_t kind, DT_BlitMode mode, bool scaling, const DT_ImageRecord* src,
                      const DT_ImageRecord* dst) {
    const DT_BlitOp op = scaling ? kDTBlitOpScale : kDTBlitOpBlit;
    const int slot = DT_BlitSlot(src, dst);
    if (!scaling && slot == 0 && kind < kDTBlitKinds)
        if (DT_Blitter between = DT_BlitBetween(DT_BlitKind(kind), mode, src, dst)) return between;
    switch (kind) {
    case kDTBlitIgnore: {
        const int s = mode == kDTBlitCopy ? 1 : slot;
        return scaling ? gDT_ScaleIgnore[s] : gDT_BlitIgnore[s];
    }
    case kDTBlitBitmap:
    case kDTBlitColorKey:
        if (!scaling && mode == kDTBlitNone) return (kind == kDTBlitBitmap ? gDT_BlitBitmap : gDT_BlitColorKey)[slot];
        return DT_BlitGeneric(op, DT_BlitKind(kind), mode);
    case kDTBlitInline:
    case kDTBlitUniform:
    case kDTBlitCombined: return DT_BlitGeneric(op, DT_BlitKind(kind), mode);
    default: return nullptr;
    }
}

// The last source row or column a scaled walk reaches for count destination steps.
int64_t LastStep(uint32_t error, uint32_t count, int64_t src, int64_t dst) {
    return (int64_t(error) + int64_t(count - 1) * src) / dst;
}

// What both operations decide before touching pixels: the records, the kind and
// the destination alpha mode. ok is false when the request is refused (err) or
// draws nothing (err 0).
struct Request {
    DT_ImageRecord* dst = nullptr;
    DT_ImageRecord* src = nullptr;
    DT_ImageRecord* mask = nullptr;
    uint32_t kind = kDTBlitKinds;
    DT_BlitMode mode = kDTBlitNone;
    bool ok = false;
    TSError err = kTSNoError;
};

Request Prepare(DT_Image destination, DT_Image source, DT_Image mask, const DT_AlphaInfo* alpha,
                uint8_t copyAlpha, bool tiling) {
    Request r;
    r.dst = destination ? _DT_ImageGetImage(destination) : nullptr;
    r.src = source ? _DT_ImageGetImage(source) : nullptr;
    r.mask = mask ? _DT_ImageGetImage(mask) : nullptr;
    if (!r.dst || !r.src) {
        r.err = kTSErrParam;
        return r;
    }
    r.kind = DeriveKind(r.src, r.mask != nullptr, alpha, tiling);
    r.mode = DeriveMode(r.dst, r.src, copyAlpha != 0, r.mask != nullptr, alpha, tiling);
    if (r.kind >= kDTBlitKinds) return r;  // a level of 0, or no such kind: nothing drawn
    if (NeedsMask(r.kind) && !MaskCovers(r.mask, r.src)) {
        r.err = kTSErrParam;
        return r;
    }
    r.ok = true;
    return r;
}

// What a copy and a tile both hand their member: the images, their colours and the kind's value.
DT_BlitParams StartParams(const Request& req, const DT_AlphaInfo* alpha) {
    DT_BlitParams p{};
    p.destination = req.dst;
    p.source = req.src;
    p.mask = req.mask;
    SetColours(p);
    p.value = BlitValue(req.kind, req.src, alpha);
    return p;
}

// Small calls cost more in lock traffic than in pixels: every lock count changes under
// the global lock, entered and left each time. So the counts of one call on private
// images change under one hold of it, and a call of at most this many pixels blits
// inside it too; larger ones let go while they blit, so timers and notifiers are not
// held up. Window and screen surfaces lock through the window layer, outside it.
constexpr uint64_t kBlitInsideLock = 4096;

bool Private(const DT_ImageRecord* r) { return !r || !(r->window || r->device || r->world); }

// Locks the three images, lets point() aim the parameters at their pixels, runs the
// member and unlocks them.
template <class Point>
TSError Draw(DT_Image destination, DT_Image source, DT_Image mask, DT_BlitParams& p, DT_Blitter member,
             Point&& point) {
    const bool inside = uint64_t(p.rows) * p.columns <= kBlitInsideLock;
    const bool once = Private(p.destination) && Private(p.source) && Private(p.mask);
    bool held = once && AtomicEnterCritical() == 0;
    const TSError err = LockAll(destination, source, mask);
    if (err == kTSNoError) {
        point(p);
        if (held && !inside) AtomicLeaveCritical(), held = false;
        if (member) member(p);
        if (once && !held) held = AtomicEnterCritical() == 0;
        UnlockAll(destination, source, mask);
    }
    if (held) AtomicLeaveCritical();
    return err;
}

}  // namespace

TSError DT_ImageCopy(DT_Image destination, const DT_Rect* destinationRect, uint8_t copyAlpha, DT_Image source,
                     DT_Image mask, const DT_AlphaInfo* alpha, const DT_Rect* sourceRect) {
    const Request req = Prepare(destination, source, mask, alpha, copyAlpha, false);
    if (!req.ok) return req.err;
    DT_ImageRecord *dst = req.dst, *src = req.src, *msk = req.mask;
    const uint32_t kind = req.kind;
    const DT_BlitMode mode = req.mode;

    const DT_Rect D = destinationRect ? *destinationRect : dst->bounds;
    const DT_Rect S = sourceRect ? *sourceRect : src->bounds;
    const DT_Rect DB = dst->bounds, SB = src->bounds;
    if (SB.top > S.bottom || S.top > SB.bottom || SB.left > S.right || SB.right < S.left) return kTSNoError;
    if (DB.top > D.bottom || DB.bottom < D.top || DB.left > D.right || D.left > DB.right) return kTSNoError;
    // Extents of the requests, in 64 bits; a request without extent draws nothing.
    const int64_t dH = int64_t(D.bottom) - D.top, dW = int64_t(D.right) - D.left;
    const int64_t sH = int64_t(S.bottom) - S.top, sW = int64_t(S.right) - S.left;
    if (dH <= 0 || dW <= 0 || sH <= 0 || sW <= 0) return kTSNoError;

    // Source overhang shrinks the destination; destination clipping advances the source.
    int64_t top = D.top, left = D.left, bottom = D.bottom, right = D.right;
    int64_t sTop = S.top, sLeft = S.left;
    if (S.top < SB.top) top += dH * (int64_t(SB.top) - S.top) / sH, sTop = SB.top;
    if (S.left < SB.left) left += dW * (int64_t(SB.left) - S.left) / sW, sLeft = SB.left;
    if (SB.bottom < S.bottom) bottom -= dH * (int64_t(S.bottom) - SB.bottom) / sH;
    if (SB.right < S.right) right -= dW * (int64_t(S.right) - SB.right) / sW;
    if (top < DB.top) sTop += sH * (int64_t(DB.top) - top) / dH, top = DB.top;
    if (left < DB.left) sLeft += sW * (int64_t(DB.left) - left) / dW, left = DB.left;
    bottom = std::min<int64_t>(bottom, DB.bottom);
    right = std::min<int64_t>(right, DB.right);
    if (bottom <= top || right <= left || sTop >= SB.bottom || sLeft >= SB.right) return kTSNoError;

    const bool scaling = dH != sH || dW != sW;
    const uint32_t errorV = uint32_t((uint64_t(top - D.top) * uint64_t(sH) + uint64_t(sH >> 1)) % uint64_t(dH));
    const uint32_t errorH = uint32_t((uint64_t(left - D.left) * uint64_t(sW) + uint64_t(sW >> 1)) % uint64_t(dW));
    uint32_t rows = uint32_t(bottom - top), columns = uint32_t(right - left);
    // Keep the walk inside the source: truncation can leave the last row or column one beyond.
    if (scaling) {
        while (rows && sTop + LastStep(errorV, rows, sH, dH) >= SB.bottom) --rows;
        while (columns && sLeft + LastStep(errorH, columns, sW, dW) >= SB.right) --columns;
    } else {
        rows = uint32_t(std::min<int64_t>(rows, SB.bottom - sTop));
        columns = uint32_t(std::min<int64_t>(columns, SB.right - sLeft));
    }
    if (!rows || !columns) return kTSNoError;

    DT_BlitParams p = StartParams(req, alpha);
    p.rows = rows;
    p.columns = columns;
    p.errorV = errorV;
    p.errorH = errorH;
    p.dstRows = uint32_t(dH);
    p.dstColumns = uint32_t(dW);
    p.srcRows = uint32_t(sH);
    p.srcColumns = uint32_t(sW);
    return Draw(destination, source, mask, p, CopyMember(kind, mode, scaling, src, dst), [&](DT_BlitParams& q) {
        q.dstPixels = PixelAt(dst, left, top);
        q.srcPixels = PixelAt(src, sLeft, sTop);
        q.maskPixels = NeedsMask(kind) ? MaskAt(msk, src, sLeft, sTop) : nullptr;
    });
}

TSError DT_ImageTile(DT_Image destination, const DT_Rect* rect, const DT_Point* origin, uint8_t copyAlpha,
                     DT_Image source, DT_Image mask, const DT_AlphaInfo* alpha) {
    const Request req = Prepare(destination, source, mask, alpha, copyAlpha, true);
    if (!req.ok) return req.err;
    DT_ImageRecord *dst = req.dst, *src = req.src, *msk = req.mask;
    const uint32_t kind = req.kind;
    const DT_BlitMode mode = req.mode;

    const DT_Rect R = rect ? *rect : dst->bounds;
    const DT_Rect DB = dst->bounds;
    if (DB.top > R.bottom || DB.bottom < R.top || DB.left > R.right || DB.right < R.left) return kTSNoError;
    const int64_t top = std::max(R.top, DB.top), left = std::max(R.left, DB.left);
    const int64_t bottom = std::min(R.bottom, DB.bottom), right = std::min(R.right, DB.right);
    const int64_t tileHeight = int64_t(src->bounds.bottom) - src->bounds.top;
    const int64_t tileWidth = int64_t(src->bounds.right) - src->bounds.left;
    if (bottom <= top || right <= left || tileHeight <= 0 || tileWidth <= 0) return kTSNoError;
    const int64_t oy = origin ? origin->y : 0, ox = origin ? origin->x : 0;
    const uint32_t tileRow = uint32_t(((top - oy) % tileHeight + tileHeight) % tileHeight);
    const uint32_t tileColumn = uint32_t(((left - ox) % tileWidth + tileWidth) % tileWidth);

    DT_BlitParams p = StartParams(req, alpha);
    p.rows = uint32_t(bottom - top);
    p.columns = uint32_t(right - left);
    p.tileRow = tileRow;
    p.tileColumn = tileColumn;
    p.tileHeight = uint32_t(tileHeight);
    p.tileWidth = uint32_t(tileWidth);
    DT_Blitter member = nullptr;
    if (kind == kDTBlitIgnore)
        member = gDT_TileIgnore[mode == kDTBlitCopy ? 1 : DT_BlitSlot(src, dst)];
    else if (kind < kDTBlitKinds)
        member = DT_BlitGeneric(kDTBlitOpTile, DT_BlitKind(kind), mode);
    return Draw(destination, source, mask, p, member, [&](DT_BlitParams& q) {
        q.dstPixels = PixelAt(dst, left, top);
        q.srcPixels = src->baseAddress + int64_t(tileRow) * src->rowBytes + int64_t(tileColumn) * src->bytesPerPixel;
        q.maskPixels = NeedsMask(kind) ? msk->baseAddress + int64_t(tileRow) * msk->rowBytes + tileColumn : nullptr;
    });
}
