// The layout record, shared by the files of the text service.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/sys_text_layout.h"

namespace systext {
struct LineCache;
}  // namespace systext

struct SysTextLayout {
    SysTextLayout();
    ~SysTextLayout();
    SysTextLayout(const SysTextLayout&) = delete;
    SysTextLayout& operator=(const SysTextLayout&) = delete;

    uint32_t magic;
    const uint16_t* text = nullptr;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t total = 0;
    std::vector<SysTextRunStyle> runs;  // sorted, covering [offset, offset + length)
    systext::Table controls{systext::Kind::control};
    std::map<uint32_t, systext::Table> lines;  // line controls by line start
    std::vector<uint32_t> breaks;              // soft breaks, sorted
    bool transientMatching = false;
    // The line laid out last, with everything it was laid out from (sys_text_line).
    mutable std::shared_ptr<systext::LineCache> lineCache;
};
