// The stacks on the host's network service: TCP/IP over BSD sockets, AppleTalk absent.
// Endpoint events come from the library's callback thread, which loading starts.
#include <vector>

#include "core/timer.h"
#include "platform/sys_net.h"
#include "platform/sys_socket.h"
#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

uint8_t gXTILoaded = 0;
NetworkNotifyProc gResolverNotifyUPP = nullptr;
NetworkNotifyProc gDatagramNotifyUPP = nullptr;
NetworkNotifyProc gStreamNotifyUPP = nullptr;

namespace {

constexpr uint32_t kLoopbackHost = 0x0100007Fu;  // 127.0.0.1, network order
// The destination whose route gives the local address toward the gateway.
constexpr uint32_t kProbeHost = 0x01000080u;  // 128.0.0.1
constexpr uint16_t kProbePort = 0x0004;       // 1024

// The host's addresses without loopback, then 127.0.0.1 once.
std::vector<uint32_t> LocalHosts(bool* ok) {
    std::vector<uint32_t> hosts(16);
    int count = SysNetAddressList(hosts.data(), int(hosts.size()));
    if (count > int(hosts.size())) {
        hosts.resize(size_t(count));
        count = SysNetAddressList(hosts.data(), int(hosts.size()));
    }
    *ok = count >= 0;
    hosts.resize(count < 0 ? 0 : std::min(size_t(count), hosts.size()));
    std::erase(hosts, kLoopbackHost);
    hosts.push_back(kLoopbackHost);
    return hosts;
}

// The bracket of every socket dispatch: the notifier runs in a callback context holding the
// global lock, so entering an endpoint's Critical keeps it out.
bool EnterNotifier() { return SystemEnterCallback(1) == kTSNoError && _AtomicCheckCritical(); }
void LeaveNotifier() { SystemLeaveCallback(1); }

}  // namespace

