// The transport's entry point to the address picker: a replaceable provider. Until the host
// dialog layer provides the picker, the default answers that it is unavailable.
#include <atomic>

#include "tessera/internal/net.h"

namespace {

TSError Unavailable(const char*, const char*, uint32_t, Address*, char* name, uint32_t capacity) {
    if (name && capacity) name[0] = 0;
    return kTSErrUnsupported;
}

std::atomic<NetAddressPickProvider> gProvider{Unavailable};

}  // namespace

extern "C" {

TS_API void _NetAddressPickSetProvider(NetAddressPickProvider provider) {
    gProvider.store(provider ? provider : Unavailable);
}

TS_API TSError _NetAddressPick(const char* message, const char* kind, uint32_t stacks, Address* address, char* name,
                               uint32_t capacity) {
    return gProvider.load()(message, kind, stacks, address, name, capacity);
}

}  // extern "C"
