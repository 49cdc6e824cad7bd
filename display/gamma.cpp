// Gamma: transfer tables read (resampled to 256 values), copied, made flat, stepped and
// set; fades toward a colour and back; the quit procedure that sets the base back.
#include <cmath>
#include <cstring>
#include <vector>

#include "display/display_host.h"
#include "platform/sys_display.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

constexpr uint32_t kSamples = 256;

DT_GammaTable* NewTable() {
    return static_cast<DT_GammaTable*>(MemoryAllocateClear(sizeof(DT_GammaTable)));
}

// n samples to 256: output k reads x = k n / 256 between its neighbours.
void Resample(const float* in, uint32_t n, float* out) {
    // With 128 samples in, output 3 reads x = 1.5, halfway between samples 1 and 2; with 256 in,
    // the table is copied unchanged. n must not be zero.
    for (uint32_t k = 0; k < kSamples; ++k) {
        const double x = double(k) * n / kSamples;
        const uint32_t lo = uint32_t(std::floor(x));
        uint32_t hi = uint32_t(std::ceil(x));
        // Output 255 of 128 samples reads x = 127.5, whose upper neighbour would be 128, one past
        // the end; it is held at 127.
        if (hi > n - 1) hi = n - 1;
        out[k] = float(in[lo] + (in[hi] - in[lo]) * (x - lo));
    }
}

float* Channel(DT_GammaTable* t, int c) { return c == 0 ? t->red : c == 1 ? t->green : t->blue; }
const float* Channel(const DT_GammaTable* t, int c) {
    return c == 0 ? t->red : c == 1 ? t->green : t->blue;
}
uint8_t Component(const DT_Color& color, int c) {
    return c == 0 ? color.red : c == 1 ? color.green : color.blue;
}

// Releases the three tables of a fade and keeps baseGamma, which later fades and the quit
// procedure need. It also cleans up after a Prepare that stopped halfway.
void EndFade(DT_Display* d, bool faded) {
    d->faded = faded;
    _DT_GammaDisposeTable(d->startGamma);
    _DT_GammaDisposeTable(d->targetGamma);
    _DT_GammaDisposeTable(d->workGamma);
    d->startGamma = d->targetGamma = d->workGamma = nullptr;
}

// Sets up one screen's fade from its present gamma toward the base, or toward a flat colour when
// one is given. On failure the tables made so far stay in the record for EndFade.
bool Prepare(DT_Display* d, const DT_Color* color) {
    d->startGamma = _DT_GammaGetTable(d);
    if (!d->startGamma) return false;
    // The base is taken only once, so a fade that starts from a darkened screen does not make the
    // darkness the new base.
    if (!d->baseGamma) d->baseGamma = _DT_GammaCopyTable(d->startGamma);
    // The work table starts as a copy because a hue fade leaves some channels unstepped, and those
    // must hold the starting values.
    d->workGamma = _DT_GammaCopyTable(d->startGamma);
    d->targetGamma = d->baseGamma ? _DT_GammaCopyTable(d->baseGamma) : nullptr;
    if (!d->baseGamma || !d->workGamma || !d->targetGamma) return false;
    if (color) _DT_GammaColorTable(d->targetGamma, color);
    return true;
}

}  // namespace

