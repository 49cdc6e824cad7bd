// The resolver's record and the parts of it that its files share.
#pragma once

#include <cstddef>

#include "net/endpoint_use.h"

namespace tessera::net {

// Bits of the endpoint's flag word.
enum : uint32_t {
    kResolverFreeEmpty = 4,
    kResolverChainRunning = 6,
    kResolverUnanswered = 16,  // the current request still owes its first answer
};

constexpr uint32_t kResolverControlAnswerLimit = 0x4000;

struct ResolverJob;

struct Resolver {
    Endpoint header;           // queues: free, answers
    Queue requests;            // waiting their turn
    ResolverElement* current;  // the request worked on; null when idle
    ResolverJob* job;          // the host service's lookup for it, while under way
    uint32_t budget;           // the answer limit when the current request started
    uint32_t limit;            // answers one request may yield
    uint16_t port;             // parsed from the name, or the Address's (network order)
    char host[256];            // the host part of the name asked for
    uint32_t busy;             // calls of it in progress (ResolverUse)
    bool disposed;             // freed when the last call in progress ends
};

inline Resolver* AsResolver(Endpoint* endpoint) { return reinterpret_cast<Resolver*>(endpoint); }

using ResolverUse = EndpointUse<Resolver>;

// The most answers one request yields.
constexpr uint32_t kResolverMostAnswers = 10;

// Splits a name asked for into its host part (cut to 255 bytes) and the decimal port after
// the first ":", "," or blank (0 when absent; network order). size bounds the name (it may
// lack its NUL). False when the port does not fit in 16 bits.
bool ResolverParseName(const char* name, size_t size, char host[256], uint16_t* port);
// The answer of a reverse lookup as the element's name: one trailing "." dropped, then
// ":port" when port (network order) is nonzero, all cut to 255 bytes.
void ResolverFormatName(const char* answer, uint16_t port, char name[256]);
// Reads dotted IPv4 text (four decimal parts); false for anything else.
bool ResolverNumericHost(const char* host, uint32_t* address);

}  // namespace tessera::net
