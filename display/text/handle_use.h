// What the styled-text conversions do with the caller's handles: lock the inputs while
// reading them (each handle's state saved and put back), and fill the outputs at the end.
#pragma once
#include <cstring>
#include <string>

#include "platform/sys_memory.h"

// Locks a handle (null: nothing) for its lifetime and then puts its lock state back.
class HandleHold {
public:
    explicit HandleHold(char** handle) : record_(handle ? SysHandleRecordOf(handle) : nullptr) {
        if (record_) saved_ = record_->locked, record_->locked = 1;
    }
    ~HandleHold() {
        if (record_) record_->locked = saved_;
    }
    HandleHold(const HandleHold&) = delete;
    HandleHold& operator=(const HandleHold&) = delete;
    const uint8_t* data() const {
        return record_ ? reinterpret_cast<const uint8_t*>(record_->data) : nullptr;
    }
    size_t size() const { return record_ ? record_->size : 0; }

private:
    SysHandleRecord* record_;
    uint8_t saved_ = 0;
};

constexpr int32_t kMemFullErr = -108;

// Makes the handle hold bytes: 0, or -108 when it cannot grow.
inline int32_t SetHandleBytes(char** handle, const std::string& bytes) {
    if (!SysHandleSetSize(handle, SysClamp32(bytes.size()))) return kMemFullErr;
    if (!bytes.empty()) std::memcpy(*handle, bytes.data(), bytes.size());
    return 0;
}
