// Answers and requests reaching a search: SEARCH and LOOKUP answers and NOTIFY,
// for a search that waits for its count or already holds slots. "@@" in the
// input stands for the search's current CXID. Nothing may crash or look a name
// up; the slots never outnumber the query's limit; received never exceeds the
// number of slots.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessera/internal/tracker.h"
#include "tracker_fuzz.h"

namespace {

MorlixConnection* gConnection = nullptr;
Address gServer;
Hash* gQuery = nullptr;

void Ignore(MorlixConnection*, uintptr_t, uint32_t, uint32_t) {}

bool Setup() {
    trackerfuzz::NoRouter();
    trackerfuzz::NoNameLookups();  // addresses from the server are read as numbers
    // The discard port: what the connection sends goes nowhere.
    AddressComposeTCPIP(&gServer, __builtin_bswap16(9), __builtin_bswap32(0x7F000001));
    gQuery = HashInitialize(HASH_EXTENDED, "NAME=x LIMIT=50");
    return gQuery && MorlixCreate(&gConnection, 0, Ignore, &gServer, 0, "K", "U", "P") == kTSNoError;
}

void Feed(MorlixConnection* c, const std::string& text) {
    MorlixRawPacket(c, text.data(), uint32_t(text.size() < 2048 ? text.size() : 2048), &gServer);
}

std::string WithCXID(const uint8_t* data, size_t size, const char* cxid) {
    std::string text("MORLIX ");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    if (!ready || size < 1) return 0;
    MorlixConnection* c = gConnection;
    if (EndpointGetStatus(c->endpoint) != kEndpointStatusOpen) DatagramOpen(c->endpoint, nullptr);
    c->state = kMorlixConnected;
    if (MorlixSearchBegin(c, 1000, kMorlixRecordHost, data[0] & 3, gQuery) != kTSNoError) return 0;
    MorlixChannel* s = _MorlixChannelFind(c, 1000);
    if (data[0] & 4) Feed(c, std::string("MORLIX RESULT SEARCH CXID=") + s->cxid + " $KIND=K COUNT=14");
    c->state = kMorlixConnected;
    Feed(c, WithCXID(data + 1, size - 1, s->cxid));
    s = _MorlixChannelFind(c, 1000);
    // (A dropped search keeps its last received count, which nothing reads without slots.)
    if (s && (s->total > 50 || (s->total && !s->slots) || (s->slots && s->received > s->total))) abort();
    return 0;
}
