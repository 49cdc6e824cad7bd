// The host's name service for resolvers: host names to IPv4 addresses and addresses to
// names, asked on one worker thread of the library (lookups cannot be cancelled, so callers
// keep the request alive until it is done). The service itself can be replaced, so that
// tests answer from a table of their own.
#pragma once
#include <cstddef>
#include <cstdint>

// Hosts one answer can hold.
constexpr int kSysDnsMaxHosts = 10;

// What a name service answers. Hosts are IPv4 in network byte order; texts are
// NUL-terminated within their buffers.
struct SysNameService {
    // The hosts of name (at most max; returns how many, 0 when none) and its canonical name
    // (empty when unknown).
    int (*resolve)(const char* name, uint32_t* hosts, int max, char* canonical, size_t capacity);
    // The name of host; false when it has none.
    bool (*lookup)(uint32_t host, char* name, size_t capacity);
};

// Replaces the service (null restores the host's own: getaddrinfo and getnameinfo, IPv4).
// Test hook: set it while no request is under way.
void SysDnsSetService(const SysNameService* service);

// One question and its answer. The caller owns the record and must leave it alone from
// submit until done is called.
struct SysDnsRequest {
    bool reverse = false;            // false: name to hosts; true: host to name
    char name[256] = {};             // the question (resolve) or the answer (lookup)
    uint32_t host = 0;               // the question (lookup)
    int count = 0;                   // hosts found (resolve)
    uint32_t hosts[kSysDnsMaxHosts] = {};
    char canonical[256] = {};        // the canonical name found (resolve)
    bool found = false;              // lookup: a name was found
    void (*done)(SysDnsRequest* request) = nullptr;  // called on the worker when answered
};

// Queues the request for the worker, starting it first when needed (with the library's
// signals blocked, as the callback thread). False when the worker cannot be started.
bool SysDnsSubmit(SysDnsRequest* request);
