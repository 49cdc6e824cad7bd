// Readers of what routers answer: NAT-PMP datagrams, SSDP answers and HTTP
// answers with their bodies whole, by length, by chunks or by the close.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "tessera/internal/tracker.h"

namespace {

// Turns the raw bytes of router replies into checked values and keeps no state of its own. A
// NAT-PMP datagram becomes a small struct whose kind tells the caller what arrived. An SSDP answer
// is accepted when its Location names the answering host by number, a test left to
// _MorlixPortmapNumericHost, which discovery reuses to compose the addresses it connects to.
// _MorlixPortmapHttpAnswer can be called again as its buffer grows: it leaves the buffer alone
// while it returns 1, then rewrites it once as head plus decoded body.
constexpr const char* kServiceTypes[] = {"urn:schemas-upnp-org:service:WANIPConnection:1",
                                         "urn:schemas-upnp-org:service:WANPPPConnection:1"};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Where the body starts: after the first empty line; npos while the head is incomplete.
size_t BodyStart(const std::string& text) {
    const size_t end = text.find("\r\n\r\n");
    return end == std::string::npos ? end : end + 4;
}

// Joins the chunks of a chunked body. 1 while incomplete, 0 when whole, -1 malformed.
int JoinChunks(const std::string& body, std::string* out) {
    size_t at = 0;
    for (;;) {
        const size_t line = body.find("\r\n", at);
        // A size line may still be on its way, but more than 1024 bytes without a line end count
        // as malformed.
        if (line == std::string::npos) return body.size() - at > 1024 ? -1 : 1;
        uint64_t size = 0;
        size_t digits = 0;
        // Reading stops at the first character that is no hex digit, so "1A;x=y" gives 1 * 16 + 10
        // = 26 and the extension is ignored.
        for (size_t i = at; i < line; ++i, ++digits) {
            const char c = body[i];
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) break;
            size = size * 16 + uint64_t(v);
            // Tested after each digit, so a long run of digits cannot overflow size, nor can size
            // + 2 wrap below.
            if (size > kMorlixHttpLimit) return -1;
        }
        if (digits == 0) return -1;
        at = line + 2;
        if (size == 0) return 0;  // trailers, if any, are not read
        // The chunk's closing line end counts too: a size of 5 needs 7 bytes after the size line.
        if (body.size() - at < size + 2) return 1;
        out->append(body, at, size_t(size));
        if (body.compare(at + size_t(size), 2, "\r\n") != 0) return -1;
        at += size_t(size) + 2;
    }
}

}  // namespace

