// The transport's entry point to the address picker: a replaceable provider, by default the
// picker dialog itself (which answers -7003 at once when no one can see it).
#include <atomic>

#include "tessera/internal/net.h"
#include "tessera/net.h"

namespace {

TSError Dialog(const char* message, const char* kind, uint32_t stacks, Address* address, char* name,
               uint32_t capacity) {
    return AddressPickerCapacity(message, kind, stacks, address, name, capacity);
}

std::atomic<NetAddressPickProvider> gProvider{Dialog};

}  // namespace

extern "C" {

TS_API void _NetAddressPickSetProvider(NetAddressPickProvider provider) {
    gProvider.store(provider ? provider : Dialog);
}

TS_API TSError _NetAddressPick(const char* message, const char* kind, uint32_t stacks, Address* address, char* name,
                               uint32_t capacity) {
    return gProvider.load()(message, kind, stacks, address, name, capacity);
}

}  // extern "C"
