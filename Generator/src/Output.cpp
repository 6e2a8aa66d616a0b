// The generator's entry points: build the page document, then write it as a PDF file and print it.
#include "Generator/Output.h"

#include "Generator/CupsPrinter.h"
#include "Generator/PageModel.h"
#include "Generator/PdfDocument.h"
#include "Generator/Picture.h"
#include "Generator/VeskException.h"
#include "Tessel/ReportDocument.h"
#include "platform/diagnostics.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace Generator {

namespace {

// The paper-size buffer of the PDF writer held 63 characters and its end.
constexpr std::size_t kMaxFormatName = 63;
// How long a print job is followed before it counts as accepted.
constexpr int kPrintWaitMs = 60000;
constexpr const char* kJobTitle = "Vesk";

struct NamedSheet {
    std::string_view name;  // lower case
    PaperSize size;
    std::string_view media;
};

constexpr double kInch = 25.4;

constexpr std::array<NamedSheet, 9> kSheets = {{
    {"a3", {297, 420}, "iso_a3_297x420mm"},
    {"a4", {210, 297}, "iso_a4_210x297mm"},
    {"a5", {148, 210}, "iso_a5_148x210mm"},
    // The PDF sheets are ISO B5 and B6, but a Windows printer was given its JIS B5 and B6
    // paper under these names, so a printer still gets the JIS sheets.
    {"b5", {176, 250}, "jis_b5_182x257mm"},
    {"b6", {125, 176}, "jis_b6_128x182mm"},
    {"letter", {8.5 * kInch, 11 * kInch}, "na_letter_8.5x11in"},
    {"legal", {8.5 * kInch, 14 * kInch}, "na_legal_8.5x14in"},
    {"ledger", {11 * kInch, 17 * kInch}, "na_ledger_11x17in"},
    {"tabloid", {11 * kInch, 17 * kInch}, "na_ledger_11x17in"},
}};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

const NamedSheet* FindSheet(const std::string& formatName)
{
    if (formatName.size() > kMaxFormatName) return nullptr;
    const std::string lower = Lower(formatName);
    const auto it = std::find_if(kSheets.begin(), kSheets.end(), [&lower](const NamedSheet& s) { return s.name == lower; });
    return it == kSheets.end() ? nullptr : &*it;
}

}  // namespace

std::optional<PaperSize> PdfPaperSize(const std::string& formatName)
{
    const NamedSheet* sheet = FindSheet(formatName);
    if (sheet == nullptr) return std::nullopt;
    return sheet->size;
}

PaperSize PdfPageSize(const std::string& formatName, int portrait)
{
    const PaperSize sheet = PdfPaperSize(formatName).value_or(PaperSize{});
    const std::string lower = Lower(formatName);
    bool landscape = portrait == 0;
    if (lower == "ledger") landscape = true;
    if (lower == "tabloid") landscape = false;
    return landscape ? PaperSize{sheet.height, sheet.width} : sheet;
}

std::string PrinterMediaName(const std::string& formatName)
{
    const NamedSheet* sheet = FindSheet(formatName);
    return std::string(sheet != nullptr ? sheet->media : kSheets[1].media);
}

clGenerator::clGenerator(ReportTessel::ReportDocument* document) : document_(document) {}

clGenerator::~clGenerator()
{
    if (!printFile_.empty()) std::remove(printFile_.c_str());
}

int clGenerator::Build()
{
    built_ = CRepDocument::GetInstance()->Build(document_, cancel_);
    return built_ ? 0 : GENERATE_CANCELLED;
}

