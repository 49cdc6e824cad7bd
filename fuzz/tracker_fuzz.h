// Shared set-up of the tracker fuzz targets: no router to look for, and no name service.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "platform/sys_dns.h"
#include "platform/sys_net.h"

namespace trackerfuzz {

// Every connection looks for its router: here it finds none, so nothing goes to a real gateway.
inline void NoRouter() {
    SysNetSetHooks(nullptr, [](uint32_t*) { return false; });
}

// What servers and players send is read as numbers only: a name lookup ends the run.
inline void NoNameLookups() {
    static const SysNameService kNoNames = {
        [](const char*, uint32_t*, int, char*, size_t) -> int { std::abort(); },
        [](uint32_t, char*, size_t) -> bool { std::abort(); },
    };
    SysDnsSetService(&kNoNames);
}

}  // namespace trackerfuzz
