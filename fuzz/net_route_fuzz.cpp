// Reads untrusted routing answers: a netlink route reply and the text of /proc/net/route.
// Any bytes give an IPv4 gateway or none, never a read past the input.
// Input: one byte choosing the parser (even: netlink, odd: the text), then the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sys_net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> bytes(data + 1, data + size);
    uint32_t gateway = 0, index = 0;
    if ((data[0] & 1) == 0) {
        // The seed replies use sequence 1 and port 0.
        const int result = SysNetParseRouteReply(bytes.data(), bytes.size(), 1, 0, &gateway, &index);
        if (result < -1 || result > 1) abort();
    } else {
        const bool found = SysNetParseProcRoute(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &gateway);
        if (found && gateway == 0) abort();
    }
    return 0;
}
