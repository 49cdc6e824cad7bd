/*
 * Asks the thread library for the caller's stack range and the dynamic linker for the symbol at an
 * address.
 */
#include "platform/sys_stack.h"

#include <dlfcn.h>
#include <pthread.h>

bool SysStackBounds(uintptr_t* low, uintptr_t* high) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
    void* base = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &base, &size) == 0;
    // Needed on both outcomes, since pthread_getattr_np may allocate memory inside attr.
    pthread_attr_destroy(&attr);
    if (!ok) return false;
    *low = reinterpret_cast<uintptr_t>(base);
    *high = *low + size;
    return true;
}

bool SysSymbolAt(uintptr_t address, const char** name, uintptr_t* start) {
    Dl_info info{};
    // On failure name and start are left unwritten.
    if (dladdr(reinterpret_cast<void*>(address), &info) == 0) return false;
    *name = info.dli_sname;
    *start = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
}
