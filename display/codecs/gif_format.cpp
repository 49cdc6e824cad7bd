// The GIF signatures and tables, and the sniffer.
#include <cstring>

#include "gif_format.h"

// Accepts a file as GIF when its first six bytes match either signature, and defines the interlace
// and bit mask tables.
const char gGIF87Signature[7] = "GIF87a";
const char gGIF89Signature[7] = "GIF89a";
const uint16_t gInterlaceOffsets[4] = {0, 4, 2, 1};
const uint16_t gInterlaceJumps[4] = {8, 8, 4, 2};
const uint32_t gBitMasks[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

extern "C" uint8_t GIF_CheckFileType(const uint8_t* head, uint32_t length) {
    if (!head || length < 6) return 0;
    // Six bytes are compared, leaving out the terminator that fills each array's seventh.
    return std::memcmp(head, gGIF87Signature, 6) == 0 ||
           std::memcmp(head, gGIF89Signature, 6) == 0;
}
