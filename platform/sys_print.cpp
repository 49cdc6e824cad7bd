/*
 * Runs a print job as a session that owns the output file, the PDF writer and one raster port. The
 * calls go in order: create, perhaps the dialog, begin the document, then begin, draw and end each
 * page, end the document, release. Each ended page is converted from the port's 32-bit pixels to
 * RGB bytes and given to the writer. The file survives release if the document was ended and no
 * error is set.
 */
#include "platform/sys_print.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "platform/sys_pdf.h"
#include "platform/sys_pixels.h"

struct SysPrintSession {
    std::string path;
    int32_t error = 0;
    FILE* file = nullptr;
    std::unique_ptr<SysPdfWriter> pdf;
    bool documentEnded = false;
    bool pageOpen = false;
    // The port is set up over this vector's data, so the vector must not be resized while the port
    // lives; new pages refill it in place.
    std::vector<uint32_t> pixels;  // the raster port's storage
    SysPort port{};
    bool portReady = false;
};

struct SysPrintPageFormat {
    SysPrintSession* session;
};

struct SysPrintSettings {
    SysPrintSession* session;
    uint32_t first = 1, last = 1;
};

namespace {

// A set of fault bits that the steps test through Refused.
uint32_t gFaults = 0;
SysPrintDialogProvider gProvider = nullptr;

bool Refused(uint32_t fault) { return (gFaults & fault) != 0; }

bool MakePort(SysPrintSession* s) {
    if (s->portReady) return true;
    try {
        // 576 x 756 gives 435456 pixels, about 1.7 MB, allocated when the first page begins and
        // kept until release.
        s->pixels.assign(size_t(kSysPrintPageWidth) * kSysPrintPageHeight, 0xFFFFFFFFu);
    } catch (...) {
        return false;
    }
    const SysBox bounds{0, 0, kSysPrintPageWidth, kSysPrintPageHeight};
    if (!SysPortInit(&s->port, SysPixelsDirect(reinterpret_cast<uint8_t*>(s->pixels.data()),
                                               kSysPrintPageWidth * 4, 32, bounds)))
        return false;
    s->portReady = true;
    return true;
}

}  // namespace

void SysPrintSetDialogProvider(SysPrintDialogProvider provider) { gProvider = provider; }
void SysPrintSetFaults(uint32_t faults) { gFaults = faults; }

SysPrintSession* SysPrintSessionCreate(const std::string& path) {
    if (Refused(kSysPrintFaultSession)) return nullptr;
    auto* s = new (std::nothrow) SysPrintSession;
    if (s) s->path = path;
    return s;
}

bool SysPrintSessionRelease(SysPrintSession* s) {
    if (!s) return true;
    // An error set after the document was ended still discards the file, since both conditions are
    // tested here.
    const bool keep = s->documentEnded && s->error == 0;
    if (s->file) std::fclose(s->file);
    if (s->file && !keep) unlink(s->path.c_str());
    if (s->portReady) SysPortDispose(&s->port);
    delete s;
    // The refusal changes just the answer: the session is already freed and must not be released
    // again.
    return !Refused(kSysPrintFaultRelease);
}

void SysPrintSetError(SysPrintSession* s, int32_t error) {
    if (s) s->error = error;
}

int32_t SysPrintError(const SysPrintSession* s) { return s ? s->error : 0; }

SysPrintPageFormat* SysPrintPageFormatNew(SysPrintSession* s) {
    if (Refused(kSysPrintFaultPageFormat)) return nullptr;
    return new (std::nothrow) SysPrintPageFormat{s};
}

void SysPrintPageFormatRelease(SysPrintPageFormat* format) { delete format; }

SysPrintSettings* SysPrintSettingsNew(SysPrintSession* s) {
    if (Refused(kSysPrintFaultSettings)) return nullptr;
    return new (std::nothrow) SysPrintSettings{s};
}

