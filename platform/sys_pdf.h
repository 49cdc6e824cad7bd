// A small PDF writer: one RGB image per page, Flate-compressed through zlib, written to
// a file as the pages come, with the page tree, cross-reference table and trailer at the
// end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class SysPdfWriter {
public:
    // Writes to file, which stays the caller's to close.
    explicit SysPdfWriter(FILE* file);
    // The header; false when it cannot be written.
    bool Begin();
    // One page of pageWidth x pageHeight points showing the width x height image (rows of
    // red, green, blue bytes, top row first) at (x, y) points from the page's top-left
    // corner, one point a pixel. False when the file cannot be written or memory runs out.
    bool AddPage(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t pageWidth,
                 uint32_t pageHeight, uint32_t x, uint32_t y);
    // The page tree, catalogue, cross-reference table and trailer.
    bool Finish();
    uint32_t pages() const { return uint32_t(pageObjects_.size()); }

private:
    uint32_t NewObject();  // records the object's offset and writes "n 0 obj"
    bool Write(const void* bytes, size_t n);
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    FILE* file_;
    bool ok_ = true;
    long offset_ = 0;
    std::vector<long> offsets_;          // by object number - 1
    std::vector<uint32_t> pageObjects_;  // the page objects in order
};
