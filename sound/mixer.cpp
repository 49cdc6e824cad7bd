// The mixer: every voice's codes decoded on the fly, resampled by linear interpolation,
// scaled by its volumes and added with saturation into the output buffer.
#include <cstring>

#include "sound/adpcm_tables.h"
#include "sound/voice_list.h"

namespace {

int16_t Saturate(int64_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

uint32_t ClampIndex(int32_t i) { return uint32_t(i < 0 ? 0 : i > 88 ? 88 : i); }

// The code at position: bytes in order, the earlier code of each in the high nibble (the
// same as reading big-endian 32-bit words from the top nibble down).
uint8_t CodeAt(const uint8_t* codes, uint32_t position) {
    const uint8_t b = codes[position >> 1];
    return (position & 1) ? b & 0x0F : b >> 4;
}

// One decoding step of the mixer's rule: delta = step * (2 * magnitude + 1) / 8.
void DecodeStep(uint8_t code, int32_t* predicted, uint32_t* index) {
    const int32_t delta = (int32_t(sound::kStepSizes[*index]) * (16 * (code & 7) + 8)) >> 6;
    *index = ClampIndex(int32_t(*index) + sound::kIndexAdjust[code]);
    if (code & 8) {
        *predicted = *predicted - delta < -32768 ? -32768 : *predicted - delta;
    } else {
        *predicted = *predicted + delta > 32767 ? 32767 : *predicted + delta;
    }
}

}  // namespace

int32_t ADPCM_Mixer(const uint8_t* codes, int16_t** cursor, uint32_t frameCount, uint32_t step,
                    ADPCM_MixerState* state, uint16_t leftVolume, uint16_t rightVolume) {
    if (!state) return -1;
    uint32_t position = state->position;
    uint32_t remaining = position < state->count ? state->count - position : 0;
    if (!codes || remaining == 0) return -1;
    if (frameCount == 0) return 0;

    int32_t predicted = state->predicted;
    uint32_t index = ClampIndex(state->index);
    int64_t lastLeft = state->lastLeft, lastRight = state->lastRight;
    int16_t* out = cursor ? *cursor : nullptr;
    uint32_t framesLeft = frameCount;
    // The phase starts again at every call: a fraction left over is not carried.
    uint64_t phase = 0, previousPhase = 0;
    bool bufferFull = false;
    while (remaining > 0 && !bufferFull) {
        const uint8_t code = CodeAt(codes, position);
        --remaining;
        ++position;
        DecodeStep(code, &predicted, &index);
        phase += step;
        const uint64_t n = (phase >> 12) - (previousPhase >> 12);
        if (n == 0) continue;
        const int64_t left = (int64_t(leftVolume) * predicted) >> 7;
        const int64_t right = (int64_t(rightVolume) * predicted) >> 7;
        // More than 256 frames per code: the weight stays 0 until the buffer is full.
        const uint32_t inc = uint32_t(256 / n);
        for (uint32_t t = inc; t <= 256; t += inc) {
            if (out) {
                out[0] = Saturate(out[0] + lastLeft + (((left - lastLeft) * t) >> 8));
                out[1] = Saturate(out[1] + lastRight + (((right - lastRight) * t) >> 8));
                out += 2;
            }
            if (--framesLeft == 0) {
                bufferFull = true;
                break;
            }
        }
        if (bufferFull) break;
        previousPhase = phase;
        lastLeft = left;
        lastRight = right;
    }
    state->predicted = int16_t(predicted);
    state->index = uint16_t(index);
    state->position = position;
    state->lastLeft = int32_t(lastLeft);
    state->lastRight = int32_t(lastRight);
    if (cursor) *cursor = out;
    return remaining == 0 ? -1 : 0;
}

int32_t adpcm_optimized_decoder(const uint8_t* codes, int16_t* frames, int32_t count, adpcm_state* state) {
    int32_t predicted = state->valprev;
    uint32_t index = ClampIndex(state->index);
    for (int32_t i = 0; i < count; ++i) {
        DecodeStep(CodeAt(codes, uint32_t(i)), &predicted, &index);
        frames[2 * i] = int16_t(predicted);
        frames[2 * i + 1] = int16_t(predicted);
    }
    state->valprev = int16_t(predicted);
    state->index = int8_t(index);
    return int32_t(index);
}

void _ST_MixerDispatch(int16_t* frames, uint32_t frameCount) {
    if (!frames || frameCount == 0) return;
    CriticalEnter(&gCriticalSection);
    std::memset(frames, 0, size_t(frameCount) * 2 * sizeof(int16_t));
    for (uint32_t i = 0; i < gNumVoices; ++i) {
        ST_Voice& v = gTheVoices[i];
        int16_t* cursor = frames;
        // Voices past the limit keep their place in time without being heard.
        v.done = ADPCM_Mixer(v.codes, i < gMaxVoices ? &cursor : nullptr, frameCount, v.step >> 4, &v.state,
                             v.leftVolume, v.rightVolume) != 0;
    }
    // Reports go by serial: a procedure may play, halt or adjust voices meanwhile.
    uint32_t serials[kSTVoiceSlots];
    const uint32_t count = gNumVoices;
    for (uint32_t i = 0; i < count; ++i) serials[i] = gTheVoices[i].serial;
    for (uint32_t k = 0; k < count; ++k) {
        int32_t index = sound::FindSerial(serials[k]);
        if (index < 0) continue;
        ST_SoundSpec info = sound::InfoOf(gTheVoices[index]);
        if (info.proc) {
            sound::CallSoundProc(info.proc, ST_EVENT_MIXED, info.cookie, &info);
            index = sound::FindSerial(serials[k]);
            if (index < 0) continue;
        }
        if (!gTheVoices[index].done) continue;
        _ST_HaltASound(int16_t(index));
        if (info.proc) sound::CallSoundProc(info.proc, ST_EVENT_FINISHED, info.cookie, &info);
    }
    CriticalLeave(&gCriticalSection);
}
