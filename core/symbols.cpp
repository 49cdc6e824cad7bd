// Functions looked up by name in the system's frameworks.
#include "platform/sys_string.h"
#include "platform/sys_symbols.h"
#include "tessera/core.h"

SystemProcPtr SystemLoadMachOSymbol(CFStringRef framework, CFStringRef function) {
    void* address = SysSymbolLookup(SysStringCString(framework), SysStringCString(function));
    return reinterpret_cast<SystemProcPtr>(address);
}

// One code format on this processor: nothing to bridge.
void* SystemCreateMachOWrapper(void* pointer) { return pointer; }

// There are no Code Fragment Manager libraries here.
void* SystemFindCFMSymbol(const char*, const char*) { return nullptr; }
void* SystemLoadCFMSymbol(const char*, const char*) { return nullptr; }
