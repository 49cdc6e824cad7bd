// Functions looked up by name in the system's frameworks. Host modules register the
// functions they provide under a framework's bundle name (such as "QuickTime.framework");
// anything else is looked up among the process's loaded symbols.
#pragma once

// Registers (or replaces) a function of a framework. Null names are ignored.
void SysSymbolRegister(const char* framework, const char* function, void* address);
// The registered function, else the loaded symbol of that name; null when neither exists.
void* SysSymbolLookup(const char* framework, const char* function);
