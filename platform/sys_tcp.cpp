/*
 * Runs TCP connections on providers. A listener holds at most one accepted connection in pending
 * until it is handed to an acceptor or refused with a reset; while one is held, no further
 * connection is accepted. Handing over and renewing both replace the descriptor inside a provider
 * whose identity stays the same, so watches are dealt with before the old descriptor is closed. No
 * lock is taken here around pending.
 */
#include "platform/sys_tcp.h"

#include <errno.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sys_socket.h"
#include "platform/sys_socket_internal.h"

namespace {

int Errno(int result) { return result < 0 ? -errno : result; }

int SetOption(int fd, int level, int name, int value) {
    return Errno(setsockopt(fd, level, name, &value, sizeof value));
}

// Closing with a zero linger time resets the connection instead of releasing it.
void CloseAbortively(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

}  // namespace

int SysTcpPrepare(NetworkProvider* provider) { return SetOption(provider->fd, SOL_SOCKET, SO_OOBINLINE, 1); }

int SysTcpReuseAddress(NetworkProvider* provider) { return SetOption(provider->fd, SOL_SOCKET, SO_REUSEADDR, 1); }

int SysTcpListen(NetworkProvider* provider, int backlog) { return Errno(listen(provider->fd, backlog)); }

int SysTcpAcceptPending(NetworkProvider* listener, sockaddr_in* caller) {
    // caller is not written in this case.
    if (listener->pending >= 0) return 0;
    socklen_t size = sizeof *caller;
    int fd;
    do {
        fd = accept4(listener->fd, reinterpret_cast<sockaddr*>(caller), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -errno;
    // Set on the accepted socket itself, to match what SysTcpPrepare does for the others.
    SetOption(fd, SOL_SOCKET, SO_OOBINLINE, 1);
    listener->pending = fd;
    return 1;
}

bool SysTcpHasPending(const NetworkProvider* listener) { return listener->pending >= 0; }

void SysTcpRefusePending(NetworkProvider* listener) {
    if (listener->pending < 0) return;
    CloseAbortively(listener->pending);
    listener->pending = -1;
}

int SysTcpHandOver(NetworkProvider* listener, NetworkProvider* acceptor) {
    if (listener->pending < 0) return -ENOTCONN;
    const int fd = listener->pending;
    listener->pending = -1;
    // A listener that takes its own call keeps its watch, which SysSocketAdopt carries over to the
    // new descriptor.
    if (acceptor != listener) SysSocketUnwatch(acceptor);
    const int copy = dup(fd);  // SysSocketAdopt closes what it refuses; keep the call held then
    if (copy < 0) {
        listener->pending = fd;
        return -errno;
    }
    if (!SysSocketAdopt(acceptor, copy)) {
        listener->pending = fd;
        return -EBADF;
    }
    // The duplicate keeps the connection open, so closing the original only drops the spare
    // descriptor.
    close(fd);
    return 0;
}

int SysTcpConnect(NetworkProvider* provider, const sockaddr_in* remote) {
    int r;
    do {
        r = connect(provider->fd, reinterpret_cast<const sockaddr*>(remote), sizeof *remote);
    } while (r < 0 && errno == EINTR);
    return Errno(r);
}

int SysTcpConnectResult(NetworkProvider* provider) {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so a failed connect is reported by this test once.
    if (getsockopt(provider->fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -errno;
    if (error) return -error;
    sockaddr_in peer{};
    // No error yet does not mean connected: without a peer address the connect is taken to be
    // still under way.
    return SysTcpPeerAddress(provider, &peer) == 0 ? 0 : -EINPROGRESS;
}

int SysTcpPeerAddress(NetworkProvider* provider, sockaddr_in* peer) {
    socklen_t size = sizeof *peer;
    return Errno(getpeername(provider->fd, reinterpret_cast<sockaddr*>(peer), &size));
}

ssize_t SysTcpSend(NetworkProvider* provider, const void* data, size_t size) {
    ssize_t n;
    do {
        // A non-blocking send may take only part of the data; the caller must send the rest from
        // the returned count.
        n = send(provider->fd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

ssize_t SysTcpReceive(NetworkProvider* provider, void* data, size_t size) {
    ssize_t n;
    do {
        n = recv(provider->fd, data, size, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -errno : n;
}

void SysTcpDiscardInput(NetworkProvider* provider) {
    char scrap[4096];
    // Bounded: a peer that keeps sending cannot keep the caller here.
    for (int i = 0; i < 256; ++i) {
        // Stops on end of stream, an error or an empty queue. The loop reads at most 256 times
        // 4096 bytes, 1 MiB.
        if (recv(provider->fd, scrap, sizeof scrap, MSG_DONTWAIT) <= 0) return;
    }
}

int SysTcpRelease(NetworkProvider* provider) { return Errno(shutdown(provider->fd, SHUT_WR)); }

size_t SysTcpUnsent(NetworkProvider* provider) {
    int unsent = 0;
    // A failed query reads the same as an empty queue.
    if (ioctl(provider->fd, TIOCOUTQ, &unsent) != 0 || unsent < 0) return 0;
    return size_t(unsent);
}

int SysTcpRenew(NetworkProvider* provider, bool abortive) {
    SysSocketUnwatch(provider);
    SysTcpRefusePending(provider);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Saved at once, because closing the old descriptor may overwrite errno.
    const int error = errno;
    if (provider->fd >= 0) {
        if (abortive)
            CloseAbortively(provider->fd);
        else
            close(provider->fd);
    }
    // Stored even when it is -1, so the provider never keeps the number of a closed descriptor.
    provider->fd = fd;
    if (fd < 0) return -error;
    return SysTcpPrepare(provider);
}