namespace {

// Every page drawn into an open PDF; the reason when something failed on the way. *stopped is set
// when the cancel check said yes before a page: the caller abandons the file.
std::string DrawPages(PdfDocument& pdf, const platform::CancelCheck& cancel, bool* stopped)
{
    *stopped = false;
    CRepDocument* pages = CRepDocument::GetInstance();
    PageSetup setup;
    pages->GetPageSetup(setup);
    const PaperSize size = PdfPageSize(setup.PageFormatName, setup.Portrait);
    try {
        for (int i = 0; i < pages->GetPageCount(); ++i) {
            if (platform::CancelRequested(cancel)) {
                *stopped = true;
                return {};
            }
            DeviceContext* dc = pdf.NewPage(size.width, size.height);
            if (dc == nullptr) return "the page size " + setup.PageFormatName + " cannot be used";
            pages->DrawPage(dc, i);
        }
        // A large picture's kept pixels are not needed while its printed copies stand for them.
        Picture::LetGoPrintedPixels();
    } catch (const std::exception& e) {
        platform::DiagnosticF("Generator: writing the report failed: %s\n", e.what());
        return e.what()[0] != '\0' ? e.what() : "drawing a page failed";
    }
    return {};
}

}  // namespace

std::string PdfFailure::Text() const
{
    if (reason.empty()) return {};
    return path.empty() ? reason : path + ": " + reason;
}

int clGenerator::WritePdf(const std::string& path, const std::function<std::string()>& nameWhenTaken)
{
    pdfFailure_ = {};
    pdfPath_ = path;
    const auto systemFailure = [&](int error) {
        pdfFailure_ = {path, error, std::generic_category().message(error)};
    };
    PdfDocument pdf;
    if (!pdf.Open(path)) {
        systemFailure(pdf.Error());
        return PDF_CANNOT_OPEN;
    }
    bool stopped = false;
    if (const std::string drawing = DrawPages(pdf, cancel_, &stopped); !drawing.empty() || stopped) {
        pdf.Abandon();
        if (stopped) return PDF_CANCELLED;
        pdfFailure_ = {path, 0, drawing};
        return PDF_WRITE_FAILED;
    }
    pdf.SetNameWhenTaken(nameWhenTaken);
    const bool closed = pdf.Close();
    pdfPath_ = pdf.Path();
    if (!closed) {
        pdfFailure_ = {pdfPath_, pdf.Error(), std::generic_category().message(pdf.Error())};
        return PDF_WRITE_FAILED;
    }
    return PDF_WRITTEN;
}

bool clGenerator::RenderPrintFile(std::string& why, bool* stopped)
{
    *stopped = false;
    if (!printFile_.empty()) return true;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    const std::string path = (folder / ("vesk-print-" + std::to_string(getpid()) + ".pdf")).string();
    PdfDocument pdf;
    pdf.SetPrinting(true);
    if (!pdf.Open(path)) {
        why = path;
        return false;
    }
    if (std::string failed = DrawPages(pdf, cancel_, stopped); !failed.empty() || *stopped) {
        pdf.Abandon();
        if (!*stopped) why = path + ": " + failed;
        return false;
    }
    if (!pdf.Close()) {
        why = path;
        return false;
    }
    printFile_ = path;
    return true;
}

int clGenerator::PrintToPrinter(const std::string& printerName)
{
    printFailure_ = {PrintFailure::NONE, printerName, {}};
    if (!PrinterExists(printerName)) {
        platform::DiagnosticF("Generator: no printer \"%s\"\n", printerName.c_str());
        printFailure_.kind = PrintFailure::NO_PRINTER;
        return PRINT_FAILED;
    }
    bool stopped = false;
    if (!RenderPrintFile(printFailure_.reason, &stopped)) {
        if (stopped) return PRINT_CANCELLED;
        printFailure_.kind = PrintFailure::NOT_RENDERED;
        return PRINT_FAILED;
    }
    PageSetup setup;
    CRepDocument::GetInstance()->GetPageSetup(setup);
    const PrintJobResult job = PrintPdfFile(printerName, printFile_, PrinterMediaName(setup.PageFormatName), kJobTitle,
                                            kPrintWaitMs);
    if (!job.ok) {
        platform::DiagnosticF("Generator: printing on \"%s\" failed: %s\n", printerName.c_str(), job.error.c_str());
        printFailure_.kind = job.failure == PrintJobResult::Failure::NoPrinter ? PrintFailure::NO_PRINTER
                             : job.failure == PrintJobResult::Failure::Ended   ? PrintFailure::ENDED
                                                                               : PrintFailure::REFUSED;
        // The job's own words, not the "no such printer" made up above, which the kind says.
        if (job.failure != PrintJobResult::Failure::NoPrinter) printFailure_.reason = job.error;
        return PRINT_FAILED;
    }
    if (job.printerStopped) {
        printFailure_.kind = PrintFailure::PRINTER_STOPPED;
        printFailure_.reason = job.printerMessage;
    }
    return PRINT_DONE;
}

