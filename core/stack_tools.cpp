// Stack-walking debugging aids: the chain of return addresses and their symbols.
#include <cstring>

#include "platform/sys_stack.h"
#include "tessera/core.h"

namespace {

// A saved frame: the caller's frame pointer, then the return address into the caller.
struct Frame {
    const Frame* next;
    uintptr_t returnAddress;
};

constexpr size_t kNameCapacity = 256;

bool InStack(const Frame* frame, uintptr_t low, uintptr_t high) {
    const auto at = reinterpret_cast<uintptr_t>(frame);
    return at >= low && at <= high - sizeof(Frame);
}

bool GoodLink(const Frame* frame, const Frame* next, uintptr_t low, uintptr_t high) {
    return reinterpret_cast<uintptr_t>(next) % alignof(Frame) == 0 && next > frame && InStack(next, low, high);
}

}  // namespace

void StackCrawler(uintptr_t* addresses, int32_t capacity, int32_t* count) {
    *count = 0;
    uintptr_t low = 0, high = 0;
    if (!SysStackBounds(&low, &high)) return;
    auto* frame = static_cast<const Frame*>(__builtin_frame_address(0));
    if (!InStack(frame, low, high)) return;
    while (frame && *count < capacity) {
        addresses[*count] = frame->returnAddress;
        const Frame* next = frame->next;
        // The outermost frame's address is kept but not counted: its link leads
        // nowhere sound (null at the thread's first frame).
        if (!GoodLink(frame, next, low, high)) break;
        ++*count;
        frame = next;
    }
}

void StackPrinter(uintptr_t address, char name[256], uintptr_t* offset) {
    *offset = 0;
    name[0] = 0;
    const char* symbol = nullptr;
    uintptr_t start = 0;
    if (!SysSymbolAt(address, &symbol, &start) || !symbol || start > address) return;
    *offset = address - start;
    size_t length = 0;
    while (length < kNameCapacity - 1 && symbol[length] && symbol[length] != ':') ++length;
    std::memcpy(name, symbol, length);
    name[length] = 0;
}