bool SysPrintSetPageRange(SysPrintSettings* settings, uint32_t first, uint32_t last) {
    // Pages count from 1. A refused range leaves the earlier one in place.
    if (!settings || Refused(kSysPrintFaultPageRange) || first == 0 || last < first) return false;
    settings->first = first;
    settings->last = last;
    return true;
}

void SysPrintSettingsRelease(SysPrintSettings* settings) { delete settings; }

SysPrintChoice SysPrintDialog(SysPrintSession* s) {
    // The provider works on a copy, so a path it changed before cancelling or failing does not
    // reach the session.
    std::string path = s->path;
    const SysPrintChoice choice = gProvider ? gProvider(&path) : kSysPrintAccept;
    if (choice == kSysPrintAccept) {
        if (path.empty()) return kSysPrintFailed;
        s->path = path;
    }
    return choice;
}

const std::string& SysPrintPath(const SysPrintSession* s) { return s->path; }

bool SysPrintBeginDocument(SysPrintSession* s) {
    // An open file marks a document already begun, so a session writes one document at most.
    if (Refused(kSysPrintFaultBeginDocument) || s->file) return false;
    // Created exclusively: an existing file is never replaced.
    const int fd = open(s->path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    s->file = fdopen(fd, "wb");
    if (!s->file) {
        // A failed fdopen leaves the descriptor open, so it is closed here, and the file just
        // created is removed.
        close(fd);
        unlink(s->path.c_str());
        return false;
    }
    s->pdf.reset(new (std::nothrow) SysPdfWriter(s->file));
    // If the writer cannot be made or started, the file stays with the session, and release
    // deletes it because documentEnded is still false.
    return s->pdf && s->pdf->Begin();
}

bool SysPrintEndDocument(SysPrintSession* s) {
    if (!s->pdf || Refused(kSysPrintFaultEndDocument)) return false;
    // documentEnded stays false on this path, which makes release delete the file.
    if (s->error != 0) return true;  // a job thrown away is not completed
    s->documentEnded = s->pdf->Finish();
    return s->documentEnded;
}

bool SysPrintPageRect(const SysPrintPageFormat* format, double rect[4]) {
    if (!format || Refused(kSysPrintFaultPageRect)) return false;
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = kSysPrintPageWidth;
    rect[3] = kSysPrintPageHeight;
    return true;
}

bool SysPrintBeginPage(SysPrintSession* s) {
    // MakePort comes last, so a call refused for another reason allocates nothing.
    if (!s->pdf || s->pageOpen || Refused(kSysPrintFaultBeginPage) || !MakePort(s)) return false;
    // One port for every page, white again at each begin.
    std::fill(s->pixels.begin(), s->pixels.end(), 0xFFFFFFFFu);
    s->pageOpen = true;
    return true;
}

bool SysPrintEndPage(SysPrintSession* s) {
    if (!s->pageOpen) return false;
    // Cleared before the steps that can fail, so a failed page does not block the next
    // SysPrintBeginPage.
    s->pageOpen = false;
    if (Refused(kSysPrintFaultEndPage)) return false;
    if (s->error != 0) return true;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(s->pixels.size() * 3);
    } catch (...) {
        return false;
    }
    for (size_t i = 0; i < s->pixels.size(); ++i) {
        const uint32_t p = s->pixels[i];
        // Red sits in bits 16 to 23, and alpha is dropped: 0xFF102030 becomes the bytes 10, 20, 30
        // in hex.
        rgb[i * 3] = uint8_t(p >> 16);
        rgb[i * 3 + 1] = uint8_t(p >> 8);
        rgb[i * 3 + 2] = uint8_t(p);
    }
    // The margins centre the page on the paper: 18 + 576 + 18 = 612 and 18 + 756 + 18 = 792.
    return s->pdf->AddPage(rgb.data(), kSysPrintPageWidth, kSysPrintPageHeight, kSysPrintPaperWidth,
                           kSysPrintPaperHeight, kSysPrintMargin, kSysPrintMargin);
}

SysPort* SysPrintPort(SysPrintSession* s) {
    if (Refused(kSysPrintFaultPort) || !s->portReady) return nullptr;
    return &s->port;
}
