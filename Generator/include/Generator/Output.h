// The generator's entry points and output: a report document built into pages and written as a
// PDF file, printed through CUPS, or both.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/cancel.h"

namespace ReportTessel {
class ReportDocument;
}

namespace Generator {

// Results of GenerateReport.
constexpr int GENERATE_OK = 0;
constexpr int GENERATE_NULL_DOCUMENT = 4;
constexpr int GENERATE_PDF_FAILED = 10;
constexpr int GENERATE_PRINT_FAILED = 11;
constexpr int GENERATE_BOTH_FAILED = 12;
// The user stopped the run: no PDF file is left and nothing was sent to a printer.
constexpr int GENERATE_CANCELLED = 13;

// Results of clGenerator::WritePdf and clGenerator::PrintToPrinter.
constexpr int PDF_WRITTEN = 0;
constexpr int PDF_CANNOT_OPEN = 1;
constexpr int PDF_WRITE_FAILED = 2;
constexpr int PRINT_DONE = 0;
constexpr int PRINT_FAILED = 3;
// The cancel check said yes before the pages were all drawn (no file is left) or sent.
constexpr int PDF_CANCELLED = 5;
constexpr int PRINT_CANCELLED = 6;

// A sheet of the PDF output, upright, in millimetres.
struct PaperSize {
    double width = 210;
    double height = 297;
    friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

// The sheet of a format name (any case): A3, A4, A5, B5, B6 (ISO 216), Letter, Legal, Ledger and
// Tabloid (both 11 x 17 in); nothing for another name or one longer than 63 characters.
std::optional<PaperSize> PdfPaperSize(const std::string& formatName);
// The page of the PDF output: the named sheet (A4 when unknown) in the report's orientation;
// "Ledger" is always landscape and "Tabloid" always portrait.
PaperSize PdfPageSize(const std::string& formatName, int portrait);
// The standard (PWG) media name the printer gets for a format name; A4 for any other name.
std::string PrinterMediaName(const std::string& formatName);

// Why a PDF file was not written.
struct PdfFailure {
    std::string path;    // the file
    int error = 0;       // the system's error number; 0 when the reason is not the system's
    std::string reason;  // the system's text for it, or what else went wrong; empty when nothing failed
    // "<path>: <reason>", empty when nothing failed.
    std::string Text() const;
};

// A picture the report names but could not read; the report is made without it.
struct UnreadPicture {
    std::string path;
    int error = 0;       // the system's error number when the file could not be opened or read; 0
                         // when it was read but is no picture the report reads, or a damaged one
    std::string reason;  // the system's text for `error`; empty when `error` is 0
    friend bool operator==(const UnreadPicture&, const UnreadPicture&) = default;
};

// Why a print job of the report did not complete, for the caller to tell what to do about it.
struct PrintFailure {
    enum Kind {
        NONE = 0,
        NO_PRINTER,    // the print service does not know the destination (or has no default, or is not running)
        REFUSED,       // the print service did not take the job
        ENDED,         // the job was cancelled or aborted on its way
        NOT_RENDERED,  // the pages for the printer could not be written
        // Not a failure: the print service took every job, but the printer is stopped and they
        // wait in its queue; `reason` holds the print service's words on the printer.
        PRINTER_STOPPED,
    };
    Kind kind = NONE;
    std::string printer;  // the destination asked for; empty when there was no default one
    std::string reason;   // the print service's or the system's words; may be empty
};

// One report's output; lives for one entry-point call. The page document is the process-wide one.
class clGenerator {
public:
    explicit clGenerator(ReportTessel::ReportDocument* document);
    virtual ~clGenerator();
    clGenerator(const clGenerator&) = delete;
    clGenerator& operator=(const clGenerator&) = delete;

    // Asked between the sections built and the pages drawn; its first yes ends the call under way
    // with GENERATE_CANCELLED, PDF_CANCELLED or PRINT_CANCELLED.
    void SetCancelCheck(platform::CancelCheck check) { cancel_ = std::move(check); }
    // Builds the page document from the report document: 0, or GENERATE_CANCELLED with no pages;
    // VeskError::VeskException passes out.
    int Build();
    // 0 written; 1 the file cannot be created; 2 drawing or writing failed; 5 cancelled (no file is
    // left after 2 or 5). With `nameWhenTaken`, a file that takes the name while the pages are
    // written stays, and the PDF takes the next name it gives.
    int WritePdf(const std::string& path, const std::function<std::string()>& nameWhenTaken = {});
    // Where the last WritePdf put the file.
    const std::string& PdfPath() const { return pdfPath_; }
    // Why the last WritePdf wrote no file; empty when it wrote one.
    const PdfFailure& GetPdfFailure() const { return pdfFailure_; }
    // One print job of every page on the named CUPS destination; 0 when the job completed, 3 when
    // the destination is unknown or the job was refused, failed, cancelled or aborted; 6 when the
    // cancel check said yes before the job was sent.
    int PrintToPrinter(const std::string& printerName);
    // The same on the default destination (there is no dialog in a library).
    int PrintToDefault();
    // Why the last PrintToPrinter did not print; kind NONE when it did.
    const PrintFailure& GetPrintFailure() const { return printFailure_; }

private:
    // The pages as a PDF for a printer (kept for the further copies of the same call); `why` gets
    // the file and the reason when it cannot be written; *stopped when the cancel check said yes.
    bool RenderPrintFile(std::string& why, bool* stopped);

    ReportTessel::ReportDocument* document_;
    platform::CancelCheck cancel_;
    bool built_ = false;
    std::string printFile_;
    PdfFailure pdfFailure_;
    PrintFailure printFailure_;
    std::string pdfPath_;
};

}  // namespace Generator

namespace Generator {

// Everything one report generation gives back. It belongs to that call alone: a later generation
// does not change it.
struct Generation {
    // GENERATE_OK, GENERATE_PDF_FAILED, GENERATE_PRINT_FAILED, GENERATE_BOTH_FAILED,
    // GENERATE_CANCELLED or GENERATE_NULL_DOCUMENT, as GenerateReport returns.
    int Code = GENERATE_NULL_DOCUMENT;
    // Why no PDF file was written: the file and the system's reason; empty when the file was
    // written or none was asked for.
    PdfFailure Pdf;
    // Why a print job did not complete, or the last copy's word that the printer is stopped; kind
    // NONE when it printed or was not asked to.
    PrintFailure Print;
    // The pictures the build named but could not read, each once in the order met. The report is
    // made without them; the program tells the user why and what to do.
    std::vector<UnreadPicture> UnreadPictures;
};

// Builds the pages and produces what the output definition asks for, as GenerateReport does, and
// gives back all the run found. The page document is the process's one: generations must not
// overlap.
Generation Generate(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel = {});

}  // namespace Generator

// Builds the pages and produces what the output definition asks for (bit 1 the PDF file, bit 2
// that many print jobs): 0, 10 (PDF failed), 11 (printing failed), 12 (both), 4 for null.
// `cancel` is asked between the sections, the pages drawn and before the first print job: at its
// first yes the run ends with 13, no PDF file of it left and nothing printed. Once the first job
// is sent the copies are all printed. Generator::Generate gives the reasons with the code.
int GenerateReport(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel = {});
// Builds the pages and writes "document.pdf" in the current folder: 0, 1 or 2; 4 for null.
int GeneratePdf(ReportTessel::ReportDocument* document);
// Builds the pages and prints them on the default CUPS destination: 0, 11 when printing failed,
// 4 for null.
int Print(ReportTessel::ReportDocument* document);
