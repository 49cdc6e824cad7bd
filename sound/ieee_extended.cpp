// 80-bit IEEE 754 extended numbers (the AIFF sample rate): sign and 15-bit exponent, then a
// 64-bit mantissa with an explicit integer bit, all big-endian.
#include <cmath>

#include "tessera/sound.h"

double ConvertFromIeeeExtended(const uint8_t bytes[10]) {
    const bool negative = bytes[0] & 0x80;
    const int32_t exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | bytes[i];
    double value;
    if (exponent == 0 && mantissa == 0) {
        value = 0;
    } else if (exponent == 0x7FFF) {
        value = HUGE_VAL;
    } else {
        value = std::ldexp(double(mantissa), exponent - 16383 - 63);
    }
    return negative ? -value : value;
}

void ConvertToIeeeExtended(double num, uint8_t bytes[10]) {
    uint32_t sign = 0;
    if (std::signbit(num)) {
        sign = 0x8000;
        num = -num;
    }
    uint32_t exponent = 0;
    uint64_t mantissa = 0;
    if (num == 0) {
        // zero keeps only its sign
    } else if (std::isinf(num) || std::isnan(num)) {
        exponent = 0x7FFF;
        if (std::isnan(num)) mantissa = 0xC000000000000000ull;
    } else {
        int e = 0;
        const double fraction = std::frexp(num, &e);  // num = fraction * 2^e, 0.5 <= fraction < 1
        exponent = uint32_t(e - 1 + 16383);
        mantissa = uint64_t(std::ldexp(fraction, 64));
    }
    exponent |= sign;
    bytes[0] = uint8_t(exponent >> 8);
    bytes[1] = uint8_t(exponent);
    for (int i = 0; i < 8; ++i) bytes[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}
