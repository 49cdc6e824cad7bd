// The text primitives of debug snapshots: appending with the truncation rule, hex words and
// the state names.
#include <cstring>

#include "tessera/internal/session.h"

TS_API const char* const gStateNames[5] = {"Inactive", "Joining", "Ready", "Active", "Leaving"};

TS_API uint8_t _NT_SessionDebugText(const char* text, char** cursor, uint32_t* room, uint8_t lineEnd) {
    // Below 4 bytes there is no room for a character, CR LF and the terminator.
    if (*room < 4) return 1;
    if (!text || !*text) return 0;
    uint32_t count = uint32_t(std::strlen(text));
    if (count > *room - 3) count = *room - 3;
    std::memcpy(*cursor, text, count);
    *cursor += count;
    *room -= count;
    **cursor = 0;
    if (lineEnd) {
        (*cursor)[0] = '\r';
        (*cursor)[1] = '\n';
        *cursor += 2;
        *room -= 2;
        **cursor = 0;
    }
    return 0;
}

TS_API char* _NT_SessionHexString(uint32_t value, char* buffer) {
    static const char kDigits[] = "0123456789ABCDEF";
    buffer[0] = '0';
    buffer[1] = 'x';
    for (int i = 0; i < 8; ++i) buffer[2 + i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
    buffer[10] = 0;
    return buffer;
}

TS_API const char* _NT_SessionStateName(uint32_t state) {
    return state < 5 ? gStateNames[state] : "Unknown";
}
