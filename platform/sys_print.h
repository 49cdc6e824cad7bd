// Printing to PDF files, standing in for the print system: a session with its page
// format (US Letter at 72 dpi: paper 612 x 792 points, page rectangle 0, 0, 576, 756 drawn
// at (18, 18)), print settings, a print dialog that is a replaceable host policy, one
// raster port for all pages (white at each page begin), and each page written as one
// PDF page. Nothing is shelled out.
#pragma once
#include <cstdint>
#include <string>

#include "platform/sys_port.h"

struct SysPrintSession;
struct SysPrintPageFormat;
struct SysPrintSettings;

// The print system's code for a job thrown away.
constexpr int32_t kSysPrintCancel = 128;

constexpr int32_t kSysPrintPaperWidth = 612, kSysPrintPaperHeight = 792;
constexpr int32_t kSysPrintPageWidth = 576, kSysPrintPageHeight = 756;
constexpr int32_t kSysPrintMargin = 18;

// What the dialog decides.
enum SysPrintChoice : int32_t { kSysPrintAccept = 0, kSysPrintCancelled = 1, kSysPrintFailed = 2 };
// The dialog provider: given the file the job would write, accepts (it may change path),
// cancels or fails.
using SysPrintDialogProvider = SysPrintChoice (*)(std::string* path);
// Installs a provider; null puts the default back (accept, path unchanged).
void SysPrintSetDialogProvider(SysPrintDialogProvider provider);

// Steps a test can make the print system refuse (SysPrintSetFaults).
enum : uint32_t {
    kSysPrintFaultSession = 1u << 0,
    kSysPrintFaultPageFormat = 1u << 1,
    kSysPrintFaultSettings = 1u << 2,
    kSysPrintFaultPageRange = 1u << 3,
    kSysPrintFaultBeginDocument = 1u << 4,
    kSysPrintFaultPageRect = 1u << 5,
    kSysPrintFaultBeginPage = 1u << 6,
    kSysPrintFaultPort = 1u << 7,
    kSysPrintFaultEndPage = 1u << 8,
    kSysPrintFaultEndDocument = 1u << 9,
    kSysPrintFaultRelease = 1u << 10,
};
// The steps in faults fail from now on (0 clears them).
void SysPrintSetFaults(uint32_t faults);

// A session writing to path once the document begins; null when refused.
SysPrintSession* SysPrintSessionCreate(const std::string& path);
// Frees the session, its port and, when the job carries an error or its document was not
// ended, the file it began (no partial PDF is left). False when refused.
bool SysPrintSessionRelease(SysPrintSession* session);
void SysPrintSetError(SysPrintSession* session, int32_t error);
int32_t SysPrintError(const SysPrintSession* session);

SysPrintPageFormat* SysPrintPageFormatNew(SysPrintSession* session);
void SysPrintPageFormatRelease(SysPrintPageFormat* format);
SysPrintSettings* SysPrintSettingsNew(SysPrintSession* session);
bool SysPrintSetPageRange(SysPrintSettings* settings, uint32_t first, uint32_t last);
void SysPrintSettingsRelease(SysPrintSettings* settings);

// Runs the dialog; the session then writes to the path the provider chose.
SysPrintChoice SysPrintDialog(SysPrintSession* session);
// The file the session writes to.
const std::string& SysPrintPath(const SysPrintSession* session);

// The document: the file is created (never replacing an existing one) at begin and
// completed at end.
bool SysPrintBeginDocument(SysPrintSession* session);
bool SysPrintEndDocument(SysPrintSession* session);
// The adjusted page rectangle: left, top, right, bottom in points.
bool SysPrintPageRect(const SysPrintPageFormat* format, double rect[4]);
bool SysPrintBeginPage(SysPrintSession* session);
bool SysPrintEndPage(SysPrintSession* session);
// The raster port every page is drawn into (local 0, 0 at the page rectangle's corner);
// null before the first page or when refused.
SysPort* SysPrintPort(SysPrintSession* session);
