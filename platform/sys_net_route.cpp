// The default route: a netlink route query, and /proc/net/route as its fallback.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys_net.h"

namespace {

// The destination whose route is asked for: any public address far from local networks.
constexpr uint32_t kProbeHost = 0x01000080u;  // 128.0.0.1, network order
// Shared by the receive buffer and the parser's aligned copy, so a full read fits the copy.
constexpr size_t kReplySize = 8192;

// Reads one route message's attributes: its IPv4 gateway and output interface.
int ParseRoute(const nlmsghdr* header, uint32_t* gateway, uint32_t* interfaceIndex) {
    // A whole rtmsg must be present before its fields are read. The caller has already checked
    // nlmsg_len against the bytes received.
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return -1;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (route->rtm_family != AF_INET) return -1;
    bool found = false;
    uint32_t index = 0;
    int length = int(RTM_PAYLOAD(header));
    // RTA_NEXT takes each attribute's aligned size off length, and RTA_OK ends the walk when the
    // rest cannot hold another one.
    for (const rtattr* a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 4) {
            std::memcpy(gateway, RTA_DATA(a), 4);
            found = true;
        } else if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) == 4) {
            std::memcpy(&index, RTA_DATA(a), 4);
        }
    }
    *interfaceIndex = index;
    // The index is handed over even when this is -1, so a route with no gateway still tells
    // HostAddressList which interface is the default.
    return found ? 1 : -1;
}

// Asks one question on a socket of its own: bind, send a request for the route to kProbeHost, read
// until the parser settles the matter, close. True means a gateway was found; on false the index
// may still have been set.
bool QueryNetlink(uint32_t* gateway, uint32_t* interfaceIndex) {
    static uint32_t sequence = 0;
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl self{};
    self.nl_family = AF_NETLINK;
    socklen_t selfSize = sizeof self;
    // Each read waits at most one second; a timeout makes recv return -1, which ends the reading.
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // With nl_pid 0 the kernel picks the port id. getsockname reads it back, because replies are
    // matched against it.
    if (bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfSize) != 0) {
        close(fd);
        return false;
    }
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[RTA_SPACE(4)];
    } request{};
    // Threads share the counter, and the atomic add gives each query its own number. No other data
    // depends on it, so relaxed order is enough.
    const uint32_t seq = __atomic_add_fetch(&sequence, 1u, __ATOMIC_RELAXED);
    // Header 16, rtmsg 12 and attribute 8 make 36 bytes, the full request.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg) + RTA_SPACE(4));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = seq;
    request.route.rtm_family = AF_INET;
    // A 32-bit prefix means a single host, not a network.
    request.route.rtm_dst_len = 32;
    auto* destination = reinterpret_cast<rtattr*>(request.attributes);
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(4);
    std::memcpy(RTA_DATA(destination), &kProbeHost, 4);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = false;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0) {
        static thread_local uint8_t reply[kReplySize];
        // Reads without our reply give 0 and are passed over; the bound keeps a stream of them
        // from holding the caller.
        for (int reads = 0; reads < 16; ++reads) {
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            if (n <= 0) break;
            const int result = SysNetParseRouteReply(reply, size_t(n), seq, self.nl_pid, gateway, interfaceIndex);
            if (result != 0) {
                ok = result > 0;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

bool ReadProcRoute(uint32_t* gateway) {
    FILE* file = std::fopen("/proc/net/route", "re");
    if (!file) return false;
    static thread_local char text[16384];
    // The text gets no NUL, so its size travels with it to the parser.
    const size_t size = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    return SysNetParseProcRoute(text, size, gateway);
}

// One whitespace-separated field of a line; false at the line's end.
bool NextField(const char*& p, const char* end, const char** start, size_t* length) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // The newline is not consumed, so a short line cannot borrow fields from the next one.
    if (p >= end || *p == '\n') return false;
    *start = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\n') ++p;
    *length = size_t(p - *start);
    return true;
}

bool Hex(const char* start, size_t length, uint32_t* value) {
    // Eight digits fill 32 bits; a ninth would shift the first one out.
    if (length == 0 || length > 8) return false;
    uint32_t v = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = start[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        v = (v << 4) | uint32_t(digit);
    }
    *value = v;
    return true;
}

}  // namespace

int SysNetParseRouteReply(const uint8_t* data, size_t size, uint32_t seq, uint32_t port, uint32_t* gateway,
                          uint32_t* interfaceIndex) {
    // Messages are copied to aligned storage: a read need not keep their alignment.
    static thread_local nlmsghdr aligned[kReplySize / sizeof(nlmsghdr) + 1];
    // A message reaching past this cut fails the length check below and ends the loop.
    if (size > kReplySize) size = kReplySize;
    if (size == 0) return 0;
    std::memcpy(aligned, data, size);
    size_t offset = 0;
    while (size - offset >= sizeof(nlmsghdr)) {
        const auto* h = reinterpret_cast<const nlmsghdr*>(reinterpret_cast<const uint8_t*>(aligned) + offset);
        // A length shorter than the header, or longer than the data left, makes the rest
        // unreadable, so the walk stops.
        if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > size - offset) break;
        // Messages start on 4-byte boundaries: a length of 37 moves on by 40. The last may lack
        // its padding, so the step is capped, which keeps size - offset from wrapping.
        offset += std::min<size_t>(NLMSG_ALIGN(h->nlmsg_len), size - offset);
        // offset has already moved on, so skipping another query's message still makes progress.
        if (h->nlmsg_seq != seq || h->nlmsg_pid != port) continue;
        if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE) return -1;
        if (h->nlmsg_type == RTM_NEWROUTE) return ParseRoute(h, gateway, interfaceIndex);
    }
    return 0;
}

bool SysNetParseProcRoute(const char* text, size_t size, uint32_t* gateway) {
    constexpr uint32_t kUp = 0x1, kGatewayFlag = 0x2;
    const char* p = text;
    const char* end = text + size;
    // The first line names the columns.
    while (p < end && *p != '\n') ++p;
    // Each pass starts with p on a line end. The line is consumed up to its own end before it is
    // judged, so every continue below finds p in the right place.
    while (p < end) {
        ++p;  // past the line end
        const char* fields[8];
        size_t lengths[8];
        int count = 0;
        while (count < 8 && NextField(p, end, &fields[count], &lengths[count])) ++count;
        while (p < end && *p != '\n') ++p;
        uint32_t destination, via, flags, mask;
        // Interface, destination, gateway, flags, use count, references, metric, mask.
        if (count < 8 || !Hex(fields[1], lengths[1], &destination) || !Hex(fields[2], lengths[2], &via) ||
            !Hex(fields[3], lengths[3], &flags) || !Hex(fields[7], lengths[7], &mask))
            continue;
        // A default route has destination and mask both zero. Flags 0003 pass, while 0001, up but
        // without a gateway, is passed over.
        if (destination != 0 || mask != 0 || (flags & (kUp | kGatewayFlag)) != (kUp | kGatewayFlag) || via == 0)
            continue;
        // The kernel prints the network-order word as a host-order number.
        *gateway = via;
        return true;
    }
    return false;
}

bool SysNetDefaultRoute(uint32_t* gateway, uint32_t* interfaceIndex) {
    *interfaceIndex = 0;
    if (QueryNetlink(gateway, interfaceIndex)) return true;
    // Also reached when netlink answered with a route lacking a gateway. The index found by the
    // query stays, as this fallback does not touch it.
    return ReadProcRoute(gateway);
}
