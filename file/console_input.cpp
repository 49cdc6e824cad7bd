// Reading the console without making the shared standard input non-blocking.
#include "file/console_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "tessera/core.h"

namespace ftfile {

int ConsoleInput::Byte() {
    if (pending_ >= 0) {
        int c = pending_;
        pending_ = -1;
        return c;
    }
    while (!ended_) {
        pollfd p = {0, POLLIN, 0};
        // A wait that times out or is interrupted runs the idle procedures and starts again.
        int ready = poll(&p, 1, kConsoleWaitMilliseconds);
        if (ready == 0 || (ready < 0 && errno == EINTR)) {
            SystemIdle();
            continue;
        }
        // A hang-up is not tested here: read still gives the bytes left, then 0 at the end.
        if (ready < 0 || (p.revents & POLLNVAL)) break;
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        // The shared descriptor may already be non-blocking, so an empty read is no end of input.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            SystemIdle();
            continue;
        }
        break;  // the end of input, or an error that will not go away
    }
    ended_ = true;
    return -1;
}

int32_t ConsoleInput::Line(char* out, size_t size) {
    size_t stored = 0;
    bool any = false;
    // One byte stays free for the NUL, so size must be at least 1.
    while (stored + 1 < size) {
        int c = Byte();
        if (c < 0) break;
        any = true;
        if (c == '\n') break;
        out[stored++] = char(c);
    }
    // With size 4, "abc" fills out: a line feed next is swallowed, but a "d" is kept for the next
    // call.
    if (stored + 1 == size) {
        int c = Byte();
        if (c >= 0 && c != '\n') pending_ = c;
    }
    out[stored] = 0;
    return any ? int32_t(stored) : -1;
}

void ConsoleInput::DropLine() {
    for (;;) {
        int c = Byte();
        if (c < 0 || c == '\n') return;
    }
}

}  // namespace ftfile
