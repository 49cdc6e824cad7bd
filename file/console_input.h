// Standard input for the console pickers: file descriptor 0 read one byte at a time,
// waiting in short steps that run the idle procedures, so timers, network and sound
// go on while the user types. The descriptor's flags are never changed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ftfile {

class ConsoleInput {
public:
    // The next byte, or -1 once the input has ended (or failed); the end is kept.
    int Byte();
    // One line without its line feed, cut after size - 1 bytes (the rest stays for the
    // next line; a line feed right after them still ends this one) and NUL-terminated; a
    // last line without a line feed counts. The bytes stored, or -1 when the input ended
    // before any byte.
    int32_t Line(char* out, size_t size);
    // Skips what is left of the current line.
    void DropLine();

private:
    bool ended_ = false;
    int pending_ = -1;  // a byte read ahead, given before any other
};

// How long one wait for input lasts before the idle procedures run again.
constexpr int kConsoleWaitMilliseconds = 30;

}  // namespace ftfile
