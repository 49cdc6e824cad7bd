// Probe answers, MATCH and INVITE requests and search records reaching a connected
// tracker connection: from the server, from another host, handed over by the game as
// received on a probed port, or read to reach a record's host. Nothing may crash, no
// name is ever looked up, another host changes nothing but a NAT kind, kinds stay
// within 0 to 6, and every introduction holds two numeric addresses.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/internal/tracker.h"
#include "tracker_fuzz.h"

namespace {

MorlixConnection* gConnection = nullptr;
MorlixChannel* gProbe = nullptr;
MorlixChannel* gSearch = nullptr;
Address gServer, gProbeServer, gForeign, gPublic, gLocal;
uint32_t gEvents = 0;
bool gReady = false;

void Count(MorlixConnection*, uintptr_t, uint32_t, uint32_t event) {
    if (event != 9) ++gEvents;  // a NAT kind may rise on anyone's answer
}

Address At(uint32_t host, uint16_t port) {
    Address a;
    AddressComposeEmpty(&a);
    AddressComposeTCPIP(&a, __builtin_bswap16(port), __builtin_bswap32(host));
    return a;
}

bool Setup() {
    trackerfuzz::NoRouter();
    trackerfuzz::NoNameLookups();
    // The discard port: answers the connection sends go nowhere.
    gServer = At(0x7F000001, 9);
    gProbeServer = At(0x7F000002, 9);
    gForeign = At(0x7F000003, 9);
    gPublic = At(0xCB007105, 40000);  // 203.0.113.5
    gLocal = At(0, 40001);
    if (MorlixCreate(&gConnection, 0, Count, &gServer, 0, "K", "U", "P") != kTSNoError) return false;
    gProbe = _MorlixChannelMake(gConnection, kMorlixChannelProbe, _MorlixChannelNextId(gConnection));
    gSearch = _MorlixChannelMake(gConnection, kMorlixChannelSearch, _MorlixChannelNextId(gConnection));
    if (!gProbe || !gSearch) return false;
    gProbe->localPort = __builtin_bswap16(40001);
    MorlixTickle(gConnection);  // the router search's record is made at the first tickle, once
    gSearch->slots = static_cast<MorlixSearchSlot*>(MemoryAllocateClear(sizeof(MorlixSearchSlot)));
    return gSearch->slots != nullptr;
}

// Every input starts from a connected connection that knows little.
void Reset(MorlixConnection* c) {
    if (EndpointGetStatus(c->endpoint) != kEndpointStatusOpen) DatagramOpen(c->endpoint, nullptr);
    c->state = kMorlixConnected;
    c->natKind = 2;
    c->filter = 0;
    c->hostNumber = 77;
    c->lastReceived = c->lastSent = TimerGetElapsedSeconds();
    AddressDuplicate(&c->probeServer, &gProbeServer);
    AddressDuplicate(&c->publicAddress, &gPublic);
    gProbe->natKind = 1;
    gProbe->otherPort = 0;
    gProbe->tcp = 0;
    AddressComposeEmpty(&gProbe->publicAddress);
    std::strcpy(gProbe->cxid, "1000/1");
}

void CheckIntroductions(MorlixConnection* c) {
    for (MorlixChannel* ch = c->channels; ch; ch = ch->link) {
        if (ch->kind != kMorlixChannelMatch && ch->kind != kMorlixChannelInvite) continue;
        if (AddressToNetworkStack(&ch->own) != kNetworkStackTCPIP || AddressIsEmpty(&ch->own) ||
            AddressIsEmpty(&ch->peer))
            abort();
    }
    while (MorlixMatchCheck(c, nullptr, nullptr) || MorlixInviteCheck(c, nullptr, nullptr, nullptr)) {
    }
}

}  // namespace

// The connection and what it keeps are made before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gReady = Setup();
    // Ended before the library's own statics go, so nothing it holds looks leaked.
    std::atexit([] { MorlixDispose(gConnection, 0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!gReady || size < 1) return 0;
    MorlixConnection* c = gConnection;
    Reset(c);
    gEvents = 0;
    const uint8_t mode = data[0] & 3;
    const Address* sources[] = {&gServer, &gProbeServer, &gForeign, &gPublic};
    const Address* source = sources[(data[0] >> 2) & 3];
    const uint8_t* body = data + 1;
    const uint32_t length = uint32_t(size - 1);
    switch (mode) {
    case 0:  // from the server
        MorlixRawPacket(c, body, length, &gServer);
        break;
    case 1:  // from another host: only a probe answer may count, and only for a NAT kind
        MorlixRawPacket(c, body, length, &gForeign);
        if (c->state != kMorlixConnected || gEvents) abort();
        break;
    case 2:  // handed over by the game, as received on the probed port
        gProbe->tcp = (data[0] >> 4) & 1;
        MorlixProbePacket(c, gProbe->tcp, &gLocal, source, body, length);
        break;
    default: {  // a search record: the way to its host
        const std::string text(reinterpret_cast<const char*>(body), length);
        Hash* record = HashInitialize(HASH_EXTENDED, text.c_str());
        if (!record) break;
        Address reach;
        uint32_t kind = 0;
        MorlixSearchAddress(c, 0, record, &reach, &kind);
        if (kind > 6) abort();
        gSearch->slots[0].record = record;
        gSearch->total = gSearch->count = gSearch->received = 1;
        MorlixProbePrejoin(c, 0, &gLocal, &reach);
        MorlixProbePrejoin(c, 0, &gLocal, &gPublic);
        gSearch->slots[0].record = nullptr;
        gSearch->total = gSearch->count = gSearch->received = 0;
        HashDispose(record);
        break;
    }
    }
    if (c->natKind > 6 || gProbe->natKind > 6) abort();
    CheckIntroductions(c);
    if (QueueGetCount(c->freeQueue) == 0) abort();  // every element comes back
    return 0;
}
