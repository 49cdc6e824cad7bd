// Printers: one print job at a time, started through the print dialog, drawn page by
// page through the printer's context, ended or thrown away with its first error.
#include <errno.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "display/context.h"
#include "platform/sys_file.h"
#include "platform/sys_print.h"
#include "tessera/core.h"
#include "tessera/file.h"
#include "tessera/internal/display.h"

extern "C" {
// Sessions now alive, 0 or 1. It rises once a session exists and falls when _DT_PrinterDispose
// lets that session go.
int32_t gDT_Printers = 0;
}

namespace {

constexpr TSError kErrSession = -7350;   // the session cannot be made
constexpr TSError kErrStep = -7351;      // the print system refused a step
constexpr TSError kErrEnd = -7352;       // ending or releasing failed
constexpr TSError kErrBusy = -7353;      // another printer is active

// The public record must stay the first member, because Of() casts between the two. The surface
// block is allocated cleared, so a new state has no session, nothing open and status 0.
struct PrinterState {
    DT_PrinterRecord base;
    CGrafPtr port;
    DT_Rect pageRect;
    // First error of the job, 0 while it is good. Once set, it refuses new pages and is passed to
    // the session at disposal.
    int32_t status;
    uint32_t pageCount;
    // These two flags tell disposal what still has to be ended, so they are set only after the
    // matching begin call succeeded.
    uint8_t documentOpen;
    uint8_t pageOpen;
    SysPrintSession* session;
    SysPrintSettings* settings;
    SysPrintPageFormat* pageFormat;
};

PrinterState* Of(DT_PrinterRecord* record) { return reinterpret_cast<PrinterState*>(record); }

// Later errors never overwrite the first, so follow-on failures during disposal do not hide the
// cause.
void Keep(PrinterState* p, TSError err) {
    if (p->status == 0) p->status = err;
}

int32_t DisposeSlot(DT_PrinterRecord* record) { return _DT_PrinterDispose(record); }

// Must run before _DT_SurfaceCreate, which reads printerSize. Otherwise only a plain
// DT_PrinterRecord would be reserved and the fields after base would lie outside it.
void Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        gDT_SurfaceRoles.printerSize = sizeof(PrinterState);
        gDT_SurfaceRoles.printerDispose = DisposeSlot;
    });
}

// "<program>XXXX.pdf" in the documents folder: the program's name in ASCII letters,
// digits, '-' and '_', at most 21 characters.
std::string DefaultPath() {
    std::string prefix;
    // The limit counts kept characters, not those skipped: "my app 2" becomes "myapp2". A name
    // with nothing usable becomes "print".
    for (const char* c = program_invocation_short_name; c && *c && prefix.size() < 21; ++c) {
        const char ch = *c;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '_')
            prefix += ch;
    }
    if (prefix.empty()) prefix = "print";
    char folder[4096];
    if (SysSpecialFolderPath(kFTPathDocuments, folder, sizeof folder) != 0) return std::string();
    char name[256];
    if (!FT_IsOpen()) FT_Open();  // the unique name asks the file tool
    // If no unique name can be had, the bare prefix with ".pdf" is used, so printing can still go
    // on.
    if (FT_FileUniqueName(kFTPathDocuments, prefix.c_str(), ".pdf", name) != kTSNoError)
        std::snprintf(name, sizeof name, "%s.pdf", prefix.c_str());
    return std::string(folder) + "/" + name;
}

// The rectangle is only a test that the page format still yields a page. Its values are dropped,
// and pageRect keeps what the first page gave.
TSError BeginPage(PrinterState* p) {
    double rect[4];
    if (!SysPrintPageRect(p->pageFormat, rect)) return kDTErrSystem;
    if (!SysPrintBeginPage(p->session)) return kErrStep;
    p->pageOpen = 1;
    return kTSNoError;
}

}  // namespace

