// The IMA ADPCM reference coder: one 4-bit code per 16-bit sample, the earlier code of each
// byte in the high nibble.
#include "sound/adpcm_tables.h"
#include "tessera/sound.h"

namespace {

// Converts between 16-bit samples and 4-bit codes by tracking a predicted sample and a step index.
// Both directions rebuild the prediction with the same arithmetic, so the decoder follows the
// coder exactly when they start from equal states. The state is read at entry and written back at
// the end, which lets a stream be split over several calls.
int16_t Clamp16(int32_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// Keeps the index inside the 89-entry step table, also when the caller's state holds a bad one.
int32_t ClampIndex(int32_t i) { return i < 0 ? 0 : i > 88 ? 88 : i; }

}  // namespace

void adpcm_coder(const int16_t* indata, uint8_t* outdata, int32_t len, adpcm_state* state) {
    int32_t predicted = state->valprev;
    int32_t index = ClampIndex(state->index);
    uint8_t pending = 0;
    for (int32_t i = 0; i < len; ++i) {
        int32_t step = sound::kStepSizes[index];
        int32_t diff = int32_t(indata[i]) - predicted;
        const uint8_t sign = diff < 0 ? 8 : 0;
        if (sign) diff = -diff;
        uint8_t code = 0;
        // The change starts at an eighth of the step and gathers the parts chosen below. With step
        // 16 and difference 21 it goes 2, 18, 22 and the code is 5; the decoder gets 2 + 16 + 4 =
        // 22.
        int32_t change = step >> 3;
        if (diff >= step) {
            code = 4;
            diff -= step;
            change += step;
        }
        step >>= 1;
        if (diff >= step) {
            code |= 2;
            diff -= step;
            change += step;
        }
        step >>= 1;
        if (diff >= step) {
            code |= 1;
            change += step;
        }
        predicted = Clamp16(sign ? predicted - change : predicted + change);
        code |= sign;
        index = ClampIndex(index + sound::kIndexAdjust[code]);
        if ((i & 1) == 0) {
            pending = uint8_t(code << 4);
        } else {
            *outdata++ = uint8_t(pending | code);
        }
    }
    // An odd count leaves the last code in the high nibble with a zero low nibble, and the next
    // call starts a new byte.
    if (len > 0 && (len & 1)) *outdata = pending;
    state->valprev = int16_t(predicted);
    state->index = int8_t(index);
}

void adpcm_decoder(const uint8_t* indata, int16_t* outdata, int32_t len, adpcm_state* state) {
    int32_t predicted = state->valprev;
    int32_t index = ClampIndex(state->index);
    for (int32_t i = 0; i < len; ++i) {
        const uint8_t code = (i & 1) ? indata[i >> 1] & 0x0F : indata[i >> 1] >> 4;
        const int32_t step = sound::kStepSizes[index];
        int32_t change = step >> 3;
        if (code & 4) change += step;
        if (code & 2) change += step >> 1;
        if (code & 1) change += step >> 2;
        predicted = Clamp16((code & 8) ? predicted - change : predicted + change);
        index = ClampIndex(index + sound::kIndexAdjust[code]);
        outdata[i] = int16_t(predicted);
    }
    state->valprev = int16_t(predicted);
    state->index = int8_t(index);
}
