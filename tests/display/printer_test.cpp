// Printers: one job at a time, the dialog's answers, pages written as PDF pages whose
// pixels are the port's, and the first error kept; the PDF is decoded here.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display_fixtures.h"
#include "platform/sys_file.h"
#include "platform/sys_print.h"
#include "tessera/display.h"
#include "tessera/file.h"
#include "tessera/internal/display.h"

namespace {

// Runs print jobs against a replaceable dialog and injected faults, then reads the result back
// from disk. Creating a printer shows the dialog, creates the file and opens the first page;
// further pages are asked for one by one, and dispose either finishes the file or, with 1, cancels
// it. The port's pixels are copied while a page is open and compared with the images inflated from
// the finished PDF. The fixture resets the dialog and the faults, which are global.
const ::testing::Environment* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tstest::OpenDisplay);

std::string gPath;          // where the accepting provider prints
std::string gOfferedPath;   // what the last dialog was offered

// The argument works both ways: it arrives with the offered path and leaves with the chosen one.
// Plain functions serve as providers, so both paths are kept in globals.
SysPrintChoice Accept(std::string* path) {
    gOfferedPath = *path;
    *path = gPath;
    return kSysPrintAccept;
}
SysPrintChoice Cancel(std::string* path) {
    gOfferedPath = *path;
    return kSysPrintCancelled;
}
SysPrintChoice Fail(std::string*) { return kSysPrintFailed; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The pages' images of a PDF this writer made: each inflated to RGB bytes.
std::vector<std::vector<uint8_t>> Images(const std::string& pdf, uint32_t* width, uint32_t* height) {
    std::vector<std::vector<uint8_t>> images;
    // The search moves on by one character, so each image is visited once, in file order, which is
    // also page order.
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1)) {
        unsigned long length = 0;
        std::sscanf(pdf.c_str() + pdf.find("/Width", at), "/Width %u", width);
        std::sscanf(pdf.c_str() + pdf.find("/Height", at), "/Height %u", height);
        std::sscanf(pdf.c_str() + pdf.find("/Length", at), "/Length %lu", &length);
        // The seven added characters are "stream" and its newline. Searching from the image's own
        // dictionary finds its data before any later stream.
        const size_t data = pdf.find("stream\n", at) + 7;
        // Three bytes for each pixel: a page of 576 by 756 inflates to 1306368 bytes.
        std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
        uLongf size = uLongf(rgb.size());
        EXPECT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(pdf.data() + data), length), Z_OK);
        // uncompress stores the real length in size, so a stream that ends early is noticed here.
        EXPECT_EQ(size, rgb.size());
        images.push_back(rgb);
    }
    return images;
}

std::vector<uint8_t> PortPixels(DT_Printer printer) {
    CGrafPtr port = DT_PeekAtSysContext(printer);
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < 756; ++y)
        for (int32_t x = 0; x < 576; ++x) {
            uint32_t p;
            // Rows are reached through rowBytes, which may exceed 576 * 4. The copy reads the
            // pixel as one word, with red in bits 16 to 23; the top byte is dropped because the
            // PDF holds RGB only.
            std::memcpy(&p, port->pixels.base + y * port->pixels.rowBytes + x * 4, 4);
            rgb.push_back(uint8_t(p >> 16));
            rgb.push_back(uint8_t(p >> 8));
            rgb.push_back(uint8_t(p));
        }
    return rgb;
}

class Printers : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs that run side by side from using the same file.
        gPath = ::testing::TempDir() + "printer_test_" + std::to_string(getpid()) + ".pdf";
        // A leftover file would make creation fail, because an existing file is not replaced.
        std::remove(gPath.c_str());
        SysPrintSetDialogProvider(Accept);
    }
    void TearDown() override {
        SysPrintSetFaults(0);
        SysPrintSetDialogProvider(nullptr);
        std::remove(gPath.c_str());
        // The global count must be back at 0, or the next test could not start a job.
        EXPECT_EQ(gDT_Printers, 0);
    }
};

