// Datagrams as a session endpoint receives them: unscrambled, validated and read in place.
// A datagram that fails validation must scramble back to the bytes that arrived; one that
// passes must read back its payload whole and stay valid through the retransmission edits.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tessera/internal/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kNTDatagramMax) return 0;
    // An element sized exactly for its capacity, so that any read past it is caught.
    std::vector<uint8_t> storage(sizeof(DatagramElement) + kNTDatagramMax);
    auto* element = reinterpret_cast<DatagramElement*>(storage.data());
    element->capacity = kNTDatagramMax;
    element->length = uint32_t(size);
    if (size) std::memcpy(element->data, data, size);
    NetworkQueueElement* e = &element->element;
    const uint16_t length = uint16_t(size);

    _EncryptData(element->data, length, 0);
    const bool valid = _NT_PacketValidate(e);
    uint8_t payload[kNTDatagramMax];
    uint16_t count = 0;
    _NT_PacketGetData(e, payload, sizeof payload, &count);
    const uint32_t reference = _NT_PacketGetStamp(e);
    (void)_NT_PacketGetThisID(e, reference);
    (void)_NT_PacketGetRecvID(e, reference);
    (void)_NT_PacketGetDoneID(e, reference);
    (void)_NT_PacketGetKind(e);

    if (!valid) {
        _EncryptData(element->data, length, 1);
        if (size && std::memcmp(element->data, data, size) != 0) abort();
        return 0;
    }
    if (count != size - kNTHeaderSize) abort();
    if (count && std::memcmp(payload, element->data + kNTHeaderSize, count) != 0) abort();

    _EncryptData(element->data, length, 1);
    _NT_PacketAdjust(e, reference);
    _NT_PacketRotate(e, 1);
    _EncryptData(element->data, length, 0);
    if (!_NT_PacketValidate(e)) abort();
    if (uint16_t(_NT_PacketGetDoneID(e, 0)) != uint16_t(reference)) abort();
    if (element->length != size) abort();
    return 0;
}