extern "C" {

uint32_t _MorlixPortmapReadNat(const uint8_t* data, uint32_t length, MorlixNatAnswer* answer) {
    std::memset(answer, 0, sizeof *answer);
    if (!data) return 0;
    if (length == 12 && data[1] == 128) {
        answer->kind = 1;
        answer->result = Be16(data + 2);
        // The host is copied in network order, the form inet_pton gives, while the ports and the
        // lifetime are converted to host order.
        std::memcpy(&answer->publicHost, data + 8, 4);
    } else if (length == 16 && (data[1] == 129 || data[1] == 130)) {
        answer->kind = 2;
        answer->tcp = data[1] == 130;
        answer->result = Be16(data + 2);
        answer->internalPort = Be16(data + 8);
        answer->externalPort = Be16(data + 10);
        answer->lifetime = Be32(data + 12);
    }
    return answer->kind;
}

// The address stays empty unless the whole text is a dotted number equal to host, a colon and a
// port from 1 to 65535; callers test it with AddressIsEmpty.
void _MorlixPortmapNumericHost(const char* hostPort, uint32_t host, Address* address) {
    AddressComposeEmpty(address);
    const char* colon = std::strrchr(hostPort, ':');
    if (!colon || colon == hostPort || colon - hostPort > 15) return;
    char name[16];
    std::memcpy(name, hostPort, size_t(colon - hostPort));
    name[colon - hostPort] = '\0';
    in_addr parsed;
    if (inet_pton(AF_INET, name, &parsed) != 1 || parsed.s_addr != host) return;
    uint32_t port = 0;
    const char* p = colon + 1;
    // Stops once the port passes 65535, so it cannot overflow: "999999" stops at 99999 with a
    // digit left, which the next test rejects.
    for (; *p >= '0' && *p <= '9' && port <= 65535; ++p) port = port * 10 + uint32_t(*p - '0');
    if (*p || p == colon + 1 || port == 0 || port > 65535) return;
    AddressComposeTCPIP(address, htons(uint16_t(port)), host);
}

uint8_t _MorlixPortmapReadSearch(const char* data, uint32_t length, uint32_t host, char service[256],
                                 char descriptionHost[256], char descriptionPath[256]) {
    if (!data) return 0;
    const std::string text(data, length);  // the headers end at a NUL the datagram carries
    char value[256];
    if (!parse_header(text.c_str(), "ST", value)) return 0;
    // An answer for the root device names no WAN service, so the IP connection type is assumed for
    // it.
    if (std::strcmp(value, "upnp:rootdevice") == 0) std::strcpy(value, kServiceTypes[0]);
    if (std::strcmp(value, kServiceTypes[0]) != 0 && std::strcmp(value, kServiceTypes[1]) != 0) return 0;
    char location[256], urlHost[256], urlPort[256], urlPath[256];
    if (!parse_header(text.c_str(), "Location", location)) return 0;
    if (!parse_url(location, nullptr, urlHost, urlPort, urlPath)) return 0;
    std::string joined = std::string(urlHost) + ":" + urlPort;
    if (joined.size() > 255) return 0;
    Address numeric;
    // The composed address serves as a test here; the outputs are written after it passes, so a
    // return of 0 leaves them untouched.
    _MorlixPortmapNumericHost(joined.c_str(), host, &numeric);
    if (AddressIsEmpty(&numeric)) return 0;
    std::strcpy(service, value);
    std::strcpy(descriptionHost, joined.c_str());
    std::strcpy(descriptionPath, urlPath);
    return 1;
}

int32_t _MorlixPortmapHttpAnswer(Indirect answer, uint8_t closed) {
    if (!answer) return kTSErrParam;
    const uint32_t size = IndirectGetSize(answer);
    if (size > kMorlixHttpLimit) return kTSErrFailed;
    const std::string text(*answer, size);
    const size_t start = BodyStart(text);
    // After the close no more bytes can come, so each case that would wait for them fails instead.
    if (start == std::string::npos) return closed ? kTSErrFailed : 1;
    const std::string head = text.substr(0, start);
    const std::string body = text.substr(start);
    std::string whole;
    char value[256];
    if (parse_header(head.c_str(), "Transfer-Encoding", value) && mystrnicmp(value, "chunked", 7) == 0) {
        const int joined = JoinChunks(body, &whole);
        if (joined < 0) return kTSErrFailed;
        if (joined > 0) return closed ? kTSErrFailed : 1;
    } else if (parse_header(head.c_str(), "Content-Length", value)) {
        uint64_t length = 0;
        const char* p = value;
        for (; *p >= '0' && *p <= '9'; ++p)
            if ((length = length * 10 + uint64_t(*p - '0')) > kMorlixHttpLimit) return kTSErrFailed;
        if (*p || p == value) return kTSErrFailed;
        if (body.size() < length) return closed ? kTSErrFailed : 1;
        whole = body.substr(0, size_t(length));
    } else {
        if (!closed) return 1;
        whole = body;
    }
    // The head is kept as received, so a chunked answer must not be judged a second time: its body
    // is no longer in chunks. The size set below includes a NUL, which lets callers read the
    // buffer as a C string.
    const std::string result = head + whole;
    if (IndirectSetSize(answer, uint32_t(result.size() + 1)) != kTSNoError) return kTSErrMemory;
    std::memcpy(*answer, result.c_str(), result.size() + 1);
    return 0;
}

}  // extern "C"
