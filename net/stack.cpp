// The network transport's open, close and idle work, and the stack queries: the checks of
// the loaded mask before each host-service twin.
#include <initializer_list>

#include "tessera/internal/core.h"
#include "tessera/internal/net.h"

uint8_t gUseOpenTransportTCPIP = 0;
uint8_t gUseOpenTransportATalk = 0;

namespace {

// Bits of the loaded stacks, bit n for stack n.
uint32_t gLoadedMask = 0;

bool Loaded(NetworkStack stack) { return stack < 32 && (gLoadedMask & (1u << stack)) != 0; }

TSError LoadOne(uint32_t bit, uint8_t* availability, bool available) {
    *availability = available;
    if (TSError error = _NetworkStackLoadOT(bit)) return error;
    gLoadedMask |= bit;
    return kTSNoError;
}

}  // namespace

extern "C" {

TS_API TSError NetworkStackLoad(uint32_t mask) {
    if (TSError error = PlatformOpen()) return error;
    if (mask & kNetworkStackMaskTCPIP) {
        if (TSError error = LoadOne(kNetworkStackMaskTCPIP, &gUseOpenTransportTCPIP, _IsOpenTransportTCPIPAvail()))
            return error;
    }
    if (mask & kNetworkStackMaskATalk) {
        if (TSError error = LoadOne(kNetworkStackMaskATalk, &gUseOpenTransportATalk, _IsOpenTransportATalkAvail()))
            return error;
    }
    // The core's idle pump goes, then comes back with the exit handler: a repeated load
    // registers nothing new below, so it could not bring the handler back itself.
    _MacOSRemovePatches();
    if (TSError error = _MacOSInstallPatches()) return error;
    SystemSetQuitProc(NetworkStackUnload);
    SystemSetIdleProc(NetworkStackTickle);
    if (gLoadedMask == 0 || (mask & ~gLoadedMask) != 0) return kNetErrUnavailable;
    return kTSNoError;
}

TS_API void NetworkStackUnload() {
    for (uint32_t bit : {uint32_t(kNetworkStackMaskATalk), uint32_t(kNetworkStackMaskTCPIP)}) {
        if (!(gLoadedMask & bit)) continue;
        _NetworkStackUnloadOT(bit);
        gLoadedMask &= ~bit;
    }
}

TS_API void NetworkStackTickle() {
    if (Loaded(kNetworkStackTCPIP)) _NetworkStackTickleOT();
}

TS_API TSError NetworkStackControl(NetworkStack stack, void* data, uint32_t selector, uint32_t value) {
    if (!Loaded(stack)) return kTSErrState;
    return _NetworkStackControlOT(stack, data, selector, value);
}

TS_API uint8_t NetworkStackGetLoaded(NetworkStack stack) { return Loaded(stack); }

TS_API uint8_t NetworkStackGetAvail(NetworkStack stack) { return Loaded(stack) || _NetworkStackGetAvailOT(stack); }

TS_API uint8_t NetworkStackGetActive(NetworkStack stack) {
    return Loaded(stack) || _NetworkStackGetActiveOT(stack);
}

TS_API uint32_t NetworkStackGetAllStacks() { return _NetworkStackGetAllStacksOT(); }

TS_API uint32_t NetworkStackGetAddressList(NetworkStack stack, Address* list, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) AddressComposeEmpty(&list[i]);
    if (!Loaded(stack)) return 0;
    return _NetworkStackGetAddressListOT(stack, list, n);
}

TS_API TSError NetworkStackGetSelfAddress(NetworkStack stack, Address* address) {
    AddressComposeEmpty(address);
    if (!Loaded(stack)) return kNetErrNotFound;
    return _NetworkStackGetSelfAddressOT(stack, address);
}

TS_API TSError NetworkStackGetGateway(const Address* target, Address* gateway, Address* local) {
    AddressComposeEmpty(gateway);
    if (local) AddressComposeEmpty(local);
    if (target && AddressToNetworkStack(target) != kNetworkStackTCPIP) return kTSErrUnsupported;
    if (!Loaded(kNetworkStackTCPIP)) return kTSNoError;
    return _NetworkStackGetGatewayOT(target, gateway, local);
}

}  // extern "C"
