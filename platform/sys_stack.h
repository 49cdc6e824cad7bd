// The calling thread's stack and the symbols of loaded images.
#pragma once
#include <cstddef>
#include <cstdint>

// The address range [low, high) of the calling thread's stack; false when unknown.
bool SysStackBounds(uintptr_t* low, uintptr_t* high);

// The dynamic symbol of a loaded image that holds the address: its name (null when the
// image has none there) and its start. False when no loaded image holds the address.
bool SysSymbolAt(uintptr_t address, const char** name, uintptr_t* start);
