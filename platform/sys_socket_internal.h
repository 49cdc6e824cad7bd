// The provider object itself, for the socket files of the host layer only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/sys_socket.h"

struct NetworkProvider {
    int fd = -1;
    int pending = -1;  // a listener's accepted connection not yet taken or refused
    size_t slot = 0;
    uint32_t generation = 0;
    uint32_t events = 0;
    bool watched = false;
    SysSocketNotify notify = nullptr;
    void* context = nullptr;
};