TEST_F(Printers, PagesBecomePdfPagesWithThePortsPixels) {
    DT_Printer printer = nullptr;
    DT_PrinterInfo info;
    ASSERT_EQ(DT_PrinterCreate(&printer, &info), kTSNoError);
    EXPECT_EQ(gDT_Printers, 1);
    EXPECT_EQ(info.pageRect.right, 576);
    EXPECT_EQ(info.pageRect.bottom, 756);
    EXPECT_EQ(info.pageCount, 1u);
    std::vector<std::vector<uint8_t>> drawn;
    const DT_Color colours[3] = {{255, 255, 0, 0}, {255, 0, 128, 0}, {255, 0, 0, 255}};
    for (int page = 0; page < 3; ++page) {
        // Creation has already opened page 0, so a new page is needed only from the second turn
        // on.
        if (page > 0) ASSERT_EQ(DT_PrinterNewPage(printer), kTSNoError);
        const DT_Rect r{10 + page * 50, 20, 100 + page * 50, 300};
        ASSERT_EQ(DT_SetFillColor(printer, &colours[page]), kTSNoError);
        ASSERT_EQ(DT_PaintRect(printer, &r), kTSNoError);
        // The copy is taken before the next page starts, because the port is white again then.
        drawn.push_back(PortPixels(printer));
    }
    DT_PrinterGetInfo(printer, &info);
    EXPECT_EQ(info.pageCount, 3u);
    // The file is read only after this call, which writes the end of the document.
    EXPECT_EQ(DT_PrinterDispose(printer, 0), kTSNoError);

    const std::string pdf = ReadAll(gPath);
    ASSERT_EQ(pdf.compare(0, 8, "%PDF-1.4"), 0);
    EXPECT_NE(pdf.find("/Type /Pages /Count 3"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
    // The printable area is the paper less 18 on each side: 612 - 36 = 576 and 792 - 36 = 756. The
    // matrix scales the page's image to that size and moves it in by the margin.
    EXPECT_NE(pdf.find("576 0 0 756 18 18 cm"), std::string::npos);
    uint32_t width = 0, height = 0;
    const auto images = Images(pdf, &width, &height);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(width, 576u);
    EXPECT_EQ(height, 756u);
    for (int page = 0; page < 3; ++page) EXPECT_TRUE(images[page] == drawn[page]) << "page " << page;
    // Each page starts white: page 2 does not keep page 1's rectangle.
    EXPECT_EQ(images[1][(30 * 576 + 20) * 3], 255);
    // The point (20, 30) lies in the first page's rectangle, columns 10 to 99, and left of the
    // second's, which starts at 60. Red is 255 in both white and the first fill colour, so green
    // is what tells them apart.
    EXPECT_EQ(images[1][(30 * 576 + 20) * 3 + 1], 255);
}

TEST_F(Printers, OneJobAtATime) {
    DT_Printer first = nullptr, second = reinterpret_cast<DT_Printer>(uintptr_t(1));
    ASSERT_EQ(DT_PrinterCreate(&first, nullptr), kTSNoError);
    // The refused job must clear its output and leave the running one alone: the count stays 1,
    // the status 0, and a new page still works.
    EXPECT_EQ(DT_PrinterCreate(&second, nullptr), -7353);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(gDT_Printers, 1);
    DT_PrinterInfo info;
    DT_PrinterGetInfo(first, &info);
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(DT_PrinterNewPage(first), kTSNoError);
    EXPECT_EQ(DT_PrinterDispose(first, 0), kTSNoError);
    EXPECT_TRUE(Exists(gPath));
    // The first job's file has to go before the second job can use the same path.
    std::remove(gPath.c_str());
    ASSERT_EQ(DT_PrinterCreate(&second, nullptr), kTSNoError);
    EXPECT_EQ(DT_PrinterDispose(second, 0), kTSNoError);
}

TEST_F(Printers, DialogAnswers) {
    SysPrintSetDialogProvider(Cancel);
    DT_Printer printer = reinterpret_cast<DT_Printer>(uintptr_t(1));
    EXPECT_EQ(DT_PrinterCreate(&printer, nullptr), kTSErrCancelled);
    EXPECT_EQ(printer, nullptr);
    // The file offered: "<program>XXXX.pdf" in the documents folder.
    char documents[4096];
    ASSERT_EQ(SysSpecialFolderPath(kFTPathDocuments, documents, sizeof documents), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(gOfferedPath.rfind(std::string(documents) + "/display_printer_test", 0), 0u) << gOfferedPath;
    // One separator, 20 letters of "display_printer_test", the four digits and four characters of
    // ".pdf".
    EXPECT_EQ(gOfferedPath.size(), std::string(documents).size() + 1 + 20 + 4 + 4);  // four hex digits
    EXPECT_EQ(gOfferedPath.substr(gOfferedPath.size() - 4), ".pdf");
    SysPrintSetDialogProvider(Fail);
    EXPECT_EQ(DT_PrinterCreate(&printer, nullptr), -7351);
    EXPECT_FALSE(Exists(gPath));
}

TEST_F(Printers, CancelledJobLeavesNoFile) {
    DT_Printer printer = nullptr;
    ASSERT_EQ(DT_PrinterCreate(&printer, nullptr), kTSNoError);
    // The file is there from creation on, so cancelling has something to remove.
    EXPECT_TRUE(Exists(gPath));
    EXPECT_EQ(DT_PrinterDispose(printer, 1), kTSErrCancelled);
    EXPECT_FALSE(Exists(gPath));
}

TEST_F(Printers, ExistingFileIsNeverReplaced) {
    {
        // The inner block closes the stream, so the text is on disk before the printer looks at
        // the path.
        std::ofstream keep(gPath);
        keep << "mine";
    }
    DT_Printer printer = nullptr;
    EXPECT_EQ(DT_PrinterCreate(&printer, nullptr), -7351);
    EXPECT_EQ(ReadAll(gPath), "mine");
}

TEST_F(Printers, RefusedStepsGiveTheirErrors) {
    const struct {
        uint32_t fault;
        TSError create;
    } cases[] = {
        {kSysPrintFaultSession, -7350},     {kSysPrintFaultPageFormat, -7351},
        {kSysPrintFaultSettings, -7351},    {kSysPrintFaultPageRange, -7351},
        {kSysPrintFaultBeginDocument, -7351}, {kSysPrintFaultPageRect, kDTErrSystem},
        {kSysPrintFaultBeginPage, -7351},   {kSysPrintFaultPort, kDTErrSystem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each call replaces the whole set of faults, so just one step fails in each turn.
        SysPrintSetFaults(c.fault);
        DT_Printer printer = nullptr;
        EXPECT_EQ(DT_PrinterCreate(&printer, nullptr), c.create);
        EXPECT_EQ(printer, nullptr);
        // A failed creation must also give its place back; otherwise the next turn would be
        // refused as a second job.
        EXPECT_EQ(gDT_Printers, 0);
        EXPECT_FALSE(Exists(gPath));  // no partial file
    }
}

TEST_F(Printers, FirstErrorIsKept) {
    DT_Printer printer = nullptr;
    ASSERT_EQ(DT_PrinterCreate(&printer, nullptr), kTSNoError);
    SysPrintSetFaults(kSysPrintFaultBeginPage);
    EXPECT_EQ(DT_PrinterNewPage(printer), -7351);  // returned, not stored
    DT_PrinterInfo info;
    DT_PrinterGetInfo(printer, &info);
    EXPECT_EQ(info.status, 0);
    // The page that could not begin is not counted.
    EXPECT_EQ(info.pageCount, 1u);
    // Two closing steps are set to fail, and dispose has only one result, so the earlier error
    // must survive the later one.
    SysPrintSetFaults(kSysPrintFaultEndDocument | kSysPrintFaultRelease);
    EXPECT_EQ(DT_PrinterDispose(printer, 0), -7352);
    EXPECT_FALSE(Exists(gPath));
    // The two closing faults are still set here. Creation passes because it uses neither step.
    ASSERT_EQ(DT_PrinterCreate(&printer, nullptr), kTSNoError);
    SysPrintSetFaults(kSysPrintFaultEndPage);
    // A new page first ends the current one, so a fault in ending a page shows up in this call.
    EXPECT_EQ(DT_PrinterNewPage(printer), -7351);
    SysPrintSetFaults(0);
    // Cancelling answers kTSErrCancelled even though a page failed to end before.
    EXPECT_EQ(DT_PrinterDispose(printer, 1), kTSErrCancelled);
}

}  // namespace
