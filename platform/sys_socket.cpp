/*
 * Keeps a table of open IPv4 sockets and routes readiness reports from the callback thread to the
 * notify procedure of the provider concerned. Opening a provider claims a slot; watching it hands
 * the callback thread a word that names the slot, and Dispatch turns that word back into a
 * provider, or into nothing once it is closed. gMutex guards the table and the watch state;
 * Dispatch takes it inside the bracket and drops it before notify runs. Sends and receives take no
 * lock and use the descriptor directly.
 */
#include "platform/sys_socket.h"
#include "platform/sys_socket_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// Must not exceed 256, because the slot number gets only 8 bits of the context word.
constexpr size_t kSlots = 64;

struct Slot {
    NetworkProvider* provider;
    // Outlives the provider: closing clears only the pointer, so the next provider in this slot
    // gets a different number.
    uint32_t generation;
};

// The open providers. A watch's context is a slot and its generation, never a pointer:
// the dispatch finds the provider again here, and a closed one is gone from here.
pthread_mutex_t gMutex = PTHREAD_MUTEX_INITIALIZER;
Slot gSlots[kSlots] = {};
std::atomic<SysSocketEnter> gEnter{nullptr};
std::atomic<SysSocketLeave> gLeave{nullptr};

// Slot 5 with generation 3 packs to 0x305. Generations are held to 24 bits, so the word also fits
// a 32-bit pointer.
void* ContextOf(size_t slot, uint32_t generation) {
    return reinterpret_cast<void*>((uintptr_t(generation) << 8) | slot);
}

bool NonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC) == 0;
}

}  // namespace


namespace {

void Dispatch(void* context, uint32_t ready) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(context);
    const size_t slot = word & 0xFF;
    const uint32_t generation = uint32_t(word >> 8);
    SysSocketEnter enter = gEnter.load();
    SysSocketLeave leave = gLeave.load();
    // leave runs even when enter refuses, so the pair must be written to allow that.
    if (enter && !enter()) {
        if (leave) leave();
        return;
    }
    NetworkProvider* provider = nullptr;
    pthread_mutex_lock(&gMutex);
    // A reused slot fails the generation test, so a late report for a closed socket does not reach
    // its successor.
    if (slot < kSlots && gSlots[slot].provider && gSlots[slot].generation == generation)
        provider = gSlots[slot].provider;
    // Released before notify, which may call SysSocketWatch or SysSocketClose; both lock this
    // non-recursive mutex again.
    pthread_mutex_unlock(&gMutex);
    // Inside the bracket the provider cannot be closed under us.
    if (provider && provider->notify) provider->notify(provider, provider->context, ready);
    if (leave) leave();
}

int Errno(int result) { return result < 0 ? -errno : result; }

}  // namespace

void SysSocketSetBracket(SysSocketEnter enter, SysSocketLeave leave) {
    gEnter = enter;
    gLeave = leave;
}

NetworkProvider* SysSocketOpen(int type, SysSocketNotify notify, void* context, int* error) {
    *error = 0;
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    auto* provider = new (std::nothrow) NetworkProvider;
    if (!provider) {
        close(fd);
        *error = ENOMEM;
        return nullptr;
    }
    provider->fd = fd;
    provider->notify = notify;
    provider->context = context;
    pthread_mutex_lock(&gMutex);
    // The first free slot is taken. Reaching kSlots means the table is full, and the descriptor
    // and object are then given up outside the lock.
    size_t slot = 0;
    while (slot < kSlots && gSlots[slot].provider) ++slot;
    if (slot < kSlots) {
        provider->slot = slot;
        // 24 bits of generation travel in the watch's context.
        provider->generation = (gSlots[slot].generation + 1) & 0xFFFFFFu;
        gSlots[slot] = Slot{provider, provider->generation};
    }
    pthread_mutex_unlock(&gMutex);
    if (slot == kSlots) {
        close(fd);
        delete provider;
        *error = EMFILE;
        return nullptr;
    }
    return provider;
}

