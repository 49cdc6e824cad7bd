/*
 * Keeps a mutex-guarded map from framework and function name to address, and falls back to the
 * dynamic linker for names it does not hold.
 */
#include "platform/sys_symbols.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

using SymbolKey = std::pair<std::string, std::string>;

// Host modules may register from any thread.
std::mutex& RegistryMutex() {
    // Built on first use, so a module may register while static objects are still being
    // constructed.
    static std::mutex mutex;
    return mutex;
}

std::map<SymbolKey, void*>& Registry() {
    static std::map<SymbolKey, void*> registry;
    return registry;
}

}  // namespace

void SysSymbolRegister(const char* framework, const char* function, void* address) {
    if (!framework || !function) return;
    std::lock_guard<std::mutex> hold(RegistryMutex());
    try {
        // If memory runs out the registration is dropped silently.
        Registry()[SymbolKey(framework, function)] = address;
    } catch (...) {
    }
}

void* SysSymbolLookup(const char* framework, const char* function) {
    if (!framework || !function) return nullptr;
    {
        std::lock_guard<std::mutex> hold(RegistryMutex());
        try {
            auto found = Registry().find(SymbolKey(framework, function));
            // An entry registered with a null address counts as absent.
            if (found != Registry().end() && found->second) return found->second;
        } catch (...) {
            return nullptr;
        }
    }
    // Reached with the mutex released; the framework name plays no part in this search.
    return dlsym(RTLD_DEFAULT, function);
}
