// Network providers: one object per IPv4 socket, in place of Open Transport's endpoints.
// A provider keeps its identity when its descriptor is replaced (a reopen, an accepted
// connection); every descriptor is non-blocking and close-on-exec, and every send passes
// MSG_NOSIGNAL, so a peer that goes away never raises SIGPIPE in the game.
#pragma once
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/sys_callback_thread.h"

struct NetworkProvider;

// What runs when the provider's socket is ready (ready: kSysWatch... bits), on the callback
// thread inside the dispatch bracket. It runs only while the provider is open: a provider
// closed after the kernel reported it ready is never touched.
using SysSocketNotify = void (*)(NetworkProvider* provider, void* context, uint32_t ready);

// The bracket every dispatch runs in (the transport passes: take the global lock and enter
// the callback context). When enter returns false the dispatch is dropped. Null: none.
using SysSocketEnter = bool (*)();
using SysSocketLeave = void (*)();
void SysSocketSetBracket(SysSocketEnter enter, SysSocketLeave leave);

// Makes a provider with a new socket of the type (SOCK_DGRAM, SOCK_STREAM). Null, with
// *error set to the errno, when the socket or a table slot (64) cannot be had.
NetworkProvider* SysSocketOpen(int type, SysSocketNotify notify, void* context, int* error);
// Replaces the provider's descriptor by fd (made non-blocking), closing the old one; the
// directions watched carry over. False when fd is refused (fd is then closed).
bool SysSocketAdopt(NetworkProvider* provider, int fd);
// Ends the provider: its watch (without waiting for a dispatch in progress), its descriptor
// and the object. Call it holding what the bracket takes, so that no dispatch of it runs.
void SysSocketClose(NetworkProvider* provider);

// Ends the provider's watch and keeps it open (a later SysSocketWatch starts a new one).
// A dispatch already on its way may still run once.
void SysSocketUnwatch(NetworkProvider* provider);

int SysSocketDescriptor(const NetworkProvider* provider);
// Watches the directions (kSysWatchReadable, kSysWatchWritable; 0 pauses the watch). The
// callback thread must be running. False when the watch cannot be made.
bool SysSocketWatch(NetworkProvider* provider, uint32_t events);

// The calls below return the byte count or 0 on success, and -errno on failure
// (-EAGAIN when the call would block).
int SysSocketBind(NetworkProvider* provider, const sockaddr_in* local);
int SysSocketLocalAddress(NetworkProvider* provider, sockaddr_in* local);
ssize_t SysSocketSendTo(NetworkProvider* provider, const void* data, size_t size, const sockaddr_in* to);
ssize_t SysSocketReceiveFrom(NetworkProvider* provider, void* data, size_t size, sockaddr_in* from);