namespace {

// Under the table's mutex: a provider's own procedure may change its watch on the callback
// thread while the owner changes it too.
bool WatchLocked(NetworkProvider* provider, uint32_t events) {
    if (provider->watched) {
        if (!SysCallbackWatchChange(provider->fd, events)) return false;
    } else {
        provider->watched = true;
        if (!SysCallbackWatch(provider->fd, events, Dispatch, ContextOf(provider->slot, provider->generation))) {
            provider->watched = false;
            return false;
        }
    }
    // Recorded only on success, because SysSocketAdopt replays these directions on the new
    // descriptor.
    provider->events = events;
    return true;
}

}  // namespace

bool SysSocketWatch(NetworkProvider* provider, uint32_t events) {
    pthread_mutex_lock(&gMutex);
    const bool ok = WatchLocked(provider, events);
    pthread_mutex_unlock(&gMutex);
    return ok;
}

bool SysSocketAdopt(NetworkProvider* provider, int fd) {
    if (fd < 0) return false;
    if (!NonBlocking(fd)) {
        close(fd);
        return false;
    }
    pthread_mutex_lock(&gMutex);
    const bool watched = provider->watched;
    // The watch ends while the number still names the old socket; once closed, the kernel may give
    // that number to another one. It must not wait here: a Dispatch blocked on gMutex could not
    // finish.
    if (watched) SysCallbackUnwatch(provider->fd, false);
    if (provider->fd >= 0) close(provider->fd);
    provider->fd = fd;
    provider->watched = false;
    // With watched cleared, WatchLocked starts a new watch under the same slot and generation. A
    // provider that was not watched stays so.
    const bool ok = !watched || WatchLocked(provider, provider->events);
    pthread_mutex_unlock(&gMutex);
    return ok;
}

void SysSocketClose(NetworkProvider* provider) {
    if (!provider) return;
    pthread_mutex_lock(&gMutex);
    // A Dispatch that gets the mutex after this finds no provider, even if its report was already
    // on the way.
    if (gSlots[provider->slot].provider == provider) gSlots[provider->slot].provider = nullptr;
    if (provider->watched) SysCallbackUnwatch(provider->fd, false);
    pthread_mutex_unlock(&gMutex);
    if (provider->fd >= 0) close(provider->fd);
    if (provider->pending >= 0) close(provider->pending);
    delete provider;
}

void SysSocketUnwatch(NetworkProvider* provider) {
    pthread_mutex_lock(&gMutex);
    if (provider->watched) SysCallbackUnwatch(provider->fd, false);
    provider->watched = false;
    provider->events = 0;
    pthread_mutex_unlock(&gMutex);
}

int SysSocketDescriptor(const NetworkProvider* provider) { return provider->fd; }

int SysSocketBind(NetworkProvider* provider, const sockaddr_in* local) {
    return Errno(bind(provider->fd, reinterpret_cast<const sockaddr*>(local), sizeof *local));
}

int SysSocketLocalAddress(NetworkProvider* provider, sockaddr_in* local) {
    socklen_t size = sizeof *local;
    return Errno(getsockname(provider->fd, reinterpret_cast<sockaddr*>(local), &size));
}

ssize_t SysSocketSendTo(NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to) {
    ssize_t n;
    do {
        // A null destination goes with length zero, as a connected socket expects.
        n = sendto(provider->fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to),
                   to ? sizeof *to : 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

ssize_t SysSocketReceiveFrom(NetworkProvider* provider, void* data, size_t size, sockaddr_in* from) {
    socklen_t length = sizeof *from;
    ssize_t n;
    do {
        // With no flags, a datagram longer than size is cut and its remainder is lost.
        n = recvfrom(provider->fd, data, size, 0, reinterpret_cast<sockaddr*>(from), from ? &length : nullptr);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}