extern "C" {

// The table belongs to the caller, who releases it with _DT_GammaDisposeTable. Null means there is
// no record, no memory or no usable gamma from the host.
DT_GammaTable* _DT_GammaGetTable(DT_Display* record) {
    if (!record) return nullptr;
    DT_GammaTable* t = NewTable();
    if (!t) return nullptr;
    std::vector<float> r(kSamples), g(kSamples), b(kSamples);
    uint32_t n = 0;
    // A table of no samples is as good as none: nothing could be resampled from it.
    if (!SysDisplays()->getGamma(record->displayID, kSamples, r.data(), g.data(), b.data(), &n) ||
        n == 0 || n > kSamples) {
        MemoryDeallocate(t);
        return nullptr;
    }
    t->count = kSamples;
    Resample(r.data(), n, t->red);
    Resample(g.data(), n, t->green);
    Resample(b.data(), n, t->blue);
    return t;
}

TSError _DT_GammaSetTable(DT_Display* record, const DT_GammaTable* table) {
    if (!record || !table) return kTSErrParam;
    return SysDisplays()->setGamma(record->displayID, kSamples, table->red, table->green, table->blue)
               ? TSError(kTSNoError)
               : TSError(kDTErrSystem);
}

DT_GammaTable* _DT_GammaCopyTable(const DT_GammaTable* table) {
    if (!table) return nullptr;
    DT_GammaTable* t = NewTable();
    if (t) std::memcpy(t, table, sizeof *t);
    return t;
}

// Each channel becomes a flat line, so every pixel value shows the same colour. A component of 128
// gives 0.5, and 255 gives just under 1.
void _DT_GammaColorTable(DT_GammaTable* table, const DT_Color* color) {
    for (int c = 0; c < 3; ++c) {
        const float v = Component(*color, c) / 256.0f;
        float* out = Channel(table, c);
        for (uint32_t i = 0; i < kSamples; ++i) out[i] = v;
    }
}

void _DT_GammaStepTable(DT_GammaTable* out, const DT_GammaTable* from, const DT_GammaTable* to,
                        uint32_t numerator, uint32_t denominator, const DT_Color* color, uint8_t hueOnly) {
    // A zero denominator counts as the whole way. Each step is worked out from the two end tables
    // and not from the last step, so rounding does not add up.
    const double f = denominator ? double(numerator) / denominator : 1.0;
    for (int c = 0; c < 3; ++c) {
        // In a hue fade only the channels that are zero in the colour move. For pure red, green
        // and blue sink to zero while red stays as it was.
        if (hueOnly && color && Component(*color, c) != 0) continue;
        const float* a = Channel(from, c);
        const float* b = Channel(to, c);
        float* o = Channel(out, c);
        for (uint32_t i = 0; i < kSamples; ++i) o[i] = float(a[i] + (b[i] - a[i]) * f);
    }
}

void _DT_GammaDisposeTable(DT_GammaTable* table) {
    if (table) MemoryDeallocate(table);
}

// Runs the whole fade before returning. A display that is not found means all screens whose gamma
// can be set, and they move together in the same loop.
TSError _DT_DisplayFade(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                        uint32_t durationMs, uint8_t linear, uint8_t hueOnly) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    if (percent > 100) percent = 100;
    std::vector<DT_Display*> screens;
    if (DT_Display* record = _DT_DisplayLookup(display)) {
        screens.push_back(record);
    } else {
        for (DT_Display* d = gDT_DisplayList; d; d = d->next)
            if (_DT_DisplayCanSetGamma(d)) screens.push_back(d);
    }
    // Only a full return to the base gamma clears the faded mark.
    const bool faded = color || percent != 100;
    bool ready = true;
    for (DT_Display* d : screens) ready = ready && Prepare(d, color);
    if (!ready) {
        // EndFade gets each screen's old mark back, since no gamma has been changed yet.
        for (DT_Display* d : screens) EndFade(d, d->faded);
        return kTSErrMemory;
    }

    const bool back = !color && percent == 100;
    TSError first = kTSNoError;
    const uint64_t start = TimerGetMicroseconds();
    for (;;) {
        uint64_t t = (TimerGetMicroseconds() - start) / 1000;
        // Holding t at the duration makes the last pass land exactly on percent, however late it
        // comes. A duration of zero gives one pass that sets the end value at once.
        if (t > durationMs) t = durationMs;
        const uint64_t s = durationMs ? uint64_t(percent) * t / durationMs : percent;
        if (s > 0) {
            // The numerator is out of 10000. At s = 50 a linear fade is at 5000; a curved one is
            // at 2500 on the way to a colour, starting slowly, and at 7500 on the way back, ending
            // slowly.
            const uint64_t numerator = linear ? s * 100 : back ? 10000 - (100 - s) * (100 - s) : s * s;
            for (DT_Display* d : screens) {
                _DT_GammaStepTable(d->workGamma, d->startGamma, d->targetGamma, uint32_t(numerator), 10000,
                                   color, hueOnly);
                const TSError err = _DT_GammaSetTable(d, d->workGamma);
                // An error on one screen does not stop the fade; the first one is kept and
                // returned.
                if (first == kTSNoError) first = err;
            }
        }
        if (t >= durationMs) break;
    }
    for (DT_Display* d : screens) EndFade(d, faded);
    return first;
}

TSError DT_DisplayFade(DT_DisplayRef display, uint32_t level, uint32_t durationMs, uint8_t linear) {
    // The level is what remains of the base gamma: level 30 fades 70 percent toward black, and 100
    // or more fades all the way back.
    if (level <= 99) return _DT_DisplayFade(display, &gDT_ColorBlack, 100 - level, durationMs, linear, 0);
    return _DT_DisplayFade(display, nullptr, 100, durationMs, linear, 0);
}

TSError DT_DisplayFadeToColor(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                              uint32_t durationMs, uint8_t linear) {
    return _DT_DisplayFade(display, color, percent, durationMs, linear, 0);
}

TSError DT_DisplayFadeToHue(DT_DisplayRef display, const DT_Color* color, uint32_t percent,
                            uint32_t durationMs, uint8_t linear) {
    return _DT_DisplayFade(display, color, percent, durationMs, linear, 1);
}

void _DT_DisplayCleanup(void) {
    // Full screen is left first, as its mode switches can reload the display list walked below.
    if (gDT_Fullscreen) _DT_FullscreenLeave();
    for (DT_Display* d = gDT_DisplayList; d; d = d->next)
        if (_DT_DisplayCanSetGamma(d) && d->baseGamma) _DT_GammaSetTable(d, d->baseGamma);
}

}  // extern "C"