extern "C" {

// A failure returns at once without undoing earlier steps. DT_PrinterCreate then disposes the
// surface, and _DT_PrinterDispose unwinds whatever the flags and pointers show was reached.
TSError _DT_PrinterCreate(DT_PrinterRecord* record) {
    PrinterState* p = Of(record);
    // Refused before a session is made, so the disposal that follows finds a null session and
    // leaves the other printer's count alone.
    if (gDT_Printers != 0) return kErrBusy;
    p->session = SysPrintSessionCreate(DefaultPath());
    if (!p->session) return kErrSession;
    // Counted directly after the session exists, to match disposal, which lowers the count for any
    // non-null session.
    ++gDT_Printers;
    p->pageFormat = SysPrintPageFormatNew(p->session);
    p->settings = p->pageFormat ? SysPrintSettingsNew(p->session) : nullptr;
    if (!p->settings || !SysPrintSetPageRange(p->settings, 1, 9999)) return kErrStep;
    // The dialog comes before the document begins, so cancelling leaves no document or page to
    // end.
    switch (SysPrintDialog(p->session)) {
    case kSysPrintAccept:
        break;
    case kSysPrintCancelled:
        return kTSErrCancelled;
    default:
        return kErrStep;
    }
    if (!SysPrintBeginDocument(p->session)) return kErrStep;
    p->documentOpen = 1;
    double rect[4];
    if (!SysPrintPageRect(p->pageFormat, rect)) return kDTErrSystem;
    if (!SysPrintBeginPage(p->session)) return kErrStep;
    p->pageOpen = 1;
    p->port = SysPrintPort(p->session);
    if (!p->port) return kDTErrSystem;
    // Fractions are cut toward zero: 612.75 becomes 612 and -3.5 becomes -3.
    p->pageRect = DT_Rect{int32_t(std::trunc(rect[0])), int32_t(std::trunc(rect[1])),
                          int32_t(std::trunc(rect[2])), int32_t(std::trunc(rect[3]))};
    p->pageCount = 1;
    return kTSNoError;
}

// Works from any stage of creation. The order matters: page, document, error, then releases, since
// the session is needed until the end.
int32_t _DT_PrinterDispose(DT_PrinterRecord* record) {
    PrinterState* p = Of(record);
    if (p->pageOpen) {
        if (!SysPrintEndPage(p->session)) Keep(p, kErrEnd);
        p->pageOpen = 0;
    }
    if (p->documentOpen) {
        if (!SysPrintEndDocument(p->session)) Keep(p, kErrEnd);
        p->documentOpen = 0;
    }
    // Read after the document ends, so errors raised by ending are seen too. A cancel in the print
    // system is turned into the tool's own code.
    if (const int32_t err = SysPrintError(p->session)) Keep(p, err == kSysPrintCancel ? kTSErrCancelled : kErrEnd);
    if (p->status != 0) SysPrintSetError(p->session, p->status);  // no partial file is kept
    SysPrintPageFormatRelease(p->pageFormat);
    SysPrintSettingsRelease(p->settings);
    // Remembered because the pointer is cleared before the count is lowered. The count falls even
    // when the release reports failure, so a new printer can be made.
    const bool hadSession = p->session != nullptr;
    if (hadSession && !SysPrintSessionRelease(p->session)) Keep(p, kErrEnd);
    p->pageFormat = nullptr;
    p->settings = nullptr;
    p->session = nullptr;
    p->port = nullptr;
    if (hadSession) --gDT_Printers;
    return p->status;
}

TSError DT_PrinterCreate(DT_Printer* out, DT_PrinterInfo* info) {
    if (!out) return kTSErrParam;
    *out = nullptr;
    // Registration comes first because the surface block is sized from the registered roles.
    Register();
    context::Register();
    DT_ContextRecord* context = nullptr;
    DT_PrinterRecord* record = nullptr;
    DT_Surface surface = _DT_SurfaceCreate(&context, &record, nullptr);
    if (!surface) return kTSErrMemory;
    PrinterState* p = Of(record);
    TSError err = _DT_PrinterCreate(record);
    // The context draws into the port of the first page, so it can only be made once the printer
    // has one.
    if (err == kTSNoError) err = _DT_ContextCreate(context, nullptr, p->port, 0);
    if (err != kTSNoError) {
        // If only the context failed, the document and page are open and status is still 0.
        // Keeping the error makes disposal discard the job instead of finishing it.
        Keep(p, err);
        _DT_SurfaceDispose(surface);
        return err;
    }
    if (info) DT_PrinterGetInfo(surface, info);
    *out = surface;
    return kTSNoError;
}

TSError DT_PrinterNewPage(DT_Printer printer) {
    if (!printer || !printer->printer) return kTSErrParam;
    PrinterState* p = Of(printer->printer);
    if (p->status != 0) return p->status;
    // Cleared before the page is ended, so that a failed end is not tried again by disposal.
    p->pageOpen = 0;
    if (!SysPrintEndPage(p->session)) return kErrStep;
    if (TSError err = BeginPage(p)) return err;
    // Counts pages begun, the first included: creation sets 1, and two successful calls here give
    // 3.
    ++p->pageCount;
    return kTSNoError;
}

void DT_PrinterGetInfo(DT_Printer printer, DT_PrinterInfo* out) {
    if (!out) return;
    // Zeroed first, so a null printer or a surface without one reads as all zeros.
    std::memset(out, 0, sizeof *out);
    if (!printer || !printer->printer) return;
    const PrinterState* p = Of(printer->printer);
    out->pageRect = p->pageRect;
    out->status = p->status;
    out->pageCount = p->pageCount;
}

int32_t DT_PrinterDispose(DT_Printer printer, uint8_t cancel) {
    if (!printer || !printer->printer) return kTSErrParam;
    PrinterState* p = Of(printer->printer);
    // An earlier error takes precedence over the cancel and is what the call returns.
    if (cancel && p->status == 0) {
        p->status = kTSErrCancelled;
        SysPrintSetError(p->session, kSysPrintCancel);
    }
    return _DT_SurfaceDispose(printer);
}

}  // extern "C"
