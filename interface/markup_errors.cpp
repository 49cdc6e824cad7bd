// Error records of the markup loader, with the line of each problem.
#include "interface/markup_errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace pt {

ErrorLog::ErrorLog(Indirect log, const void* text, size_t units, size_t unitSize)
    : log_(log), text_(text), units_(units), unitSize_(unitSize) {}

uint32_t ErrorLog::UnitAt(size_t i) const {
    if (unitSize_ == 2) return static_cast<const uint16_t*>(text_)[i];
    return static_cast<const uint8_t*>(text_)[i];
}

// Lines end at CR LF, a lone CR or a lone LF; indexed once, when the first record needs it.
void ErrorLog::IndexLines() {
    indexed_ = true;
    lineStarts_.push_back(0);
    for (size_t i = 0; i < units_; ++i) {
        const uint32_t c = UnitAt(i);
        if (c != '\r' && c != '\n' && c != 0) continue;
        lineEnds_.push_back(i);
        if (c == '\r' && i + 1 < units_ && UnitAt(i + 1) == '\n') ++i;
        lineStarts_.push_back(i + 1);
    }
    lineEnds_.push_back(units_);
}

TSError ErrorLog::Add(int32_t code, const char* format, const char* name, size_t offset,
                      size_t length) {
    if (!log_) return kTSNoError;
    PT_ParseError record;
    std::memset(&record, 0, sizeof record);
    record.code = code;
    record.severity = 1;
    record.count = 1;
    record.offset = uint32_t(offset * unitSize_);
    record.length = uint32_t(length * unitSize_);
    try {
        if (!indexed_) IndexLines();
    } catch (const std::bad_alloc&) {
        return kTSErrMemory;
    }
    const size_t line = size_t(std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset) -
                               lineStarts_.begin()) - 1;
    record.line = int32_t(line + 1);
    record.lineStart = uint32_t(lineStarts_[line] * unitSize_);
    record.lineLength = uint32_t((lineEnds_[line] - lineStarts_[line]) * unitSize_);
    // The name is cut so that the whole message always fits its field.
    const char* at = std::strstr(format, "%s");
    const size_t before = at ? size_t(at - format) : std::strlen(format);
    const size_t after = at ? std::strlen(at + 2) : 0;
    const size_t room = sizeof record.message - 1 - before - after;
    std::snprintf(record.message, sizeof record.message, "%.*s%.*s%s", int(before), format,
                  int(at ? std::min(room, std::strlen(name ? name : "")) : 0), name ? name : "",
                  at ? at + 2 : "");
    return IndirectAppendData(log_, &record, sizeof record);
}

}  // namespace pt
