// Host network information from the interface list, the routing tables and the host name.
#include "platform/sys_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// Each call loads its hook once, so the pointer tested is the pointer called even if another
// thread swaps it meanwhile.
std::atomic<SysNetAddressListHook> gListHook{nullptr};
std::atomic<SysNetGatewayHook> gGatewayHook{nullptr};

// An interface may have no address, so ifa_addr is tested before its family is read. HostOf relies
// on this check for its cast.
bool Usable(const ifaddrs* entry) {
    return entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) &&
           !(entry->ifa_flags & IFF_LOOPBACK);
}

uint32_t HostOf(const ifaddrs* entry) {
    return reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
}

// count grows past max once addresses overflow, so the scan also stops at max, where the written
// part of hosts ends.
bool Listed(const uint32_t* hosts, int count, int max, uint32_t host, const uint32_t* extra, int extraCount) {
    for (int i = 0; i < count && i < max; ++i) {
        if (hosts[i] == host) return true;
    }
    for (int i = 0; i < extraCount; ++i) {
        if (extra[i] == host) return true;
    }
    return false;
}

// Addresses past max are still counted; a small overflow list keeps them unrepeated.
constexpr int kOverflow = 64;

// Walks the interfaces twice: pass 0 takes the addresses of the default route's interface, pass 1
// those of the others. With no default interface known, pass 0 takes nothing and pass 1 keeps the
// system's order.
int HostAddressList(uint32_t* hosts, int max) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    uint32_t gateway = 0, defaultIndex = 0;
    // The result is ignored on purpose: a route without a gateway returns false but can still set
    // the index, which is all that is needed here.
    SysNetDefaultRoute(&gateway, &defaultIndex);
    char defaultName[IF_NAMESIZE] = {};
    if (defaultIndex == 0 || !if_indextoname(defaultIndex, defaultName)) defaultName[0] = '\0';

    uint32_t overflow[kOverflow];
    int overflowCount = 0;
    int count = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const ifaddrs* e = list; e; e = e->ifa_next) {
            if (!Usable(e)) continue;
            const bool isDefault = defaultName[0] && std::strcmp(e->ifa_name, defaultName) == 0;
            if ((pass == 0) != isDefault) continue;
            const uint32_t host = HostOf(e);
            if (host == 0 || Listed(hosts, count, max, host, overflow, overflowCount)) continue;
            // With max 2 and three different addresses, two are written, the third goes to
            // overflow, and 3 is returned.
            if (count < max) {
                hosts[count] = host;
            } else if (overflowCount < kOverflow) {
                overflow[overflowCount++] = host;
            }
            ++count;
        }
    }
    freeifaddrs(list);
    return count;
}

}  // namespace

bool SysNetInetAvailable() {
    // Nothing is sent; creating the socket is the whole test.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool SysNetInetActive() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    for (const ifaddrs* e = list; e && !up; e = e->ifa_next) up = Usable(e);
    freeifaddrs(list);
    return up;
}

int SysNetAddressList(uint32_t* hosts, int max) {
    if (SysNetAddressListHook hook = gListHook.load()) return hook(hosts, max);
    return HostAddressList(hosts, max);
}

bool SysNetGateway(uint32_t* gateway) {
    if (SysNetGatewayHook hook = gGatewayHook.load()) return hook(gateway);
    uint32_t index = 0;
    return SysNetDefaultRoute(gateway, &index);
}

bool SysNetLocalAddressFor(uint32_t host, uint16_t port, uint32_t* local) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = port;
    to.sin_addr.s_addr = host;
    sockaddr_in self{};
    socklen_t size = sizeof self;
    // Connecting a UDP socket only picks the route and the local address.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&self), &size) == 0 && self.sin_family == AF_INET;
    close(fd);
    // On failure *local keeps its old value.
    if (ok) *local = self.sin_addr.s_addr;
    return ok;
}

bool SysNetHostName(char* name, size_t capacity) {
    // Also keeps capacity - 1 below from wrapping round.
    if (capacity == 0) return false;
    if (gethostname(name, capacity) != 0) return false;
    // POSIX does not promise a NUL when the name is cut to fit, so the last byte is forced.
    name[capacity - 1] = '\0';
    return true;
}

void SysNetSetHooks(SysNetAddressListHook list, SysNetGatewayHook gateway) {
    gListHook = list;
    // The two stores are separate, so another thread may briefly see the new list hook with the
    // old gateway hook.
    gGatewayHook = gateway;
}