extern "C" {

TS_API uint8_t _IsOpenTransportTCPIPAvail() { return SysNetInetAvailable(); }
TS_API uint8_t _IsOpenTransportTCPIPEnabled() { return _IsOpenTransportTCPIPAvail(); }
TS_API uint8_t _IsOpenTransportTCPIPActive() { return _IsOpenTransportTCPIPEnabled() && SysNetInetActive(); }
// This system's kernel offers no AppleTalk sockets.
TS_API uint8_t _IsOpenTransportATalkAvail() { return 0; }
TS_API uint8_t _IsOpenTransportATalkActive() { return 0; }

TS_API TSError _NetworkStackLoadOT(uint32_t stackBit) {
    const bool available = stackBit == kNetworkStackMaskTCPIP ? _IsOpenTransportTCPIPAvail()
                           : stackBit == kNetworkStackMaskATalk ? _IsOpenTransportATalkAvail()
                                                                : false;
    if (!available) return kNetErrUnavailable;
    // The callback thread carries every notifier; the timers' start keeps their bracket.
    if (!TimerStartCallbackThread()) return kNetErrUnavailable;
    SysSocketSetBracket(EnterNotifier, LeaveNotifier);
    gXTILoaded = 1;
    gOTInitialized = 1;
    if (!gResolverNotifyUPP) gResolverNotifyUPP = _ResolverNotifyOT;
    if (!gDatagramNotifyUPP) gDatagramNotifyUPP = _DatagramNotifyOT;
    if (!gStreamNotifyUPP) gStreamNotifyUPP = _StreamNotifyOT;
    if (stackBit == kNetworkStackMaskTCPIP && !_IsOpenTransportTCPIPEnabled()) return kNetErrUnavailable;
    return kTSNoError;
}

TS_API void _NetworkStackUnloadOT(uint32_t) {
    // The callback thread stays for the timers; the quit run stops it without a join on
    // the way out of a signal. Live endpoints are not closed here.
    gXTILoaded = 0;
}

TS_API void _NetworkStackTickleOT() { _EndpointTickleAll(); }

TS_API TSError _NetworkStackControlOT(NetworkStack stack, void* data, uint32_t selector, uint32_t) {
    switch (selector) {
    case kNetworkControlNothing:
        return kTSNoError;
    case kNetworkControlZones:
        if (data) *static_cast<void**>(data) = nullptr;
        if (stack != kNetworkStackATalk) return kTSErrUnsupported;
        return kTSErrState;  // no AppleTalk services to ask
    default:
        return kTSErrUnsupported;
    }
}

TS_API uint8_t _NetworkStackGetAvailOT(NetworkStack stack) {
    if (stack == kNetworkStackTCPIP) return _IsOpenTransportTCPIPEnabled();
    if (stack == kNetworkStackATalk) return _IsOpenTransportATalkAvail();
    return 0;
}

TS_API uint8_t _NetworkStackGetActiveOT(NetworkStack stack) {
    if (stack == kNetworkStackTCPIP) return _IsOpenTransportTCPIPActive();
    if (stack == kNetworkStackATalk) return _IsOpenTransportATalkActive();
    return 0;
}

TS_API uint32_t _NetworkStackGetAllStacksOT() {
    uint32_t mask = 0;
    if (NetworkStackGetAvail(kNetworkStackTCPIP)) mask |= kNetworkStackMaskTCPIP;
    if (NetworkStackGetAvail(kNetworkStackATalk)) mask |= kNetworkStackMaskATalk;
    return mask;
}

TS_API uint32_t _NetworkStackGetAddressListOT(NetworkStack stack, Address* list, uint32_t n) {
    if (stack != kNetworkStackTCPIP) return 0;
    bool ok = false;
    const std::vector<uint32_t> hosts = LocalHosts(&ok);
    if (!ok) return 0;
    for (uint32_t i = 0; i < n && i < hosts.size(); ++i) AddressComposeTCPIP(&list[i], 0, hosts[i]);
    return uint32_t(hosts.size());
}

TS_API TSError _NetworkStackGetSelfAddressOT(NetworkStack stack, Address* address) {
    AddressComposeEmpty(address);
    if (_NetworkStackGetAddressListOT(stack, address, 1) == 0) return kNetErrNotFound;
    return kTSNoError;
}

TS_API TSError _NetworkStackGetGatewayOT(const Address*, Address* gateway, Address* local) {
    AddressComposeEmpty(gateway);
    if (local) AddressComposeEmpty(local);
    uint32_t via = 0;
    if (!SysNetGateway(&via) || via == 0) return kTSErrNotFound;
    uint32_t self = 0;
    if (local && !SysNetLocalAddressFor(kProbeHost, kProbePort, &self)) return kTSErrNotFound;
    AddressComposeTCPIP(gateway, 0, via);
    if (local) AddressComposeTCPIP(local, 0, self);
    return kTSNoError;
}

TS_API TSError _GetOpenTransportFlagshipName(char name[256]) {
    if (!SysNetHostName(name, 256)) {
        name[0] = '\0';
        return kNetErrNotFound;
    }
    return kTSNoError;
}

TS_API void _GetOpenTransportATalkUniqueName(const char* name, uint32_t attempt, char out[256]) {
    static const char kDigits[] = "0123456789ABCDEF";
    size_t split = 0;
    while (name[split] && name[split] != ':') ++split;
    size_t at = 0;
    auto put = [&](char c) {
        if (at < 255) out[at++] = c;
    };
    for (size_t i = 0; i < split; ++i) put(name[i]);
    if (attempt > 0) {
        const uint32_t value = (TimerGetTicks() * (2u * attempt + 1u)) & 0xFFFFu;
        put('-');
        for (int shift = 12; shift >= 0; shift -= 4) put(kDigits[(value >> shift) & 15u]);
    }
    for (const char* p = name + split; *p; ++p) put(*p);
    out[at] = '\0';
}

}  // extern "C"
