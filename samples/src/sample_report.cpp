// Runs the sample survey through the report creator and the report generator into one PDF file.
#include "sample_report.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Docwright/Docwright.h"
#include "Generator/Output.h"
#include "Localization/Localization.h"
#include "Tessel/ReportDocument.h"
#include "VeskDb/VeskDb.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "platform/paths.h"
#include "sample_survey.h"

namespace vesk_sample {
namespace fs = std::filesystem;

// Turns a survey folder into a report inside a scratch folder that is removed again at the end.
// The history files, database template and lexicon are copied there first, then the database is
// opened on the copies and the formats are set for the whole process. The creator builds a
// document from the definition, and the generator turns it into a PDF when a path is given. Codes,
// error text and findings are gathered in one ReportRun, also when a step fails.
void UseSampleFormats()
{
    Localization::GetInst()->SetLanguage("English");
    Localization::GetInst()->SetFloatPrecision(1);
    Localization::GetInst()->SetDateFormat("yyyy-MM-dd");
    Localization::GetInst()->SetTimeFormat("HH:mm:ss");
    Localization::GetInst()->SetTemperatureFormat("°C");
}

ReportRun MakeSampleReport(const std::string& surveyFolder, const std::string& pdfPath,
                           const std::string& pageFormat, bool landscape, const std::string& binFolder,
                           const std::function<void(ReportTessel::VeskReportDef&)>& adjust,
                           const std::function<void(const ReportTessel::ReportDocument&)>& inspect)
{
    ReportRun run;
    const std::string program = binFolder.empty() ? platform::ProgramFolder() : binFolder;
    std::error_code ec;
    if (!fs::is_directory(surveyFolder, ec)) {
        run.Error = "no sample survey: " + surveyFolder + " is not a folder";
        return run;
    }
    // The process id keeps runs in different processes apart. A folder left by an earlier process
    // with the same id is cleared before use.
    const fs::path scratch = fs::temp_directory_path() / ("vesk-sample-report-" + std::to_string(::getpid()));
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "survey");
    fs::create_directories(scratch / "pdf");
    // Files and folders only: a pipe or device named like a history file is for the caller's
    // definition to read in place (copying it would wait on it, or fail).
    for (auto it = fs::recursive_directory_iterator(surveyFolder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path to = scratch / "survey" / fs::relative(it->path(), surveyFolder, ec);
        if (ec) break;
        // The iterator reaches a folder before its contents, so the target folder exists when its
        // files are copied.
        if (it->is_directory(ec)) fs::create_directories(to, ec);
        else if (it->is_regular_file(ec)) fs::copy_file(it->path(), to, ec);
        // Leaves before the loop's increment, which would overwrite the error with its own result.
        if (ec) break;
    }
    // Each step runs only while ec is clear, because a successful copy would reset it and hide the
    // earlier failure.
    if (!ec) fs::copy_file(fs::path(program) / "vesk.tmpl", scratch / "data" / "vesk.data", ec);
    if (!ec) fs::copy_file(fs::path(program) / "Lexicon.mdb", scratch / "data" / "Lexicon.mdb", ec);
    if (ec) {
        // The message is built before the clean-up, which reuses ec.
        run.Error = "cannot set up " + scratch.string() + ": " + ec.message();
        fs::remove_all(scratch, ec);
        return run;
    }
    ::setenv("VESK_DATA_DIR", (scratch / "data").c_str(), 1);
    ixorplugincreator::SetPluginFolder(program);
    if (VeskDb::DbInit((scratch / "data").string()) != 0) {
        run.Error = "cannot open the configuration database";
        fs::remove_all(scratch, ec);
        return run;
    }
    UseSampleFormats();

    run.Definition = Definition((scratch / "survey").string(), (scratch / "pdf").string());
    run.Definition.PageFormatName = pageFormat;
    run.Definition.Landscape = landscape ? 1 : 0;
    // Called after the paths and page settings are filled in, so the caller can change those too.
    if (adjust) adjust(run.Definition);
    Docwright::Creation created = Docwright::CreateReport(&run.Definition);
    run.CreateRc = created.Code;
    run.Error = std::move(created.Error);
    run.Failure = created.Failure;
    run.Verdict = created.Verdict;
    run.WindowFallbacks = std::move(created.WindowFallbacks);
    run.RampBreaks = std::move(created.RampBreaks);
    run.Clock = created.Clock;
    // Borrowed: created owns the document until the reset below.
    ReportTessel::ReportDocument* document = created.Document.get();
    if (run.CreateRc == Docwright::CALC_OK && document != nullptr && inspect) inspect(*document);
    if (run.CreateRc == Docwright::CALC_OK && document != nullptr && !pdfPath.empty()) {
        const Generator::Generation generated = Generator::Generate(document);
        run.GenerateRc = generated.Code;
        if (run.GenerateRc != 0) run.Error = generated.Pdf.Text();
        if (run.GenerateRc == 0) {
            // Has to happen before the clean-up, since the definition's PDF folder lies in the
            // scratch folder.
            fs::copy_file(run.Definition.OutputFileName, pdfPath, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                // A failed copy counts as a failed generation, so callers need to check only the
                // two codes.
                run.GenerateRc = Generator::GENERATE_PDF_FAILED;
                run.Error = "cannot write " + pdfPath + ": " + ec.message();
            }
        }
    }
    // The document is let go while the database is still open and the scratch files still exist.
    created.Document.reset();
    VeskDb::DbShutdown(true);
    fs::remove_all(scratch, ec);
    return run;
}

}  // namespace vesk_sample
