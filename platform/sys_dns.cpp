/*
 * Answers name lookups away from the caller's thread. A submitted request joins a queue, and one
 * detached worker, started by the first submit, takes requests in order, asks the current name
 * service and calls done. gMutex guards the queue and the running flag, while the service pointer
 * is atomic and read afresh for each request. The mutex is not held during a lookup or a callback,
 * so done may itself submit a request.
 */
#include "platform/sys_dns.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>

#include "platform/sys_signals.h"

namespace {

int HostResolve(const char* name, uint32_t* hosts, int max, char* canonical, size_t capacity) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing an address once per type; the loop
    // below still drops duplicates, so they do not use up places in hosts.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (canonical && capacity) canonical[0] = '\0';
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
    int count = 0;
    for (addrinfo* a = list; a && count < max; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        const uint32_t host = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        bool seen = false;
        for (int i = 0; i < count; ++i) seen = seen || hosts[i] == host;
        if (!seen) hosts[count++] = host;
    }
    if (list && list->ai_canonname && canonical && capacity)
        std::snprintf(canonical, capacity, "%s", list->ai_canonname);
    freeaddrinfo(list);
    return count;
}

bool HostLookup(uint32_t host, char* name, size_t capacity) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = host;
    // NI_NAMEREQD makes a host without a name fail; otherwise getnameinfo would return its address
    // as text.
    return getnameinfo(reinterpret_cast<sockaddr*>(&at), sizeof at, name, socklen_t(capacity), nullptr, 0,
                       NI_NAMEREQD) == 0;
}

constexpr SysNameService kHostService{HostResolve, HostLookup};

std::atomic<const SysNameService*> gService{&kHostService};
pthread_mutex_t gMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gWork = PTHREAD_COND_INITIALIZER;
std::deque<SysDnsRequest*>* gQueue = nullptr;
bool gRunning = false;

// The service can be replaced, so its results are bounded here: texts are terminated at their last
// byte and a count of -1 becomes 0, one of 12 becomes 10. A failed lookup leaves name empty.
void Answer(SysDnsRequest* request) {
    const SysNameService* service = gService.load();
    if (request->reverse) {
        request->name[0] = '\0';
        request->found = service->lookup(request->host, request->name, sizeof request->name);
        request->name[sizeof request->name - 1] = '\0';
        if (!request->found) request->name[0] = '\0';
    } else {
        request->canonical[0] = '\0';
        const int count = service->resolve(request->name, request->hosts, kSysDnsMaxHosts, request->canonical,
                                           sizeof request->canonical);
        request->canonical[sizeof request->canonical - 1] = '\0';
        request->count = count < 0 ? 0 : count > kSysDnsMaxHosts ? kSysDnsMaxHosts : count;
    }
}

// The worker: answers the queue in order, for the life of the process (a lookup under way
// cannot be stopped, so the thread is never joined).
void* Worker(void*) {
    pthread_mutex_lock(&gMutex);
    for (;;) {
        while (gQueue->empty()) pthread_cond_wait(&gWork, &gMutex);
        SysDnsRequest* request = gQueue->front();
        gQueue->pop_front();
        pthread_mutex_unlock(&gMutex);
        Answer(request);
        // The request is not touched after this call, since its owner may free or reuse it from
        // done on.
        request->done(request);
        pthread_mutex_lock(&gMutex);
    }
    return nullptr;
}

// Call with gMutex held. If the thread cannot be created gRunning stays false, so the next submit
// tries again with the same queue.
bool StartLocked() {
    if (gRunning) return true;
    if (!gQueue) gQueue = new (std::nothrow) std::deque<SysDnsRequest*>;
    if (!gQueue) return false;
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, nullptr, &previous);
    // A new thread inherits its creator's signal mask, so the signals are blocked just around
    // pthread_create and the caller's mask is then put back.
    SysBlockLibrarySignals();
    pthread_t thread;
    const int result = pthread_create(&thread, nullptr, Worker, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (result != 0) return false;
    pthread_detach(thread);
    gRunning = true;
    return true;
}

}  // namespace

void SysDnsSetService(const SysNameService* service) { gService = service ? service : &kHostService; }

// On false the request was not queued and done will not be called for it. Running out of memory in
// push_back is reported this way too, not thrown.
bool SysDnsSubmit(SysDnsRequest* request) {
    pthread_mutex_lock(&gMutex);
    bool ok = StartLocked();
    if (ok) {
        try {
            gQueue->push_back(request);
        } catch (...) {
            ok = false;
        }
    }
    if (ok) pthread_cond_signal(&gWork);
    pthread_mutex_unlock(&gMutex);
    return ok;
}
