// The error log the markup loader appends PT_ParseError records to.
#ifndef TESSERA_INTERFACE_MARKUP_ERRORS_H
#define TESSERA_INTERFACE_MARKUP_ERRORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessera/parsetree.h"

namespace pt {

class ErrorLog {
public:
    // log may be null: then nothing is recorded. text holds units of unitSize bytes.
    ErrorLog(Indirect log, const void* text, size_t units, size_t unitSize);

    // Appends one record: format holds one "%s" for the 8-bit name (cut to fit the message).
    // offset and length are in units. Returns the log's error, 0 without a log.
    TSError Add(int32_t code, const char* format, const char* name, size_t offset,
                size_t length);

private:
    void IndexLines();
    uint32_t UnitAt(size_t i) const;

    Indirect log_;
    const void* text_;
    size_t units_;
    size_t unitSize_;
    bool indexed_ = false;
    std::vector<size_t> lineStarts_;
    std::vector<size_t> lineEnds_;
};

}  // namespace pt

#endif