int clGenerator::PrintToDefault() { return PrintToPrinter(DefaultPrinter()); }

namespace {

// Every step of a generation after the null check: its code.
int GenerateSteps(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel, Generation& run)
{
    clGenerator generator(document);
    generator.SetCancelCheck(cancel);
    if (generator.Build() == GENERATE_CANCELLED) return GENERATE_CANCELLED;
    ReportTessel::OutputDef out;
    document->GetOutputDef(&out);
    bool pdfFailed = false;
    bool pdfWritten = false;
    bool printFailed = false;
    if ((out.ReportTargets & ReportTessel::target::kPdf) != 0) {
        const int written = generator.WritePdf(out.PdfPath, document->PdfNameWhenTaken());
        if (written == PDF_CANCELLED) return GENERATE_CANCELLED;
        pdfFailed = written != PDF_WRITTEN;
        pdfWritten = !pdfFailed;
        // Another name, when a file took the first while the pages were written: the caller
        // reads from the document where the report is.
        if (pdfWritten && generator.PdfPath() != out.PdfPath) {
            out.PdfPath = generator.PdfPath();
            document->SetOutputFileName(out.PdfPath);
        }
        run.Pdf = generator.GetPdfFailure();
    }
    // Stopped before anything went to a printer: the run keeps nothing, so the PDF it wrote goes
    // too rather than lie there unannounced.
    const auto cancelled = [&] {
        if (pdfWritten) std::remove(out.PdfPath.c_str());
        return GENERATE_CANCELLED;
    };
    if ((out.ReportTargets & ReportTessel::target::kPrinter) != 0) {
        if (platform::CancelRequested(cancel)) return cancelled();
        for (int copy = 0; copy < out.Copies; ++copy) {
            const int job = generator.PrintToPrinter(out.PrinterName);
            if (job == PRINT_CANCELLED) return cancelled();
            // Once a copy is on its way the rest follow: a cancel then would leave the user
            // unsure what the printer got.
            if (copy == 0) generator.SetCancelCheck({});
            const bool printed = job == PRINT_DONE;
            // A failure, or the last copy's word that the printer is stopped.
            run.Print = generator.GetPrintFailure();
            if (!printed) {
                printFailed = true;
                break;
            }
        }
    }
    if (pdfFailed && printFailed) return GENERATE_BOTH_FAILED;
    if (pdfFailed) return GENERATE_PDF_FAILED;
    if (printFailed) return GENERATE_PRINT_FAILED;
    return GENERATE_OK;
}

}  // namespace

Generation Generate(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel)
{
    Generation run;
    if (document == nullptr) return run;
    run.Code = GenerateSteps(document, cancel, run);
    run.UnreadPictures = CRepDocument::GetInstance()->GetUnreadPictures();
    return run;
}

}  // namespace Generator

int GenerateReport(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel)
{
    return Generator::Generate(document, cancel).Code;
}

int GeneratePdf(ReportTessel::ReportDocument* document)
{
    if (document == nullptr) return Generator::GENERATE_NULL_DOCUMENT;
    Generator::clGenerator generator(document);
    generator.Build();
    return generator.WritePdf("document.pdf");
}

int Print(ReportTessel::ReportDocument* document)
{
    if (document == nullptr) return Generator::GENERATE_NULL_DOCUMENT;
    Generator::clGenerator generator(document);
    generator.Build();
    const int printed = generator.PrintToDefault();
    return printed == Generator::PRINT_DONE ? Generator::GENERATE_OK : Generator::GENERATE_PRINT_FAILED;
}
