// A line of a debug snapshot composed on the caller's stack (512 bytes, cut silently when
// longer), then appended to the snapshot text with _NT_SessionDebugText.
#pragma once
#include <cstdint>
#include <cstring>

#include "tessera/internal/session.h"

namespace session {

class DebugLine {
public:
    DebugLine& Text(const char* text) {
        for (; text && *text && length_ < sizeof buffer_ - 1; ++text) buffer_[length_++] = *text;
        buffer_[length_] = 0;
        return *this;
    }
    DebugLine& Number(uint32_t value) {
        char digits[12];
        return Text(StringFromNumber(digits, value));
    }
    DebugLine& Hex(uint32_t value) {
        char digits[11];
        return Text(_NT_SessionHexString(value, digits));
    }
    DebugLine& Addr(const Address* address) {
        char text[kAddressTextSize];
        AddressTranscribe(address, text);
        return Text(text);
    }
    // Appends the line with CR LF; 1 when the snapshot text is full.
    uint8_t Put(char** cursor, uint32_t* room) { return _NT_SessionDebugText(buffer_, cursor, room, 1); }

private:
    char buffer_[512] = {};
    uint32_t length_ = 0;
};

// A blank line: one space and CR LF.
inline uint8_t DebugBlank(char** cursor, uint32_t* room) { return _NT_SessionDebugText(" ", cursor, room, 1); }

}  // namespace session
