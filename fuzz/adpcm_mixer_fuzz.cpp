// The mixer over untrusted codes and parameters: any step, volumes, state and frame count
// stays inside the codes it is given and the frames it is asked for.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessera/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct Header {
        uint32_t step;
        uint16_t frames;
        uint16_t left, right;
        int16_t predicted;
        uint16_t index;
        uint16_t position;
        int32_t lastLeft, lastRight;
        uint8_t withCursor;
    } h;
    if (size < sizeof h) return 0;
    std::memcpy(&h, data, sizeof h);
    const std::vector<uint8_t> codes(data + sizeof h, data + size);
    ADPCM_MixerState state{};
    state.predicted = h.predicted;
    state.index = h.index;
    state.position = h.position;
    state.count = uint32_t(codes.size() * 2);
    state.lastLeft = h.lastLeft;
    state.lastRight = h.lastRight;
    const uint32_t frames = h.frames % 4096u;
    std::vector<int16_t> out(2 * size_t(frames) + 2, 0);
    int16_t* cursor = out.data();
    const int32_t result = ADPCM_Mixer(codes.empty() ? nullptr : codes.data(), (h.withCursor & 1) ? &cursor : nullptr,
                                       frames, h.step, &state, h.left, h.right);
    if (result != 0 && result != -1) abort();
    if (cursor < out.data() || cursor > out.data() + 2 * size_t(frames)) abort();
    if (state.position > state.count && state.count != 0 && h.position <= state.count) abort();
    if (state.index > 88 && state.position != h.position) abort();  // untouched when nothing was decoded
    return 0;
}
