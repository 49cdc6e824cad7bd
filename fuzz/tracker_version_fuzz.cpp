// Version answers: datagrams reaching the private endpoint from the default server
// or from another host, and VERSION answers reaching a connection's version channel.
// "@@" in the input stands for the channel's current CXID. Nothing may crash or look
// a name up; another host's datagram changes nothing; only the product asked for is
// kept; an answer without the current CXID changes nothing; the private endpoint's
// elements all come back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/internal/tracker.h"
#include "tracker_fuzz.h"

namespace {

MorlixConnection* gConnection = nullptr;
Address gServer, gForeign;

void Ignore(MorlixConnection*, uintptr_t, uint32_t, uint32_t) {}

bool Setup() {
    trackerfuzz::NoRouter();
    // The discard port: queries and answers go nowhere.
    MorlixSetDefaultServer("127.0.0.1:9");
    AddressComposeTCPIP(&gServer, __builtin_bswap16(9), __builtin_bswap32(0x7F000001));
    AddressComposeTCPIP(&gForeign, __builtin_bswap16(9), __builtin_bswap32(0x7F000003));
    if (MorlixVersionBegin(nullptr, "Game") != kTSNoError) return false;
    trackerfuzz::NoNameLookups();  // the server's name was read; nothing more is looked up
    return MorlixCreate(&gConnection, 0, Ignore, &gServer, 0, "K", "U", "P") == kTSNoError;
}

std::string WithCXID(const uint8_t* data, size_t size, const char* cxid) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == '@' && data[i + 1] == '@') {
            text += cxid;
            ++i;
        } else {
            text += char(data[i]);
        }
    }
    return text;
}

uint32_t Entries() {
    uint32_t n = 0;
    for (MorlixVersionEntry* e = gVersionList; e; e = e->link) ++n;
    return n;
}

void Private(const uint8_t* data, size_t size, bool foreign) {
    // Asked again: the entry waits and the endpoint stays open.
    _MorlixVersionRemove("Game");
    _MorlixVersionInsert("Game", HashInitialize(HASH_EXTENDED, "$PRODUCT=Game"));
    gMorlixPrivateStamp = TimerGetElapsedSeconds();
    const uint32_t elements = QueueGetCount(&gMorlixPrivateFreeQ);
    QueueElement* e = QueueRemove(&gMorlixPrivateFreeQ);
    if (!e) abort();
    auto* d = reinterpret_cast<DatagramElement*>(e);
    d->length = uint32_t(size < d->capacity ? size : d->capacity);
    std::memcpy(d->data, data, d->length);
    AddressDuplicate(&d->peer, foreign ? &gForeign : &gMorlixPrivateAddress);
    QueueInsert(&gMorlixPrivateRecvQ, e);
    _MorlixPrivateTickle();
    if (!gMorlixPrivateRef || QueueGetCount(&gMorlixPrivateFreeQ) != elements) abort();
    if (Entries() != 1 || std::strcmp(gVersionList->product, "Game") != 0) abort();
    if (foreign && HashLookup(gVersionList->answer, "$VERSION", nullptr)) abort();
}

void Channel(const uint8_t* data, size_t size, bool foreign) {
    MorlixConnection* c = gConnection;
    if (EndpointGetStatus(c->endpoint) != kEndpointStatusOpen) DatagramOpen(c->endpoint, nullptr);
    c->state = kMorlixConnected;
    if (MorlixVersionBegin(c, "Game") != kTSNoError) return;
    MorlixChannel* v = _MorlixVersionChannel(c, "Game");
    if (!v) abort();
    HashDispose(v->answer);  // the last input's answer is forgotten
    v->answer = HashInitialize(HASH_EXTENDED, "$PRODUCT=Game");
    const std::string cxid = v->cxid;
    const std::string text = "MORLIX " + WithCXID(data, size, v->cxid);
    MorlixRawPacket(c, text.data(), uint32_t(text.size() < 2048 ? text.size() : 2048), foreign ? &gForeign : &gServer);
    v = _MorlixVersionChannel(c, "Game");
    const bool changed = v && (!HashLookup(v->answer, "$PRODUCT", nullptr) || HashLookup(v->answer, "$VERSION", nullptr));
    if (changed && (foreign || text.find(cxid) == std::string::npos)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    if (!ready || size < 1) return 0;
    const bool foreign = data[0] & 1;
    if (data[0] & 2) Channel(data + 1, size - 1, foreign);
    else Private(data + 1, size - 1, foreign);
    return 0;
}
