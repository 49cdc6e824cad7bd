// URLs, header fields and status codes of the HTTP that routers answer with.
#include <algorithm>
#include <cstring>

#include "tessera/tracker.h"

namespace {

// Picks pieces out of text without allocating. parse_url cuts the URL and its base into ranges
// with Cut, which point into the caller's strings, and copies the chosen ones out with Put;
// parse_header finds a field by name through mystrnicmp and copies its value the same way. Each
// output buffer must hold 256 bytes. Both return 1 on success and 0 on failure, while
// parse_response returns the code itself or -1.
constexpr size_t kField = 256;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Changes ASCII letters only, so comparisons do not depend on the locale.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// Copies [from, to) into a 256-byte field, cut to 255 characters.
void Put(char* out, const char* from, const char* to) {
    size_t n = size_t(to - from);
    if (n > kField - 1) n = kField - 1;
    std::memcpy(out, from, n);
    out[n] = 0;
}

const char* LineEnd(const char* p) {
    while (*p && !IsLineEnd(*p)) ++p;
    return p;
}

// A URL cut into its parts; each part is a range, empty when begin == end.
struct UrlParts {
    bool hasHost = false;
    const char* host = nullptr;
    const char* hostEnd = nullptr;
    const char* port = nullptr;
    const char* portEnd = nullptr;
    const char* path = nullptr;  // null when there is none
    const char* pathEnd = nullptr;
};

UrlParts Cut(const char* url) {
    UrlParts parts;
    const char* p = url;
    if (const char* scheme = std::strstr(url, "://")) {
        parts.hasHost = true;
        p = parts.host = scheme + 3;
        while (*p && *p != ':' && *p != '/' && !IsLineEnd(*p)) ++p;
        parts.hostEnd = p;
        if (*p == ':') {
            parts.port = ++p;
            while (*p && *p != '/' && !IsLineEnd(*p)) ++p;
            parts.portEnd = p;
        }
        if (*p != '/') return parts;  // nothing, or a line end, after host and port
    } else if (*p == 0) {
        return parts;
    }
    parts.path = p;
    parts.pathEnd = LineEnd(p);
    return parts;
}

}  // namespace

int32_t parse_url(const char* url, const char* base, char* host, char* port, char* path) {
    if (!url || !host || !port || !path) return 0;
    UrlParts own = Cut(url);
    UrlParts from;
    if (base && *base) from = Cut(base);
    // Only a base path that starts with a slash can supply a folder.
    if (from.path && *from.path != '/') from.path = nullptr;
    // The URL's own host wins and brings its own port; the base's serves only when the URL has
    // none.
    const UrlParts* site = own.hasHost ? &own : from.hasHost ? &from : nullptr;
    if (!site) return 0;
    Put(host, site->host, site->hostEnd);
    if (site->port && site->port != site->portEnd)
        Put(port, site->port, site->portEnd);
    else
        std::strcpy(port, "80");
    if (!own.path) {
        std::strcpy(path, "/");
    } else if (*own.path == '/') {
        Put(path, own.path, own.pathEnd);
    } else {
        // Host and port are already written by now, so the outputs mean something only when the
        // result is 1.
        if (!from.path) return 0;
        // Finds the last slash: with the base path "/a/b.xml" the folder is "/a/", and "ctl"
        // becomes "/a/ctl".
        const char* slash = from.path;
        for (const char* p = from.path; p < from.pathEnd; ++p)
            if (*p == '/') slash = p;
        // The base's folder, then the relative path, together cut to 255 characters.
        char joined[2 * kField];
        // Both pieces are held to 255 characters, so together they fill at most 510 of the 512
        // bytes.
        size_t folder = std::min<size_t>(size_t(slash + 1 - from.path), kField - 1);
        std::memcpy(joined, from.path, folder);
        size_t rest = std::min<size_t>(size_t(own.pathEnd - own.path), kField - 1);
        std::memcpy(joined + folder, own.path, rest);
        Put(path, joined, joined + folder + rest);
    }
    return 1;
}

int32_t parse_header(const char* message, const char* name, char* value) {
    if (!value) return 0;
    // Emptied first, so a missing field leaves "" behind.
    value[0] = 0;
    if (!message || !name) return 0;
    // The first line is the request or status line, so the search starts after it.
    const char* line = std::strstr(message, "\r\n");
    if (!line) return 0;
    const size_t nameLength = std::strlen(name);
    for (line += 2;;) {
        const char* end = std::strstr(line, "\r\n");
        // An empty line ends the header, so text in the body is never matched; a last line without
        // its line end is not read either.
        if (!end || end == line) return 0;
        const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(end - line)));
        // The lengths must agree too, so a search for "ST" does not stop at "HOST:".
        if (colon && size_t(colon - line) == nameLength &&
            mystrnicmp(line, name, int32_t(nameLength)) == 0) {
            const char* v = colon + 1;
            while (v < end && (*v == ' ' || *v == '\t')) ++v;
            const char* stop = end;
            // At least two characters are needed, so a lone quote is not taken as both ends of a
            // pair.
            if (stop - v >= 2 && *v == '"' && stop[-1] == '"') {
                ++v;
                --stop;
            }
            Put(value, v, stop);
            return 1;
        }
        line = end + 2;
    }
}

int32_t parse_response(const char* message) {
    if (!message) return -1;
    // The code follows the first space: "HTTP/1.1 200 OK" gives 200.
    const char* p = std::strchr(message, ' ');
    if (!p) return -1;
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return -1;
    // Saturates, so that no run of digits wraps round to a code that reads as success.
    int64_t code = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((code = code * 10 + (*p - '0')) > INT32_MAX) return INT32_MAX;
    return int32_t(code);
}

int32_t mystricmp(const char* a, const char* b) { return mystrnicmp(a, b, INT32_MAX); }

int32_t mystrnicmp(const char* a, const char* b, int32_t n) {
    // Two nulls are equal, and a null sorts before any string.
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t x = Upper(uint8_t(a[i])), y = Upper(uint8_t(b[i]));
        // Also stops where both strings end together, giving 0; a shorter string sorts before a
        // longer one that begins with it.
        if (x != y || x == 0) return int32_t(x) - int32_t(y);
    }
    return 0;
}
