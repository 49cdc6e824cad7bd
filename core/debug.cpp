// The trace and assertion line printer, and the leak checker's empty hooks.
#include <cstdio>
#include <cstdlib>

#include "tessera/core.h"

namespace {

const char* Label(const char* message, uint8_t isThrow, uint8_t isAssert) {
    if (message && *message) return message;
    if (isAssert) return "Assert";
    if (isThrow) return "Throw";
    return "Trace";
}

// The C library would print "(null)" for these; say so without relying on it.
const char* Text(const char* text) { return text ? text : "(null)"; }

}  // namespace

void Debug(const char* message, int32_t code, const char* file, const char* place, uint8_t isThrow,
           uint8_t isAssert) {
    const char* label = Label(message, isThrow, isAssert);
    if (code == 0)
        std::fprintf(stderr, "%s @ %s:%s\r\n", label, Text(file), Text(place));
    else
        std::fprintf(stderr, "%s : %ld @ %s:%s\r\n", label, long(code), Text(file), Text(place));
    if (isAssert) std::exit(code != 0 ? code : 1);
}

void SLInit() {}
void SLEnable() {}
void SLDisable() {}
void SLResetLeaks() {}
void SLEnterInterrupt() {}
void SLLeaveInterrupt() {}
