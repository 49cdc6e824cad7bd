/*
 * Writes a PDF in one forward pass without seeking, one picture to a page. Begin comes first, then
 * AddPage for each page, then Finish. The offset of each object is noted as it starts, and Finish
 * turns these notes into the cross-reference table. The first failure clears ok_ and stops further
 * output, so the result of Finish covers the earlier calls too.
 */
#include "platform/sys_pdf.h"

#include <zlib.h>

#include <cstdarg>

namespace {

// Fixed numbers let each page name its parent before the page tree is written.
constexpr uint32_t kCatalog = 1;
constexpr uint32_t kPageTree = 2;

}  // namespace

SysPdfWriter::SysPdfWriter(FILE* file) : file_(file) {}

bool SysPdfWriter::Write(const void* bytes, size_t n) {
    if (ok_ && n && std::fwrite(bytes, 1, n, file_) != n) ok_ = false;
    offset_ += long(n);
    return ok_;
}

bool SysPdfWriter::Printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Text of 512 characters or more would be cut, so it counts as a failure.
    if (n < 0 || size_t(n) >= sizeof text) return ok_ = false;
    return Write(text, size_t(n));
}

uint32_t SysPdfWriter::NewObject() {
    // Object n has its offset at offsets_[n - 1]. After Begin the first page gets 3 for its image,
    // 4 for its contents and 5 for itself.
    offsets_.push_back(offset_);
    const auto number = uint32_t(offsets_.size());
    Printf("%u 0 obj\n", number);
    return number;
}

bool SysPdfWriter::Begin() {
    // Objects 1 and 2 (catalogue and page tree) are written last; their numbers are kept.
    offsets_.assign(2, 0);
    static const char kHeader[] = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    return Write(kHeader, sizeof kHeader - 1);
}

bool SysPdfWriter::AddPage(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t pageWidth,
                           uint32_t pageHeight, uint32_t x, uint32_t y) {
    // rgb holds three bytes per pixel with no padding between rows: 100 by 50 needs 15000.
    const uLong raw = uLong(width) * height * 3;
    std::vector<uint8_t> packed;
    try {
        packed.resize(compressBound(raw));
    } catch (...) {
        return ok_ = false;
    }
    uLongf packedSize = uLongf(packed.size());
    // packedSize goes in as the room available and comes out as the compressed length, which
    // becomes /Length.
    if (compress2(packed.data(), &packedSize, rgb, raw, Z_DEFAULT_COMPRESSION) != Z_OK) return ok_ = false;

    const uint32_t image = NewObject();
    Printf("<< /Type /XObject /Subtype /Image /Width %u /Height %u /ColorSpace /DeviceRGB "
           "/BitsPerComponent 8 /Filter /FlateDecode /Length %lu >>\nstream\n",
           width, height, (unsigned long)packedSize);
    Write(packed.data(), packedSize);
    Printf("\nendstream\nendobj\n");

    // PDF's origin is the bottom-left corner: the image's bottom edge sits at
    // pageHeight - y - height.
    char contents[128];
    // With pageHeight 800, y 50 and height 200 the bottom edge lands at 550. The arithmetic is
    // unsigned, so y + height must not exceed pageHeight.
    const int n = std::snprintf(contents, sizeof contents, "q %u 0 0 %u %u %u cm /Im0 Do Q\n", width, height, x,
                                pageHeight - y - height);
    const uint32_t stream = NewObject();
    Printf("<< /Length %d >>\nstream\n", n);
    Write(contents, size_t(n));
    Printf("endstream\nendobj\n");

    const uint32_t page = NewObject();
    Printf("<< /Type /Page /Parent %u 0 R /MediaBox [0 0 %u %u] /Resources << /XObject << /Im0 %u 0 R >> >> "
           "/Contents %u 0 R >>\nendobj\n",
           kPageTree, pageWidth, pageHeight, image, stream);
    if (ok_) pageObjects_.push_back(page);
    return ok_;
}

bool SysPdfWriter::Finish() {
    // Fills the slots Begin kept.
    offsets_[kCatalog - 1] = offset_;
    Printf("%u 0 obj\n<< /Type /Catalog /Pages %u 0 R >>\nendobj\n", kCatalog, kPageTree);
    offsets_[kPageTree - 1] = offset_;
    Printf("%u 0 obj\n<< /Type /Pages /Count %zu /Kids [", kPageTree, pageObjects_.size());
    for (uint32_t page : pageObjects_) Printf(" %u 0 R", page);
    Printf(" ] >>\nendobj\n");
    const long xref = offset_;
    // One more than the objects written, because entry 0 heads the free list.
    Printf("xref\n0 %zu\n0000000000 65535 f \n", offsets_.size() + 1);
    // The format requires entries of exactly 20 bytes, so the space before the newline counts.
    for (long at : offsets_) Printf("%010ld 00000 n \n", at);
    Printf("trailer\n<< /Size %zu /Root %u 0 R >>\nstartxref\n%ld\n%%%%EOF\n", offsets_.size() + 1, kCatalog,
           xref);
    return ok_ && std::fflush(file_) == 0;
}
