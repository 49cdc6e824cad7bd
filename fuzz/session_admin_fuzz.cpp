// Administration messages from the network: the packed Address walk, the packed Address
// reader and the message layouts. Input: one byte (the number of packed Addresses to
// walk), then the bytes. Whatever the walk accepts must read back Address by Address to
// the same offsets and pack again to the same bytes; whatever the layout check accepts
// must pack back to a fixed part that reads the same.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "session/admin_message.h"
#include "tessera/internal/session.h"

namespace {

void CheckAddresses(const uint8_t* bytes, uint32_t size, uint32_t count) {
    const uint32_t used = _NT_AdminExamineAddress(bytes, count, size + 4);
    if (used == 0xFFFFFFFFu) return;
    if (used > size) abort();
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Address address;
        const uint32_t next = _NT_AdminUnpackAddress(bytes, offset, &address);
        if (next == 0xFFFFFFFFu || next > used || next != _NT_AdminUnpackAddress(bytes, offset, nullptr))
            abort();
        uint8_t packed[4 + 256];
        if (_NT_AdminPackAddress(packed, 0, &address) != next - offset) abort();
        if (std::memcmp(packed, bytes + offset, next - offset) != 0) abort();
        offset = next;
    }
    if (offset != used) abort();
}

void CheckMessage(const uint8_t* bytes, uint32_t size) {
    session::AdminMessage message;
    if (!session::AdminUnpack(bytes, size, &message)) return;
    if (message.tailOffset + message.tailLength != size) abort();
    std::vector<uint8_t> again(size);
    const uint32_t fixed = session::AdminPack(message, again.data(), size);
    if (fixed != message.tailOffset) abort();
    std::memcpy(again.data() + fixed, bytes + fixed, size - fixed);
    session::AdminMessage back;
    if (!session::AdminUnpack(again.data(), size, &back)) abort();
    std::vector<uint8_t> twice(size);
    if (session::AdminPack(back, twice.data(), size) != fixed) abort();
    if (std::memcmp(twice.data(), again.data(), fixed) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    // An exact-size copy, so that any read past the message is caught.
    const uint32_t length = uint32_t(size - 1);
    std::vector<uint8_t> bytes(data + 1, data + size);
    CheckAddresses(bytes.data(), length, data[0]);
    CheckMessage(bytes.data(), length);
    return 0;
}
